// Compile, Compile and Program and Program through the main window, with the
// stand-in compiler and a script that records its arguments as the programmer.
#include "MainFixture.h"

#include "cPicLexer.h"
#include "cSimPty.h"
#include "cStatusLabel.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

using namespace velmar;

using namespace chipsim;

using namespace shelltest;
using namespace quillpad;

namespace {
// Reads a sample program from the source tree; a missing sample gives an empty array.
QByteArray Sample(const char *name) {
    return ReadFile(QStringLiteral(VELMAR_SOURCE_DIR) + "/data/root/samples/" + name);
}
} // namespace

TEST_F(MainFixture, CompileSuccessShowsMemoryUsed) {
    const QString src = File("blink.bas", Sample("blink.bas"));
    Create();
    form->DocumentCommands().Open(src);
    // Leaves the document modified, so the later check on the saved file shows that the compile
    // wrote it to disk first.
    Type("' saved before compiling\r\n");
    Idle();
    // The sample's device must already be selected, since the compile targets it.
    ASSERT_EQ(form->Mcu().DeviceBox()->currentText(), QStringLiteral("16F628A"));
    // The checks right after this call expect the compile to be finished when it returns.
    form->CompileCommand();
    EXPECT_TRUE(form->Status().Text(0).startsWith("Success : "))
        << form->Status().Text(0).toStdString();
    EXPECT_TRUE(form->Status().Text(0).endsWith(" words used."));
    EXPECT_EQ(form->Status().Icon(), int(TStatusPanel::siReady));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/blink.hex"));
    EXPECT_TRUE(ReadFile(src).endsWith("' saved before compiling\r\n"));
    EXPECT_FALSE(form->Pane().Modified());
    EXPECT_FALSE(form->Editor()->isUndoAvailable()) << "ClearUndo after a good compile";
    EXPECT_EQ(form->Results()->HexFile(), dir.path() + "/blink.hex");
}

TEST_F(MainFixture, CompileErrorJumpsToTheLineAndHighlightsIt) {
    const QString src =
        File("bad.bas", "x VAR BYTE\r\nMain:\r\n  x = 1\r\n  FROB x\r\n  GOTO Main\r\n");
    Create();
    form->DocumentCommands().Open(src);
    Idle();
    form->CompileCommand();
    EXPECT_EQ(form->Status().Text(0), QStringLiteral("Compilation errors"));
    EXPECT_EQ(form->Status().Icon(), int(TStatusPanel::siFailed));
    EXPECT_TRUE(form->Layout().ResultsShown());
    EXPECT_EQ(CaretLine(), 4);
    EXPECT_EQ(form->Pane().HighlightedLine(), 4);
    QListWidget *list = form->Results()->List();
    ASSERT_GT(list->count(), 0);
    // The last row that starts with the error prefix decides whether the row counts as red and
    // bold.
    bool redBold = false;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith("[ERROR] bad.bas(4)"))
            redBold = list->item(i)->foreground().color() == QColor(0xFF, 0, 0) &&
                      list->item(i)->font().bold();
    EXPECT_TRUE(redBold);
    // Moving the caret ends the highlight; a double-click brings it back.
    form->Editor()->setCursorPosition(0, 0);
    // Polled, with a 3 s limit, rather than checked right after the caret move.
    EXPECT_TRUE(WaitFor([&] { return form->Pane().HighlightedLine() == 0; }, 3000));
    // Activating a row does what a double-click on it does.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith("[ERROR]"))
            form->Results()->ActivateRow(i);
    EXPECT_EQ(form->Pane().HighlightedLine(), 4);
}

TEST_F(MainFixture, AssemblerDocumentIsRefused) {
    const QString src = File("prog.asm", "  movwf PORTB\r\n");
    Create();
    form->DocumentCommands().Open(src);
    // The document is modified, yet the file must stay as it was, because the refusal comes before
    // any save.
    Type("  nop\r\n");
    Idle();
    form->CompileCommand();
    // Answers is empty, so the hook answers Cancel to this one box.
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Title, QStringLiteral("Not a valid program..."));
    EXPECT_EQ(Shown()[0].Text,
              "Unable to compile. The file '" + src + "' is not a valid PICBASIC program.");
    EXPECT_EQ(ReadFile(src), QByteArray("  movwf PORTB\r\n")) << "nothing saved";
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/prog.hex"));
}

