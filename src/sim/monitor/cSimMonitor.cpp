/*
 * Simulates a debug monitor by interpreting the program's statements, taken from its compiler
 * listing, instead of running its code. Load reads the listing (monitor call sites with file,
 * line, text and address, plus defines and possibly a symbol table), an optional symbol file, and
 * each source file the statements name, collecting var, con and symbol declarations, then
 * completes statements the listing cut short. Feed drives everything afterwards: in Command state
 * single bytes handshake, reset, step, or start a dump or write whose three argument bytes arrive
 * in Args state, and an hserin step switches to Input state until its variables are filled. Locate
 * resolves names into a TLoc, either a constant or an address with a size or bit, which Read and
 * Write apply to RAM.
 */
#include "cSimMonitor.h"

#include "cICDModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>

using namespace velmar;

namespace chipsim {

namespace {
// ok says only whether the file opened. Lines are split at \n with one trailing \r removed and are
// read as Latin-1; a final newline leaves an empty last entry.
QStringList readLines(const QString &path, bool &ok) {
    QFile f(path);
    ok = f.open(QIODevice::ReadOnly);
    QStringList lines;
    if (!ok)
        return lines;
    for (QByteArray l : f.readAll().split('\n')) {
        if (l.endsWith('\r'))
            l.chop(1);
        lines << QString::fromLatin1(l);
    }
    return lines;
}

// The statement text without a trailing comment (' or ; outside strings).
QString stripComment(const QString &s) {
    // A double quote toggles the in-string state, so in hserout ["a;b"] ; note the first semicolon
    // is kept and the text is cut at the second.
    bool in = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('"'))
            in = !in;
        else if (!in && (s[i] == QLatin1Char('\'') || s[i] == QLatin1Char(';')))
            return s.left(i);
    }
    return s;
}

// Splits at the separator outside strings and brackets.
QStringList splitOutside(const QString &s, QChar sep) {
    // Both bracket kinds share one depth counter. Example: splitting x[1,2],y at a comma gives
    // x[1,2] and y; an empty string gives one empty item.
    QStringList out;
    bool in = false;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"'))
            in = !in;
        else if (!in && (c == QLatin1Char('[') || c == QLatin1Char('(')))
            ++depth;
        else if (!in && (c == QLatin1Char(']') || c == QLatin1Char(')')))
            --depth;
        else if (!in && depth == 0 && c == sep) {
            out << s.mid(start, i - start);
            start = i + 1;
        }
    }
    out << s.mid(start);
    return out;
}

// Accepts $hex, %binary, a one-character string as its code, or a decimal starting with a digit:
// $1F is 31, %101 is 5, "A" is 65. Names and signed text return false, which lets callers fall
// back to a name lookup.
bool parseNumber(const QString &t, int &v) {
    bool ok = false;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(QLatin1Char('%')))
        v = t.mid(1).toInt(&ok, 2);
    else if (t.size() == 3 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))) {
        v = t[1].unicode() & 0xFF;
        ok = true;
    } else if (!t.isEmpty() && t[0].isDigit())
        v = t.toInt(&ok, 10);
    return ok;
}
} // namespace

TSimMonitor::TSimMonitor(const TSimMonitorConfig &config) : m_cfg(config) {
    // The EEPROM starts erased at 0xFF and holds at least one byte, even for a zero or negative
    // size.
    m_eeprom.assign(size_t(std::max(config.eepromSize, 1)), 0xFF);
    // The UART's pins as the data sheets place them: RB1/RB2 on the 16F62x,
    // RB2/RB5 on the 16F87/88, RC7/RC6 elsewhere (PORTB/PORTC at 06/07 on
    // 14-bit parts, F81/F82 on the PIC18).
    QString name = config.device.trimmed().toUpper();
    if (name.startsWith(QLatin1String("PIC")))
        name = name.mid(3);
    if (!name.isEmpty()) {
        const bool pic18 = name.startsWith(QLatin1String("18"));
        static const QStringList portB12 = {"16F627", "16F628", "16F627A", "16F628A", "16F648A"};
        // m_uartPins is a bit mask over that port: 0x06 is bits 1 and 2, 0x24 bits 2 and 5, 0xC0
        // bits 6 and 7.
        if (portB12.contains(name)) {
            m_uartPort = 0x06, m_uartPins = 0x06;
        } else if (name == QLatin1String("16F87") || name == QLatin1String("16F88")) {
            m_uartPort = 0x06, m_uartPins = 0x24;
        } else {
            m_uartPort = pic18 ? 0xF82 : 0x07, m_uartPins = 0xC0;
        }
    }
}

