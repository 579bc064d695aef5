/*
 * Tests TEvalExp, an integer evaluator of decimal, $hex and %binary literals with + - * / and
 * parentheses, whose names resolve through a TEvalSymbolTable. Symbols are stored with a leading
 * underscore and written without it in expressions, in any case. Evaluate returns -1 on any
 * failure, keeps a list of errors, and can be called again after one.
 */
#include "EvalExp.h"

#include <gtest/gtest.h>
using namespace quillpad;

namespace {

TEST(EvalExp, Values) {
    TEvalSymbolTable syms;
    syms.Set("_SIZE", 8);
    syms.Set("_Count", -3);
    // Division truncates toward zero (count/2 is -3/2, giving -1), sums wrap at 32 bits
    // (2147483647+1 gives the minimum int32), and eight hex digits are read as a 32-bit pattern,
    // so $80000000 is negative. Leading zeros don't count toward the width: $00000000FF is 255.
    const std::pair<const char *, std::int32_t> cases[] = {
        {"10", 10},
        {"$1F", 31},
        {"$FF", 255},
        {"$f1", 241},
        {"%1010", 10},
        {"%12", 4},
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"7/2", 3},
        {"2-5", -3},
        {"SIZE*2", 16},
        {"size * 2", 16},
        {"count*2", -6},
        {"count/2", -1},
        {"(count-4)/2", -3},
        {" ((1+2) * (3+4)) ", 21},
        {"\t$10+%11\n", 19},
        {"2147483647+1", -2147483647 - 1},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", -2147483647 - 1},
        {"$00000000FF", 255},
        {"0010", 10},
    };
    // One evaluator runs every case, so no state left from one expression may change the next.
    TEvalExp e;
    for (auto [text, value] : cases)
        EXPECT_EQ(e.Evaluate(std::string_view(text), syms), value) << text;
}

TEST(EvalExp, FailuresGiveMinusOne) {
    TEvalSymbolTable syms;
    syms.Set("_SIZE", 8);
    syms.Set("_ZERO", 0);
    // Each text here must evaluate to -1. Among them are unsigned values past 32 bits, a blank
    // expression, two numbers without an operator, an unknown name, a trailing operator,
    // unbalanced parentheses, division by a literal or a symbol zero, and a name spelled with its
    // stored underscore.
    const char *cases[] = {
        "",
        "   ",
        "3 4",
        "UNKNOWN*2",
        "SIZE*",
        "-1",
        "(2+3",
        "2+3)",
        "10/0",
        "SIZE/ZERO",
        "$",
        "$G",
        "%",
        "%2x",
        "4294967296",
        "$100000000",
        "%111111111111111111111111111111111",
        "2 # 3",
        "_SIZE",
        "1+(2*)",
        "12345678901234567890123",
    };
    TEvalExp e;
    for (const char *text : cases)
        EXPECT_EQ(e.Evaluate(std::string_view(text), syms), -1) << text;
    // The evaluator is reusable after a failure.
    EXPECT_EQ(e.Evaluate(std::string_view("SIZE+1"), syms), 9);
    // Evaluate also accepts a QString with the same result rules.
    EXPECT_EQ(e.Evaluate(QStringLiteral("SIZE-1"), syms), 7);
}

TEST(EvalExp, ErrorTexts) {
    // Numbers 0 to 16 have fixed texts. Any other number gives "Error: n", with the extra text in
    // parentheses when one is given.
    const std::pair<int, const char *> cases[] = {
        {0, "EOF expected"},   {1, "TokenIdentifier expected"}, {2, "TokenInteger expected"},
        {3, "\"$\" expected"}, {4, "\"%\" expected"},           {5, "\"(\" expected"},
        {6, "\")\" expected"}, {7, "\"+\" expected"},           {8, "\"-\" expected"},
        {9, "\"*\" expected"}, {10, "\"/\" expected"},          {11, "not expected"},
        {12, "invalid Value"}, {13, "invalid MulOp"},           {14, "invalid Factor"},
        {15, "invalid AddOp"}, {16, "invalid Number"},          {17, "Error: 17"},
    };
    for (auto [n, text] : cases)
        EXPECT_EQ(TEvalExp::ErrorText(n, {}), text) << n;
    EXPECT_EQ(TEvalExp::ErrorText(42, "bad"), "Error: 42 (bad)");

    TEvalExp e;
    TEvalSymbolTable none;
    // An unclosed parenthesis fails, and the first recorded error is number 6, the missing ")".
    EXPECT_EQ(e.Evaluate(std::string_view("(1+2"), none), -1);
    ASSERT_FALSE(e.Errors().empty());
    EXPECT_EQ(e.ErrorText(e.Errors().front().Number), "\")\" expected");
}

TEST(EvalExp, SymbolTableIgnoresCase) {
    TEvalSymbolTable t;
    t.Set("_Size", 1);
    // A name that differs only in case replaces the value and keeps one entry, so Count is 1 and
    // Lookup reads 2. Lookup needs the underscore: "size" is not found.
    t.Set("_SIZE", 2);
    EXPECT_EQ(t.Count(), 1);
    std::int32_t v = 0;
    ASSERT_TRUE(t.Lookup("_size", v));
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(t.Lookup("size", v));
}

} // namespace