TEST_F(MainFixture, ProcessorScanSelectsTheTarget) {
    const QString src = File("scan.bas", "x VAR BYTE\r\n");
    // An assembler file with the source's base name holds a lower-case PROCESSOR line; the box is
    // expected to show the device in upper case.
    File("scan.asm", "; generated\r\n\tLIST\r\n\tPROCESSOR 16f877a\r\n");
    Create();
    form->DocumentCommands().Open(src);
    Idle();
    EXPECT_EQ(form->Mcu().DeviceBox()->currentText(), QStringLiteral("16F877A"));
}

TEST_F(MainFixture, ProgramStartsTheProgrammerWithExpandedParameters) {
    const QString src = File("blink.bas", Sample("blink.bas"));
    const QString record = dir.path() + "/args.txt";
    // The script appends each argument on its own line to args.txt. The path is single-quoted
    // because the folder name may contain shell characters.
    WriteScript(dir.path() + "/tools/recorder",
                "for a in \"$@\"; do echo \"$a\" >> '" + record.toUtf8() + "'; done");
    Create();
    // Each $...$ placeholder is expected to expand: the full hex path, the chosen port after -com,
    // and the device after -dPIC.
    form->Programmer().Add("Recorder", dir.path() + "/tools",
                           "$long-hex-filename$ -com$com$ -dPIC$target-device$", "recorder");
    ASSERT_TRUE(form->Programmer().Select("Recorder"));
    // The port is the one chosen in the window (pseudo-terminals stand for adapters).
    TSimPty pty1, pty3;
    // The callbacks drop any data; the pseudo-terminals only supply port paths.
    ASSERT_TRUE(pty1.Start(9600, [](const uint8_t *, size_t) {}));
    ASSERT_TRUE(pty3.Start(9600, [](const uint8_t *, size_t) {}));
    const QString port1 = QString::fromStdString(pty1.SlavePath()),
                  port3 = QString::fromStdString(pty3.SlavePath());
    ASSERT_TRUE(form->Mcu().ChoosePort(port1));
    form->DocumentCommands().Open(src);
    Idle();

    // No hex yet: Program offers to compile first.
    Answers() = {TMsgResult::Yes};
    form->ProgramCommand();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Title, QStringLiteral("Unable to find *.hex file..."));
    // Three arguments give three lines; the programmer runs on its own, so the file is polled.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(record).count('\n') >= 3; }, 5000))
        << form->Status().Text(0).toStdString();
    const QString hex = dir.path() + "/blink.hex";
    // With port1 chosen, the lines are dir/blink.hex, "-com" followed by port1, and -dPIC16F628A.
    EXPECT_EQ(QString::fromUtf8(ReadFile(record)).split('\n', Qt::SkipEmptyParts),
              (QStringList{hex, "-com" + port1, "-dPIC16F628A"}));

    // Compile and Program with another target and port.
    QFile::remove(record);
    ASSERT_TRUE(form->Mcu().ChoosePort(port3));
    form->Mcu().SelectDevice("16F84A");
    form->CompileProgramCommand();
    ASSERT_TRUE(WaitFor([&] { return ReadFile(record).count('\n') >= 3; }));
    EXPECT_EQ(QString::fromUtf8(ReadFile(record)).split('\n', Qt::SkipEmptyParts),
              (QStringList{hex, "-com" + port3, "-dPIC16F84A"}));
}

TEST_F(MainFixture, CommandLineEnterCompilesWithTheDocumentsOptions) {
    const QString src = File("blink.bas", Sample("blink.bas"));
    Create();
    form->DocumentCommands().Open(src);
    Idle();
    // The options typed here are expected just before the quoted source path in the command that
    // was run.
    form->Mcu().CommandLine()->setText("-p18F4550");
    form->CompileFromCommandLine();
    EXPECT_TRUE(form->Status().Text(0).startsWith("Success"))
        << form->Status().Text(0).toStdString();
    EXPECT_TRUE(
        form->Results()->Core().Console.LastCommandLine.endsWith("-p18F4550 \"" + src + "\""))
        << form->Results()->Core().Console.LastCommandLine.toStdString();
}

TEST_F(MainFixture, F9CompilesTheShownSample) {
    const QString src = File("serial.bas", Sample("serial.bas"));
    // Passing the path to the window opens it at start-up.
    Create({src});
    form->activateWindow();
    // Window shortcuts fire only in the active window, so the key is sent after activation.
    ASSERT_TRUE(WaitFor([&] { return form->isActiveWindow(); }, 3000));
    QTest::keyClick(form->Editor(), Qt::Key_F9);
    EXPECT_TRUE(form->Status().Text(0).startsWith("Success : "))
        << form->Status().Text(0).toStdString();
    EXPECT_TRUE(form->Status().Text(0).endsWith(" words used."));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/serial.hex"));
}

