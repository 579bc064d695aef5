// Find, replace and find next: the dialogs' opening texts, the search rules,
// the not-found message and replacing inside a selection.
#include "EditTestUtil.h"
#include "cEditFind.h"
#include "cMessageBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QList>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace velmar;

using namespace edittest;
using namespace quillpad;

namespace {

// One message-box call, kept exactly as the hook received it.
struct TShown {
    QString Title, Text;
    TMsgKind Kind;
    int Buttons;
};

// Record fills this list and SetUp clears it, so each test sees only the messages it caused.
QList<TShown> gShown;

// Stands in for the message dialog. It returns OK at once, so a not-found message never blocks the
// test.
TMsgResult Record(const QString &title, const QString &text, TMsgKind kind, int buttons) {
    gShown.append({title, text, kind, buttons});
    return TMsgResult::OK;
}

class Find : public ::testing::Test {
protected:
    void SetUp() override {
        gShown.clear();
        SetMessageDlgHook(&Record);
        // The window is made before Make, because each TEditFind gets it as its parent.
        Window = std::make_unique<QMainWindow>();
    }
    void TearDown() override {
        // The finder goes first, while the recording hook is still set and its editor and window
        // still exist.
        Finder.reset();
        SetMessageDlgHook(nullptr);
    }
    void Make(const QString &text) {
        Editor = MakeEditor(text);
        // The finder gets raw pointers to Editor and Window. Both are fixture members that outlive
        // it.
        Finder = std::make_unique<TEditFind>(Editor.get(), Window.get());
        // Counts each edit the finder reports. The replace tests check this count.
        Finder->AfterChange = [this] { ++Changes; };
    }
    QString Selected() const { return Editor->selectedText(); }

