// The editor's key assignments, bookmarks, selection modes and the rule that
// the window's menu shortcuts come before the editor's keys.
#include "EditTestUtil.h"
#include "cEditCommands.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace edittest;
using namespace quillpad;

namespace {

// Every key test needs the editor with the keys from ApplyEditorKeys already assigned.
std::unique_ptr<QsciScintilla> KeyedEditor(const QString &text) {
    auto e = MakeEditor(text);
    ApplyEditorKeys(e.get());
    return e;
}

struct TKeyCase {
    const char *Name;
    const char *Text;
    long Caret;
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    const char *Expected;
};

class EditorKey : public ::testing::TestWithParam<TKeyCase> {};

// Places the caret, sends one key press with its modifiers, and compares the whole text.
TEST_P(EditorKey, ChangesText) {
    const TKeyCase &c = GetParam();
    auto e = KeyedEditor(QString::fromUtf8(c.Text));
    Put(e.get(), c.Caret);
    QTest::keyClick(e.get(), c.Key, c.Mods);
    EXPECT_EQ(e->text(), QString::fromUtf8(c.Expected));
}

const auto Ctrl = Qt::ControlModifier, Shift = Qt::ShiftModifier, Alt = Qt::AltModifier;

// In "one\ntwo\nthree", position 5 is after the "t" of "two", so Ctrl+Shift+Y leaves "t". The last
// two rows check that Ctrl+U and Ctrl+L leave the text unchanged.
const TKeyCase kKeyCases[] = {
    {"CtrlYDeletesLine", "one\ntwo\nthree", 5, Qt::Key_Y, Ctrl, "one\nthree"},
    {"CtrlShiftYDeletesToLineEnd", "one\ntwo\nthree", 5, Qt::Key_Y, Ctrl | Shift, "one\nt\nthree"},
    {"CtrlTDeletesWord", "alpha beta", 0, Qt::Key_T, Ctrl, "beta"},
    {"CtrlMBreaksLine", "ab", 1, Qt::Key_M, Ctrl, "a\nb"},
    {"CtrlNInsertsLineWithoutAMenu", "ab", 1, Qt::Key_N, Ctrl, "a\nb"},
    {"CtrlBackspaceDeletesWordLeft", "alpha beta", 10, Qt::Key_Backspace, Ctrl, "alpha "},
    {"ShiftBackspaceDeletesCharacter", "ab", 2, Qt::Key_Backspace, Shift, "a"},
    {"CtrlShiftIIndents", "a\nb", 3, Qt::Key_I, Ctrl | Shift, "a\n    b"},
    {"CtrlShiftUOutdents", "        a", 0, Qt::Key_U, Ctrl | Shift, "    a"},
    {"ShiftTabUnindents", "    a", 4, Qt::Key_Backtab, Shift, "a"},
    {"ShiftEnterBreaksLine", "ab", 1, Qt::Key_Return, Shift, "a\nb"},
    {"CtrlUIsNotLowerCase", "AB", 0, Qt::Key_U, Ctrl, "AB"},
    {"CtrlLIsNotLineCut", "ab\ncd", 0, Qt::Key_L, Ctrl, "ab\ncd"},
};

INSTANTIATE_TEST_SUITE_P(Keys, EditorKey, ::testing::ValuesIn(kKeyCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(EditorKeys, UndoAndRedoKeys) {
    auto e = KeyedEditor("");
    // One undo step takes away both typed characters, as the next check shows.
    QTest::keyClicks(e.get(), "ab");
    ASSERT_EQ(e->text(), "ab");
    // Alt+Backspace undoes and Alt+Shift+Backspace redoes. Ctrl+Z and Ctrl+Shift+Z do the same.
    QTest::keyClick(e.get(), Qt::Key_Backspace, Alt);
    EXPECT_EQ(e->text(), "");
    QTest::keyClick(e.get(), Qt::Key_Backspace, Alt | Shift);
    EXPECT_EQ(e->text(), "ab");
    QTest::keyClick(e.get(), Qt::Key_Z, Ctrl);
    EXPECT_EQ(e->text(), "");
    QTest::keyClick(e.get(), Qt::Key_Z, Ctrl | Shift);
    EXPECT_EQ(e->text(), "ab");
}

TEST(EditorKeys, InsertTogglesOverwriteAndCopyPasteKeys) {
    auto e = KeyedEditor("abc");
    Put(e.get(), 0);
    QTest::keyClick(e.get(), Qt::Key_Insert);
    EXPECT_TRUE(e->overwriteMode());
    QTest::keyClicks(e.get(), "X");
    EXPECT_EQ(e->text(), "Xbc");
    QTest::keyClick(e.get(), Qt::Key_Insert);
    EXPECT_FALSE(e->overwriteMode());

    Select(e.get(), 1, 3);
    // Shift+Delete cuts "bc" to the clipboard. Each Shift+Insert then pastes it once, which gives
    // "Xbcbc".
    QTest::keyClick(e.get(), Qt::Key_Delete, Shift); // cut
    EXPECT_EQ(e->text(), "X");
    QTest::keyClick(e.get(), Qt::Key_Insert, Shift); // paste
    QTest::keyClick(e.get(), Qt::Key_Insert, Shift);
    EXPECT_EQ(e->text(), "Xbcbc");
    Select(e.get(), 0, 1);
    // Ctrl+Insert copies "X". Ctrl+V then pastes it at the end, position 5.
    QTest::keyClick(e.get(), Qt::Key_Insert, Ctrl); // copy
    Put(e.get(), 5);
    QTest::keyClick(e.get(), Qt::Key_V, Ctrl);
    EXPECT_EQ(e->text(), "XbcbcX");
}

TEST(EditorKeys, BookmarksSetAndGo) {
    auto e = KeyedEditor("l0\nl1\nl2\nl3\nl4");
    e->setCursorPosition(2, 1);
    // Shift turns the digit into its symbol on most keyboards.
    QTest::keyClick(e.get(), Qt::Key_NumberSign, Ctrl | Shift); // Ctrl+Shift+3
    EXPECT_EQ(BookmarkLine(e.get(), 3), 2);
    // Bookmark n uses marker kBookmarkMarkerFirst + n, so its bit in the line's marker mask is
    // checked.
    EXPECT_TRUE(e->markersAtLine(2) & (1u << (kBookmarkMarkerFirst + 3)));
    e->setCursorPosition(4, 0);
    QTest::keyClick(e.get(), Qt::Key_7, Ctrl | Shift);
    EXPECT_EQ(BookmarkLine(e.get(), 7), 4);
    e->setCursorPosition(0, 0);
    // Ctrl with a digit jumps to that bookmark's line.
    QTest::keyClick(e.get(), Qt::Key_3, Ctrl);
    int line, index;
    e->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    QTest::keyClick(e.get(), Qt::Key_7, Ctrl);
    e->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 4);
    // Setting it elsewhere moves it; setting it on its own line clears it.
    e->setCursorPosition(1, 0);
    QTest::keyClick(e.get(), Qt::Key_NumberSign, Ctrl | Shift);
    EXPECT_EQ(BookmarkLine(e.get(), 3), 1);
    QTest::keyClick(e.get(), Qt::Key_NumberSign, Ctrl | Shift);
    EXPECT_EQ(BookmarkLine(e.get(), 3), -1);
    EXPECT_FALSE(GotoBookmark(e.get(), 3));
    EXPECT_EQ(e->text(), "l0\nl1\nl2\nl3\nl4"); // no digits typed
    // Bookmarks show in the symbol margin.
    EXPECT_TRUE(e->SendScintilla(Sci::SCI_GETMARGINMASKN, 1) & BookmarkMarkerMask());
}

TEST(EditorKeys, SelectionModes) {
    auto e = KeyedEditor("abcd\nefgh\nijkl");
    Put(e.get(), 1);
    // Ctrl+Shift+C switches to column mode. Shift+Down and Shift+Right then give a rectangle of
    // one column on two lines, which Scintilla keeps as two selections.
    QTest::keyClick(e.get(), Qt::Key_C, Ctrl | Shift); // column
    QTest::keyClick(e.get(), Qt::Key_Down, Shift);
    QTest::keyClick(e.get(), Qt::Key_Right, Shift);
    EXPECT_TRUE(e->SendScintilla(Sci::SCI_SELECTIONISRECTANGLE));
    EXPECT_EQ(e->SendScintilla(Sci::SCI_GETSELECTIONS), 2);

    Put(e.get(), 6);
    QTest::keyClick(e.get(), Qt::Key_L, Ctrl | Shift); // lines
    QTest::keyClick(e.get(), Qt::Key_Down, Shift);
    EXPECT_EQ(e->selectedText(), "efgh\nijkl");
    QTest::keyClick(e.get(), Qt::Key_Up, Shift);
    QTest::keyClick(e.get(), Qt::Key_Up, Shift);
    EXPECT_EQ(e->selectedText(), "abcd\nefgh\n");
    // A selection made otherwise starts over from its own lines.
    Select(e.get(), 11, 12); // "j"
    QTest::keyClick(e.get(), Qt::Key_Up, Shift);
    EXPECT_EQ(e->selectedText(), "efgh\nijkl");

    Put(e.get(), 1);
    QTest::keyClick(e.get(), Qt::Key_N, Ctrl | Shift); // normal
    QTest::keyClick(e.get(), Qt::Key_Down, Shift);
    EXPECT_FALSE(e->SendScintilla(Sci::SCI_SELECTIONISRECTANGLE));
    // In normal mode, Shift+Down from 1 moves the caret to 6, giving "bcd\ne".
    EXPECT_EQ(e->selectedText(), "bcd\ne");
}

TEST(EditorKeys, CtrlShiftBGoesToMatchingBracket) {
    auto e = KeyedEditor("x = (a[1] + b)");
    // "(" is at 4 and ")" at 13. The caret lands before the matching bracket, and a second press
    // returns to 4.
    Put(e.get(), 4);
    QTest::keyClick(e.get(), Qt::Key_B, Ctrl | Shift);
    EXPECT_EQ(Caret(e.get()), 13);
    QTest::keyClick(e.get(), Qt::Key_B, Ctrl | Shift);
    EXPECT_EQ(Caret(e.get()), 4);
    // With the caret right after the "]" at 8, the jump goes to the "[" at 6. At 1 there is no
    // bracket next to the caret, so the call returns false.
    Put(e.get(), 9); // just after "]"
    EXPECT_TRUE(GotoMatchingBracket(e.get()));
    EXPECT_EQ(Caret(e.get()), 6);
    Put(e.get(), 1);
    EXPECT_FALSE(GotoMatchingBracket(e.get()));
}

TEST(EditorKeys, CtrlPageKeysGoToFirstAndLastLineShown) {
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    auto e = KeyedEditor(text);
    // The editor needs a real size and must be shown, so that SCI_LINESONSCREEN gives a usable
    // line count.
    e->resize(400, 300);
    e->show();
    e->setFirstVisibleLine(50);
    e->setCursorPosition(60, 2);
    const int shown = int(e->SendScintilla(Sci::SCI_LINESONSCREEN));
    ASSERT_GT(shown, 2);
    int line, index;
    QTest::keyClick(e.get(), Qt::Key_PageDown, Ctrl);
    e->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 50 + shown - 1);
    EXPECT_EQ(index, 2);
    QTest::keyClick(e.get(), Qt::Key_PageUp, Ctrl | Shift);
    e->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 50);
    EXPECT_TRUE(e->hasSelectedText());
}

