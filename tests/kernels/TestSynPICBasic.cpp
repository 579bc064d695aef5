/*
 * Tests the PICBasic highlighter TSynPICBasic through Dump, which renders each token as a kind
 * letter followed by its text in parentheses, and compares that string with the expected one.
 * Lines are scanned one at a time. The range is the only state carried between lines: the caller
 * reads it with GetRange after a line and passes it back with SetRange before the next, and that
 * is how assembler and header blocks span lines. Further tests cover keyword casing and the
 * identifier hook in the shown text, the keyword tables, attribute defaults and Assign, style
 * strings, and a round trip that rejoins the tokens of sample programs into their source lines.
 */
#include "KernelTestUtil.h"

#include <gtest/gtest.h>
using namespace quillpad;

namespace {

// One single-line case: the input text, the long-words switch, and the expected Dump string.
struct LineCase {
    const char *line;
    // When true, words in the long reserved class such as bin20 and highword become keywords; when
    // false they stay identifiers, as the paired bin20 and word0 cases show.
    bool longWords;
    const char *tokens;
};

TEST(SynPICBasic, TokensOfSingleLines) {
    // $G gives N($) then I(G): the $ prefix is a number even with no digit after it. Doubled
    // quotes stay inside a string, and an unclosed string runs to the end of the line. '@' opens
    // an assembler run only at column zero; indented, it is a symbol. '#' inside a word stays part
    // of that word. 255abc is one number, while 12G splits before the G. A control byte such as
    // \x01 is space, and an empty line gives no tokens.
    const LineCase cases[] = {
        {"pause 100", false, "K(pause)W( )N(100)"},
        {"bin20 bin16", false, "I(bin20)W( )K(bin16)"},
        {"bin20 bin16", true, "K(bin20)W( )K(bin16)"},
        {"my_var if_ok _if #define #DEFINE", false,
         "I(my_var)W( )I(if_ok)W( )I(_if)W( )P(#define)W( )P(#DEFINE)"},
        {"$FF %1010 255 $G", false, "N($FF)W( )N(%1010)W( )N(255)W( )N($)I(G)"},
        {"a = \"say \"\"hi\"\" now\" b", false,
         "I(a)W( )Y(=)W( )S(\"say \"\"hi\"\" now\")W( )I(b)"},
        {"x = \"open", false, "I(x)W( )Y(=)W( )S(\"open)"},
        {"x = 1 ' note", false, "I(x)W( )Y(=)W( )N(1)W( )C(' note)"},
        {"x = 1 ; note", false, "I(x)W( )Y(=)W( )N(1)W( )C(; note)"},
        {"REM note", false, "K(REM)C( note)"},
        {"a<=b a<>b a>=b a<b !", false,
         "I(a)Y(<=)I(b)W( )I(a)Y(<>)I(b)W( )I(a)Y(>=)I(b)W( )I(a)Y(<)I(b)W( )O(!)"},
        {"@ nop ; x", false, "A(@ nop )C(; x)"},
        {"  @ nop", false, "W(  )Y(@)W( )I(nop)"},
        {"x=a[2]*(b+c)/d-e^f|g&h,~i:j.k", false,
         "I(x)Y(=)I(a)Y([)N(2)Y(])Y(*)Y(()I(b)Y(+)I(c)Y())Y(/"
         ")I(d)Y(-)I(e)Y(^)I(f)Y(|)I(g)Y(&)I(h)Y(,)Y(~)I(i)Y(:)I(j)Y(.)I(k)"},
        {"a#b_c#d", false, "I(a#b_c)I(#d)"},
        {"255abc 12G", false, "N(255abc)W( )N(12)I(G)"},
        {"\tHIGH\x01PORTB", false, "W(\t)K(HIGH)W(\x01)I(PORTB)"},
        {"word0 highword", false, "I(word0)W( )I(highword)"},
        {"word0 highword", true, "K(word0)W( )K(highword)"},
        {"{x}", false, "O({)I(x)O(})"},
        {"", false, ""},
    };
    // A fresh highlighter for each case keeps range and long-words state from leaking between
    // cases.
    for (const LineCase &c : cases) {
        TSynPICBasic h;
        h.SetLongWords(c.longWords);
        EXPECT_EQ(Dump(h, c.line), c.tokens) << c.line;
    }
}

// Carriage return, line feed and the CR-LF pair are space tokens inside a line; comments and
// strings end before them instead of absorbing the break.
TEST(SynPICBasic, LineBreaksInsideTheLineAreSpace) {
    TSynPICBasic h;
    EXPECT_EQ(Dump(h, std::string_view("a\r\nb\rc\nd", 8)), "I(a)W(\r\n)I(b)W(\r)I(c)W(\n)I(d)");
    // A comment and a string stop before the line break.
    EXPECT_EQ(Dump(h, std::string_view("'c\r\n\"s\r\n", 8)), "C('c)W(\r\n)S(\"s)W(\r\n)");
}

// The line ends at the NUL, so "cd" after it yields no token at all.
TEST(SynPICBasic, EmbeddedNulEndsTheLine) {
    TSynPICBasic h;
    EXPECT_EQ(Dump(h, std::string_view("ab\0cd", 5)), "I(ab)");
}

// Several lines scanned in order, with the expected Dump string and the range after each line.
struct BlockCase {
    std::vector<const char *> lines;
    std::vector<const char *> tokens;
    std::vector<int> rangesAfter;
};

TEST(SynPICBasic, RangeStateAcrossLines) {
    // After ASM, #HEADER or #config, every following word is assembler, including quotes and
    // apostrophes, and only ';' still starts a comment. ENDASM or #endheader closes the block and
    // is painted with its normal kind. Within one line, asm turns the words after it into
    // assembler until #ENDCONFIG, and y after that is an identifier again. A bare REM leaves the
    // next line normal. endasm_x is an assembler word, not the closer.
    const BlockCase cases[] = {
        {{"ASM", "  movwf PORTB ; note", " 'x \"s\" 5", "ENDASM", "x = 1 ' c"},
         {"K(ASM)", "W(  )A(movwf)W( )A(PORTB)W( )C(; note)", "W( )A(')A(x)W( )A(\"s\")W( )A(5)",
          "K(ENDASM)", "I(x)W( )Y(=)W( )N(1)W( )C(' c)"},
         {rsBlock, rsBlock, rsBlock, rsNormal, rsNormal}},
        {{"#HEADER", "  asm rem pause", "ENDASM", "pause"},
         {"P(#HEADER)", "W(  )A(asm)W( )A(rem)W( )A(pause)", "K(ENDASM)", "K(pause)"},
         {rsBlock, rsBlock, rsNormal, rsNormal}},
        {{"#config", "  __config _HS_OSC", "#endheader"},
         {"P(#config)", "W(  )A(__config)W( )A(_HS_OSC)", "P(#endheader)"},
         {rsBlock, rsBlock, rsNormal}},
        {{"asm : x = 1 #ENDCONFIG y"},
         {"K(asm)W( )A(:)W( )A(x)W( )A(=)W( )A(1)W( )P(#ENDCONFIG)W( )I(y)"},
         {rsNormal}},
        {{"REM", "pause 1"}, {"K(REM)", "K(pause)W( )N(1)"}, {rsNormal, rsNormal}},
        {{"x=1 : rem pause 5 ' x"}, {"I(x)Y(=)N(1)W( )Y(:)W( )K(rem)C( pause 5 ' x)"}, {rsNormal}},
        {{"#endheader endasm"}, {"P(#endheader)W( )K(endasm)"}, {rsNormal}},
        {{"asm", "@ nop ; c", "endasm_x", "endasm"},
         {"K(asm)", "A(@ nop )C(; c)", "A(endasm_x)", "K(endasm)"},
         {rsBlock, rsBlock, rsBlock, rsNormal}},
    };
    for (const BlockCase &c : cases) {
        TSynPICBasic h;
        // The range starts normal and is threaded from GetRange into the next SetRange, so each
        // line sees the state left by the line before.
        int range = rsNormal;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            h.SetRange(range);
            EXPECT_EQ(Dump(h, c.lines[i], int(i)), c.tokens[i]) << c.lines[i];
            range = h.GetRange();
            EXPECT_EQ(range, c.rangesAfter[i]) << c.lines[i];
        }
    }
}

