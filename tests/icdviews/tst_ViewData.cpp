// What the ICD window shows and writes, headless: column texts, rows of the
// views, change marks, the Number and String Data rules, the pending counter,
// hover hints, settings and the dialog table.
#include "ViewsFixture.h"
#include "cICD.h"
#include "cICDViewData.h"
#include "cSettings.h"

using namespace velmar;

using namespace quillpad;
using namespace icdview;
using namespace viewtest;

namespace {

// Builds a bare row for the table cases: a bit of -1 means a whole value rather than one bit, and
// offset is added in bytes to the address before reading or writing (element 10 of a bit array at
// $70 is offset 1, bit 2, so byte $71).
TICDRow Row(TICDViewKind view, TICDValueType type, int address, int bit = -1, int offset = 0) {
    TICDRow r;
    r.view = view;
    r.type = type;
    r.address = address;
    r.bit = bit;
    r.offset = offset;
    // A negative address is the row that resolves to nothing: it is made uneditable, shows empty
    // texts and writes nothing.
    r.editable = address >= 0;
    return r;
}

// Writes a four-name program and its symbol table into a temporary folder, loads a device model,
// then loads the program's names, so every view test here sees X, W, ARR and the constant LIMIT.
struct ProgramFixture : ::testing::Test {
    QTemporaryDir dir;
    TICD icd;
    QString P(const QString &n) { return dir.path() + "/" + n; }
    void SetUp() override {
        // The symbol file, written beside the source under the same base name, carries each
        // declared name with a leading underscore: X at $20, W at $22, ARR at $24, and LIMIT at
        // $0A, which is 10.
        ASSERT_TRUE(WriteFile(P("prog.bas"),
                              "X VAR BYTE\nW VAR WORD\nARR VAR BYTE[3]\nLIMIT CON 10\n"
                              "X = LIMIT\n"));
        ASSERT_TRUE(
            WriteFile(P("prog.sym"), "_X 00000020\n_W 00000022\n_ARR 00000024\n_LIMIT 0000000A\n"));
        // The model must be loaded before any StoreRAM, since the model gives the memory image its
        // size.
        const QString model = WriteModel(dir.path(), "16F628A");
        ASSERT_EQ(icd.Model.LoadFile(model), 0);
        ASSERT_EQ(icd.GPR.Load(QString(), P("prog.bas")), 0);
        // Seeds X = 7, W as bytes 34 12 (little-endian, so $1234 = 4660), ARR = 1, 2, 3, and $06 =
        // $5A, which the Registers view reads back as PORTB.
        icd.Model.StoreRAM(0x20, QByteArray::fromHex("07"));
        icd.Model.StoreRAM(0x22, QByteArray::fromHex("3412"));
        icd.Model.StoreRAM(0x24, QByteArray::fromHex("010203"));
        icd.Model.StoreRAM(0x06, QByteArray::fromHex("5a"));
    }
};

} // namespace

