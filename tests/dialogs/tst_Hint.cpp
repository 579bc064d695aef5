// Command hints: the word and string/comment rules, the placement near the
// screen edge, and the pop-up driven by a real editor.
#include "DialogsTestUtil.h"
#include "UnitHint.h"
#include "cHelp.h"
#include "cHint.h"
#include "cHintRules.h"
#include <QKeyEvent>
#include <QMainWindow>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace dlgtest;
using namespace quillpad;

// The caret sits after the typed space. Show comes with the entry's parameter text. Hide comes for
// an entry without parameters or an unknown word. Keep comes inside an open string, after a
// comment mark ("'", ";" or a whole-word "rem"), in an assembler document, and when no word
// exists. "remark" is not "rem", and "x = 1 : count" uses the word before the caret.
TEST(HintRules, SpaceKeyDecisions) {
    struct Case {
        const char *line;
        bool assembler;
        THintAction action;
        const char *text; // expected hint text when shown
    };
    const Case cases[] = {
        {"serout ", false, THintAction::Show, "Pin, Mode, [Item{,Item...}]"},
        {"   i2cwrite ", false, THintAction::Show,
         "DataPin,ClockPin,Control,{Address,}[Value{,Value...}]{,Label}"},
        {"  PAUSE ", false, THintAction::Show, "Period"},
        {"#define ", false, THintAction::Show, "ConstantName{Value}"},
        {"x = 1 : count ", false, THintAction::Show, "Pin, Period, Var"},
        {"remark pause ", false, THintAction::Show, "Period"},
        {"select ", false, THintAction::Hide, ""}, // an entry without parameters
        {"nosuchword ", false, THintAction::Hide, ""},
        {"serout 0,[\"say pause ", false, THintAction::Keep, ""},           // inside a string
        {"lcdout \"a\", \"b\" pause ", false, THintAction::Show, "Period"}, // quotes balanced
        {"' pause ", false, THintAction::Keep, ""},                         // comment
        {"x = 1 ; pause ", false, THintAction::Keep, ""},
        {"rem pause ", false, THintAction::Keep, ""},
        {"high 1 rem pause ", false, THintAction::Keep, ""},
        {"serout ", true, THintAction::Keep, ""}, // assembler document
        {"   ", false, THintAction::Keep, ""},    // no word on the line
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        THint hint;
        const QString line = QString::fromLatin1(c.line);
        // The caret is the line length, the position just after the trailing space.
        EXPECT_EQ(DecideHintOnSpace(line, int(line.size()), c.assembler, hint), c.action);
        if (c.action == THintAction::Show) {
            EXPECT_EQ(hint.HintText(), QString::fromLatin1(c.text));
        }
    }
}

// Caret 5 in "  goto loop" falls inside "goto", and caret 2 sits at its start; both find it at 2.
// "a_b#c" shows that '_' and '#' count as word characters. A caret at 0 finds the word that starts
// there.
TEST(HintRules, WordAtOrBeforeTheCaret) {
    struct Case {
        const char *line;
        int caret;
        bool found;
        const char *word;
        int start;
    };
    const Case cases[] = {
        {"serout ", 7, true, "serout", 0},
        {"  goto loop", 5, true, "goto", 2},
        {"  goto loop", 2, true, "goto", 2},
        {"a_b#c x", 3, true, "a_b#c", 0},
        {"   ", 3, false, "", 0},
        {"x", 0, true, "x", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        int start = -1;
        QString word;
        EXPECT_EQ(WordAtOrBefore(QString::fromLatin1(c.line), c.caret, start, word), c.found);
        if (c.found) {
            EXPECT_EQ(word, QString::fromLatin1(c.word));
            EXPECT_EQ(start, c.start);
        }
    }
}

// The hint keeps x while x+width fits the right edge (920+80=1000). Otherwise it moves to
// x-width-8: 921-80-8=833 and 990-200-8=782.
TEST(HintRules, PlacementMovesLeftAtTheScreenEdge) {
    struct Case {
        int x, width, right, expectedX;
    };
    const Case cases[] = {
        {100, 80, 1000, 100}, {920, 80, 1000, 920}, {921, 80, 1000, 833}, {990, 200, 1000, 782}};
    for (const Case &c : cases)
        EXPECT_EQ(PlaceHint(c.x, 40, c.width, c.right), QPoint(c.expectedX, 40)) << c.x;
}

namespace {
// A real editor in a shown window, so caret screen positions and view updates are genuine. The
// driver reads `assembler` through a lambda, so a test can switch the document kind mid-test.
struct HintEditorTest : ::testing::Test {
    QMainWindow window;
    QsciScintilla *editor = nullptr;
    bool assembler = false;
    std::unique_ptr<THintDriver> driver;
    QStringList helpTopics;
    void SetUp() override {
        editor = new QsciScintilla(&window);
        window.setCentralWidget(editor);
        window.resize(600, 400);
        window.show();
        driver = std::make_unique<THintDriver>(editor, [this] { return assembler; });
        SetHelpHook([this](const QString &, const QString &topic) { helpTopics << topic; });
    }
    void TearDown() override { SetHelpHook(nullptr); }
    // The editor reports caret moves when it updates its view.
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void Type(const QString &text, int line, int index) {
        editor->setText(text);
        editor->setCursorPosition(line, index);
        Settle();
    }
    void ReleaseKey(int key) {
        // The release event carries " " only for the space key. It is sent directly, so it is
        // handled before sendEvent returns and inserts no text; the text is set beforehand.
        QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
        QCoreApplication::sendEvent(editor, &e);
    }
};
} // namespace

TEST_F(HintEditorTest, ShownUnderTheCaretAndLeftOfItNearTheEdge) {
    Type("serout ", 0, 7);
    // A huge right edge, so the first placement never moves left.
    driver->Hint()->ScreenRight = [](int, int) { return 1 << 20; };
    ReleaseKey(Qt::Key_Space);
    TFormHint *hint = driver->Hint();
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->Text(), "Pin, Mode, [Item{,Item...}]");
    EXPECT_EQ(hint->height(), 16);
    EXPECT_EQ(hint->width(), QFontMetrics(hint->font()).horizontalAdvance(hint->Text()) + 8);
    const QPoint caret = driver->CaretScreenPos();
    EXPECT_EQ(hint->pos(), caret + QPoint(0, 16));

    hint->hide();
    // An edge 10 pixels right of the caret leaves no room, so the hint moves left to caret.x -
    // width - 8, as in PlaceHint.
    driver->Hint()->ScreenRight = [caret](int, int) { return caret.x() + 10; };
    ReleaseKey(Qt::Key_Space);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->pos(), QPoint(caret.x() - hint->width() - 8, caret.y() + 16));
}