TEST(SynPICBasic, ShownTextFollowsKeywordCaseAndHook) {
    struct Case {
        const char *line;
        int keywordCase;
        const char *shown;
    };
    // Case 3 upper-cases keywords, 1 capitalises them, 2 lowers them and 0 keeps the typed text.
    // Preprocessor words follow the same rule, so "#DEFINE" under case 1 becomes "#define" because
    // its first character is '#'. Text after rem and inside strings is left as typed. Bin20 is no
    // keyword without long words and is not matched by the hook, so it is unchanged.
    const Case cases[] = {
        {"pause 100", 3, "PAUSE 100"},
        {"pause 100", 1, "Pause 100"},
        {"PaUsE 100", 0, "PaUsE 100"},
        {"PAUSE 100", 2, "pause 100"},
        {"#DEFINE x", 1, "#define x"},
        {"ASM", 1, "Asm"},
        {"asm", 3, "ASM"},
        {"asm", 3, "ASM"},
        {"rem Pause", 3, "REM Pause"},
        {"myvar = \"pause\" ' pause", 3, "MyVar = \"pause\" ' pause"},
        {"Bin20 my_VAR", 3, "Bin20 MY_VAR"},
    };
    for (const Case &c : cases) {
        TSynPICBasic h;
        h.SetKeywordCase(c.keywordCase);
        // The hook returns true with replacement text in out, or false to keep the token's text;
        // five-letter words starting with m, such as myvar, become MyVar.
        h.SetIdentifierHook([](std::string_view t, std::string &out) {
            if (t.size() == 5 && (t[0] == 'm' || t[0] == 'M')) {
                out = "MyVar";
                return true;
            }
            if (t == "my_VAR") {
                out = "MY_VAR";
                return true;
            }
            return false;
        });
        std::string shown, tok;
        h.SetLine(c.line, 0);
        // Shown tokens are concatenated until GetEol so the whole displayed line is compared at
        // once.
        while (!h.GetEol()) {
            h.GetShownToken(tok);
            shown += tok;
            h.Next();
        }
        EXPECT_EQ(shown, c.shown) << c.line;
    }
}

