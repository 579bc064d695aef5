// The serial terminal windows over the terminal core: the serial-out memo,
// and the serial-in message with its keys, colours, status, LED, history,
// import and clipboard commands. The worker's calls come from another thread.
#include "UnitICDSerial.h"
#include "ViewsFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <thread>

using namespace viewtest;
using namespace quillpad;

namespace {
// Reads the foreground colour of the character at pos, which must be a character of the document.
QColor ColourAt(QTextEdit *e, int pos) {
    QTextCursor c(e->document());
    c.setPosition(pos + 1); // the format of the character before the cursor
    return c.charFormat().foreground().color();
}
// Runs f on a new thread and joins it, so the terminal sees the call from off the GUI thread; the
// tests then call Settle before checking the window.
void OnWorker(const std::function<void()> &f) {
    std::thread t(f);
    t.join();
}
// Exact text match, mnemonics included, on top-level actions only.
QAction *MenuAction(QMenu *m, const QString &text) {
    for (QAction *a : m->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}
} // namespace

TEST(ICDSerialOut, EachTextOnItsOwnLine) {
    // Each pair is raw serial bytes and the text shown: the zero byte is dropped, CR LF and a lone
    // CR become a line break, a trailing CR leaves no empty line, a tab is kept, and each other
    // control or high byte shows as one dot.
    const QList<std::pair<QByteArray, QString>> table = {{QByteArray("X=5\0\r", 5), "X=5"},
                                                         {"a\r\nb\r\n", "a\nb"},
                                                         {"a\rb", "a\nb"},
                                                         {"tab\there", "tab\there"},
                                                         {"\x01\x7f\xff", "..."}};
    for (const auto &[in, shown] : table)
        EXPECT_EQ(TFormICDSerialOut::DisplayText(in), shown) << in.toHex().toStdString();

    TFormICDSerialOut w;
    EXPECT_EQ(w.windowTitle(), "ICD Serial Out");
    EXPECT_TRUE(w.Memo()->isReadOnly());
    // Each Append starts a new line, so two appends give "X=5\nY=6".
    w.Append(QByteArray("X=5\0\r", 5));
    w.Append("Y=6");
    EXPECT_EQ(w.Text(), "X=5\nY=6");
    int shows = 0;
    QObject::connect(&w, &TFormICDSerialOut::ShowSerialIn, [&] { ++shows; });
    MenuAction(w.Menu(), "ICD Serial &In...")->trigger();
    EXPECT_EQ(shows, 1);
    MenuAction(w.Menu(), "&Clear")->trigger();
    EXPECT_EQ(w.Text(), "");
}

// terminal is declared first, so it is constructed before and destroyed after the window built
// over it.
struct SerialInTest : ::testing::Test {
    TICDSerialInTerminal terminal;
    std::unique_ptr<TFormICDSerialIn> win;
    void SetUp() override {
        win = std::make_unique<TFormICDSerialIn>(terminal);
        win->show();
    }
    // Runs several event-loop passes so updates posted from the worker thread reach the window.
    void Settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void Type(const QString &text) { QTest::keyClicks(win->MessageEdit(), text); }
    void Key(Qt::Key k) { QTest::keyClick(win->MessageEdit(), k); }
};

TEST_F(SerialInTest, SendColoursAndStop) {
    EXPECT_EQ(win->windowTitle(), "ICD Serial In");
    EXPECT_TRUE(win->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(win->StatusText(), " Ready");
    EXPECT_EQ(win->HistoryStatusText(), "");
    // "A#66" queues two items, 'A' and the byte written as "#66". Enter sends the message and
    // leaves the text as typed.
    Type("A#66");
    Key(Qt::Key_Return);
    Settle();
    EXPECT_EQ(win->MessageEdit()->toPlainText(), "A#66"); // Enter sends, adds no line
    EXPECT_TRUE(win->SendAction()->isChecked());
    EXPECT_EQ(terminal.QueueCount(), 2);
    EXPECT_EQ(win->HistoryStatusText(), " History Item - 1 of 1");
    // Characters still to go are blue.
    EXPECT_EQ(ColourAt(win->MessageEdit(), 0), QColor(Qt::blue));
    EXPECT_EQ(ColourAt(win->MessageEdit(), 3), QColor(Qt::blue));

    QByteArray got;
    OnWorker([&] {
        // The worker takes the first item and reports it sent; the window then greys the sent
        // character (192,192,192) and leaves the rest blue.
        got = terminal.NextChar();
        terminal.CharSent();
    });
    Settle();
    EXPECT_EQ(got, "A");
    EXPECT_EQ(win->ShownSentUpTo(), 1);
    EXPECT_EQ(ColourAt(win->MessageEdit(), 0), QColor(192, 192, 192));
    EXPECT_EQ(ColourAt(win->MessageEdit(), 1), QColor(Qt::blue));

    // F6 stops sending: the queue empties, no sent mark remains (-1) and the blue is removed.
    Key(Qt::Key_F6);
    Settle();
    EXPECT_FALSE(win->SendAction()->isChecked());
    EXPECT_EQ(terminal.QueueCount(), 0);
    EXPECT_EQ(win->ShownSentUpTo(), -1);
    EXPECT_NE(ColourAt(win->MessageEdit(), 1), QColor(Qt::blue));
}

TEST_F(SerialInTest, EditingCancelsAndPauseStepsOneCharacter) {
    Type("xyz");
    Key(Qt::Key_F5);
    Settle();
    ASSERT_TRUE(terminal.SendDown());
    // Typing while sending cancels the send and edits the message as usual.
    Type("w"); // any other key while sending stops it
    Settle();
    EXPECT_FALSE(terminal.SendDown());
    EXPECT_EQ(terminal.Message(), "xyzw");

    // F7 pauses. While paused, NextChar gives nothing; F8 releases exactly one character, here
    // "x".
    Key(Qt::Key_F7);
    Settle();
    EXPECT_TRUE(win->PauseAction()->isChecked());
    Key(Qt::Key_F5);
    QByteArray first, second;
    OnWorker([&] { first = terminal.NextChar(); });
    Key(Qt::Key_F8);
    OnWorker([&] {
        second = terminal.NextChar();
        terminal.CharSent();
    });
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "x");
    win->PauseAction()->trigger(); // the button releases it too
    EXPECT_FALSE(terminal.PauseDown());
}

TEST_F(SerialInTest, AwaitingStatusAndLedFromTheWorker) {
    // The worker's calls set the status and the LED; InputDone turns the LED off as well as
    // stopping the blink.
    OnWorker([&] { terminal.AwaitingInput(); });
    Settle();
    EXPECT_EQ(win->StatusText(), " Awaiting Message");
    EXPECT_TRUE(win->LedBlinking());
    OnWorker([&] { terminal.InputDone(); });
    Settle();
    EXPECT_EQ(win->StatusText(), " Ready");
    EXPECT_FALSE(win->LedBlinking());
    EXPECT_FALSE(win->LedOn());

    // A hidden window asks to be shown while the program waits.
    win->hide();
    // Waiting while the window is hidden brings it back into view.
    OnWorker([&] { terminal.IdleWhileAwaiting(); });
    Settle();
    EXPECT_TRUE(win->isVisible());

    win->LoopAction()->trigger();
    OnWorker([&] { terminal.AwaitingInput(); });
    Settle();
    // Reset clears the loop button, the LED and the status together.
    win->Reset();
    EXPECT_FALSE(win->LoopAction()->isChecked());
    EXPECT_FALSE(win->LedBlinking());
    EXPECT_EQ(win->StatusText(), " Ready");
}

TEST_F(SerialInTest, HistoryImportAndClipboard) {
    // Each message is sent with Return and stopped with F6. Sending "one" a second time adds no
    // new history entry, leaving two.
    for (const char *m : {"one", "two", "one"}) {
        win->MessageEdit()->setPlainText(m);
        Key(Qt::Key_Return);
        Key(Qt::Key_F6);
    }
    Settle();
    EXPECT_EQ(terminal.History(), (QStringList{"one", "two"}));
    Key(Qt::Key_PageUp);
    Settle();
    EXPECT_EQ(win->MessageEdit()->toPlainText(), "one");
    EXPECT_EQ(win->HistoryStatusText(), " History Item - 1 of 2");
    // Forward moves from item 1 to item 2; deleting item 2 shows item 1 again and leaves one
    // entry.
    win->ForwardAction()->trigger();
    Settle();
    EXPECT_EQ(win->MessageEdit()->toPlainText(), "two");
    MenuAction(win->Menu(), "&Delete History Item")->trigger();
    Settle();
    EXPECT_EQ(win->MessageEdit()->toPlainText(), "one");
    EXPECT_EQ(win->HistoryStatusText(), " History Item - 1 of 1");

    QTemporaryDir dir;
    const QString file = dir.path() + "/msg.txt";
    ASSERT_TRUE(WriteFile(file, "HELLO#13"));
    // A missing file returns false and leaves the text alone; a good import replaces the text but
    // adds nothing to history.
    EXPECT_FALSE(win->ImportFile(dir.path() + "/missing.txt"));
    EXPECT_EQ(win->MessageEdit()->toPlainText(), "one");
    EXPECT_TRUE(win->ImportFile(file));
    EXPECT_EQ(win->MessageEdit()->toPlainText(), "HELLO#13");
    EXPECT_EQ(terminal.History().size(), 2);

    // Cut and copy need a selection, paste needs text on the clipboard.
    QApplication::clipboard()->clear();
    // Enablement is worked out when the context menu is requested, so the request is emitted and
    // the menu hidden before each check.
    emit win->MessageEdit()->customContextMenuRequested(QPoint(1, 1));
    win->Menu()->hide();
    EXPECT_FALSE(win->CutAction()->isEnabled());
    EXPECT_FALSE(win->CopyAction()->isEnabled());
    EXPECT_FALSE(win->PasteAction()->isEnabled());
    win->MessageEdit()->selectAll();
    emit win->MessageEdit()->customContextMenuRequested(QPoint(1, 1));
    win->Menu()->hide();
    EXPECT_TRUE(win->CopyAction()->isEnabled());
    // Cut empties the message and leaves the text on the clipboard, so Paste is enabled afterwards
    // and restores it.
    win->CutAction()->trigger();
    Settle();
    EXPECT_EQ(terminal.Message(), "");
    emit win->MessageEdit()->customContextMenuRequested(QPoint(1, 1));
    win->Menu()->hide();
    EXPECT_TRUE(win->PasteAction()->isEnabled());
    win->PasteAction()->trigger();
    Settle();
    EXPECT_EQ(terminal.Message(), "HELLO#13");

    // Clear All empties both the message and the history status.
    MenuAction(win->Menu(), "&Clear All")->trigger();
    Settle();
    EXPECT_EQ(win->MessageEdit()->toPlainText(), "");
    EXPECT_EQ(win->HistoryStatusText(), "");
}