// ParseDisplayString turns a display string into plain text, colour and bold. The first case shows
// that unclosed tags still apply, and the last shows an invalid QColor when there is no font tag
// and decoded &lt; and &gt; entities.
TEST(ResultsPanel, DisplayStringsGiveColourAndBold) {
    struct {
        const char *display, *text;
        QColor color;
        bool bold;
    } cases[] = {
        {"<font color=\"#FF0000\"><b>[ERROR] blink.pbp(12): Bad expression",
         "[ERROR] blink.pbp(12): Bad expression", QColor(0xFF, 0, 0), true},
        {"<font color=\"#808080\">PICBASIC line</font>", "PICBASIC line", QColor(0x80, 0x80, 0x80),
         false},
        {"<font color=\"#000080\"><b>notice</b></font>", "notice", QColor(0, 0, 0x80), true},
        {"[WARNING] x.bas (3) : a &lt;b&gt;", "[WARNING] x.bas (3) : a <b>", QColor(), false},
    };
    for (const auto &c : cases) {
        const TDisplayStyle st = ParseDisplayString(QString::fromLatin1(c.display));
        EXPECT_EQ(st.Text, QString::fromLatin1(c.text));
        EXPECT_EQ(st.Color, c.color) << c.display;
        EXPECT_EQ(st.Bold, c.bold) << c.display;
    }
}

TEST_F(MainFixture, DeclaredSpellingIsShownWhileTheDocumentKeepsTypedText) {
    Create();
    form->DocumentCommands().Open(File("decl.bas", "MyVar VAR BYTE\r\nmyvar = 1\r\n"));
    Idle();
    QsciScintilla *ed = form->Editor();
    // Styles the whole document, from 0 to the end, so the style queries see the lexer's current
    // result.
    ed->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
    auto styleAt = [&](int line, int col) {
        return int(ed->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                     (unsigned long)ed->positionFromLineIndex(line, col)));
    };
    const auto I = TtkTokenKind::tkIdentifier;
    // The declared name is MyVar and the typed one is myvar. Column 0 (m against M) and column 2
    // (v against V) differ and use the upper-case style; column 1 (y against y) keeps the typed
    // style.
    EXPECT_EQ(styleAt(1, 0), TPicLexer::StyleOf(I, TPicLexer::cvUpper));
    EXPECT_EQ(styleAt(1, 1), TPicLexer::StyleOf(I, TPicLexer::cvAsTyped));
    EXPECT_EQ(styleAt(1, 2), TPicLexer::StyleOf(I, TPicLexer::cvUpper));
    // Only the styling shows the declared spelling; the text itself is unchanged.
    EXPECT_EQ(ed->text(), QStringLiteral("MyVar VAR BYTE\r\nmyvar = 1\r\n"));
    // Results "Copy All" puts every entry's plain text on the clipboard.
    const QString src = File("bad.bas", "FROB 1\r\nFROB 2\r\n");
    form->DocumentCommands().Open(src);
    Idle();
    form->CompileCommand();
    form->Results()->CopyAll();
    // SkipEmptyParts drops the empty piece after the final newline, so the count equals the rows.
    const QStringList copied = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(copied.size(), form->Results()->List()->count());
    EXPECT_TRUE(copied.filter("[ERROR] bad.bas(2)").size() == 1);
}

// The first failed compile with its error in an INCLUDEd file: the jump opens
// that file, and the results panel with the error text stays in sight. View >
// Results hides and shows the panel again.
TEST_F(MainFixture, AnErrorInAnIncludeShowsTheResultsAndViewBringsThemBack) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("lib"));
    const QString helper = File("lib/helper.bas", "y VAR BYTE\r\nFROB y\r\n");
    const QString src =
        File("main.bas", "INCLUDE \"lib/helper.bas\"\r\nx VAR BYTE\r\nMain:\r\n  GOTO Main\r\n");
    Create();
    form->DocumentCommands().Open(src);
    Idle();
    // The panel starts hidden, so the compile is what shows it.
    ASSERT_FALSE(form->Layout().ResultsShown());
    form->CompileCommand();
    EXPECT_EQ(form->Status().Icon(), int(TStatusPanel::siFailed));
    ASSERT_NE(form->Documents().Current(), nullptr);
    EXPECT_EQ(form->Documents().Current()->FileName, helper) << "the error's file is opened";
    EXPECT_EQ(CaretLine(), 2);
    EXPECT_TRUE(form->Layout().ResultsShown());
    QListWidget *list = form->Results()->List();
    bool errorRow = false;
    for (int i = 0; i < list->count(); ++i)
        errorRow |= list->item(i)->text().startsWith("[ERROR] helper.bas(2)");
    EXPECT_TRUE(errorRow);

    QAction *results = nullptr;
    // The third main menu is searched for the entry by its text.
    for (QAction *a : form->Actions().MainMenus()[2]->actions())
        if (a->text() == "&Results")
            results = a;
    ASSERT_NE(results, nullptr);
    // Emitting aboutToShow refreshes the check mark without opening the menu.
    emit form->Actions().MainMenus()[2]->aboutToShow();
    EXPECT_TRUE(results->isChecked());
    results->trigger();
    EXPECT_FALSE(form->Layout().ResultsShown());
    emit form->Actions().MainMenus()[2]->aboutToShow();
    EXPECT_FALSE(results->isChecked());
    results->trigger();
    EXPECT_TRUE(form->Layout().ResultsShown());
}

