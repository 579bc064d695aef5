/*
 * Builds the debugger's variable list, constants and OSC for one program. Load first reads the
 * ".sym" table beside the program into a lower-cased name-to-value map. TPicBasicParse then walks
 * the program and its includes breadth-first and hands each parsed item to OnItem, which makes a
 * TGPRItem whose address comes from the table directly or through the "#define" nodes that
 * AddDefine stored beforehand. ResolveTypes then gives untyped aliases and symbols the type of
 * what they point at. Load empties the symbol and define tables on return, so defines for a later
 * load must be added again before it.
 */
#include "cICDGPR.h"

#include "EvalExp.h"
#include "PicBasic.h"
#include "cPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace velmar;

namespace quillpad {

// --- scanning ---------------------------------------------------------------

QString TPicBasicParse::Locate(const QString &name, const QString &searchPath) {
    // An empty name is never found.
    if (name.isEmpty())
        return QString();
    const QString n = QDir::fromNativeSeparators(name);
    // Only a name that carries a folder and exists is returned as it is; any other name, folder or
    // not, is tried inside each search folder in turn.
    if (n.contains(QLatin1Char('/')) && QFileInfo(n).isFile())
        return n;
    // Skipping empty parts lets the ";" that starts a non-empty extraSearchPath, or a doubled ";",
    // add no blank folder.
    const QStringList folders = searchPath.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &f : folders) {
        const QString folder = f.trimmed();
        if (folder.isEmpty())
            continue;
        const QString p = IncludeTrailingSeparator(StripTrailingBackslashes(folder)) + n;
        // The first folder holding the file wins, so the program's own folder, which comes first,
        // shadows the extra folders.
        if (QFileInfo(p).isFile())
            return p;
    }
    return QString();
}

bool TPicBasicParse::ParseFile(const QString &path, const TOnItem &onItem, QStringList &queue,
                               bool &stop) {
    QFile f(path);
    // An unreadable file is not recorded in m_files and adds nothing to the queue.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Recorded before parsing so Scan's duplicate check already sees it when this file's own
    // includes are taken off the queue.
    m_files << path;
    TPicBasic parser;
    parser.Buffer().AssignLines(f.readAll().toStdString());
    // The callback captures queue and stop by reference; once any callback sets stop, the rest of
    // this file's items are passed over even though the parser runs to its end.
    parser.SetOnItem([&](const TPicBasic &p) {
        if (stop)
            return;
        const TPicBasicItem &item = p.Item();
        // Includes are queued before onItem sees the item, and the queue is worked front to back,
        // so included files are parsed in the order their include lines were met.
        if (item.Kind == TPicBasicItemKind::Include)
            queue << QString::fromStdString(item.Name);
        onItem(item, stop);
    });
    parser.Parse();
    return true;
}

bool TPicBasicParse::Scan(const QString &programPath, const QString &extraSearchPath,
                          const TOnItem &onItem) {
    m_files.clear();
    if (!QFileInfo(programPath).isFile())
        return false;
    // The two parts are joined with nothing between them, e.g. "C:/proj" and ";C:/inc" give
    // "C:/proj;C:/inc".
    const QString searchPath = QFileInfo(programPath).absolutePath() + extraSearchPath;
    QStringList queue;
    bool stop = false;
    ParseFile(programPath, onItem, queue, stop);
    // Bounded: a file that includes itself is parsed once.
    while (!queue.isEmpty() && !stop) {
        const QString found = Locate(queue.first(), searchPath);
        // An include that is not found, already parsed, or would go past 1000 files is dropped
        // without a report.
        if (!found.isEmpty() && !m_files.contains(found) && m_files.size() < 1000)
            ParseFile(found, onItem, queue, stop);
        // Removed only after parsing, so anything ParseFile appended goes behind the entries
        // already waiting.
        queue.removeFirst();
    }
    return true;
}

// --- symbols ------------------------------------------------------------------

void TICDGPR::Clear() {
    // m_osc is kept; Load resets it.
    m_vars.clear();
    m_varByName.clear();
    m_constants.clear();
    m_aliases.clear();
    m_symbols.clear();
}

namespace {
// Returns the run of ASCII hex digits at the front, e.g. "002A junk" gives "002A" and "0x12" gives
// "0", since "x" ends the run.
QString leadingHex(const QString &s) {
    qsizetype i = 0;
    while (i < s.size() && isxdigit(s[i].toLatin1()) && s[i].unicode() < 128)
        ++i;
    return s.left(i);
}

// Characters 0-9, A, B, a, b taken as a decimal number (a listing may write "0x" forms
// that then fail, leaving the default).
bool numberFromSet(const QString &s, int32_t &out) {
    QString run;
    // Characters outside the set are skipped rather than ending the run, so " 9" gives 9 and "1 2"
    // gives 12, while "1a" fails base-10 conversion and leaves out untouched.
    for (const QChar c : s)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('A') ||
            c == QLatin1Char('B') || c == QLatin1Char('a') || c == QLatin1Char('b'))
            run += c;
    bool ok = false;
    const int v = run.toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}
} // namespace