// In the block range the hook is never called and the word keeps its text; in the normal range the
// same word is replaced and the hook runs exactly once.
TEST(SynPICBasic, HookIsNotAskedInsideBlocks) {
    TSynPICBasic h;
    int calls = 0;
    h.SetIdentifierHook([&](std::string_view, std::string &out) {
        ++calls;
        out = "HOOKED";
        return true;
    });
    h.SetRange(rsBlock);
    h.SetLine("portb", 0);
    std::string s;
    h.GetShownToken(s);
    EXPECT_EQ(s, "portb");
    EXPECT_EQ(calls, 0);
    h.SetRange(rsNormal);
    h.SetLine("portb", 0);
    h.GetShownToken(s);
    EXPECT_EQ(s, "HOOKED");
    EXPECT_EQ(calls, 1);
}

TEST(SynPICBasic, KeywordListsAndMembership) {
    // The table sizes pin all three keyword lists, so any edit to a list is caught here.
    EXPECT_EQ(BasicKeywordCount(TBasicWordClass::Reserved), 266);
    EXPECT_EQ(BasicKeywordCount(TBasicWordClass::LongReserved), 122);
    EXPECT_EQ(BasicKeywordCount(TBasicWordClass::Preprocessor), 14);
    using C = TBasicWordClass;
    // Numbered families have cut-offs: bin16 is reserved, bin17 and bin32 are long, and bin0 and
    // bin33 are none. bit15 is reserved, bit16 to bit31 are long, and bit32 is none. sdec5 is
    // reserved while sdec6 is long. Matching ignores case, #include is not a preprocessor word,
    // and the empty string classifies as none.
    const std::pair<const char *, C> cases[] = {
        {"bin", C::Reserved},
        {"BIN16", C::Reserved},
        {"bin17", C::LongReserved},
        {"bin32", C::LongReserved},
        {"bin33", C::None},
        {"bin0", C::None},
        {"isbin7", C::Reserved},
        {"bit0", C::Reserved},
        {"bit15", C::Reserved},
        {"bit16", C::LongReserved},
        {"bit31", C::LongReserved},
        {"bit32", C::None},
        {"sdec5", C::Reserved},
        {"sdec6", C::LongReserved},
        {"idec10", C::LongReserved},
        {"dec11", C::None},
        {"ishex4", C::Reserved},
        {"ishex8", C::LongReserved},
        {"hex9", C::None},
        {"byte1", C::Reserved},
        {"byte2", C::LongReserved},
        {"lowword", C::LongReserved},
        {"usbservice", C::Reserved},
        {"xout", C::Reserved},
        {"#undefine", C::Preprocessor},
        {"#Warning", C::Preprocessor},
        {"#include", C::None},
        {"define", C::Reserved},
        {"portb", C::None},
        {"", C::None},
        {"arraywritex", C::None},
        {"bit", C::Reserved},
    };
    for (auto [w, cls] : cases)
        EXPECT_EQ(ClassifyBasicWord(w), cls) << w;
}