// FillTexts reads the value at address + offset, little-endian. Bytes 34 12 CD AB at $40 give the
// word $1234 = 4660 and the long $ABCD1234, shown signed as 2882343476 − 4294967296 = −1412623820.
// Hex and binary are zero-padded to 2, 4 or 8 hex digits. A bit row shows one digit in every
// column. Only EEPROM rows fill the ASCII column, with '.' for a control byte such as $07.
TEST(ICDViewTexts, ColumnTextsByType) {
    TICDModel model;
    model.ResizeMem(0x200);
    model.ResizeEEPROM(128);
    model.StoreRAM(0x40, QByteArray::fromHex("3412cdab"));
    model.StoreRAM(0x50, QByteArray::fromHex("a5"));
    model.StoreRAM(0x60, QByteArray::fromHex("ffffffff"));
    model.StoreRAM(0x71, QByteArray::fromHex("04"));
    model.StoreEEPROM(5, "A");
    model.StoreEEPROM(6, QByteArray::fromHex("07"));
    struct Case {
        TICDRow row;
        const char *dec, *hex, *bin, *ascii;
    } cases[] = {
        {Row(TICDViewKind::Variables, TICDValueType::Word, 0x40), "4660", "1234",
         "0001001000110100", ""},
        {Row(TICDViewKind::Variables, TICDValueType::Byte, 0x50), "165", "A5", "10100101", ""},
        {Row(TICDViewKind::Variables, TICDValueType::Long, 0x60), "-1", "FFFFFFFF",
         "11111111111111111111111111111111", ""},
        {Row(TICDViewKind::Variables, TICDValueType::Long, 0x40), "-1412623820", "ABCD1234",
         "10101011110011010001001000110100", ""},
        {Row(TICDViewKind::Variables, TICDValueType::Bit, 0x50, 2), "1", "1", "1", ""},
        {Row(TICDViewKind::Variables, TICDValueType::Bit, 0x50, 1), "0", "0", "0", ""},
        // element 10 of a bit array at 0x70: bit 2 of 0x71
        {Row(TICDViewKind::Variables, TICDValueType::Bit, 0x70, 2, 1), "1", "1", "1", ""},
        // element 1 of a word array at 0x40
        {Row(TICDViewKind::Variables, TICDValueType::Word, 0x40, -1, 2), "43981", "ABCD",
         "1010101111001101", ""},
        {Row(TICDViewKind::Registers, TICDValueType::Byte, 0x50), "165", "A5", "10100101", ""},
        {Row(TICDViewKind::Variables, TICDValueType::Byte, -1), "", "", "", ""},
        {Row(TICDViewKind::Variables, TICDValueType::Word, 0x1FF), "0", "0000", "0000000000000000",
         ""}, // past the image
        {Row(TICDViewKind::EEPROM, TICDValueType::Byte, 5), "65", "41", "01000001", "A"},
        {Row(TICDViewKind::EEPROM, TICDValueType::Byte, 6), "7", "07", "00000111", "."},
    };
    // Each case's own row is filled in place; the other column's text is streamed so a failure
    // names the case.
    for (Case &c : cases) {
        FillTexts(c.row, model);
        EXPECT_EQ(c.row.dec, c.dec) << c.hex;
        EXPECT_EQ(c.row.hex, c.hex) << c.dec;
        EXPECT_EQ(c.row.bin, c.bin) << c.dec;
        EXPECT_EQ(c.row.ascii, c.ascii) << c.dec;
    }
}

// Variables lists only the three VARs, so the constant LIMIT gets no row. An array row holds no
// value itself but one child per element, identified by its index. Memory and EEPROM give one row
// per byte, with the hex address as ident, and take their sizes from the model file.
TEST_F(ProgramFixture, RowsOfTheFourViews) {
    const auto vars = BuildRows(TICDViewKind::Variables, icd.GPR, icd.Model);
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_EQ(vars[0].ident, "X");
    EXPECT_EQ(vars[0].dec, "7");
    EXPECT_EQ(vars[1].dec, "4660");
    const TICDRow &arr = vars[2];
    EXPECT_TRUE(arr.isArray);
    EXPECT_TRUE(arr.dec.isEmpty()); // the array row itself shows no value
    ASSERT_EQ(arr.children.size(), 3u);
    EXPECT_EQ(arr.children[2].ident, "2");
    EXPECT_EQ(arr.children[2].dec, "3");
    EXPECT_EQ(arr.children[2].Caption(), "ARR (2)");
    EXPECT_EQ(vars[0].Caption(), "X");

    const auto sfrs = BuildRows(TICDViewKind::Registers, icd.GPR, icd.Model);
    ASSERT_EQ(sfrs.size(), 3u); // model order
    EXPECT_EQ(sfrs[0].ident, "PORTB");
    EXPECT_EQ(sfrs[0].hex, "5A");

    const auto mem = BuildRows(TICDViewKind::Memory, icd.GPR, icd.Model);
    ASSERT_EQ(mem.size(), 0x200u);
    EXPECT_EQ(mem[0x22].ident, "22");
    EXPECT_EQ(mem[0x1A5].ident, "1A5");
    EXPECT_EQ(mem[0x1A5].Caption(), "Memory - $1A5");
    EXPECT_TRUE(mem[0x7E].editable);
    // The model marks $7F as unimplemented, so its row is not editable and its icon says so,
    // whatever the pending counter is.
    EXPECT_FALSE(mem[0x7F].editable); // unimplemented
    EXPECT_EQ(RowIcon(mem[0x7F], TICDPending()), TICDRowIcon::NotEditable);

    const auto ee = BuildRows(TICDViewKind::EEPROM, icd.GPR, icd.Model);
    ASSERT_EQ(ee.size(), 128u);
    EXPECT_EQ(ee[0x10].Caption(), "EEProm - $10");
}