bool TSimMonitor::Load(QString &error) {
    // An unreadable listing or symbol file fails the load; with a symbol file configured, the
    // listing's own symbol table is not used.
    if (!ReadListing(error) || !ReadSymbols(error))
        return false;
    if (m_statements.empty()) {
        error = QStringLiteral("the listing has no monitor calls: not a debug build");
        return false;
    }
    // Each distinct source file is read once. A source that cannot be read is not an error; it
    // only leaves its declarations and long lines unknown.
    QStringList sources;
    for (const auto &s : m_statements)
        if (!sources.contains(s.file))
            sources << s.file;
    for (const QString &s : sources)
        ReadSource(s);
    // Must follow ReadSource, which fills m_sources with the lines it reads.
    RecoverLongStatements();
    m_pc = 0;
    return true;
}

// The listing carries at most 60 characters of a statement. A longer one is
// taken from the source line; the source holds the user's text again, so a
// framed HSEROUT is framed here the way the debug build framed it.
void TSimMonitor::RecoverLongStatements() {
    // term lists 0, each idCode byte in decimal, then 0, so an idCode of AB gives 0,65,66,0.
    // marker is three 255s when the address width is 3, else two.
    const QByteArray id = m_cfg.idCode.toLatin1();
    QStringList term{QStringLiteral("0")};
    for (const char c : id)
        term << QString::number(uint8_t(c));
    term << QStringLiteral("0");
    const QString marker =
        m_cfg.width == 3 ? QStringLiteral("255,255,255,") : QStringLiteral("255,255,");
    for (TSimStatement &st : m_statements) {
        // Only text at the listing's limit can have been cut short; shorter text is complete.
        if (st.text.size() < kCommentTextMax)
            continue;
        const QStringList lines = m_sources.value(st.file);
        if (st.line < 1 || st.line > lines.size())
            continue;
        // The listing text must be a prefix of one colon-separated statement on that source line,
        // which picks the right one when a line holds several.
        for (QString cand : splitOutside(stripComment(lines[st.line - 1]), QLatin1Char(':'))) {
            cand = cand.trimmed();
            if (cand.startsWith(QLatin1String("include"), Qt::CaseInsensitive))
                continue;
            if (cand.startsWith(st.text)) {
                st.text = cand;
                break;
            }
            const qsizetype open = cand.indexOf(QLatin1Char('['));
            const qsizetype close = cand.lastIndexOf(QLatin1Char(']'));
            if (cand.startsWith(QLatin1String("hserout"), Qt::CaseInsensitive) && open > 0 &&
                close > open) {
                QString framed = cand;
                // The terminator goes in before ] first, so the position of [ is still valid for
                // the marker: [A] with idCode AB and width 2 becomes [255,255,A,0,65,66,0].
                framed.insert(close, QLatin1Char(',') + term.join(QLatin1Char(',')));
                framed.insert(open + 1, marker);
                if (framed.startsWith(st.text)) {
                    st.text = framed;
                    break;
                }
            }
        }
    }
}

