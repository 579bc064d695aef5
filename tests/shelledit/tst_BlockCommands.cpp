// Comment, uncomment, indent and outdent of the lines a selection touches,
// and the texts the find and replace dialogs open with.
#include "EditTestUtil.h"
#include "cEditCommands.h"

#include <gtest/gtest.h>

using namespace edittest;
using namespace quillpad;

namespace {

struct TBlockCase {
    const char *Name;
    const char *Text;
    long Anchor, Caret; // equal: no selection
    bool Comment;       // else uncomment
    const char *Expected;
    long NewAnchor, NewCaret;
};

class BlockComment : public ::testing::TestWithParam<TBlockCase> {};

TEST_P(BlockComment, ChangesLinesAndMovesCaretOrSelection) {
    const TBlockCase &c = GetParam();
    auto e = MakeEditor(QString::fromUtf8(c.Text));
    Select(e.get(), c.Anchor, c.Caret);
    e->setModified(false);
    const bool changed = c.Comment ? CommentBlock(e.get()) : UncommentBlock(e.get());
    const QString expected = QString::fromUtf8(c.Expected);
    EXPECT_EQ(e->text(), expected);
    EXPECT_EQ(changed, expected != QString::fromUtf8(c.Text));
    EXPECT_EQ(e->isModified(), changed);
    EXPECT_EQ(Anchor(e.get()), c.NewAnchor);
    EXPECT_EQ(Caret(e.get()), c.NewCaret);
}

const TBlockCase kBlockCases[] = {
    // Three lines, the middle one empty: two comments, the end grows by two.
    {"ThreeLinesOneEmpty", "a\n\nc", 0, 4, true, "'a\n\n'c", 1, 6},
    {"ReversedSelectionKeepsCaretAtStart", "a\n\nc", 4, 0, true, "'a\n\n'c", 6, 1},
    {"QuoteGoesBeforeFirstCharacter", "  x = 1", 3, 3, true, "'  x = 1", 4, 4},
    {"CaretAtLineEnd", "ab\ncd", 5, 5, true, "ab\n'cd", 6, 6},
    {"BlankLineUntouched", "a\n  \t\nb", 3, 3, true, "a\n  \t\nb", 3, 3},
    {"AlreadyCommentedGetsAnother", "'a", 0, 0, true, "''a", 1, 1},
    // Start on a blank first line stays on that line.
    {"BlankFirstLineKeepsStart", "\nb\nc", 0, 4, true, "\n'b\n'c", 0, 6},
    {"SelectionEndAtLineStartTakesThatLine", "a\nb\nc", 0, 2, true, "'a\n'b\nc", 1, 4},

    {"UncommentThreeLines", "'a\n\n'c", 0, 6, false, "a\n\nc", 0, 4},
    {"UncommentAfterBlanksAndControls", "  \t\x01'x", 0, 0, false, "  \t\x01x", 0, 0},
    {"QuoteLaterInLineIsLeftAlone", "x = 1 ' note", 2, 2, false, "x = 1 ' note", 2, 2},
    {"MixedLines", "  'a\nb 'c\n'd", 0, 12, false, "  a\nb 'c\nd", 0, 10},
    {"CaretMovesOneLeft", "'abc", 3, 3, false, "abc", 2, 2},
    {"CaretAtColumnZeroStays", "x\n'abc", 2, 2, false, "x\nabc", 2, 2},
    {"OnlyOneQuoteRemoved", "''a", 1, 1, false, "'a", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, BlockComment, ::testing::ValuesIn(kBlockCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(BlockCommands, CommentIsOneUndoStep) {
    auto e = MakeEditor("a\nb\nc");
    Select(e.get(), 0, 5);
    ASSERT_TRUE(CommentBlock(e.get()));
    ASSERT_EQ(e->text(), "'a\n'b\n'c");
    e->undo();
    EXPECT_EQ(e->text(), "a\nb\nc");
}

TEST(BlockCommands, UncommentIsOneUndoStep) {
    auto e = MakeEditor("'a\n'b");
    Select(e.get(), 0, 5);
    ASSERT_TRUE(UncommentBlock(e.get()));
    e->undo();
    EXPECT_EQ(e->text(), "'a\n'b");
}

TEST(BlockCommands, ReadOnlyEditorIsNotChanged) {
    auto e = MakeEditor("a");
    e->setReadOnly(true);
    EXPECT_FALSE(CommentBlock(e.get()));
    EXPECT_EQ(e->text(), "a");
}

TEST(BlockCommands, SelectionLines) {
    auto e = MakeEditor("one\ntwo\nthree\nfour");
    struct {
        long Anchor, Caret;
        int First, Last;
    } cases[] = {
        {5, 5, 1, 1},  // caret only
        {1, 10, 0, 2}, // start in line 0, end in line 2
        {10, 1, 0, 2}, // same, selected backwards
        {4, 8, 1, 2},  // ends at the start of line 2: that line is taken
        {8, 13, 2, 2}, // inside one line
    };
    for (const auto &c : cases) {
        Select(e.get(), c.Anchor, c.Caret);
        int first = -1, last = -1;
        SelectionLines(e.get(), first, last);
        EXPECT_EQ(first, c.First) << c.Anchor << "-" << c.Caret;
        EXPECT_EQ(last, c.Last) << c.Anchor << "-" << c.Caret;
    }
}

TEST(BlockCommands, IndentAndOutdentBlockByTabWidth) {
    auto e = MakeEditor("a\n  b\n\nc\nd");
    Select(e.get(), 0, 9); // lines 0-3, "c" included, "d" not
    ASSERT_TRUE(IndentBlock(e.get()));
    EXPECT_EQ(e->text(), "    a\n      b\n\n    c\nd");
    // The selection covers the whole block.
    EXPECT_EQ(Anchor(e.get()), 0);
    EXPECT_EQ(Caret(e.get()), 21);
    ASSERT_TRUE(OutdentBlock(e.get()));
    EXPECT_EQ(e->text(), "a\n  b\n\nc\nd");
    ASSERT_TRUE(OutdentBlock(e.get()));
    EXPECT_EQ(e->text(), "a\nb\n\nc\nd");
    EXPECT_FALSE(OutdentBlock(e.get())); // nothing left to take away
    e->undo();
    EXPECT_EQ(e->text(), "a\n  b\n\nc\nd"); // one step per command
}

TEST(BlockCommands, IndentSkipsLineWhereSelectionEndsAtItsStart) {
    auto e = MakeEditor("a\nb\nc");
    Select(e.get(), 0, 4); // up to the start of "c"
    ASSERT_TRUE(IndentBlock(e.get()));
    EXPECT_EQ(e->text(), "    a\n    b\nc");
    EXPECT_EQ(Caret(e.get()), 12); // still at the start of "c"
}

TEST(BlockCommands, IndentWithoutSelectionKeepsCaretOnItsCharacter) {
    auto e = MakeEditor("x\nabc");
    Put(e.get(), 3); // before "b"
    ASSERT_TRUE(IndentBlock(e.get()));
    EXPECT_EQ(e->text(), "x\n    abc");
    EXPECT_EQ(Caret(e.get()), 7);
    ASSERT_TRUE(OutdentBlock(e.get()));
    EXPECT_EQ(Caret(e.get()), 3);
}

TEST(BlockCommands, BlockEditsKeepLineBreaksTabsAndMarkersThroughUndo) {
    auto e = MakeEditor("a\r\n\tb\r\n  \tc\r\nd");
    e->setIndentationsUseTabs(true);
    e->markerDefine(QsciScintilla::Circle, 3);
    e->markerAdd(1, 3);
    e->markerAdd(2, 3);
    Select(e.get(), 0, 12); // lines 0-2
    ASSERT_TRUE(IndentBlock(e.get()));
    EXPECT_EQ(e->text(), "\ta\r\n\t\tb\r\n\t\tc\r\nd") << "the next tab stop, written with tabs";
    ASSERT_TRUE(CommentBlock(e.get()));
    EXPECT_EQ(e->text(), "'\ta\r\n'\t\tb\r\n'\t\tc\r\nd");
    const auto marked = [&] {
        QList<int> out;
        for (int l = e->markerFindNext(0, 1 << 3); l >= 0; l = e->markerFindNext(l + 1, 1 << 3))
            out << l;
        return out;
    };
    EXPECT_EQ(marked(), (QList<int>{1, 2})) << "markers stay on their lines";
    KeepingLineMarkers(e.get(), [&] { e->undo(); });
    EXPECT_EQ(e->text(), "\ta\r\n\t\tb\r\n\t\tc\r\nd") << "one undo step";
    EXPECT_EQ(marked(), (QList<int>{1, 2}));
    KeepingLineMarkers(e.get(), [&] { e->undo(); });
    EXPECT_EQ(e->text(), "a\r\n\tb\r\n  \tc\r\nd");
    EXPECT_EQ(marked(), (QList<int>{1, 2}));
}

TEST(BlockCommands, TextForFindAndReplace) {
    auto e = MakeEditor("hello world_2  \nnext");
    struct {
        long Anchor, Caret;
        const char *Find, *Replace;
    } cases[] = {
        {0, 11, "hello world", "world_2"}, // selection wins for find only
        {3, 3, "hello", "hello"},          // caret inside a word
        {5, 5, "hello", "hello"},          // caret just after a word
        {6, 6, "world_2", "world_2"},      // caret at the start of a word
        {14, 14, "", ""},                  // caret among blanks
        {13, 15, "", ""},                  // blank selection: the caret's word (none)
        {15, 13, "world_2", "world_2"},    // blank selection, caret just after a word
    };
    for (const auto &c : cases) {
        Select(e.get(), c.Anchor, c.Caret);
        EXPECT_EQ(TextForFind(e.get()), QString::fromUtf8(c.Find)) << c.Anchor << "-" << c.Caret;
        EXPECT_EQ(TextForReplace(e.get()), QString::fromUtf8(c.Replace))
            << c.Anchor << "-" << c.Caret;
    }
}

} // namespace
