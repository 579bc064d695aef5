/*
 * Holds the display logic behind the ICD memory views, apart from any widgets. BuildRows turns the
 * variable list, special registers, RAM or EEPROM of the model into TICDRow entries, with array
 * variables carrying one child per element; FillTexts formats each row's value read little-endian
 * from the model's byte images, and SyncRows either rebuilds the rows when the source count
 * changed or refreshes them in place, marking which values changed. NumberWrite parses what the
 * user typed into the bytes to write back. The file also maps line terminators to bytes and names,
 * counts refreshes for the pending state, builds hover hints, loads and saves the view settings in
 * the registry, and describes every ICD message dialog as a TICDMessageSpec.
 */
#include "cICDViewData.h"

#include "cICD.h"
#include "cICDGPR.h"
#include "cICDModel.h"
#include "cPaths.h"
#include "cSettings.h"

using namespace velmar;

namespace quillpad {

namespace {

const QString kICDKey = QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000\\ICD");

// Any type code other than bit, word or long, including untyped entries, reads as one byte.
TICDValueType TypeOf(uint8_t t) {
    switch (t) {
    case gtBit:
        return TICDValueType::Bit;
    case gtWord:
        return TICDValueType::Word;
    case gtLong:
        return TICDValueType::Long;
    default:
        return TICDValueType::Byte; // untyped and single elements read as bytes
    }
}

int TypeBytes(TICDValueType t) {
    switch (t) {
    case TICDValueType::Word:
        return 2;
    case TICDValueType::Long:
        return 4;
    default:
        return 1;
    }
}

// Upper-case hex padded to at least two digits: 10 gives "0A", 0x1A3 gives "1A3".
QString HexAddress(int a) {
    return QString::number(a, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// EEPROM rows read the EEPROM image, every other view reads RAM.
uint8_t ImageByte(const TICDRow &row, const TICDModel &model, int address) {
    return row.view == TICDViewKind::EEPROM ? model.EEPROMByte(address) : model.RAMByte(address);
}

} // namespace

// Memory and EEPROM rows show their address, e.g. "Memory - $0A"; an array element shows its
// parent and index, e.g. "name (3)"; other rows show ident.
QString TICDRow::Caption() const {
    switch (view) {
    case TICDViewKind::Memory:
        return QStringLiteral("Memory - $") + HexAddress(address);
    case TICDViewKind::EEPROM:
        return QStringLiteral("EEProm - $") + HexAddress(address);
    default:
        if (index >= 0)
            return parent + QStringLiteral(" (") + QString::number(index) + QLatin1Char(')');
        return ident;
    }
}

namespace icdview {

// Reads from address plus offset. A bit row returns one bit, with a negative bit index taken as
// bit 0. Wider types are assembled little-endian from the highest byte down: a word whose bytes
// are 0x34 then 0x12 gives i=1 v=0x12, then i=0 v=0x1234.
quint32 RowValue(const TICDRow &row, const TICDModel &model) {
    if (!row.HasValue())
        return 0;
    const int a = row.address + row.offset;
    if (row.type == TICDValueType::Bit)
        return (ImageByte(row, model, a) >> (row.bit < 0 ? 0 : row.bit)) & 1u;
    quint32 v = 0;
    for (int i = TypeBytes(row.type) - 1; i >= 0; --i)
        v = (v << 8) | ImageByte(row, model, a + i);
    return v;
}

void FillTexts(TICDRow &row, const TICDModel &model) {
    // Rows without a value, such as array parents, show no text in any column.
    if (!row.HasValue()) {
        row.dec.clear();
        row.hex.clear();
        row.bin.clear();
        row.ascii.clear();
        return;
    }
    const quint32 v = RowValue(row, model);
    int hexDigits = 2, binDigits = 8;
    switch (row.type) {
    case TICDValueType::Bit:
        hexDigits = 1, binDigits = 1;
        break;
    case TICDValueType::Word:
        hexDigits = 4, binDigits = 16;
        break;
    case TICDValueType::Long:
        hexDigits = 8, binDigits = 32;
        break;
    default:
        break;
    }
    // PBP longs are signed; bytes and words are not.
    row.dec = row.type == TICDValueType::Long ? QString::number(qint32(v)) : QString::number(v);
    // Hex is padded to the type's width, so byte 10 shows "0A" and word 10 shows "000A".
    row.hex = QString::number(v, 16).toUpper().rightJustified(hexDigits, QLatin1Char('0'));
    row.bin = IntToBin(v, binDigits);
    // Only EEPROM rows get an ascii column, from the value's low byte with non-printable
    // characters replaced.
    if (row.view == TICDViewKind::EEPROM)
        row.ascii = ReplaceNonPrintable(QString(QChar(char16_t(v & 0xFF))));
}

// The number of rows BuildRows will create for the view; SyncRows compares it with the current row
// count.
int SourceCount(TICDViewKind view, const TICDGPR &gpr, const TICDModel &model) {
    switch (view) {
    case TICDViewKind::Variables:
        return gpr.VariableCount();
    case TICDViewKind::Registers:
        return model.SFRCount();
    case TICDViewKind::Memory:
        return model.MemCount();
    case TICDViewKind::EEPROM:
        return model.EEPROMLength();
    }
    return 0;
}

// Creates one row per source entry and fills its texts at once. The Variable, SFR and Mem lookups
// are dereferenced without a check, so every index below SourceCount must yield an item.
std::vector<TICDRow> BuildRows(TICDViewKind view, const TICDGPR &gpr, const TICDModel &model) {
    std::vector<TICDRow> rows;
    const int n = SourceCount(view, gpr, model);
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        TICDRow r;
        r.view = view;
        switch (view) {
        case TICDViewKind::Variables: {
            const TGPRItem *g = gpr.Variable(i);
            r.ident = g->name;
            r.type = TypeOf(g->type);
            r.address = g->address;
            // Bit variables keep a bit index clamped to at least 0; other types use -1.
            r.bit = r.type == TICDValueType::Bit ? std::max(g->bit, 0) : -1;
            r.editable = r.address >= 0;
            // The array row itself is not editable and has no value; its elements are the editable
            // children, built only when the array has an address.
            if (g->kind == gkArray) {
                r.isArray = true;
                r.editable = false;
                for (int e = 0; e < g->count && r.address >= 0; ++e) {
                    TICDRow c;
                    c.view = view;
                    c.type = r.type;
                    c.ident = QString::number(e);
                    c.parent = g->name;
                    c.index = e;
                    c.address = r.address;
                    c.editable = true;
                    if (r.type == TICDValueType::Bit) {
                        // Bit array elements pack eight to a byte: element 11 is byte offset 1,
                        // bit 3.
                        c.offset = e / 8;
                        c.bit = e % 8;
                    } else {
                        // Other elements follow each other: word element 3 sits at offset 6.
                        c.offset = e * TypeBytes(r.type);
                    }
                    FillTexts(c, model);
                    r.children.push_back(std::move(c));
                }
            }
            break;
        }
        case TICDViewKind::Registers: {
            const TSFRItem *s = model.SFR(i);
            r.ident = s->name;
            r.address = s->address;
            r.editable = true;
            break;
        }
        case TICDViewKind::Memory:
            r.ident = HexAddress(i);
            r.address = i;
            // Only implemented memory locations can be edited.
            r.editable = model.Mem(i)->implemented;
            break;
        case TICDViewKind::EEPROM:
            r.ident = HexAddress(i);
            r.address = i;
            r.editable = true;
            break;
        }
        FillTexts(r, model);
        rows.push_back(std::move(r));
    }
    return rows;
}

namespace {
// Recomputes a row's texts and sets changed when the decimal text differs; the other texts are
// derived from the same value, so comparing dec is enough. An array row is changed when any child
// changed.
bool RefreshRow(TICDRow &row, const TICDModel &model) {
    if (row.isArray) {
        bool any = false;
        for (TICDRow &c : row.children)
            any = RefreshRow(c, model) || any;
        row.changed = any;
        return any;
    }
    TICDRow fresh = row;
    FillTexts(fresh, model);
    row.changed = fresh.dec != row.dec;
    if (row.changed) {
        row.dec = fresh.dec;
        row.hex = fresh.hex;
        row.bin = fresh.bin;
        row.ascii = fresh.ascii;
    }
    return row.changed;
}
} // namespace

void RefreshRows(std::vector<TICDRow> &rows, const TICDModel &model) {
    for (TICDRow &r : rows)
        RefreshRow(r, model);
}

// Returns true when the rows were rebuilt because the source count differs, which discards old
// changed flags and children; otherwise refreshes in place and returns false.
bool SyncRows(std::vector<TICDRow> &rows, TICDViewKind view, const TICDGPR &gpr,
              const TICDModel &model) {
    if (int(rows.size()) != SourceCount(view, gpr, model)) {
        rows = BuildRows(view, gpr, model);
        return true;
    }
    RefreshRows(rows, model);
    return false;
}

// --- Number box ----------------------------------------------------------------

bool NumberKeyAccepted(QChar c) {
    // Accepts backspace, the $ and % prefixes and hex digits in either case; whether a digit fits
    // the base is left to ParseNumber.
    return c == QLatin1Char('\b') || c == QLatin1Char('$') || c == QLatin1Char('%') ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// Reads decimal, $hex or %binary after trimming: "$1F" gives 31, "%101" gives 5, "12" gives 12. An
// empty input, a bare prefix or a digit outside the base, such as "1A" without $, returns false
// and leaves value untouched.
bool ParseNumber(const QString &input, quint32 &value) {
    const QString t = input.trimmed();
    if (t.isEmpty())
        return false;
    int base = 10;
    QString digits = t;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        digits = t.mid(1);
    } else if (t.startsWith(QLatin1Char('%'))) {
        base = 2;
        digits = t.mid(1);
    }
    if (digits.isEmpty())
        return false;
    quint64 v = 0;
    for (const QChar c : digits) {
        int d = -1;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            d = c.unicode() - '0';
        else if (base == 16 && c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'))
            d = c.toUpper().unicode() - 'A' + 10;
        if (d < 0 || d >= base)
            return false;
        // Longer inputs keep their low 32 bits, as the widest type takes them.
        v = ((v * quint64(base)) + quint64(d)) & 0xFFFFFFFFull;
    }
    value = quint32(v);
    return true;
}

// Turns typed text into the bytes to store at the row's address plus offset in RAM or EEPROM. When
// the row is not editable, has no value or the text does not parse, the write is returned as
// constructed with valid unset.
TICDWrite NumberWrite(const TICDRow &row, const QString &text, const TICDModel &model) {
    TICDWrite w;
    quint32 v = 0;
    if (!row.editable || !row.HasValue() || !ParseNumber(text, v))
        return w;
    w.valid = true;
    w.eeprom = row.view == TICDViewKind::EEPROM;
    w.address = row.address + row.offset;
    // A bit is a read-modify-write of its byte: the bit is set when the trimmed text ends in '1'
    // and cleared otherwise, so "1" and "%1" set it and "0" clears it; the parsed number itself is
    // not used.
    if (row.type == TICDValueType::Bit) {
        uint8_t b = ImageByte(row, model, w.address);
        const uint8_t mask = uint8_t(1u << (row.bit < 0 ? 0 : row.bit));
        b = text.trimmed().endsWith(QLatin1Char('1')) ? uint8_t(b | mask) : uint8_t(b & ~mask);
        w.bytes.append(char(b));
        return w;
    }
    // Bytes go out low byte first, matching RowValue: word 0x1234 becomes 34 then 12.
    for (int i = 0; i < TypeBytes(row.type); ++i)
        w.bytes.append(char((v >> (8 * i)) & 0xFF));
    return w;
}

// --- String Data box -------------------------------------------------------------

QByteArray TerminatorBytes(TICDTerminator t) {
    switch (t) {
    case TICDTerminator::None:
        return QByteArray();
    case TICDTerminator::Null:
        return QByteArray(1, '\0');
    case TICDTerminator::CR:
        return QByteArray("\r");
    case TICDTerminator::LF:
        return QByteArray("\n");
    case TICDTerminator::CRLF:
        return QByteArray("\r\n");
    case TICDTerminator::LFCR:
        return QByteArray("\n\r");
    }
    return QByteArray();
}

QString TerminatorName(TICDTerminator t) {
    switch (t) {
    case TICDTerminator::None:
        return QStringLiteral("None");
    case TICDTerminator::Null:
        return QStringLiteral("Null Character");
    case TICDTerminator::CR:
        return QStringLiteral("CR");
    case TICDTerminator::LF:
        return QStringLiteral("LF");
    case TICDTerminator::CRLF:
        return QStringLiteral("CR LF");
    case TICDTerminator::LFCR:
        return QStringLiteral("LF CR");
    }
    return QString();
}

// The order of this list is the order the terminator names are tried in TerminatorFromName.
QList<TICDTerminator> AllTerminators() {
    return {TICDTerminator::None, TICDTerminator::Null, TICDTerminator::CR,
            TICDTerminator::LF,   TICDTerminator::CRLF, TICDTerminator::LFCR};
}

// Matches the display names case-insensitively, so a name written by Save reads back as the same
// terminator; an unknown name gives def.
TICDTerminator TerminatorFromName(const QString &name, TICDTerminator def) {
    for (TICDTerminator t : AllTerminators())
        if (TerminatorName(t).compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return def;
}

// --- update-pending counter -------------------------------------------------------

void TICDPending::Advance(TICDViewKind refreshed) {
    // A zero counter means nothing is pending and stays zero.
    if (m_counter == 0)
        return;
    // A counter that has reached the limit goes back to zero on the next call. Otherwise it grows
    // by 3 after an EEPROM refresh and by 1 after any other, capped at the limit: with a limit of
    // 5, counter 3 plus an EEPROM refresh gives 5, and the next call gives 0.
    if (m_counter >= m_limit) {
        m_counter = 0;
        return;
    }
    m_counter = std::min(m_limit, m_counter + (refreshed == TICDViewKind::EEPROM ? 3 : 1));
}

// Checked in order: a non-editable single row is marked as such, then a pending update wins, then
// a counter at its limit shows every row unchanged, and only then does the row's changed flag
// decide.
TICDRowIcon RowIcon(const TICDRow &row, const TICDPending &pending) {
    if (!row.editable && !row.isArray)
        return TICDRowIcon::NotEditable;
    if (pending.Pending())
        return TICDRowIcon::Pending;
    if (pending.Counter() == pending.Limit())
        return TICDRowIcon::Unchanged;
    return row.changed ? TICDRowIcon::Changed : TICDRowIcon::Unchanged;
}

// A changed row is shaded only once the counter is back at zero.
bool RowShaded(const TICDRow &row, const TICDPending &pending) {
    return row.changed && pending.Counter() == 0;
}

// --- hover hints -------------------------------------------------------------------

QString HintText(const TICD &icd, const QString &word, const QString &lineLeftOfMouse,
                 bool updateAll, bool eepromShowing, bool pending) {
    // No hint for an empty word or when the text left of the mouse holds a ' or a ;.
    const QString name = word.trimmed();
    if (name.isEmpty() || lineLeftOfMouse.contains(QLatin1Char('\'')) ||
        lineLeftOfMouse.contains(QLatin1Char(';')))
        return QString();
    const QString key = name.toLower();
    // Names are looked up in lower case, constants before variables and variables before special
    // registers.
    if (const TConstantItem *c = icd.GPR.ConstantByName(key))
        return name + QStringLiteral(" = ") + QString::number(c->value);
    const TICDModel &model = icd.Model;
    QString value;
    // Variables and registers get a hint only when their address lies inside the RAM image.
    if (const TGPRItem *g = icd.GPR.VariableByName(key);
        g && g->address >= 0 && g->address < model.RAMLength()) {
        TICDRow r;
        r.view = TICDViewKind::Variables;
        r.type = TypeOf(g->type);
        r.address = g->address;
        r.bit = r.type == TICDValueType::Bit ? std::max(g->bit, 0) : -1;
        if (g->kind == gkArray) {
            QStringList parts;
            for (int e = 0; e < g->count; ++e) {
                TICDRow c = r;
                if (r.type == TICDValueType::Bit) {
                    c.offset = e / 8;
                    c.bit = e % 8;
                } else {
                    c.offset = e * TypeBytes(r.type);
                }
                FillTexts(c, model);
                parts << c.dec;
            }
            // An array shows all element values, e.g. "(1, 2, 3)".
            value = QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
        } else {
            FillTexts(r, model);
            value = r.dec;
        }
    } else if (const TSFRItem *s = model.SFRByName(key);
               s && s->address >= 0 && s->address < model.RAMLength()) {
        // A register shows its byte as "$" and two hex digits.
        value = QLatin1Char('$') + HexAddress(model.RAMByte(s->address)).right(2);
    } else {
        return QString();
    }
    // The EEPROM note replaces the value when not every view is updated and the EEPROM view is
    // showing; otherwise a pending update is appended, e.g. "count = 5 * update pending *".
    if (!updateAll && eepromShowing)
        value = QStringLiteral("[value not available in EEPROM view]");
    else if (pending)
        value += QStringLiteral(" * update pending *");
    return name + QStringLiteral(" = ") + value;
}

// --- settings ----------------------------------------------------------------------

const int TICDViewSettings::kDefaultWidths[4][4] = {
    {100, 60, 60, 140}, {100, 60, 60, 120}, {60, 60, 60, 160}, {60, 60, 60, 120}};

// Subkey names of the four views under the ICD key, holding their column widths.
QString ViewKeyName(TICDViewKind view) {
    switch (view) {
    case TICDViewKind::Variables:
        return QStringLiteral("GPRView");
    case TICDViewKind::Registers:
        return QStringLiteral("SFRView");
    case TICDViewKind::Memory:
        return QStringLiteral("MemView");
    case TICDViewKind::EEPROM:
        return QStringLiteral("EEPromView");
    }
    return QString();
}

namespace {
// Column order of each widths row: ident, decimal, hex, binary.
const char *const kWidthNames[4] = {"IdentWidth", "DecWidth", "HexWidth", "BinWidth"};
}

// Settings not found keep their current values. The first four values are applied only when all
// four read back; Width only when positive; each view's widths only when all four are present and
// non-negative.
void TICDViewSettings::Load() {
    TRegistry reg;
    if (reg.OpenKey(kICDKey, false)) {
        bool ua = false, ai = true, ac = true;
        QString term;
        // The first four values stand or fall together.
        if (reg.ReadBool(QStringLiteral("UpdateAll"), ua) == TReadResult::Ok &&
            reg.ReadString(QStringLiteral("EditLineTerminator"), term) == TReadResult::Ok &&
            reg.ReadBool(QStringLiteral("EditAutoIncrement"), ai) == TReadResult::Ok &&
            reg.ReadBool(QStringLiteral("EditAutoClear"), ac) == TReadResult::Ok) {
            updateAll = ua;
            terminator = TerminatorFromName(term, TICDTerminator::Null);
            autoIncrement = ai;
            autoClear = ac;
        }
        int w = 0;
        if (reg.ReadInteger(QStringLiteral("Width"), w) == TReadResult::Ok && w > 0)
            width = w;
    }
    // v is cast to TICDViewKind, so this relies on the view kinds numbering 0 to 3 in the order of
    // the widths rows.
    for (int v = 0; v < 4; ++v) {
        TRegistry view;
        if (!view.OpenKey(kICDKey + QLatin1Char('\\') + ViewKeyName(TICDViewKind(v)), false))
            continue;
        int got[4];
        bool ok = true;
        for (int c = 0; c < 4 && ok; ++c)
            ok = view.ReadInteger(QLatin1String(kWidthNames[c]), got[c]) == TReadResult::Ok &&
                 got[c] >= 0;
        if (ok)
            for (int c = 0; c < 4; ++c)
                widths[v][c] = got[c];
    }
}

// Keys are created when missing; Width is written only when positive, and each key is synced after
// writing.
void TICDViewSettings::Save() const {
    TRegistry reg;
    if (reg.OpenKey(kICDKey, true)) {
        reg.WriteBool(QStringLiteral("UpdateAll"), updateAll);
        reg.WriteString(QStringLiteral("EditLineTerminator"), TerminatorName(terminator));
        reg.WriteBool(QStringLiteral("EditAutoIncrement"), autoIncrement);
        reg.WriteBool(QStringLiteral("EditAutoClear"), autoClear);
        if (width > 0)
            reg.WriteInteger(QStringLiteral("Width"), width);
        reg.Sync();
    }
    for (int v = 0; v < 4; ++v) {
        TRegistry view;
        if (!view.OpenKey(kICDKey + QLatin1Char('\\') + ViewKeyName(TICDViewKind(v)), true))
            continue;
        for (int c = 0; c < 4; ++c)
            view.WriteInteger(QLatin1String(kWidthNames[c]), widths[v][c]);
        view.Sync();
    }
}

// --- message dialogs -------------------------------------------------------------------

namespace {
// A Text block holds one paragraph; a Code block holds the columns of one row of the dialog's code
// grid.
TICDBlock Text(const QString &t) {
    return TICDBlock{TICDBlock::Text, {t}};
}
TICDBlock Code(const QStringList &cols) {
    return TICDBlock{TICDBlock::Code, cols};
}
const QString kReturn = QStringLiteral("Return to Velmar Studio");
const QString kRebuild = QStringLiteral(
    "To correct this problem, simply rebuild your project using either 'ICD Compile' "
    "or 'ICD Compile and Program'");
// The three links of the build errors: ICD Compile answers Yes, ICD Compile and Program answers
// No, return answers Cancel.
QList<TICDLink> CompileLinks() {
    return {{QStringLiteral("ICD Compile"), TICDDlgResult::Yes},
            {QStringLiteral("ICD Compile and Program"), TICDDlgResult::No},
            {kReturn, TICDDlgResult::Cancel}};
}
QList<TICDLink> HelpLinks() {
    return {{QStringLiteral("Tell me more about this problem and how I might fix it..."),
             TICDDlgResult::Help},
            {kReturn, TICDDlgResult::Cancel}};
}
// Keeps the low byte as two upper-case hex digits: 0x24 gives "24", to which the caller appends
// 'H'.
QString Hex2(int v) {
    return QString::number(v & 0xFF, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}
} // namespace

// The first member of each spec is the form name, which the dialog takes as its object name; the
// second is the heading.
TICDMessageSpec ShutdownMessage() {
    return {
        QStringLiteral("TFormICDShutdown"),
        QStringLiteral("ICD Shutdown"),
        {Text(QStringLiteral(
            "Velmar Studio is currently executing the ICD process. Do you want to shut it down?"))},
        {{QStringLiteral("Shutdown the ICD"), TICDDlgResult::OK},
         {kReturn, TICDDlgResult::Cancel}}};
}

TICDMessageSpec SerialSettingsMessage(const TOscItem &osc) {
    return {
        QStringLiteral("TFormICDSerialSettings"),
        QStringLiteral("ICD Serial Settings"),
        {Text(QStringLiteral(
             "Velmar Studio is using the default PICBasic serial data format of 8 data bits, no "
             "parity and one stop bit (8N1) to communicate with your computer. The ICD has used "
             "the following additional defines:")),
         Code({QStringLiteral("DEFINE"), QStringLiteral("HSER_TXSTA"),
               Hex2(osc.TXSTA) + QLatin1Char('H')}),
         Code({QStringLiteral("DEFINE"), QStringLiteral("HSER_SPBRG"),
               Hex2(osc.SPBRG) + QLatin1Char('H')}),
         Text(QStringLiteral("Communications baudrate is ") + QString::number(osc.baud) +
              QLatin1Char('.'))},
        {{kReturn, TICDDlgResult::Cancel}}};
}

// Maps a result code to its dialog; any code not listed falls to the system error dialog, which
// shows the code's name in an Emphasis block.
TICDMessageSpec ErrorMessage(int code) {
    switch (TICDError(code)) {
    case TICDError::BuildRequired:
        return {
            QStringLiteral("TFormICDBuild"),
            QStringLiteral("ICD Build Required"),
            {Text(QStringLiteral(
                      "Velmar Studio is unable to run the ICD because the required debug files are "
                      "missing. ") +
                  kRebuild + QStringLiteral(". "))},
            CompileLinks()};
    case TICDError::Address:
        return {QStringLiteral("TFormICDAddress"),
                QStringLiteral("ICD Address Mismatch"),
                {Text(QStringLiteral(
                     "Velmar Studio is unable to run the ICD because the microcontroller is "
                     "communicating different address information from those contained in the "
                     "debug files.")),
                 Text(kRebuild + QStringLiteral(" and then re-program you microcontroller. "))},
                CompileLinks()};
    case TICDError::IdMismatch:
        return {
            QStringLiteral("TFormICDChipID"),
            QStringLiteral("ICD Identification Mismatch"),
            {Text(QStringLiteral(
                 "Every time you program the target device with debugging information, a new ICD "
                 "identification code is assigned. This is to ensure that the code on your "
                 "microcontroller and the PICBasic code displayed in Velmar Studio remain "
                 "synchronised. ")),
             Text(QStringLiteral("The most likely cause of this error is that your project file "
                                 "has changed. ") +
                  kRebuild + QStringLiteral(" and then re-program your microcontroller."))},
            CompileLinks()};
    case TICDError::Timeout:
        return {QStringLiteral("TFormICDTimeout"),
                QStringLiteral("ICD Connection Timeout"),
                {Text(QStringLiteral(
                    "Velmar Studio was unable to connect to the PIC microcontroller executing the "
                    "ICD code."))},
                HelpLinks()};
    case TICDError::Comms:
        return {
            QStringLiteral("TFormICDOsc"),
            QStringLiteral("ICD Communication Error"),
            {Text(QStringLiteral(
                 "Velmar Studio was unable to connect to the PIC microcontroller executing the "
                 "ICD code. The most likely cause of this problem is incorrect or missing "
                 "program defines.")),
             Text(QStringLiteral(
                 "For the ICD to work properly, it is essential that your PICBasic code uses an "
                 "OSC setting that matches the speed of the target microcontroller. By default, "
                 "this is 4MHz. If you are using a bootloader, ensure you include an appropriate "
                 "define:")),
             Code({QStringLiteral("DEFINE"), QStringLiteral("LOADER_USED 1"),
                   QStringLiteral("' bootloader used")}),
             Code({QStringLiteral("DEFINE"), QStringLiteral("OSC 20"),
                   QStringLiteral("' 20MHz clock speed")}),
             Text(QStringLiteral(
                 "For versions of PICBasic Pro earlier than 2.33, you should replace LOADER_USED "
                 "with ONINT_USED when using a bootloader."))},
            HelpLinks()};
    case TICDError::Port:
        return {
            QStringLiteral("TFormICDPort"),
            QStringLiteral("ICD Port Access"),
            {Text(QStringLiteral(
                 "Velmar Studio is unable to connect to the target PIC microcontroller using the "
                 "assigned serial port.")),
             Text(
                 QStringLiteral(
                     "You should ensure the correct serial port has been set for use by the ICD.") +
                 QChar(0x00A0) +
                 QStringLiteral(" You can set the COM port from the drop down selection box, "
                                "located on the main "
                                "ICD toolbar."))},
            {{kReturn, TICDDlgResult::Cancel}}};
    case TICDError::LineTruncate:
        return {
            QStringLiteral("TFormICDTruncate"),
            QStringLiteral("ICD Line Truncate"),
            {Text(QStringLiteral(
                 "Velmar Studio is unable to process one of the debug files due to line "
                 "truncating.")),
             Text(QStringLiteral(
                 "When using some operating systems with the PICBasic default assembler, long "
                 "path and filenames can result in important debugging information being lost. "
                 "Under these circumstances, the ICD is unable to operate correctly.")),
             Text(QStringLiteral(
                 "To correct this problem, ensure that the PICBasic filename and its associated "
                 "path are no more than sixty characters in length."))},
            {{kReturn, TICDDlgResult::Cancel}}};
    case TICDError::ModelVersion:
        return {
            QStringLiteral("TFormICDModelVersion"),
            QStringLiteral("ICD Model Version"),
            {Text(QStringLiteral(
                "This version of Velmar Studio is unable to load the ICD model file. You should "
                "ensure you have the latest version of Velmar Studio in order to run the ICD "
                "using the selected microcontroller model."))},
            {{kReturn, TICDDlgResult::Cancel}}};
    default:
        return {
            QStringLiteral("TFormICDSystem"),
            QStringLiteral("ICD System Error"),
            {Text(QStringLiteral(
                 "Velmar Studio has encountered a system error while trying to build or run the "
                 "ICD. You should not encounter this error under normal conditions. If the "
                 "problem persists, please contact Tenbury stating the following error code:")),
             TICDBlock{TICDBlock::Emphasis, {ICDErrorName(TICDError(code))}}},
            {{kReturn, TICDDlgResult::Cancel}}};
    }
}

// The help file sits in the application folder given by the caller.
QString HelpFile(const QString &appFolder) {
    return appFolder + QStringLiteral("/QuillpadPlus.chm");
}
QString HelpTopic() {
    return QStringLiteral("ICDConnectionTimeout.html");
}

} // namespace icdview

} // namespace quillpad