bool TSimMonitor::ReadListing(QString &error) {
    bool ok = false;
    const QStringList lines = JoinWrappedListingLines(readLines(m_cfg.listingPath, ok));
    if (!ok) {
        error = QStringLiteral("cannot read the listing ") + m_cfg.listingPath;
        return false;
    }
    static const QRegularExpression comment(QStringLiteral("^(.*\\S)\\s+(\\d{5})(?:\\s(.*))?$"));
    static const QRegularExpression define(QStringLiteral("#define\\s+(\\S+)\\s+(.*)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    bool pending = false;
    TSimStatement current;
    bool inSymbols = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &l = lines[i];
        const QString lower = l.toLower();
        // Every line after the symbol table heading is read as a name and hex value pair, kept
        // only when no symbol file is configured.
        if (lower.startsWith(QLatin1String("symbol table"))) {
            inSymbols = true;
            continue;
        }
        if (inSymbols) {
            const QStringList parts = l.simplified().split(QLatin1Char(' '));
            if (parts.size() == 2) {
                bool hex = false;
                const int v = parts[1].toInt(&hex, 16);
                if (hex && m_cfg.symPath.isEmpty())
                    m_symbols.insert(parts[0].toLower(), v);
            }
            continue;
        }
        if (const auto m = define.match(l); m.hasMatch() && !l.contains(QLatin1String("M "))) {
            m_defines.insert(m.captured(1).toLower(), stripComment(m.captured(2)).trimmed());
            continue;
        }
        // A dcall?l line marks a monitor call: its statement comes from the nearest earlier line
        // with a semicolon, and its address from the next m label line.
        if (lower.contains(QLatin1String("dcall?l"))) {
            qsizetype j = i - 1;
            while (j >= 0 && !lines[j].contains(QLatin1Char(';')))
                --j;
            if (j < 0)
                continue;
            const QString text = lines[j].mid(lines[j].indexOf(QLatin1Char(';')) + 1).trimmed();
            const auto m = comment.match(text);
            if (!m.hasMatch())
                continue;
            current = TSimStatement{};
            current.file = m.captured(1);
            current.line = m.captured(2).toInt();
            current.text = m.captured(3).trimmed();
            pending = true;
            continue;
        }
        // The label line's first token must parse as hex; otherwise the pending statement is
        // dropped.
        if (pending && lower.contains(QLatin1String("m label"))) {
            bool hex = false;
            const int a = l.trimmed().section(QLatin1Char(' '), 0, 0).toInt(&hex, 16);
            if (hex) {
                current.address = a;
                m_statements.push_back(current);
            }
            pending = false;
        }
    }
    // Sorted by address so that LabelStatement can take the first statement past a label.
    std::sort(m_statements.begin(), m_statements.end(),
              [](const TSimStatement &a, const TSimStatement &b) { return a.address < b.address; });
    return true;
}

bool TSimMonitor::ReadSymbols(QString &error) {
    if (m_cfg.symPath.isEmpty())
        return true;
    bool ok = false;
    const QStringList lines = readLines(m_cfg.symPath, ok);
    if (!ok) {
        error = QStringLiteral("cannot read the symbol file ") + m_cfg.symPath;
        return false;
    }
    // Lines with fewer than two tokens or a non-hex value are skipped; further tokens are ignored.
    for (const QString &l : lines) {
        const QStringList parts = l.simplified().split(QLatin1Char(' '));
        if (parts.size() < 2)
            continue;
        bool hex = false;
        const int v = parts[1].toInt(&hex, 16);
        if (hex)
            m_symbols.insert(parts[0].toLower(), v);
    }
    return true;
}

void TSimMonitor::ReadSource(const QString &path) {
    bool ok = false;
    const QStringList lines = readLines(path, ok);
    // Stored even when unreadable, as no lines, so RecoverLongStatements finds nothing to recover
    // for that file.
    m_sources.insert(path, lines);
    static const QRegularExpression var(
        QStringLiteral("^(\\w+)\\s+var\\s+([\\w.]+)\\s*([\\[(]\\s*(\\w+)\\s*[\\])])?"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression con(QStringLiteral("^(\\w+)\\s+con\\s+"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sym(QStringLiteral("^symbol\\s+(\\w+)\\s*=\\s*(\\S+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (const QString &line : lines) {
        for (QString st : splitOutside(stripComment(line), QLatin1Char(':'))) {
            st = st.trimmed();
            if (st.startsWith(QLatin1String("include"), Qt::CaseInsensitive))
                continue;
            TDecl d;
            if (const auto m = var.match(st); m.hasMatch()) {
                // A var of type bit, byte, word or long gets its size; any other type makes the
                // name an alias, so Lo var Counter.LOWBYTE aliases Counter.LOWBYTE.
                const QString type = m.captured(2).toLower();
                if (type == QLatin1String("bit")) {
                    d.bit = true;
                } else if (type == QLatin1String("byte") || type == QLatin1String("word") ||
                           type == QLatin1String("long")) {
                    d.size = type == QLatin1String("byte")   ? 1
                             : type == QLatin1String("word") ? 2
                                                             : 4;
                } else {
                    d.kind = TDecl::Alias;
                    d.target = m.captured(2);
                }
                m_decls.insert(m.captured(1).toLower(), d);
            } else if (const auto c = con.match(st); c.hasMatch()) {
                // A con keeps no value here; Locate takes it from the symbol table.
                d.kind = TDecl::Con;
                m_decls.insert(c.captured(1).toLower(), d);
            } else if (const auto s = sym.match(st); s.hasMatch()) {
                int v = 0;
                // A numeric symbol becomes a constant holding its text (symbol N = $10); any other
                // right side is an alias resolved later.
                d.kind = parseNumber(s.captured(2), v) ? TDecl::Con : TDecl::Alias;
                d.target = s.captured(2);
                m_decls.insert(s.captured(1).toLower(), d);
            }
        }
    }
}

// Where a name lives: constants, declared variables, listing defines (bits and
// aliases), then registers of the device.
bool TSimMonitor::Locate(const QString &nameIn, TLoc &loc, int depth) const {
    // The depth limit ends alias and define chains that refer back to themselves.
    if (depth > 16)
        return false;
    QString name = nameIn.trimmed();
    // name.bit / name.N / name.HIGHBYTE forms on registers and variables
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot > 0) {
        TLoc base;
        if (!Locate(name.left(dot), base, depth + 1))
            return false;
        const QString mod = name.mid(dot + 1).toLower();
        int n = 0;
        if (mod == QLatin1String("lowbyte") || mod == QLatin1String("byte0")) {
            loc = base;
            loc.size = 1;
        } else if (mod == QLatin1String("highbyte") || mod == QLatin1String("byte1")) {
            loc = base;
            loc.address += 1;
            loc.size = 1;
        } else if (mod == QLatin1String("byte2") || mod == QLatin1String("byte3")) {
            loc = base;
            loc.address += mod.back().digitValue();
            loc.size = 1;
        } else if (mod == QLatin1String("lowword") || mod == QLatin1String("highword")) {
            loc = base;
            loc.address += mod == QLatin1String("highword") ? 2 : 0;
            loc.size = 2;
        } else if (parseNumber(mod.startsWith(QLatin1String("bit")) ? mod.mid(3) : mod, n)) {
            loc = base;
            loc.address += n / 8;
            loc.bit = n % 8;
            loc.size = 1;
        } else {
            return false;
        }
        return true;
    }
    const QString key = name.toLower();
    // An array element with a constant index.
    if (const qsizetype br = key.indexOf(QLatin1Char('['));
        br > 0 && key.endsWith(QLatin1Char(']'))) {
        TLoc base;
        int index = 0;
        // The index goes through Expression, so it may be a constant or a variable read from
        // current RAM: Buf[3] of words at 0x30 is 0x36.
        if (!Locate(name.left(br), base, depth + 1) ||
            !Expression(name.mid(br + 1, name.size() - br - 2), index))
            return false;
        loc = base;
        loc.address += index * base.size;
        return true;
    }
    const auto d = m_decls.constFind(key);
    if (d != m_decls.constEnd() && d->kind == TDecl::Con) {
        // A constant takes its value from the symbol _name when there is one, else from the
        // literal a symbol statement gave it.
        const auto s = m_symbols.constFind(QLatin1Char('_') + key);
        if (s == m_symbols.constEnd()) {
            int v = 0;
            if (!parseNumber(d->target, v))
                return false;
            loc.constant = true;
            loc.value = v;
            return true;
        }
        loc.constant = true;
        loc.value = *s;
        return true;
    }
    // An alias of a part of a variable (Lo VAR Counter.LOWBYTE): the listing's
    // define names the variable alone ("_Lo _Counter"), so the part's size is
    // taken from the declaration.
    if (d != m_decls.constEnd() && d->kind == TDecl::Alias && d->target.contains(QLatin1Char('.')))
        return Locate(d->target, loc, depth + 1);
    // Listing defines: "_F PB01, 3", "_H _W + 1", "_A _X", "_L PORTB, 0".
    const auto def = m_defines.constFind(QLatin1Char('_') + key);
    if (def != m_defines.constEnd()) {
        // Example: _F PB01, 3 gives bit 3 of PB01, and _H _W + 1 gives one byte past W. The base
        // drops its leading underscore to go through Locate, then falls back to the raw symbol.
        QString t = *def;
        int bit = -1, offset = 0;
        if (const qsizetype comma = t.indexOf(QLatin1Char(',')); comma >= 0) {
            bit = t.mid(comma + 1).trimmed().toInt();
            t = t.left(comma);
        }
        if (const qsizetype plus = t.indexOf(QLatin1Char('+')); plus >= 0) {
            parseNumber(t.mid(plus + 1).trimmed(), offset);
            t = t.left(plus);
        }
        t = t.trimmed();
        TLoc base;
        const QString basic = t.startsWith(QLatin1Char('_')) ? t.mid(1) : t;
        if (!Locate(basic, base, depth + 1)) {
            const auto s = m_symbols.constFind(t.toLower());
            if (s == m_symbols.constEnd())
                return false;
            base = TLoc{};
            base.address = *s;
        }
        loc = base;
        loc.address += offset;
        // A bit or an offset narrows the place to one byte; a plain alias keeps the base's size.
        if (bit >= 0) {
            loc.bit = bit;
            loc.size = 1;
        } else if (offset != 0) {
            loc.size = 1;
        }
        return true;
    }
    if (d != m_decls.constEnd() && d->kind == TDecl::Alias)
        return Locate(d->target, loc, depth + 1);
    // Declared names try _name before name, undeclared ones name before _name; the size comes from
    // the declaration, else one byte.
    auto s = m_symbols.constFind(QLatin1Char('_') + key);
    if (s == m_symbols.constEnd() || d == m_decls.constEnd())
        s = m_symbols.constFind(key);
    if (s == m_symbols.constEnd())
        s = m_symbols.constFind(QLatin1Char('_') + key);
    if (s == m_symbols.constEnd())
        return false;
    loc = TLoc{};
    loc.address = *s;
    loc.size = d != m_decls.constEnd() ? d->size : 1;
    return true;
}

// Multi-byte values are little-endian: 0x34 at the address and 0x12 above it read as 0x1234 for
// size 2.
int TSimMonitor::Read(const TLoc &l) const {
    if (l.constant)
        return l.value;
    if (l.bit >= 0)
        return (RAM(l.address) >> l.bit) & 1;
    int v = 0;
    for (int i = l.size - 1; i >= 0; --i)
        v = (v << 8) | RAM(l.address + i);
    return v;
}

// Constants and negative addresses are ignored. A bit is set or cleared within its byte; wider
// values are written low byte first, and bits beyond size are dropped.
void TSimMonitor::Write(const TLoc &l, int value) {
    if (l.constant || l.address < 0)
        return;
    if (l.bit >= 0) {
        const uint8_t m = uint8_t(1u << l.bit);
        SetRAM(l.address, uint8_t((RAM(l.address) & ~m) | ((value & 1) ? m : 0)));
        return;
    }
    for (int i = 0; i < l.size; ++i)
        SetRAM(l.address + i, uint8_t((value >> (8 * i)) & 0xFF));
}

bool TSimMonitor::Value(const QString &name, int &value) const {
    TLoc l;
    if (!Locate(name, l))
        return false;
    value = Read(l);
    return true;
}

// A literal is tried first, so $10 or 5 is never looked up as a name.
bool TSimMonitor::Operand(const QString &textIn, int &value) const {
    const QString text = textIn.trimmed();
    if (parseNumber(text, value))
        return true;
    TLoc l;
    if (!Locate(text, l))
        return false;
    value = Read(l);
    return true;
}

// Operands joined by + and - (16-bit arithmetic, as the compiler does it).
bool TSimMonitor::Expression(const QString &text, int &value) const {
    // Operands are applied left to right without precedence: with Count at 5, Count + 2 - $1 is 6.
    // A leading minus works, -3 giving 65533 after the mask; a trailing operator or empty text
    // fails.
    int total = 0;
    int sign = 1;
    QString cur;
    bool in = false;
    auto flush = [&]() {
        if (cur.trimmed().isEmpty())
            return true;
        int v = 0;
        if (!Operand(cur, v))
            return false;
        total += sign * v;
        cur.clear();
        return true;
    };
    for (const QChar c : text) {
        // Quotes toggle so that a + or - inside a one-character string stays part of the operand.
        if (c == QLatin1Char('"'))
            in = !in;
        if (!in && (c == QLatin1Char('+') || c == QLatin1Char('-'))) {
            if (!cur.trimmed().isEmpty()) {
                if (!flush())
                    return false;
            }
            cur.clear();
            sign = c == QLatin1Char('+') ? 1 : -1;
            continue;
        }
        cur += c;
    }
    if (cur.trimmed().isEmpty())
        return false;
    if (!flush())
        return false;
    value = total & 0xFFFF;
    return true;
}

bool TSimMonitor::Assign(const QString &target, int value) {
    TLoc l;
    if (!Locate(target, l) || l.constant)
        return false;
    Write(l, value);
    return true;
}

// Resolves the label through its _label symbol and returns the index of the first statement at a
// higher address, or -1 when the label is unknown or no statement follows it; Advance turns -1
// into the last statement.
int TSimMonitor::LabelStatement(const QString &label) const {
    auto s = m_symbols.constFind(QLatin1Char('_') + label.trimmed().toLower());
    if (s == m_symbols.constEnd())
        return -1;
    for (size_t i = 0; i < m_statements.size(); ++i)
        if (m_statements[i].address > *s)
            return int(i);
    return -1;
}

QStringList TSimMonitor::SplitItems(const QString &list) {
    return splitOutside(list, QLatin1Char(','));
}

// Big-endian in width bytes: width 2 sends 0x1234 as 0x12, 0x34.
void TSimMonitor::PutAddress(int address, QByteArray &out) {
    for (int i = m_cfg.width - 1; i >= 0; --i)
        out.append(char((address >> (8 * i)) & 0xFF));
}

void TSimMonitor::Advance(QByteArray &out) {
    ++m_steps;
    // After faultAfter steps the MissingPosition fault reports an address 0x100 above the last
    // statement, which matches no statement.
    if (m_cfg.fault == TSimMonitorConfig::TFault::MissingPosition && m_steps > m_cfg.faultAfter) {
        PutAddress(m_statements.back().address + 0x100, out);
        return;
    }
    if (m_pc < 0 || m_pc >= int(m_statements.size()))
        m_pc = int(m_statements.size()) -
               1; // ran off the end: the program stops at its last statement
    PutAddress(m_statements[size_t(m_pc)].address, out);
}

void TSimMonitor::Execute(QByteArray &out) {
    const TSimStatement &st = m_statements[size_t(m_pc)];
    QString text = st.text.trimmed();
    const QString lower = text.toLower();
    // Each branch leaves next as the following statement unless it jumps, returns or waits.
    int next = m_pc + 1;
    static const QRegularExpression ifRe(
        QStringLiteral(
            "^if\\s+(.+?)\\s*(<>|<=|>=|=<|=>|=|<|>)\\s*(.+?)\\s+then\\s+(?:goto\\s+)?(\\w+)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ifTrue(
        QStringLiteral("^if\\s+(.+?)\\s+then\\s+(?:goto\\s+)?(\\w+)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // A keyword counts only as a whole word, so gotoX = 1 is an assignment and pauseus is not
    // taken for pause.
    auto word = [&](const char *w) {
        const qsizetype n = qsizetype(strlen(w));
        return lower.startsWith(QLatin1String(w)) &&
               (lower.size() == n || !lower[n].isLetterOrNumber());
    };
    if (word("goto")) {
        next = LabelStatement(text.mid(4));
    } else if (word("gosub")) {
        // Beyond 64 nested gosubs the return position is not pushed; a return with an empty stack
        // continues with the next statement.
        if (m_stack.size() < 64)
            m_stack.push_back(m_pc + 1);
        next = LabelStatement(text.mid(5));
    } else if (word("return")) {
        if (!m_stack.empty()) {
            next = m_stack.back();
            m_stack.pop_back();
        }
    } else if (word("end") || word("stop")) {
        // The compiled END sleeps in a loop that never calls the monitor again:
        // from here on nothing answers, as on a chip.
        m_ended = true;
        return;
    } else if (word("if")) {
        int a = 0, b = 0;
        // The comparison form is tried first; if it does not match or an operand fails, the bare
        // form jumps when its expression is non-zero. Both sides are masked to 16 bits, so
        // comparisons behave as unsigned.
        if (const auto m = ifRe.match(text);
            m.hasMatch() && Expression(m.captured(1), a) && Expression(m.captured(3), b)) {
            const QString op = m.captured(2);
            bool t = false;
            if (op == QLatin1String("="))
                t = a == b;
            else if (op == QLatin1String("<>"))
                t = a != b;
            else if (op == QLatin1String("<"))
                t = a < b;
            else if (op == QLatin1String(">"))
                t = a > b;
            else if (op == QLatin1String("<=") || op == QLatin1String("=<"))
                t = a <= b;
            else
                t = a >= b;
            if (t)
                next = LabelStatement(m.captured(4));
        } else if (const auto m2 = ifTrue.match(text);
                   m2.hasMatch() && Expression(m2.captured(1), a) && a != 0) {
            next = LabelStatement(m2.captured(2));
        }
    } else if (word("high") || word("low") || word("toggle")) {
        const QString pin = text.section(QRegularExpression(QStringLiteral("\\s+")), 1).trimmed();
        TLoc l;
        // Only a place with a bit acts: high PORTB.3 sets bit 3 of PORTB and clears bit 3 of the
        // tris symbol paired with each port symbol at that address.
        if (Locate(pin, l) && l.bit >= 0) {
            const int v = word("high") ? 1 : word("low") ? 0 : (Read(l) ^ 1);
            Write(l, v);
            // the pin becomes an output: clear its TRIS bit where the device names one
            for (auto it = m_symbols.constBegin(); it != m_symbols.constEnd(); ++it) {
                if (it.value() == l.address && it.key().startsWith(QLatin1String("port"))) {
                    const auto tris = m_symbols.constFind(QStringLiteral("tris") + it.key().mid(4));
                    if (tris != m_symbols.constEnd()) {
                        TLoc t{*tris, 1, l.bit, false, 0};
                        Write(t, 0);
                    }
                }
            }
        }
    } else if (word("hserout")) {
        const qsizetype open = text.indexOf(QLatin1Char('['));
        const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
        if (open >= 0 && close > open) {
            // Example: ["V=", dec 300, 13] sends V=300 then byte 13; an item that fails to
            // evaluate sends nothing.
            for (QString item : SplitItems(text.mid(open + 1, close - open - 1))) {
                item = item.trimmed();
                if (item.startsWith(QLatin1Char('"')) && item.endsWith(QLatin1Char('"')) &&
                    item.size() >= 2) {
                    out.append(item.mid(1, item.size() - 2).toLatin1());
                } else if (item.toLower().startsWith(QLatin1String("dec "))) {
                    int v = 0;
                    if (Expression(item.mid(4), v))
                        out.append(QByteArray::number(v));
                } else {
                    int v = 0;
                    if (Expression(item, v))
                        out.append(char(v & 0xFF));
                }
            }
        }
    } else if (word("hserin")) {
        const qsizetype open = text.indexOf(QLatin1Char('['));
        const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
        m_inputVars.clear();
        if (open >= 0 && close > open)
            for (const QString &v : SplitItems(text.mid(open + 1, close - open - 1)))
                if (!v.trimmed().isEmpty())
                    m_inputVars << v.trimmed();
        // m_pc moves on now, but no position is sent; Feed sends it once every listed variable has
        // received a byte. An empty list runs on like a plain step.
        if (!m_inputVars.isEmpty()) {
            m_state = TState::Input;
            m_pc = next;
            return; // the program waits for its input; the position follows it
        }
    } else if (word("pause") || word("pauseus") || word("nap") || word("sleep")) {
        // time passes; nothing to simulate
    } else {
        // Any other statement is tried as an assignment, with an optional let. The = must have a
        // name before it, and a failed expression or unknown target leaves RAM as it was.
        QString assign = text;
        if (word("let"))
            assign = text.mid(3).trimmed();
        const qsizetype eq = assign.indexOf(QLatin1Char('='));
        int v = 0;
        if (eq > 0 && Expression(assign.mid(eq + 1), v))
            Assign(assign.left(eq).trimmed(), v);
    }
    m_pc = next;
    Advance(out);
}

void TSimMonitor::Feed(uint8_t b, QByteArray &out) {
    // Every byte is recorded, up to 1 MiB, even after the program has ended.
    if (m_received.size() < (1 << 20))
        m_received.append(char(b));
    if (m_ended)
        return;
    switch (m_state) {
    case TState::Input: {
        // Each byte goes to the next hserin variable in order and is never taken as a command.
        Assign(m_inputVars.takeFirst(), b);
        if (m_inputVars.isEmpty()) {
            m_state = TState::Command;
            Advance(out);
        }
        return;
    }
    case TState::Args:
        m_args.append(char(b));
        Args(out);
        return;
    case TState::Command:
        Command(b, out);
        return;
    }
}

void TSimMonitor::Command(uint8_t c, QByteArray &out) {
    using F = TSimMonitorConfig::TFault;
    switch (c) {
    case 'h': {
        ++m_handshakes;
        // Silent never answers; SilentFirst ignores only the first handshake.
        if (m_cfg.fault == F::Silent || (m_cfg.fault == F::SilentFirst && m_handshakes == 1))
            return;
        if (m_cfg.fault == F::Garbled) {
            out.append("\x13Zq?\x02!", 6);
        } else if (m_cfg.fault == F::WrongId) {
            QByteArray id = m_cfg.idCode.toLatin1();
            id[0] = id[0] == '0' ? '1' : '0';
            out.append(id);
        } else {
            // The id is padded with '0' or cut to six characters, so 1234 answers 123400.
            out.append(m_cfg.idCode.toLatin1().leftJustified(6, '0', true));
        }
        return;
    }
    case 'r':
        // Reset clears the call stack and the fault step count, then reports the first statement.
        m_pc = 0;
        m_stack.clear();
        m_steps = 0;
        PutAddress(m_statements.front().address, out);
        return;
    case 's':
        Execute(out);
        return;
    case 'd':
    case 'w':
        // d and w only record the command; its three argument bytes come through Args.
        m_cmd = c;
        m_args.clear();
        m_state = TState::Args;
        return;
    default:
        return; // anything else (a NUL that unblocks input) is ignored
    }
}

void TSimMonitor::Args(QByteArray &out) {
    // Waits for three bytes before acting and returning to command state.
    if (m_args.size() < 3)
        return;
    m_state = TState::Command;
    const uint8_t a0 = uint8_t(m_args[0]), a1 = uint8_t(m_args[1]), a2 = uint8_t(m_args[2]);
    if (m_cmd == 'd') {
        // Bit 7 of a2 selects EEPROM and the rest is the 256-byte page; a0 to a1 is an inclusive
        // range, so 10 12 01 dumps RAM 0x110 to 0x112, three bytes, and a1 below a0 dumps nothing.
        const bool eeprom = a2 & 0x80;
        const int base = (eeprom ? (a2 & 0x7F) : a2) * 256;
        for (int i = a0; i <= a1; ++i)
            out.append(char(eeprom ? EEPROM(base + i) : RAM(base + i)));
    } else {
        // A write puts the EEPROM flag in bit 7 of a0, with a0's low bits and a1 forming the
        // address and a2 the value; an EEPROM address past its size is dropped, and 0xFF answers
        // either way.
        if (a0 & 0x80) {
            const int a = ((a0 & 0x7F) << 8) | a1;
            if (a < int(m_eeprom.size()))
                m_eeprom[size_t(a)] = a2;
        } else {
            SetRAM((a0 << 8) | a1, a2);
        }
        out.append(char(0xFF));
    }
}

} // namespace chipsim