TEST_F(HintEditorTest, HidingRules) {
    TFormHint *hint = driver->Hint();
    editor->setText("pause "); // typed: the key is released before the view updates
    editor->setCursorPosition(0, 6);
    ReleaseKey(Qt::Key_Space);
    ASSERT_TRUE(hint->isVisible());
    Settle(); // the view update that follows the typed blank keeps it
    ASSERT_TRUE(hint->isVisible());
    // A caret move that does not come from the typed blank hides the hint.
    editor->setCursorPosition(0, 2); // caret moved
    Settle();
    EXPECT_FALSE(hint->isVisible());

    ReleaseKey(Qt::Key_Space); // caret on "pause" again
    ASSERT_TRUE(hint->isVisible());
    // A change in line count alone keeps the hint, while the release of another key hides it.
    editor->append("\nmore"); // the line count changed
    Settle();
    ASSERT_TRUE(hint->isVisible());
    ReleaseKey(Qt::Key_A);
    EXPECT_FALSE(hint->isVisible());

    Type("pause ", 0, 6);
    ReleaseKey(Qt::Key_Space);
    ASSERT_TRUE(hint->isVisible());
    Type("pause select ", 0, 13); // a word without parameters hides it
    ReleaseKey(Qt::Key_Space);
    EXPECT_FALSE(hint->isVisible());

    Type("pause ", 0, 6);
    ReleaseKey(Qt::Key_Space);
    ASSERT_TRUE(hint->isVisible());
    window.resize(640, 420); // the main window is resized
    Settle();
    EXPECT_FALSE(hint->isVisible());

    // Inside a string the decision is Keep, so the hint hidden by the resize stays hidden. The
    // same holds for an assembler document below.
    Type("x = \"pause ", 0, 11); // inside a string nothing happens
    ReleaseKey(Qt::Key_Space);
    EXPECT_FALSE(hint->isVisible());
    assembler = true;
    Type("pause ", 0, 6);
    ReleaseKey(Qt::Key_Space);
    EXPECT_FALSE(hint->isVisible());
}

// A click on the hint hides it and opens the word's topic. HelpAtCaret opens "selectcase.html" for
// "select" and the default page ("") for an unknown word. In an assembler document it returns
// false and opens nothing.
TEST_F(HintEditorTest, ClickOpensHelpAndF1UsesTheWordAtTheCaret) {
    TFormHint *hint = driver->Hint();
    Type("serout ", 0, 7);
    ReleaseKey(Qt::Key_Space);
    ASSERT_TRUE(hint->isVisible());
    QTest::mouseClick(hint, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(hint->isVisible());
    ASSERT_EQ(helpTopics, QStringList{"serout.html"});

    Type("   select x", 0, 5);
    EXPECT_TRUE(driver->HelpAtCaret());
    Type("   mylabel", 0, 6);
    EXPECT_TRUE(driver->HelpAtCaret());
    EXPECT_EQ(helpTopics,
              (QStringList{"serout.html", "selectcase.html", ""})); // "" = the default page
    assembler = true;
    EXPECT_FALSE(driver->HelpAtCaret());
    EXPECT_EQ(helpTopics.size(), 3);
}