// SyncRows refreshes the rows in place and marks a row changed only when its text differs from the
// last sync. An array row is marked when any element is. It returns true only when it had to
// rebuild.
TEST_F(ProgramFixture, RefreshMarksChangedRowsAndArrays) {
    auto rows = BuildRows(TICDViewKind::Variables, icd.GPR, icd.Model);
    // Right after BuildRows nothing differs, so the first sync marks nothing and rebuilds nothing.
    EXPECT_FALSE(SyncRows(rows, TICDViewKind::Variables, icd.GPR, icd.Model));
    for (const TICDRow &r : rows)
        EXPECT_FALSE(r.changed) << r.ident.toStdString();
    icd.Model.StoreRAM(0x20, QByteArray::fromHex("08"));
    // $25 is ARR's element 1 ($24 + 1); W at $22 stays untouched.
    icd.Model.StoreRAM(0x25, QByteArray::fromHex("09"));
    EXPECT_FALSE(SyncRows(rows, TICDViewKind::Variables, icd.GPR, icd.Model));
    EXPECT_TRUE(rows[0].changed);
    EXPECT_EQ(rows[0].dec, "8");
    EXPECT_FALSE(rows[1].changed);
    EXPECT_TRUE(rows[2].changed); // through its element 1
    EXPECT_TRUE(rows[2].children[1].changed);
    EXPECT_FALSE(rows[2].children[0].changed);
    // Nothing moved since: every mark clears.
    SyncRows(rows, TICDViewKind::Variables, icd.GPR, icd.Model);
    EXPECT_FALSE(rows[0].changed);
    EXPECT_FALSE(rows[2].changed);
    // A different row count rebuilds.
    rows.pop_back();
    EXPECT_TRUE(SyncRows(rows, TICDViewKind::Variables, icd.GPR, icd.Model));
    EXPECT_EQ(rows.size(), 3u);
}