// A long status message stays inside its panel (cut, whole in its tool tip);
// the stand-in compiler's notice wraps at the panel's width.
TEST_F(MainFixture, LongTextsStayInsideTheirPanels) {
    const QString src = File("blink.bas", Sample("blink.bas"));
    Create();
    form->resize(900, 600);
    form->DocumentCommands().Open(src);
    Idle();
    const QString longText = "Unable to locate programmer '" + dir.path() +
                             "/a rather long folder name/with more folders/below it/prog.exe'";
    form->Status().Set(longText);
    QApplication::processEvents();
    EXPECT_EQ(form->Status().Text(0), longText) << "the whole text is kept";
    QLabel *caret = nullptr;
    // The first status label child is the message panel.
    auto *text = qobject_cast<TStatusLabel *>(form->statusBar()->findChild<TStatusLabel *>());
    for (QLabel *l : form->statusBar()->findChildren<QLabel *>())
        if (l->text().startsWith("Ln "))
            caret = l;
    QWidget *update = form->statusBar()->findChild<QWidget *>("StatusPanelUpdate");
    QWidget *encoding = form->statusBar()->findChild<QWidget *>("StatusPanelEncoding");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(caret, nullptr);
    ASSERT_NE(update, nullptr);
    ASSERT_NE(encoding, nullptr);
    // Both edges are measured in the status bar's coordinates, so the panels can be compared with
    // one another.
    auto left = [&](QWidget *w) { return w->mapTo(form->statusBar(), QPoint(0, 0)).x(); };
    auto right = [&](QWidget *w) { return left(w) + w->width(); };
    // A window narrower than the panels' classic widths (a small screen, a
    // window beside another) cuts the texts instead of painting them over each
    // other.
    for (int width : {900, 560}) {
        SCOPED_TRACE(width);
        form->resize(width, 600);
        QApplication::processEvents();
        // The window must really reach the requested width for the overlap checks to mean
        // anything.
        ASSERT_LE(form->width(), width);
        EXPECT_LE(right(text), left(caret));
        EXPECT_LE(right(caret), left(update));
        EXPECT_LE(right(update), left(encoding));
        // The caret panel is never cut; it stays at least as wide as its text.
        EXPECT_GE(caret->width(), caret->fontMetrics().horizontalAdvance(caret->text()));
        EXPECT_NE(text->ShownText(), longText);
        // U+2026 is the horizontal ellipsis that ends a cut text.
        EXPECT_TRUE(text->ShownText().endsWith(QChar(0x2026)));
        EXPECT_LE(text->fontMetrics().horizontalAdvance(text->ShownText()),
                  text->contentsRect().width());
        // Repaints before the tool-tip check, which expects the whole text.
        text->repaint();
        EXPECT_EQ(text->toolTip(), longText);
    }
    form->resize(900, 600);
    QApplication::processEvents();

    // A narrow window: the compiler's note is longer than a line there.
    form->resize(480, 600);
    form->CompileCommand();
    ASSERT_TRUE(form->Layout().ResultsShown());
    QListWidget *list = form->Results()->List();
    int notice = -1;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == TCompilerOptions::StandInNotice)
            notice = i;
    ASSERT_GE(notice, 0);
    QApplication::processEvents();
    const QRect r = list->visualRect(list->model()->index(notice, 0));
    EXPECT_LE(r.right(), list->viewport()->width());
    // A height of more than two lines shows the notice wrapped instead of cut or scrolled.
    EXPECT_GT(r.height(), 2 * list->fontMetrics().height()) << "the notice is wrapped";
}