TEST(SynPICBasic, AttributesDefaultsAndAssignByName) {
    TSynPICBasic a;
    struct Def {
        TSynHighlighterAttributes *attr;
        const char *name;
        TColor fg;
        std::uint8_t style;
    };
    const Def defs[] = {
        {a.AsmAttri(), "Assembler", 0x808080, 0},
        {a.CommentAttri(), "Comment", 0x008000, fsItalic},
        {a.IdentifierAttri(), "Identifier", clNone, 0},
        {a.PreProcessAttri(), "Preprocessor", 0xFF0000, 0},
        {a.KeyAttri(), "Reserved word", 0xFF0000, 0},
        {a.NumberAttri(), "Number", clNone, 0},
        {a.SpaceAttri(), "Space", clNone, 0},
        {a.StringAttri(), "String", 0x000080, 0},
        {a.SymbolAttri(), "Symbol", clNone, 0},
    };
    for (const Def &d : defs) {
        EXPECT_EQ(d.attr->Name, QString::fromLatin1(d.name));
        EXPECT_EQ(d.attr->Foreground, d.fg) << d.name;
        EXPECT_EQ(d.attr->Style, d.style) << d.name;
    }
    EXPECT_EQ(a.GetDefaultAttribute(TSynDefaultAttr::Keyword), a.KeyAttri());
    EXPECT_EQ(a.GetDefaultAttribute(TSynDefaultAttr::Whitespace), a.SpaceAttri());
    EXPECT_EQ(TSynPICBasic::GetLanguageName(), "PICBasic");
    EXPECT_EQ(a.DefaultFilter(), "*.bas");

    TSynPICBasic b;
    b.KeyAttri()->Foreground = 0x123456;
    b.KeyAttri()->Style = fsBold | fsUnderline;
    b.SetKeywordCase(3);
    // Assign copies foreground and style into a's own attribute objects and keeps a's attribute
    // names. a's keyword case stays kcLower although b set case 3.
    a.Assign(b);
    EXPECT_EQ(a.KeyAttri()->Foreground, 0x123456u);
    EXPECT_EQ(a.KeyAttri()->Style, fsBold | fsUnderline);
    EXPECT_EQ(a.KeyAttri()->Name, "Reserved word");
    EXPECT_EQ(a.KeywordCase(), kcLower) << "keyword case is copied separately";
    EXPECT_NE(a.KeyAttri(), b.KeyAttri());

    // The token attribute follows the painted kind, "other" uses the symbol attribute.
    a.SetLine("!", 0);
    // '!' is an other token, shown as O in Dump, and it paints with the symbol attribute; in the
    // block range a word gets the assembler attribute.
    EXPECT_EQ(a.GetTokenAttribute(), a.SymbolAttri());
    a.SetRange(rsBlock);
    a.SetLine("x", 0);
    EXPECT_EQ(a.GetTokenAttribute(), a.AsmAttri());
}

