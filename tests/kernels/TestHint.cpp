/*
 * Tests THint, a sorted table of 132 lowercase PicBasic keywords, each with a help topic and 93
 * with parameter text. HintLookup matches a word ignoring case and succeeds only for keywords with
 * parameters. HelpLookup succeeds for any listed keyword. Both set HelpTopic, and a failed lookup
 * clears it. SplitParams turns '#'-separated parameter text into a list.
 */
#include "cHint.h"

#include <gtest/gtest.h>
using namespace quillpad;

namespace {

TEST(Hint, LookupsOfTheTable) {
    struct Case {
        const char *word;
        bool hint;
        bool help;
        const char *text;
        const char *topic;
    };
    const Case cases[] = {
        {"serout", true, true, "Pin, Mode, [Item{,Item...}]", "serout.html"},
        {"i2cwrite", true, true, "DataPin,ClockPin,Control,{Address,}[Value{,Value...}]{,Label}",
         "i2cwrite.html"},
        {"PAUSE", true, true, "Period", "pause.html"},
        {"count", true, true, "Pin, Period, Var", "count.html"},
        {"to", true, true, "End {STEP {-} Inc}", "for-next.html"},
        {"rep", true, true, "c\\n", "serout2.html"},
        {"str", true, true, "{\\n}", "serout2.html"},
        {"#error", true, true, "{\"message\"}", "pbp_preprocessor.html#error"},
        {"#msg", true, true, "\"message\"", "pbp_preprocessor.html#msg"},
        {"#IFDEF", true, true, "Constant", "pbp_preprocessor.html#ifdef...else...endif"},
        {"select", false, true, "", "selectcase.html"},
        {"clear", false, true, "", "clear.htm"},
        {"#endif", false, true, "", "pbp_preprocessor.html#if...else...endif"},
        {"portb", false, false, "", ""},
        {"", false, false, "", ""},
    };
    THint h;
    for (const Case &c : cases) {
        const QString w = QString::fromLatin1(c.word);
        EXPECT_EQ(h.HintLookup(w), c.hint) << c.word;
        // A failed hint lookup leaves no topic, even for a listed keyword such as "select".
        EXPECT_EQ(h.HelpTopic(), c.hint ? QString::fromLatin1(c.topic) : QString()) << c.word;
        if (c.hint) {
            EXPECT_EQ(h.HintText(), QString::fromLatin1(c.text)) << c.word;
        }
        // A help lookup that follows resets the topic, so a failed hint lookup doesn't stop it.
        EXPECT_EQ(h.HelpLookup(w), c.help) << c.word;
        EXPECT_EQ(h.HelpTopic(), QString::fromLatin1(c.topic)) << c.word;
    }
}

TEST(Hint, FailedLookupClearsTheRememberedTopic) {
    THint h;
    ASSERT_TRUE(h.HintLookup(QStringLiteral("pause")));
    EXPECT_FALSE(h.HintLookup(QStringLiteral("select")));
    EXPECT_TRUE(h.HelpTopic().isEmpty());
    ASSERT_TRUE(h.HelpLookup(QStringLiteral("pause")));
    EXPECT_FALSE(h.HelpLookup(QStringLiteral("nosuchword")));
    EXPECT_TRUE(h.HelpTopic().isEmpty());
}

TEST(Hint, ParameterSplitting) {
    // Only '#' separates parameters; commas stay inside a piece. Each piece is trimmed, two
    // adjacent '#' give an empty piece, and blank text gives an empty list.
    const std::pair<const char *, QStringList> cases[] = {
        {"", {}},
        {"   ", {}},
        {"Pin#Period#Var", {"Pin", "Period", "Var"}},
        {" Pin # Mode ,x#[Item] ", {"Pin", "Mode ,x", "[Item]"}},
        {"a,b,c", {"a,b,c"}},
        {"a##b", {"a", "", "b"}},
    };
    for (const auto &[text, params] : cases)
        EXPECT_EQ(THint::SplitParams(QString::fromLatin1(text)), params) << text;
}

TEST(Hint, TableIsSortedAndComplete) {
    THint h;
    const auto &e = h.Entries();
    // Strictly increasing lowercase keywords mean lookups can rely on the order. Every entry has a
    // help topic, and 93 of the 132 have parameters.
    EXPECT_EQ(e.size(), 132u);
    int withParams = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].Keyword, e[i].Keyword.toLower());
        EXPECT_FALSE(e[i].HelpTopic.isEmpty()) << e[i].Keyword.toStdString();
        if (i > 0) {
            EXPECT_LT(e[i - 1].Keyword, e[i].Keyword) << "sorted, no duplicates";
        }
        withParams += e[i].Params.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(withParams, 93);
}

} // namespace