// % selects binary, $ hex, anything else decimal; surrounding spaces are trimmed and hex digits
// may be lower case. A lone prefix, a digit foreign to the base, a sign or an empty text fails.
// Nine hex digits keep only the low 32 bits: $123456789 gives $23456789.
TEST(ICDNumberBox, ParsingAndKeys) {
    struct Case {
        const char *text;
        bool valid;
        quint32 value;
    } cases[] = {{"%101", true, 5},
                 {"$1F", true, 31},
                 {" 12 ", true, 12},
                 {"$ff", true, 255},
                 {"12A", false, 0},
                 {"$", false, 0},
                 {"%", false, 0},
                 {"%102", false, 0},
                 {"", false, 0},
                 {"$1G", false, 0},
                 {"-3", false, 0},
                 {"4294967295", true, 0xFFFFFFFFu},
                 {"$123456789", true, 0x23456789u}};
    for (const Case &c : cases) {
        quint32 v = 0;
        // The value is checked only for valid cases; nothing is asserted about v after a failed
        // parse.
        EXPECT_EQ(ParseNumber(c.text, v), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // Backspace is accepted as a key, while a space is refused as a keystroke even though
    // ParseNumber trims spaces.
    for (QChar ok : QStringLiteral("$%0123456789ABCDEFabcdef\b"))
        EXPECT_TRUE(NumberKeyAccepted(ok)) << ok.toLatin1();
    for (QChar bad : QStringLiteral("gGxZ -+.#"))
        EXPECT_FALSE(NumberKeyAccepted(bad)) << bad.toLatin1();
}

// NumberWrite parses the text and returns the target (RAM or EEPROM), the resolved address and the
// little-endian bytes, cut to the row's size: 300 is $12C, so a byte writes $2C.
TEST(ICDNumberBox, WhatEnterWrites) {
    TICDModel model;
    model.ResizeMem(0x200);
    model.ResizeEEPROM(128);
    // A bit write sends back the whole byte holding that bit, so the byte's other bits come from
    // this seeded $F0.
    model.StoreRAM(0x30, QByteArray::fromHex("f0"));
    struct Case {
        TICDRow row;
        const char *text;
        bool valid, eeprom;
        int address;
        QByteArray bytes;
    } cases[] = {
        {Row(TICDViewKind::Variables, TICDValueType::Byte, 0x20), "%101", true, false, 0x20,
         QByteArray::fromHex("05")},
        {Row(TICDViewKind::Variables, TICDValueType::Byte, 0x20), "$1F", true, false, 0x20,
         QByteArray::fromHex("1f")},
        {Row(TICDViewKind::Variables, TICDValueType::Byte, 0x20), "300", true, false, 0x20,
         QByteArray::fromHex("2c")},
        {Row(TICDViewKind::Variables, TICDValueType::Byte, 0x20), "12A", false, false, 0, {}},
        {Row(TICDViewKind::Variables, TICDValueType::Word, 0x22), "4660", true, false, 0x22,
         QByteArray::fromHex("3412")},
        {Row(TICDViewKind::Variables, TICDValueType::Long, 0x24), "$01020304", true, false, 0x24,
         QByteArray::fromHex("04030201")},
        // a bit row: the byte holding the bit, the bit from the last character
        {Row(TICDViewKind::Variables, TICDValueType::Bit, 0x30, 1), "1", true, false, 0x30,
         QByteArray::fromHex("f2")},
        {Row(TICDViewKind::Variables, TICDValueType::Bit, 0x30, 4), "$10", true, false, 0x30,
         QByteArray::fromHex("e0")},
        // bit-array element 9: bit 1 of the next byte
        {Row(TICDViewKind::Variables, TICDValueType::Bit, 0x2F, 1, 1), "%1", true, false, 0x30,
         QByteArray::fromHex("f2")},
        // word-array element 2
        {Row(TICDViewKind::Variables, TICDValueType::Word, 0x40, -1, 4), "1", true, false, 0x44,
         QByteArray::fromHex("0100")},
        {Row(TICDViewKind::EEPROM, TICDValueType::Byte, 0x10), "$41", true, true, 0x10,
         QByteArray("A")},
        {Row(TICDViewKind::Variables, TICDValueType::Byte, -1),
         "1",
         false,
         false,
         0,
         {}}, // resolves to nothing
    };
    for (const Case &c : cases) {
        const TICDWrite w = NumberWrite(c.row, c.text, model);
        EXPECT_EQ(w.valid, c.valid) << c.text;
        if (!c.valid)
            continue;
        EXPECT_EQ(w.eeprom, c.eeprom) << c.text;
        EXPECT_EQ(w.address, c.address) << c.text;
        EXPECT_EQ(w.bytes.toHex(), c.bytes.toHex()) << c.text;
    }
    // An uneditable row refuses any text, even at an address that would resolve.
    TICDRow locked = Row(TICDViewKind::Memory, TICDValueType::Byte, 0x7F);
    locked.editable = false;
    EXPECT_FALSE(NumberWrite(locked, "1", model).valid);
}

// Each terminator's name must parse back to the same terminator. TerminatorFromName also takes a
// spaced lower-case form, and returns its second argument for a name it does not know.
TEST(ICDStringData, TerminatorsAndTheirStoredNames) {
    const QList<std::pair<TICDTerminator, QByteArray>> table = {
        {TICDTerminator::None, ""},     {TICDTerminator::Null, QByteArray(1, '\0')},
        {TICDTerminator::CR, "\r"},     {TICDTerminator::LF, "\n"},
        {TICDTerminator::CRLF, "\r\n"}, {TICDTerminator::LFCR, "\n\r"}};
    for (const auto &[t, bytes] : table) {
        EXPECT_EQ(TerminatorBytes(t), bytes) << TerminatorName(t).toStdString();
        EXPECT_EQ(TerminatorFromName(TerminatorName(t), TICDTerminator::None), t);
    }
    EXPECT_EQ(TerminatorFromName("cr lf", TICDTerminator::None), TICDTerminator::CRLF);
    EXPECT_EQ(TerminatorFromName("bogus", TICDTerminator::Null), TICDTerminator::Null);
}

// A counter of 0 is idle and ignores Advance. From 1 each view steps it by one, and passing the
// limit of 4 wraps it to 0: 2, 3, 4, 0.
TEST(ICDPendingCounter, AdvancesWrapsAndDrivesIcons) {
    TICDPending p;
    p.Advance(TICDViewKind::Memory);
    EXPECT_EQ(p.Counter(), 0); // idle stays idle
    p.Set(1);
    QList<int> seen;
    for (TICDViewKind v : {TICDViewKind::Variables, TICDViewKind::Registers, TICDViewKind::Memory,
                           TICDViewKind::Memory})
        p.Advance(v), seen << p.Counter();
    EXPECT_EQ(seen, (QList<int>{2, 3, 4, 0}));
    p.Set(1);
    p.Advance(TICDViewKind::EEPROM);
    // From 1, a single EEPROM advance lands on 4, not 2.
    EXPECT_EQ(p.Counter(), 4);
    // With update-all the limit becomes 5. After the EEPROM and Memory steps the counter sits at 5
    // and still counts as pending.
    p.SetLimitForUpdateAll(true);
    p.Set(1);
    p.Advance(TICDViewKind::EEPROM);
    p.Advance(TICDViewKind::Memory);
    EXPECT_EQ(p.Counter(), 5);
    EXPECT_TRUE(p.Pending());

    TICDRow changed = Row(TICDViewKind::Variables, TICDValueType::Byte, 0x20);
    changed.changed = true;
    TICDRow still = changed;
    still.changed = false;
    // On an idle counter a changed row shows Changed and is shaded. At 2 it shows Pending,
    // unshaded. At 4, the limit, it shows Unchanged.
    TICDPending q; // limit 4
    EXPECT_EQ(RowIcon(changed, q), TICDRowIcon::Changed);
    EXPECT_EQ(RowIcon(still, q), TICDRowIcon::Unchanged);
    EXPECT_TRUE(RowShaded(changed, q));
    q.Set(2);
    EXPECT_EQ(RowIcon(changed, q), TICDRowIcon::Pending);
    EXPECT_FALSE(RowShaded(changed, q));
    q.Set(4);
    EXPECT_EQ(RowIcon(changed, q), TICDRowIcon::Unchanged);
}

// HintText looks the trimmed word up without regard to case and echoes it as typed. Constants
// ignore the view and the counter. Variables show decimal, arrays a list in brackets, registers
// $hex. The EEPROM view hides other values unless update-all is set. Text to the left holding ' or
// ; puts the word in a comment, which gives no hint.
TEST_F(ProgramFixture, HoverHints) {
    struct Case {
        const char *word, *left;
        bool updateAll, eeprom, pending;
        const char *hint;
    } cases[] = {
        {"LIMIT", "X = ", false, false, false, "LIMIT = 10"},
        {"limit", "X = ", false, true, true,
         "limit = 10"}, // constants ignore the view and the counter
        {"x", "", false, false, false, "x = 7"},
        {" W ", "", false, false, false, "W = 4660"},
        {"ARR", "", false, false, false, "ARR = (1, 2, 3)"},
        {"X", "", false, false, true, "X = 7 * update pending *"},
        {"X", "", false, true, false, "X = [value not available in EEPROM view]"},
        {"X", "", true, true, true, "X = 7 * update pending *"},
        {"PORTB", "", false, false, false, "PORTB = $5A"},
        {"PORTB", "", false, true, true, "PORTB = [value not available in EEPROM view]"},
        {"X", "' ", false, false, false, ""}, // inside a comment
        {"X", "; asm", false, false, false, ""},
        {"NOTHING", "", false, false, false, ""},
        {"", "", false, false, false, ""},
    };
    // The word and left text are streamed so a failure names its case.
    for (const Case &c : cases)
        EXPECT_EQ(HintText(icd, c.word, c.left, c.updateAll, c.eeprom, c.pending), c.hint)
            << c.word << c.left;
}

// widths is indexed by view, then column. Deleting the ICD key first makes Load see nothing
// stored, so the first checks are the defaults whatever earlier runs saved.
TEST(ICDViewSettings, RoundTripAndGroupFallbacks) {
    TRegistry clean;
    clean.DeleteKey("\\Software\\TenburyUK\\VLXQ_5000\\ICD");
    TICDViewSettings s;
    s.Load();
    EXPECT_FALSE(s.updateAll);
    EXPECT_EQ(s.terminator, TICDTerminator::Null);
    EXPECT_TRUE(s.autoIncrement);
    EXPECT_EQ(s.widths[0][3], 140);
    EXPECT_EQ(s.widths[2][3], 160);

    s.updateAll = true;
    s.terminator = TICDTerminator::CRLF;
    s.autoIncrement = false;
    s.autoClear = false;
    s.width = 333;
    s.widths[3][0] = 77;
    s.Save();
    TICDViewSettings back;
    back.Load();
    EXPECT_TRUE(back.updateAll);
    EXPECT_EQ(back.terminator, TICDTerminator::CRLF);
    EXPECT_FALSE(back.autoIncrement);
    EXPECT_FALSE(back.autoClear);
    EXPECT_EQ(back.width, 333);
    EXPECT_EQ(back.widths[3][0], 77);

    // An unreadable value among the first four drops all four to defaults;
    // a broken view group keeps its own defaults only.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\TenburyUK\\VLXQ_5000\\ICD", false));
    // One bad value among updateAll, terminator, autoIncrement and autoClear resets all four,
    // while the saved window width of 333 survives.
    reg.WriteString("EditAutoClear", "not a bool");
    reg.Sync();
    TRegistry view;
    ASSERT_TRUE(view.OpenKey("\\Software\\TenburyUK\\VLXQ_5000\\ICD\\GPRView", false));
    // Losing one width in the GPRView group resets only view 0's widths to their defaults (first
    // column 100); view 3 keeps its saved 77.
    view.DeleteValue("HexWidth");
    view.Sync();
    TICDViewSettings broken;
    broken.Load();
    EXPECT_FALSE(broken.updateAll);
    EXPECT_EQ(broken.terminator, TICDTerminator::Null);
    EXPECT_TRUE(broken.autoIncrement);
    EXPECT_EQ(broken.width, 333);
    EXPECT_EQ(broken.widths[0][0], 100);
    EXPECT_EQ(broken.widths[3][0], 77);
}

// ErrorMessage maps a code to a form, a title, text blocks and links, each link with the dialog
// result it returns. Codes without their own form, 167 and 999 here, share the system-error form,
// whose last emphasised block carries the error's own identifier.
TEST(ICDMessages, DialogForEveryCode) {
    using R = TICDDlgResult;
    struct Case {
        int code;
        const char *form, *title;
        QList<R> results;
    } cases[] = {
        {15, "TFormICDAddress", "ICD Address Mismatch", {R::Yes, R::No, R::Cancel}},
        {161, "TFormICDPort", "ICD Port Access", {R::Cancel}},
        {162, "TFormICDTimeout", "ICD Connection Timeout", {R::Help, R::Cancel}},
        {163, "TFormICDChipID", "ICD Identification Mismatch", {R::Yes, R::No, R::Cancel}},
        {164, "TFormICDOsc", "ICD Communication Error", {R::Help, R::Cancel}},
        {166, "TFormICDBuild", "ICD Build Required", {R::Yes, R::No, R::Cancel}},
        {169, "TFormICDTruncate", "ICD Line Truncate", {R::Cancel}},
        {192, "TFormICDModelVersion", "ICD Model Version", {R::Cancel}},
        {167, "TFormICDSystem", "ICD System Error", {R::Cancel}},
        {999, "TFormICDSystem", "ICD System Error", {R::Cancel}},
    };
    for (const Case &c : cases) {
        const TICDMessageSpec m = ErrorMessage(c.code);
        EXPECT_EQ(m.form, c.form) << c.code;
        EXPECT_EQ(m.title, c.title) << c.code;
        QList<R> got;
        for (const TICDLink &l : m.links)
            got << l.result;
        EXPECT_EQ(got, c.results) << c.code;
        // Every listed code ends with the same link back to the editor.
        EXPECT_EQ(m.links.last().text, "Return to Velmar Studio") << c.code;
    }
    EXPECT_EQ(ErrorMessage(163).links[0].text, "ICD Compile");
    EXPECT_EQ(ErrorMessage(163).links[1].text, "ICD Compile and Program");
    EXPECT_EQ(ErrorMessage(162).links[0].text,
              "Tell me more about this problem and how I might fix it...");
    EXPECT_EQ(ErrorMessage(167).blocks.last().parts[0], "ICD_ERROR_PARSE_NOSYMTABLE");
    EXPECT_EQ(ErrorMessage(167).blocks.last().kind, TICDBlock::Emphasis);
    EXPECT_EQ(ErrorMessage(999).blocks.last().parts[0], "SYSTEM_ERROR");
    // The second block of the port message holds a non-breaking space before the sentence, and
    // only the contains check pins it.
    EXPECT_TRUE(ErrorMessage(161).blocks[1].parts[0].contains(
        QChar(0x00A0) + QStringLiteral(" You can set the COM port")));
    const TICDMessageSpec osc = ErrorMessage(164);
    ASSERT_EQ(osc.blocks.size(), 5);
    // Block 2 of the oscillator message is a define split into keyword, name-and-value and
    // trailing comment, and block 3 is set as code.
    EXPECT_EQ(osc.blocks[2].parts, (QStringList{"DEFINE", "LOADER_USED 1", "' bootloader used"}));
    EXPECT_EQ(osc.blocks[3].kind, TICDBlock::Code);

    // Each register value is printed in hex with an H suffix ($24 as 24H, $40 as 40H), the TXSTA
    // line before the SPBRG line, then the baud rate.
    const TICDMessageSpec s = SerialSettingsMessage(TOscItem{20, 19200, 0x40, 0x24});
    EXPECT_EQ(s.title, "ICD Serial Settings");
    EXPECT_EQ(s.blocks[1].parts, (QStringList{"DEFINE", "HSER_TXSTA", "24H"}));
    EXPECT_EQ(s.blocks[2].parts, (QStringList{"DEFINE", "HSER_SPBRG", "40H"}));
    EXPECT_EQ(s.blocks[3].parts[0], "Communications baudrate is 19200.");
    // The shutdown dialog returns OK from its first link and Cancel from its second.
    const TICDMessageSpec sd = ShutdownMessage();
    EXPECT_EQ(sd.title, "ICD Shutdown");
    EXPECT_EQ(sd.links[0].text, "Shutdown the ICD");
    EXPECT_EQ(sd.links[0].result, R::OK);
    EXPECT_EQ(sd.links[1].result, R::Cancel);
}