void TICDGPR::AddDefine(const QString &line) {
    // "#define" may appear anywhere in the line, in any case; lines without it are ignored.
    const qsizetype at = line.indexOf(QLatin1String("#define"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return;
    // 7 is the length of "#define".
    const QString rest = line.mid(at + 7).trimmed();
    if (rest.isEmpty())
        return;
    TAliasNode node;
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    // The name ends at the first blank; a define with no value gets an empty target, which ends
    // any chain through it.
    node.name = blank < 0 ? rest : rest.left(blank);
    const QString def = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
    qsizetype end = 0;
    // e.g. "#define _Hi _Total + 1": the name is "_Hi", def is "_Total + 1" and the target stops
    // at the blank, giving "_Total".
    while (end < def.size() && def[end] != QLatin1Char(' ') && def[end] != QLatin1Char(','))
        ++end;
    node.target = def.left(end);
    const qsizetype plus = def.indexOf(QLatin1Char('+'));
    if (plus >= 0) {
        qsizetype p = plus + 1;
        while (p < def.size() && def[p] == QLatin1Char(' '))
            ++p;
        qsizetype q = p;
        auto inSet = [](QChar c) {
            return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('A') ||
                   c == QLatin1Char('B') || c == QLatin1Char('a') || c == QLatin1Char('b');
        };
        while (q < def.size() && inSet(def[q]))
            ++q;
        bool ok = false;
        // No digits after "+" (or a letter from the set) makes conversion fail and the offset
        // stays 0; in the example above the offset becomes 1.
        const int v = def.mid(p, q - p).toInt(&ok, 10);
        if (ok)
            node.offset = v;
    }
    const qsizetype comma = def.indexOf(QLatin1Char(','));
    // e.g. "#define _B _W, 9" gives target "_W" and bit 9.
    if (comma >= 0)
        numberFromSet(def.mid(comma + 1), node.bit);
    // Keys are lower-cased; a later define with the same name replaces the earlier one.
    m_aliases.insert(node.name.toLower(), node);
}

int TICDGPR::LoadSymbols(const QString &symPath) {
    // Cleared first, so a failed read never leaves an earlier program's symbols behind.
    m_symbols.clear();
    QFile f(symPath);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return ICD_ERROR_PARSE_NOSYMTABLE;
    while (!f.atEnd()) {
        // Each non-empty line is "name value": the value is the leading hex digits after the first
        // blank, e.g. "_COUNT 0000002A" stores 42 under "_count".
        const QString line = QString::fromLatin1(f.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString name = blank < 0 ? line : line.left(blank);
        const QString hex = leadingHex(blank < 0 ? QString() : line.mid(blank + 1).trimmed());
        bool ok = false;
        const qlonglong v = hex.toLongLong(&ok, 16);
        if (hex.isEmpty() || !ok)
            return ICD_ERROR_PARSE_BADSYMVALUE;
        // Duplicate names keep the last value; wider values are cut to 32 bits.
        m_symbols.insert(name.toLower(), int32_t(v));
    }
    return 0;
}

bool TICDGPR::Symbol(const QString &name, int32_t &value) const {
    // Case-insensitive; value is left untouched when the name is unknown.
    const auto it = m_symbols.constFind(name.toLower());
    if (it == m_symbols.constEnd())
        return false;
    value = *it;
    return true;
}

const TAliasNode *TICDGPR::Alias(const QString &name) const {
    const auto it = m_aliases.constFind(name.toLower());
    return it == m_aliases.constEnd() ? nullptr : &*it;
}

int32_t TICDGPR::AddressThroughAliases(const QString &name) const {
    // Every define along the chain adds its byte offset ("_Hi _Total + 1", then
    // "_Top _Hi" ...): the address is the final symbol plus all of them.
    const TAliasNode *node = Alias(QLatin1Char('_') + name);
    if (!node)
        return -1;
    int32_t offset = node->offset;
    QString current = node->target;
    // Bounded: a cycle of defines cannot hang the load.
    for (int guard = 0; !current.isEmpty() && guard < 256; ++guard) {
        int32_t v = 0;
        // Each target is tried as a symbol before as a define, so a name that is both resolves as
        // the symbol.
        if (Symbol(current, v))
            return v + offset;
        node = Alias(current);
        if (!node)
            break;
        offset += node->offset;
        current = node->target;
    }
    // -1 when "_name" has no define, the chain reaches a name that is neither symbol nor define,
    // or 256 steps pass.
    return -1;
}

int32_t TICDGPR::BitThroughAliases(const QString &name) const {
    // The nearest define along the chain that gives a bit wins; unlike the address, the chain ends
    // with -1 at the first target that is not a define.
    const TAliasNode *node = Alias(QLatin1Char('_') + name);
    for (int guard = 0; node && guard < 256; ++guard) {
        if (node->bit != -1)
            return node->bit;
        node = Alias(node->target);
    }
    return -1;
}

const TGPRItem *TICDGPR::Variable(int index) const {
    // An index out of range gives nullptr.
    return index >= 0 && index < VariableCount() ? m_vars[size_t(index)].get() : nullptr;
}

const TGPRItem *TICDGPR::VariableByName(const QString &name) const {
    // m_varByName holds the first item added with a name, so later duplicates are reachable only
    // by index.
    const auto it = m_varByName.constFind(name.toLower());
    return it == m_varByName.constEnd() ? nullptr : m_vars[size_t(*it)].get();
}

const TConstantItem *TICDGPR::ConstantByName(const QString &name) const {
    const auto it = m_constants.constFind(name.toLower());
    return it == m_constants.constEnd() ? nullptr : &*it;
}

namespace {
// Lets the expression evaluator resolve names in an array's size text against the ".sym" table,
// without a "_" prefix and case-insensitively.
class TGPRSymbols : public TEvalSymbols {
public:
    explicit TGPRSymbols(const TICDGPR &g) : gpr(g) {}
    bool Lookup(std::string_view name, std::int32_t &value) const override {
        return gpr.Symbol(QString::fromLatin1(name.data(), qsizetype(name.size())), value);
    }
    const TICDGPR &gpr;
};

// A bit number past the first byte ("_B _W, 9") names a later byte: the views
// read and write one byte at the item's address.
void placeBit(TGPRItem &g) {
    // e.g. address 0x20 with bit 9 becomes address 0x21 with bit 1; an unresolved address
    // (negative) is left alone.
    if (g.address >= 0 && g.bit >= 8) {
        g.address += g.bit / 8;
        g.bit %= 8;
    }
}

bool isDecimal(const QString &s) {
    // Plain digits only: no sign, blanks or prefix.
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
} // namespace

void TICDGPR::OnItem(const TPicBasicItem &item) {
    const QString name = QString::fromStdString(item.Name);
    // Every item is kept in m_vars in the order met; only the first of a name is indexed by name.
    auto add = [&](std::unique_ptr<TGPRItem> v) {
        const QString key = v->name.toLower();
        if (!m_varByName.contains(key))
            m_varByName.insert(key, int(m_vars.size()));
        m_vars.push_back(std::move(v));
    };
    int32_t v = 0;
    switch (item.Kind) {
    case TPicBasicItemKind::Variable: {
        auto g = std::make_unique<TGPRItem>();
        g->name = name;
        g->line = item.Line;
        g->type = GPRTypeFromText(QString::fromStdString(item.TypeText));
        if (item.IsArray) {
            g->kind = gkArray;
            TGPRSymbols syms(*this);
            TEvalExp eval;
            // The array's element count is its size expression evaluated against the symbol table.
            g->count = eval.Evaluate(std::string_view(item.ValueText), syms);
        } else {
            g->kind = gkVariable;
        }
        // Byte, word and long variables are looked up as "_name" first, then as the bare name; if
        // neither exists the address keeps its default.
        if (g->type == gtByte || g->type == gtWord || g->type == gtLong) {
            if (Symbol(QLatin1Char('_') + name, v) || Symbol(name, v))
                g->address = v;
        } else {
            // Other types are placed through the define chain, which also supplies a bit number.
            g->address = AddressThroughAliases(name);
            g->bit = BitThroughAliases(name);
            placeBit(*g);
        }
        add(std::move(g));
        break;
    }
    case TPicBasicItemKind::Constant: {
        TConstantItem c;
        c.name = name;
        // A constant missing from the table keeps its default value; a later constant of the same
        // name replaces the earlier one.
        if (Symbol(QLatin1Char('_') + name, v))
            c.value = v;
        m_constants.insert(name.toLower(), c);
        break;
    }
    case TPicBasicItemKind::Alias: {
        auto g = std::make_unique<TGPRItem>();
        g->kind = gkAlias;
        g->name = name;
        g->line = item.Line;
        // The target and type come from the parser's SizeText and ModifierText fields.
        g->target = QString::fromStdString(item.SizeText);
        g->type = GPRTypeFromText(QString::fromStdString(item.ModifierText));
        g->address = AddressThroughAliases(name);
        g->bit = BitThroughAliases(name);
        // The direct "_name" symbol is used only when the define chain gives no address.
        if (g->address < 0 && Symbol(QLatin1Char('_') + name, v))
            g->address = v;
        placeBit(*g);
        add(std::move(g));
        break;
    }
    case TPicBasicItemKind::Define: {
        if (name.compare(QLatin1String("osc"), Qt::CaseInsensitive) == 0) {
            const QString value = QString::fromStdString(item.ValueText);
            // Only a plain decimal value counts, e.g. "20" sets 20; anything else keeps the 4 that
            // Load set.
            if (isDecimal(value))
                m_osc = value.toInt();
        }
        break;
    }
    case TPicBasicItemKind::Symbol: {
        // A symbol that already has a "_name" table entry is not listed; only those placed through
        // defines are.
        if (Symbol(QLatin1Char('_') + name, v))
            break;
        auto g = std::make_unique<TGPRItem>();
        g->kind = gkSymbol;
        g->name = name;
        g->target = QString::fromStdString(item.ValueText);
        g->line = item.Line;
        g->address = AddressThroughAliases(name);
        g->bit = BitThroughAliases(name);
        placeBit(*g);
        add(std::move(g));
        break;
    }
    default:
        break;
    }
}

TGPRItem *TICDGPR::FindVariable(const QString &name) {
    // Follows aliases by name: a variable or array is returned, as is a typed alias; an untyped or
    // single-array-element alias restarts the search with its target. Items of kind symbol are
    // passed over. e.g. untyped alias A with target B and variable B give B.
    QString wanted = name;
    // Bounded: an alias chain that loops ends the search.
    for (int guard = 0; guard < 256; ++guard) {
        bool restart = false;
        for (auto &v : m_vars) {
            if (v->name.compare(wanted, Qt::CaseInsensitive) != 0)
                continue;
            if (v->kind == gkVariable || v->kind == gkArray)
                return v.get();
            if (v->kind == gkAlias) {
                if (v->type == gtUntyped || v->type == gtSingleArrayElement) {
                    wanted = v->target;
                    restart = true;
                    break;
                }
                return v.get();
            }
        }
        if (!restart)
            return nullptr;
    }
    return nullptr;
}

void TICDGPR::ResolveTypes() {
    // Types are rewritten in place in list order, so an item resolved earlier is seen with its new
    // type by later ones.
    for (auto &vp : m_vars) {
        TGPRItem &v = *vp;
        if (v.type == gtByte || v.type == gtWord || v.type == gtLong)
            continue;
        // A bit-typed symbol still takes its target's type below.
        if (v.type == gtBit && v.kind != gkSymbol)
            continue;
        if (v.type == gtUntyped && (v.kind == gkAlias || v.kind == gkSymbol)) {
            // An untyped alias or symbol takes the type, and the array kind and count, of what its
            // target (or its own name when the target is empty) leads to; the t != &v test keeps
            // an item from copying itself.
            if (TGPRItem *t = FindVariable(v.target.isEmpty() ? v.name : v.target); t && t != &v) {
                if (t->kind == gkArray) {
                    v.kind = gkArray;
                    v.count = t->count;
                }
                v.type = t->type;
            }
            // Nothing found leaves the item untyped, and it then falls back to byte.
            if (v.type == gtUntyped)
                v.type = gtByte;
        } else if (v.type == gtSingleArrayElement || v.type == gtBit) {
            if (TGPRItem *t = FindVariable(v.target); t && t != &v)
                v.type = t->type;
        }
    }
}

int TICDGPR::Load(const QString &extraSearchPath, const QString &programPath) {
    // Reset before anything else, so a program without an "osc" define reports 4 even when loading
    // fails.
    m_osc = 4;
    int code = LoadSymbols(ChangeExtension(programPath, QStringLiteral(".sym")));
    // On a ".sym" failure the variables and constants of the previous load are left in place.
    if (code != 0) {
        m_symbols.clear();
        m_aliases.clear();
        return code;
    }
    m_vars.clear();
    m_varByName.clear();
    m_constants.clear();
    TPicBasicParse scan;
    // The callback ignores stop, so every item of every file reached is taken.
    const bool found = scan.Scan(programPath, extraSearchPath,
                                 [this](const TPicBasicItem &item, bool &) { OnItem(item); });
    if (!found)
        code = ICD_ERROR_PARSE;
    else
        ResolveTypes();
    m_symbols.clear();
    m_aliases.clear();
    return code;
}

} // namespace quillpad
