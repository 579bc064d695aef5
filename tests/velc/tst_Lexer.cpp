// The lexer: source text to tokens (kind, text, value, column), the operators of
// the dialect by longest match, and bad input kept as Bad tokens for the parser.
#include "cLexer.h"
#include <gtest/gtest.h>

using namespace velc;

namespace {

// One token per word: I:name N:value S:"text" O:op B<code>:text, then E.
std::string Lex(std::string_view text) {
    std::vector<TToken> toks;
    TSourceLine line;
    line.Segments.push_back({text, text.data(), 1});
    LexLine(line, toks);
    std::string out;
    for (const TToken &t : toks) {
        if (!out.empty())
            out += ' ';
        switch (t.Kind) {
        case TTok::Ident:
            out += "I:" + std::string(t.Text);
            break;
        case TTok::Number:
            out += "N:" + std::to_string(t.Value);
            break;
        case TTok::String:
            out += "S:" + std::string(t.Text);
            break;
        case TTok::Op:
            out += "O:" + std::string(t.Text);
            break;
        case TTok::Bad:
            out += "B" + std::to_string(t.BadCode) + ":" + std::string(t.Text);
            break;
        case TTok::Eol:
            out += "E";
            break;
        }
    }
    return out;
}

} // namespace

TEST(Lexer, Tokens) {
    struct Row {
        const char *Text;
        const char *Tokens;
    } rows[] = {
        {"x = $1F + %101 * 10", "I:x O:= N:31 O:+ N:5 O:* N:10 E"},
        {"B0=b1", "I:B0 O:= I:b1 E"},
        {"a?b_c _x", "I:a?b_c I:_x E"},
        {"HSEROUT [\"A\", \"hello world\"]", "I:HSEROUT O:[ S:\"A\" O:, S:\"hello world\" O:] E"},
        {"$ffff %0 0 4294967295", "N:65535 N:0 N:0 N:4294967295 E"},
        {"PORTB.0", "I:PORTB O:. N:0 E"},
        {"STR a\\4\\13", "I:STR I:a O:\\ N:4 O:\\ N:13 E"},
        {"DATA @5", "I:DATA O:@ N:5 E"},
        {"", "E"},
        {"   \t ", "E"},
        {"x\x1A", "I:x E"}, // Ctrl-Z at the end of a DOS file
    };
    for (const Row &r : rows)
        EXPECT_EQ(Lex(r.Text), r.Tokens) << r.Text;
}

TEST(Lexer, OperatorsByLongestMatch) {
    EXPECT_EQ(Lex("** */ // << >> <> != <= =< >= => == &/ |/ ^/ && || ^^"),
              "O:** O:*/ O:// O:<< O:>> O:<> O:!= O:<= O:=< O:>= O:=> O:== O:&/ O:|/ O:^/ O:&& "
              "O:|| O:^^ E");
    EXPECT_EQ(Lex("+ - * / = <> & | ^ ~ ( ) [ ] { } , . :"),
              "O:+ O:- O:* O:/ O:= O:<> O:& O:| O:^ O:~ O:( O:) O:[ O:] O:{ O:} O:, O:. O:: E");
    EXPECT_EQ(Lex("a<=-1"), "I:a O:<= O:- N:1 E");
    EXPECT_EQ(Lex("a=~b"), "I:a O:= O:~ I:b E");
}

TEST(Lexer, BadInputBecomesBadTokens) {
    struct Row {
        const char *Text;
        const char *Tokens;
    } rows[] = {
        {"24h", "B116:24h E"},
        {"0x24", "B116:0x24 E"},
        {"$", "B116:$ E"},
        {"%102", "B116:%102 E"},
        {"$1G", "B116:$1G E"},
        {"$FFFFFFFFF", "B117:$FFFFFFFFF E"},
        {"99999999999999999999999", "B117:99999999999999999999999 E"},
        {"\"abc", "B114:\"abc E"},
        {"a ` b", "I:a B115:` I:b E"},
        {"a \xA3 b", "I:a B115:\xA3 I:b E"}, // a Latin-1 letter outside a string
    };
    for (const Row &r : rows)
        EXPECT_EQ(Lex(r.Text), r.Tokens) << r.Text;
}

TEST(Lexer, RemEndsTheLine) {
    EXPECT_EQ(Lex("x = 1 REM set x"), "I:x O:= N:1 E");
    EXPECT_EQ(Lex("rem whole line"), "E");
    EXPECT_EQ(Lex("REMARK = 1"), "I:REMARK O:= N:1 E");
}

TEST(Lexer, PositionsAndSegments) {
    // Two segments of one logical line (a continuation): each token keeps its own
    // physical line and column.
    const std::string l1 = "  HSEROUT [x,";
    const std::string l2 = "\tyy]";
    TSourceLine line;
    line.File = 2;
    line.Segments.push_back({l1, l1.data(), 7});
    line.Segments.push_back({l2, l2.data(), 8});
    std::vector<TToken> toks;
    LexLine(line, toks);
    ASSERT_EQ(toks.size(), 7u);
    EXPECT_EQ(toks[0].Pos.Line, 7);
    EXPECT_EQ(toks[0].Pos.Column, 3);
    EXPECT_EQ(toks[0].Pos.File, 2);
    EXPECT_EQ(toks[4].Text, "yy");
    EXPECT_EQ(toks[4].Pos.Line, 8);
    EXPECT_EQ(toks[4].Pos.Column, 2);
    EXPECT_EQ(toks[6].Kind, TTok::Eol);
    EXPECT_EQ(toks[6].Pos.Line, 8);
}

// The token vector keeps its capacity from line to line: lexing a line into it
// again allocates nothing.
TEST(Lexer, ReusesTheCallersVector) {
    std::vector<TToken> toks;
    TSourceLine line;
    const std::string text = "x = a + b * c";
    line.Segments.push_back({text, text.data(), 1});
    LexLine(line, toks);
    const TToken *data = toks.data();
    const size_t cap = toks.capacity();
    toks.clear();
    LexLine(line, toks);
    EXPECT_EQ(toks.data(), data);
    EXPECT_EQ(toks.capacity(), cap);
    // tokens are views into the line itself
    EXPECT_EQ(toks[0].Text.data(), text.data());
}
