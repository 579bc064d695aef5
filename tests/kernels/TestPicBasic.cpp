/*
 * Tests TPicBasic, which parses PicBasic text and reports each declaration through an OnItem
 * callback, and its scanner TPicBasicScanner. ParseText loads text into a parser's buffer, hooks
 * the callback to copy each Item and runs Parse. Summary writes the items as "Kind name@line" for
 * comparison. The tests cover which lines give which kinds, the text fields kept for the debugger,
 * a corpus file, scanner positions, keyword terminals and error recording.
 */
#include "PicBasic.h"

#include "KernelTestUtil.h"

#include <gtest/gtest.h>
using namespace quillpad;

namespace {

const char *KindName(TPicBasicItemKind k) {
    switch (k) {
    case TPicBasicItemKind::Label:
        return "Label";
    case TPicBasicItemKind::Variable:
        return "Variable";
    case TPicBasicItemKind::Constant:
        return "Constant";
    case TPicBasicItemKind::Alias:
        return "Alias";
    case TPicBasicItemKind::Include:
        return "Include";
    case TPicBasicItemKind::Define:
        return "Define";
    case TPicBasicItemKind::Symbol:
        return "Symbol";
    case TPicBasicItemKind::None:
        return "None";
    }
    return "?";
}

// Passing keep lets a test read the parser's errors afterwards. The callback is set again on every
// call, so a kept parser reports into the current call's vector.
std::vector<TPicBasicItem> ParseText(std::string_view text, TPicBasic *keep = nullptr) {
    TPicBasic local;
    TPicBasic &p = keep ? *keep : local;
    std::vector<TPicBasicItem> items;
    // push_back copies the item during the callback, so the vector keeps each declaration as it
    // was reported.
    p.SetOnItem([&](const TPicBasic &parser) { items.push_back(parser.Item()); });
    p.Buffer().AssignLines(text);
    p.Parse();
    return items;
}

// "Variable x@1, Alias LED@2"
std::string Summary(const std::vector<TPicBasicItem> &items) {
    std::string s;
    for (const auto &i : items) {
        if (!s.empty())
            s += ", ";
        s += KindName(i.Kind);
        s += ' ';
        s += i.Name;
        s += '@';
        s += std::to_string(i.Line);
    }
    return s;
}

TEST(PicBasic, ItemsOfSingleLines) {
    // VAR with a size word or array gives Variable, and VAR of another name or a port bit gives
    // Alias. CON with a number expression gives Constant, but a parenthesis or unary minus gives
    // nothing. Statements after ':' parse too, except after a label or a non-declaration
    // statement. Lines starting with ' or ; are skipped. \r\n, \r and \n each end one line. bit0
    // is a keyword, but bit32 and BIT07 are names.
    const std::pair<const char *, const char *> cases[] = {
        {"x VAR BYTE", "Variable x@1"},
        {"x var byte[16]", "Variable x@1"},
        {"LED VAR PORTB.0", "Alias LED@1"},
        {"w VAR x.HIGHBYTE", "Alias w@1"},
        {"y VAR z", "Alias y@1"},
        {"b VAR BIT", "Variable b@1"},
        {"C1 CON 10 * 2", "Constant C1@1"},
        {"C2 CON %1010", "Constant C2@1"},
        {"C3 CON $FF", "Constant C3@1"},
        {"C4 CON (10)", ""},
        {"C5 CON -1", ""},
        {"SYMBOL LED = PORTB.0", "Symbol LED@1"},
        {"DEFINE OSC 20", "Define OSC@1"},
        {"INCLUDE \"modedefs.bas\"", "Include modedefs.bas@1"},
        {"main: HIGH PORTB.0", "Label main@1"},
        {"HIGH PORTB.0", ""},
        {"GOTO main", ""},
        {"movlw 5", ""},
        {"' x VAR BYTE\ny VAR BYTE", "Variable y@2"},
        {"; x VAR BYTE\ny VAR BYTE", "Variable y@2"},
        {"WORD VAR BYTE", ""},
        {"a VAR BYTE : b VAR WORD", "Variable a@1, Variable b@1"},
        {"w VAR WORD BANK0 SYSTEM", "Variable w@1"},
        {"main: ' start here", "Label main@1"},
        {"main: x VAR BYTE", "Label main@1"},
        {"HIGH x : y VAR BYTE", ""},
        {"INCLUDE \"open", ""},
        {"DEFINE X \"s\"", ""},
        {"define lcd_dreg portb", "Define lcd_dreg@1"},
        {"x VAR BYTE.BIT3", "Alias x@1"},
        {"x VAR y.", ""},
        {"x VAR y.z", ""},
        {"arr VAR BYTE(4]", "Variable arr@1"},
        {"C6 CON $", "Constant C6@1"},
        {"C7 CON %", ""},
        {"\n\n  @ nop\nlbl:\n", "Label lbl@4"},
        {"x VAR BYTE\r\ny VAR BYTE\rz VAR BYTE", "Variable x@1, Variable y@2, Variable z@3"},
        {"bit0 VAR BYTE\nbit32 VAR BYTE\nBIT07 VAR BYTE", "Variable bit32@2, Variable BIT07@3"},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(Summary(ParseText(text)), expected) << text;
}

TEST(PicBasic, FieldsForTheDebugger) {
    struct Case {
        const char *line;
        const char *size, *bit, *modifier, *value;
        bool array;
    };
    // SizeText always matches TypeText here, and values are kept with spaces removed ("10 * 2"
    // gives "10*2"). A port bit gives its register, bit and the modifier "bit", while an array
    // gives "SingleArrayElement" with the index as the value. "b VAR bit" reports bit0, and a
    // symbol keeps only the text before the dot.
    const Case cases[] = {
        {"C1 CON 10 * 2", "", "", "", "10*2", false},
        {"C3 CON $FF", "", "", "", "$FF", false},
        {"C3 CON $1F + %101 - x", "", "", "", "$1F+%101-x", false},
        {"DEFINE OSC 20", "", "", "", "20", false},
        {"LED VAR PORTB.0", "PORTB", "0", "bit", "", false},
        {"arr VAR BYTE[SIZE*2]", "BYTE", "", "SingleArrayElement", "SIZE*2", true},
        {"b VAR bit", "bit", "bit0", "", "", false},
        {"f VAR flags.Bit7", "flags", "Bit7", "bit", "", false},
        {"h VAR total.highbyte", "total", "", "byte", "", false},
        {"e VAR buf[3].0", "buf", "0", "bit", "3", true},
        {"e VAR buf.0[2]", "buf", "0", "bit", "2", true},
        {"SYMBOL Pin7 = PORTB.7", "", "", "", "PORTB", false},
        {"w VAR Word", "Word", "", "", "", false},
    };
    for (const Case &c : cases) {
        const auto items = ParseText(c.line);
        ASSERT_EQ(items.size(), 1u) << c.line;
        const TPicBasicItem &i = items[0];
        EXPECT_EQ(i.SizeText, c.size) << c.line;
        EXPECT_EQ(i.TypeText, c.size) << c.line;
        EXPECT_EQ(i.BitText, c.bit) << c.line;
        EXPECT_EQ(i.ModifierText, c.modifier) << c.line;
        EXPECT_EQ(i.ValueText, c.value) << c.line;
        EXPECT_EQ(i.IsArray, c.array) << c.line;
    }
}

TEST(PicBasic, ProgramWithEveryDeclarationForm) {
    // The file's lines are joined again with '\n' so the parser sees plain LF text.
    const auto lines = ReadLines(QStringLiteral(VELMAR_TEST_DATA "/declarations.bas"));
    ASSERT_FALSE(lines.empty());
    std::string text;
    for (const auto &l : lines)
        text += l + "\n";
    const auto items = ParseText(text);
    EXPECT_EQ(
        Summary(items),
        "Include modedefs.bas@2, Define OSC@3, Define LCD_DREG@4, Variable counter@5, Variable "
        "Total@6, "
        "Variable arr@7, Variable flag@8, Alias LED@9, Alias hiPart@10, Alias copy@11, Alias "
        "b3@12, "
        "Constant SIZE@13, Constant Mask@14, Constant Limit@15, Symbol Pin7@16, Label main@17, "
        "Label loop2@19");
    ASSERT_EQ(items.size(), 17u);
    // Items are counted in declaration order: 2 is LCD_DREG, 5 is arr, 8 to 10 are hiPart, copy
    // and b3, and 12 and 13 are Mask and Limit.
    EXPECT_EQ(items[2].ValueText, "PORTB");
    EXPECT_EQ(items[5].ValueText, "SIZE*2");
    EXPECT_TRUE(items[5].IsArray);
    EXPECT_EQ(items[8].ModifierText, "byte");
    EXPECT_EQ(items[9].TypeText, "counter");
    EXPECT_EQ(items[10].BitText, "BIT3");
    EXPECT_EQ(items[12].ValueText, "%1010");
    EXPECT_EQ(items[13].ValueText, "$1F+SIZE");
}

TEST(PicBasic, ScannerRules) {
    // Ctrl-Z ends the input; a NUL does too.
    EXPECT_EQ(Summary(ParseText(std::string_view("a VAR BYTE\n\x1A b VAR BYTE\n", 24))),
              "Variable a@1");
    EXPECT_EQ(Summary(ParseText(std::string_view("a VAR BYTE\n\0b VAR BYTE\n", 23))),
              "Variable a@1");
    // Names are cut at 512 characters.
    const std::string longName(600, 'n');
    const auto items = ParseText(longName + " VAR BYTE");
    ASSERT_EQ(items.size(), 1u);
    // 600 characters are cut to 512.
    EXPECT_EQ(items[0].Name.size(), 512u);
    // A comment at the very end of the input ends it.
    EXPECT_EQ(Summary(ParseText("x VAR BYTE ' tail")), "Variable x@1");

    struct Tok {
        int kind;
        int line;
        int col;
    };
    TPicBasicScanner s;
    // Lines and columns count from 1. "12F" splits into a number at column 12 and a name at 14,
    // and \r\n gives one EOL. An unclosed string gives one NoSym at its quote, and '#', ',', '~'
    // and \x80 are NoSym too. The line break after the trailing ',' gives no EOL, and ';' skips to
    // the end of its line.
    s.Buffer().Assign("Ab_1 $ \"s\" 12F\r\n\"x\rbit31 BIT32 lowbyte # ,\n ~\x80;c\r\n");
    s.Reset();
    const Tok expected[] = {
        {PicBasicSym::TokenIdentifier, 1, 1},
        {PicBasicSym::Dollar, 1, 6},
        {PicBasicSym::TokenString, 1, 8},
        {PicBasicSym::TokenInteger, 1, 12},
        {PicBasicSym::TokenIdentifier, 1, 14},
        {PicBasicSym::TokenEOL, 1, 15},
        {PicBasicSym::NoSym, 2, 1},
        {PicBasicSym::TokenEOL, 2, 3},
        {PicBasicSym::BIT31, 3, 1},
        {PicBasicSym::TokenIdentifier, 3, 7},
        {PicBasicSym::LOWBYTE, 3, 13},
        {PicBasicSym::NoSym, 3, 21},
        {PicBasicSym::NoSym, 3, 23},
        {PicBasicSym::NoSym, 4, 2},
        {PicBasicSym::NoSym, 4, 3},
        {PicBasicSym::TokenEOL, 4, 6},
        {PicBasicSym::EOF_, 5, 1},
    };
    for (const Tok &e : expected) {
        TCocoToken t;
        s.Get(t);
        EXPECT_EQ(t.Kind, e.kind) << "at " << e.line << ":" << e.col;
        EXPECT_EQ(t.Line, e.line) << "kind " << e.kind;
        EXPECT_EQ(t.Col, e.col) << "kind " << e.kind;
    }
}

TEST(PicBasic, KeywordTerminalsAndErrorTexts) {
    // Keyword matching ignores case, and BIT0 to BIT31 are consecutive numbers, so bit9 is BIT0+9.
    // BIT01, BIT32, BYTE4, WORDS and highword are plain identifiers.
    const std::pair<const char *, int> kw[] = {
        {"var", PicBasicSym::VAR},
        {"BIT0", PicBasicSym::BIT0},
        {"bit9", PicBasicSym::BIT0 + 9},
        {"Bit31", PicBasicSym::BIT31},
        {"BIT32", PicBasicSym::TokenIdentifier},
        {"BIT01", PicBasicSym::TokenIdentifier},
        {"LOWBYTE", PicBasicSym::LOWBYTE},
        {"byte3", PicBasicSym::BYTE3},
        {"BYTE4", PicBasicSym::TokenIdentifier},
        {"HighByte", PicBasicSym::HIGHBYTE},
        {"bit", PicBasicSym::BIT},
        {"long", PicBasicSym::LONG},
        {"con", PicBasicSym::CON},
        {"symbol", PicBasicSym::SYMBOL},
        {"include", PicBasicSym::INCLUDE},
        {"DEFINE", PicBasicSym::DEFINE},
        {"WORDS", PicBasicSym::TokenIdentifier},
        {"highword", PicBasicSym::TokenIdentifier},
    };
    for (auto [w, k] : kw)
        EXPECT_EQ(TPicBasicScanner::KeywordKind(w), k) << w;

    TPicBasic p;
    // Numbers below 68 name the expected terminal, 68 is "not expected", and the named constants
    // give the texts of parser rules.
    const std::pair<int, const char *> texts[] = {
        {0, "EOF expected"},
        {1, "TokenEOL expected"},
        {5, "\"$\" expected"},
        {8, "\"VAR\" expected"},
        {10, "\"BIT0\" expected"},
        {41, "\"BIT31\" expected"},
        {47, "\"HIGHBYTE\" expected"},
        {63, "\"|\" expected"},
        {67, "\"DEFINE\" expected"},
        {68, "not expected"},
        {TPicBasic::errNotExpectedInCode, "this symbol not expected in PicBasicCode"},
        {TPicBasic::errInvalidCodeBlock, "invalid CodeBlock"},
        {TPicBasic::errInvalidUpperIdOrNumber, "invalid UpperIdOrNumber"},
        {TPicBasic::errInvalidNumber, "invalid Number"},
    };
    for (auto [n, text] : texts)
        EXPECT_EQ(p.ErrorText(n), text) << n;
}

TEST(PicBasic, ErrorListAndDistance) {
    TPicBasic p;
    // A kept parser, so Successful and Errors can be read after the parse.
    ParseText("x VAR BYTE\n", &p);
    EXPECT_TRUE(p.Successful());
    // An error in the last statement stays in the list, with its position.
    ParseText("x VAR BYTE\nC4 CON (10)", &p);
    ASSERT_FALSE(p.Successful());
    EXPECT_EQ(p.Errors().front().Number, TPicBasic::errInvalidNumberOrIdentifier);
    EXPECT_EQ(p.Errors().front().Line, 2);
    // Column 8 is the '(' in "C4 CON (10)".
    EXPECT_EQ(p.Errors().front().Col, 8);
    // Skipped tokens right after an error are not recorded again.
    ParseText("x VAR 1 2 3 4", &p);
    ASSERT_EQ(p.Errors().size(), 1u);
    // After errInvalidSize at the first number, the numbers after it add no further errors.
    EXPECT_EQ(p.Errors()[0].Number, TPicBasic::errInvalidSize);
    EXPECT_EQ(p.ErrorText(p.Errors()[0].Number), "invalid Size");
}

} // namespace