// The window's shortcuts win over the editor's own keys; keys without a
// shortcut still reach the editor.
TEST(EditorKeys, MenuShortcutsComeFirst) {
    QMainWindow window;
    // setCentralWidget gives the window ownership of the editor, so the editor is deleted with the
    // window.
    auto *editor = new QsciScintilla;
    editor->setUtf8(true);
    editor->setEolMode(QsciScintilla::EolUnix);
    editor->setText("one\ntwo");
    ApplyEditorKeys(editor);
    window.setCentralWidget(editor);
    struct {
        QKeySequence Keys;
        int Fired = 0;
    } menu[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_N)}, {QKeySequence(Qt::CTRL | Qt::Key_F)},
        {QKeySequence(Qt::CTRL | Qt::Key_A)}, {QKeySequence(Qt::Key_F3)},
        {QKeySequence(Qt::CTRL | Qt::Key_Z)},
    };
    QMenu *file = window.menuBar()->addMenu("&File");
    for (auto &m : menu) {
        QAction *a = file->addAction(m.Keys.toString());
        a->setShortcut(m.Keys);
        QObject::connect(a, &QAction::triggered, [&m] { ++m.Fired; });
    }
    window.show();
    window.activateWindow();
    // The menu shortcuts fire only while their window is active, so the test waits for that first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());
    editor->setCursorPosition(1, 1);

    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_F3);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    for (const auto &m : menu)
        EXPECT_EQ(m.Fired, 1) << m.Keys.toString().toStdString();
    // Ctrl+N reached its menu action, not the editor, so no line break was inserted. Likewise,
    // Ctrl+A selected nothing.
    EXPECT_EQ(editor->text(), "one\ntwo");   // no line inserted
    EXPECT_FALSE(editor->hasSelectedText()); // the editor did not select all

    // No shortcut: the editor's key works, and typing still reaches it.
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), "one\n");
    QTest::keyClicks(editor, "ab");
    EXPECT_EQ(editor->text(), "one\nab");
}

} // namespace