TEST(SynAttributes, StyleStrings) {
    const std::pair<std::uint8_t, const char *> written[] = {
        {0, ""},
        {fsBold, "B"},
        {fsItalic, "I"},
        {fsUnderline, "U"},
        {fsBold | fsItalic, "BI"},
        {fsItalic | fsUnderline, "IU"},
        {fsBold | fsItalic | fsUnderline, "BIU"},
    };
    for (auto [style, text] : written) {
        TSynHighlighterAttributes a(QStringLiteral("x"), clNone, style);
        EXPECT_EQ(a.StyleString(), QString::fromLatin1(text));
    }
    const std::pair<const char *, std::uint8_t> read[] = {
        {"IB", fsBold | fsItalic}, {"UxB", fsBold | fsUnderline}, {"", 0}, {"bi", 0},
        {"IIII", fsItalic},
    };
    for (auto [text, style] : read) {
        // Starting from all three flags shows that SetStyleString replaces the style. It ignores
        // letter order, unknown letters and repeats, and it is case-sensitive, so "bi" clears
        // every flag.
        TSynHighlighterAttributes a(QStringLiteral("x"), clNone, fsBold | fsItalic | fsUnderline);
        a.SetStyleString(QString::fromLatin1(text));
        EXPECT_EQ(a.Style, style) << text;
    }
    // ToRgb swaps the first and third bytes: 0xFF0000 becomes 0x0000FF, and 0x000080 becomes
    // 0x800000.
    EXPECT_EQ(TSynHighlighterAttributes::ToRgb(0xFF0000), 0x0000FFu); // blue
    EXPECT_EQ(TSynHighlighterAttributes::ToRgb(0x000080), 0x800000u); // maroon
}

// Each sample program is scanned in both long-words modes. Every token must be non-empty and start
// where the previous one ended, and the tokens joined together must equal the line, so no
// character is lost or repeated.
TEST(SynPICBasic, RoundTripOverCorpus) {
    const QString dir = QStringLiteral(VELMAR_TEST_DATA);
    int lines = 0;
    // lines keeps counting across files and passes, so the index given to SetLine grows over the
    // whole run.
    for (const char *file : {"blink_serial.bas", "declarations.bas", "lcd_clock.bas"}) {
        const auto all = ReadLines(dir + "/" + file);
        ASSERT_FALSE(all.empty()) << file;
        TSynPICBasic h;
        // The same highlighter is reused for both modes; the range is reset to normal at the start
        // of each pass.
        for (bool longWords : {false, true}) {
            h.SetLongWords(longWords);
            int range = rsNormal;
            for (const std::string &l : all) {
                h.SetRange(range);
                h.SetLine(l, lines);
                std::string joined;
                int pos = 0;
                while (!h.GetEol()) {
                    EXPECT_EQ(h.GetTokenPos(), pos);
                    ASSERT_GT(h.GetTokenLen(), 0) << l;
                    joined.append(h.GetToken());
                    pos += h.GetTokenLen();
                    h.Next();
                }
                EXPECT_EQ(joined, l);
                range = h.GetRange();
                ++lines;
            }
            // A normal range after the last line shows that every block opened in the file is
            // closed.
            EXPECT_EQ(range, rsNormal) << file << ": every block is closed";
        }
    }
    EXPECT_GT(lines, 300) << "three sample programs, twice";
}

} // namespace