    std::unique_ptr<QMainWindow> Window;
    std::unique_ptr<QsciScintilla> Editor;
    std::unique_ptr<TEditFind> Finder;
    int Changes = 0;
};

TEST_F(Find, FindOpensWithSelectionElseWordAtCaret) {
    Make("alpha beta\ngamma");
    // In "alpha beta", position 8 is the "t" of "beta", so the word at the caret is "beta".
    Put(Editor.get(), 8); // inside "beta"
    Finder->FindClick();
    ASSERT_TRUE(Finder->FindDialog()->isVisible());
    EXPECT_FALSE(Finder->FindDialog()->isModal());
    EXPECT_EQ(Finder->FindDialog()->windowTitle(), "Find");
    EXPECT_EQ(Finder->FindDialog()->FindText(), "beta");

    Select(Editor.get(), 0, 7); // "alpha b"
    // A selection beats the word at the caret for Find, even when the selection spans two words.
    Finder->FindClick();
    EXPECT_EQ(Finder->FindDialog()->FindText(), "alpha b");

    // Position 10 is right after "beta", which spans 6 to 9. The word just before the caret still
    // counts.
    Put(Editor.get(), 10); // just after "beta"
    Finder->ReplaceClick();
    ASSERT_TRUE(Finder->ReplaceDialog()->isVisible());
    EXPECT_EQ(Finder->ReplaceDialog()->windowTitle(), "Replace");
    EXPECT_EQ(Finder->ReplaceDialog()->FindText(), "beta");

    // Replace takes the word even when text is selected.
    Select(Editor.get(), 11, 14);
    // The selection 11 to 14 is "gam", yet Replace opens with the whole word "gamma".
    Finder->ReplaceClick();
    EXPECT_EQ(Finder->ReplaceDialog()->FindText(), "gamma");
}

TEST_F(Find, SearchWithTheDialogsButtonSelectsTheNextMatch) {
    Make("one two one two one");
    Put(Editor.get(), 0);
    Finder->FindClick(); // the word at the caret: "one"
    QPushButton *next = Finder->FindDialog()->ButtonFindNext;
    // "one" starts at 0, 8 and 16. The first search starts at the caret itself, so the match at 0
    // is found, and each later search goes on past the selected match.
    for (long start : {0, 8, 16}) {
        next->click();
        EXPECT_EQ(Anchor(Editor.get()), start);
        EXPECT_EQ(Caret(Editor.get()), start + 3);
    }
    // The search does not wrap, so the last match stays selected.
    next->click(); // none after the last: no wrap, the message
    EXPECT_EQ(Anchor(Editor.get()), 16);
    ASSERT_EQ(gShown.size(), 1);
    EXPECT_EQ(gShown[0].Title, "");
    EXPECT_EQ(gShown[0].Text, "Search string 'one' not found");
    EXPECT_EQ(gShown[0].Kind, TMsgKind::Information);
    EXPECT_EQ(gShown[0].Buttons, int(mbOK));
}

TEST_F(Find, AbsentTextShowsMessageWithTextInQuotes) {
    Make("abc");
    Finder->FindDialog()->SetFindText("x y");
    // The dialog text is set directly, without opening the dialog. A miss returns false and shows
    // one message.
    EXPECT_FALSE(Finder->FindDialogSearch());
    ASSERT_EQ(gShown.size(), 1);
    EXPECT_EQ(gShown[0].Text, "Search string 'x y' not found");
}

// The replace dialog's search reports a miss only by returning false.
TEST_F(Find, ReplaceDialogSearchShowsNoMessage) {
    Make("abc abc");
    Finder->ReplaceDialog()->SetFindText("abc");
    EXPECT_TRUE(Finder->ReplaceDialogSearch());
    EXPECT_EQ(Selected(), "abc");
    Finder->ReplaceDialog()->SetFindText("zzz");
    EXPECT_FALSE(Finder->ReplaceDialogSearch());
    EXPECT_TRUE(gShown.isEmpty());
}

// Searching up from the end of "ab ab ab" finds 6, then 3, then 0. Each search leaves the caret at
// the match start, so the next backward search begins before it.
TEST_F(Find, UpSearchesBackwardFromTheSelectionStart) {
    Make("ab ab ab");
    Put(Editor.get(), 8);
    TFormFind *d = Finder->FindDialog();
    d->SetFindText("ab");
    d->RadioUp->setChecked(true);
    const long starts[] = {6, 3, 0};
    for (long s : starts) {
        ASSERT_TRUE(Finder->FindDialogSearch());
        EXPECT_EQ(Editor->SendScintilla(Sci::SCI_GETSELECTIONSTART), s);
        EXPECT_EQ(Caret(Editor.get()), s); // caret at the start for the next round
    }
    EXPECT_FALSE(Finder->FindDialogSearch());
    EXPECT_EQ(gShown.size(), 1);
}

// In "Foo foobar xfoo foo FOO", "foo" occurs at 0, 4, 12, 16 and 20. Match case drops 0 and 20.
// Whole word drops 4 ("foobar") and 12 ("xfoo").
TEST_F(Find, MatchCaseAndWholeWord) {
    Make("Foo foobar xfoo foo FOO");
    struct {
        bool Case, Word;
        QList<long> Starts;
    } cases[] = {
        {false, false, {0, 4, 12, 16, 20}},
        {true, false, {4, 12, 16}},
        {false, true, {0, 16, 20}},
        {true, true, {16}},
    };
    for (const auto &c : cases) {
        TSearchOptions o;
        o.MatchCase = c.Case;
        o.WholeWord = c.Word;
        Put(Editor.get(), 0);
        QList<long> found;
        // Each hit selects the match and the next call goes on from it. The guard caps the loop at
        // ten hits.
        for (int guard = 0; guard < 10 && SearchEditor(Editor.get(), "foo", o); ++guard)
            found.append(Editor->SendScintilla(Sci::SCI_GETSELECTIONSTART));
        EXPECT_EQ(found, c.Starts) << c.Case << c.Word;
    }
}

TEST_F(Find, FindNextUsesSelectionThenDialogTextThenOpensDialog) {
    // "red" is at 0 and 10, "green" at 4 and 14, and "blue" spans 20 to 23.
    Make("red green red green\nblue");
    // No selection, empty dialog: the dialog opens with the word at the caret.
    Put(Editor.get(), 21); // in "blue"
    Finder->FindNextClick();
    EXPECT_TRUE(Finder->FindDialog()->isVisible());
    EXPECT_EQ(Finder->FindDialog()->FindText(), "blue");
    // With no selection and an empty dialog, Find Next only opens the dialog. The caret stays at
    // 21.
    EXPECT_EQ(Caret(Editor.get()), 21); // nothing searched yet
    Finder->FindDialog()->hide();

    // A selection becomes the find text and is searched.
    Select(Editor.get(), 4, 9); // "green"
    // The selected "green" at 4 becomes the find text. The search goes on past it to 14, and the
    // dialog stays hidden.
    Finder->FindNextClick();
    EXPECT_EQ(Finder->FindDialog()->FindText(), "green");
    EXPECT_EQ(Anchor(Editor.get()), 14);
    EXPECT_FALSE(Finder->FindDialog()->isVisible());

    // No selection: the dialog's text is searched.
    Finder->FindDialog()->SetFindText("red");
    Put(Editor.get(), 0);
    // The search starts at the caret, so "red" at 0 is found first.
    Finder->FindNextClick();
    EXPECT_EQ(Anchor(Editor.get()), 0);
    EXPECT_EQ(Caret(Editor.get()), 3);
    Finder->FindNextClick(); // the match is selected now: it is searched again
    EXPECT_EQ(Anchor(Editor.get()), 10);
    Finder->FindNextClick();
    ASSERT_EQ(gShown.size(), 1);
    EXPECT_EQ(gShown[0].Text, "Search string 'red' not found");
}

// The caret at 1 is inside the first "cat". That match starts before the caret, so the search
// selects the second one, at 4.
TEST_F(Find, ReplaceAfterFindReplacesTheSelectedMatch) {
    Make("cat cat cat");
    TFormReplace *d = Finder->ReplaceDialog();
    d->SetFindText("cat");
    d->SetReplaceText("dog");
    Put(Editor.get(), 1);
    ASSERT_TRUE(Finder->ReplaceDialogSearch()); // the second "cat"
    ASSERT_TRUE(Finder->ReplaceDialogReplace());
    EXPECT_EQ(Editor->text(), "cat dog cat");
    // "dog" is written over 4 to 7, and the caret ends after it.
    EXPECT_EQ(Caret(Editor.get()), 7);
    EXPECT_EQ(Changes, 1);
    // Without a selection the next match from the caret goes.
    d->ButtonReplace()->click();
    EXPECT_EQ(Editor->text(), "cat dog dog");
    EXPECT_FALSE(Finder->ReplaceDialogReplace());
    EXPECT_EQ(Changes, 2);
    EXPECT_TRUE(gShown.isEmpty());
}

TEST_F(Find, ReplaceUpGoesBackward) {
    Make("a1 a1 a1");
    TFormReplace *d = Finder->ReplaceDialog();
    d->SetFindText("a1");
    d->SetReplaceText("b22");
    d->RadioUp->setChecked(true);
    // Searching up from 5 finds "a1" at 3. After the replacement the caret sits at 3, the start of
    // "b22", so the next upward replace finds the "a1" at 0.
    Put(Editor.get(), 5);
    ASSERT_TRUE(Finder->ReplaceDialogReplace());
    EXPECT_EQ(Editor->text(), "a1 b22 a1");
    EXPECT_EQ(Caret(Editor.get()), 3);
    ASSERT_TRUE(Finder->ReplaceDialogReplace());
    EXPECT_EQ(Editor->text(), "b22 b22 a1");
}

TEST_F(Find, ReplaceWithSelectionReplacesOnlyInside) {
    Make("x x x x x");
    TFormReplace *d = Finder->ReplaceDialog();
    d->SetFindText("x");
    d->SetReplaceText("yy");
    Select(Editor.get(), 2, 7); // "x x x" in the middle
    // The selection 2 to 7 holds three "x", at 2, 4 and 6. Afterwards the selection grows to cover
    // the longer text, 2 to 10.
    EXPECT_EQ(Finder->ReplaceDialogReplaceAll(), 2 + 1);
    EXPECT_EQ(Editor->text(), "x yy yy yy x");
    // The selection still covers the changed part.
    EXPECT_EQ(Selected(), "yy yy yy");

    // One replacement inside a selection that holds no match changes nothing.
    Select(Editor.get(), 1, 3);
    EXPECT_FALSE(Finder->ReplaceDialogReplace());
    EXPECT_EQ(Editor->text(), "x yy yy yy x");
}

TEST_F(Find, ReplaceAllIsOneUndoStepAndRespectsDirection) {
    Make("aa aa aa aa");
    TFormReplace *d = Finder->ReplaceDialog();
    d->SetFindText("aa");
    d->SetReplaceText("a");
    // The caret at 4 is inside the "aa" at 3. Only the matches at 6 and 9 lie ahead, so two are
    // replaced.
    Put(Editor.get(), 4);                            // inside the second "aa"
    EXPECT_EQ(Finder->ReplaceDialogReplaceAll(), 2); // from the caret down
    EXPECT_EQ(Editor->text(), "aa aa a a");
    Editor->undo();
    EXPECT_EQ(Editor->text(), "aa aa aa aa");

    d->RadioUp->setChecked(true);
    // Going up from 6 in "aa aa aa aa" reaches the matches at 3 and 0. The two later ones stay.
    Put(Editor.get(), 6);
    d->ButtonReplaceAll()->click(); // from the caret up
    EXPECT_EQ(Editor->text(), "a a aa aa");
    // A replacement that contains the search text does not loop.
    d->RadioDown->setChecked(true);
    d->SetReplaceText("aaaa");
    Put(Editor.get(), 0);
    // In "a a aa aa", the matches are at 4 and 7. The search resumes after each inserted "aaaa",
    // so its own text is not found again, and the count stays 2.
    EXPECT_EQ(Finder->ReplaceDialogReplaceAll(), 2);
    EXPECT_EQ(Editor->text(), "a a aaaa aaaa");
}

TEST_F(Find, GuardDropsEveryCommand) {
    Make("word word");
    int asked = 0;
    // A guard that returns true drops the command. Here each of the four calls asks once, and none
    // of them opens a dialog or edits.
    Finder->BeforeCommand = [&] {
        ++asked;
        return true;
    };
    Put(Editor.get(), 1);
    Finder->FindClick();
    Finder->ReplaceClick();
    Finder->FindNextClick();
    EXPECT_FALSE(Finder->FindDialog()->isVisible());
    EXPECT_FALSE(Finder->ReplaceDialog()->isVisible());
    Finder->ReplaceDialog()->SetFindText("word");
    EXPECT_EQ(Finder->ReplaceDialogReplaceAll(), 0);
    EXPECT_EQ(Editor->text(), "word word");
    EXPECT_EQ(asked, 4);

    // A guard that returns false lets the command run, and it still asks once.
    Finder->BeforeCommand = [&] {
        ++asked;
        return false;
    };
    Put(Editor.get(), 0);
    EXPECT_EQ(Finder->ReplaceDialogReplaceAll(), 2);
    EXPECT_EQ(asked, 5);
}

TEST_F(Find, DialogsOfferTheirSettings) {
    Make("");
    TFormReplace *d = Finder->ReplaceDialog();
    // With an empty find text, the buttons that search or replace are disabled. Setting a text
    // enables them.
    EXPECT_FALSE(d->ButtonFindNext->isEnabled()); // nothing to search for
    EXPECT_FALSE(d->ButtonReplaceAll()->isEnabled());
    d->SetFindText("q");
    EXPECT_TRUE(d->ButtonReplace()->isEnabled());
    TSearchOptions o;
    o.MatchCase = true;
    o.Down = false;
    // Down = false maps to the Up radio button, and Options() reads the same value back.
    d->SetOptions(o);
    EXPECT_TRUE(d->CheckCase->isChecked());
    EXPECT_FALSE(d->CheckWholeWord->isChecked());
    EXPECT_TRUE(d->RadioUp->isChecked());
    EXPECT_FALSE(d->Options().Down);
    d->show();
    d->ButtonCancel->click();
    EXPECT_FALSE(d->isVisible());
}

} // namespace
