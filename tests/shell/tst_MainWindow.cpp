// The main window driven through its commands: documents and tabs, saving,
// closing, reopening, files changed on disk, and the code explorer.
#include "MainFixture.h"

#include "cTabControl.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTabBar>
#include <QTreeWidget>
#include <QUrl>

using namespace velmar;

using namespace shelltest;
using namespace quillpad;

TEST_F(MainFixture, TabsKeepTextUndoHistoryAndCommandLine) {
    const QString a = File("a.bas", "' first\r\n");
    const QString b = File("b.bas", "' second\r\n");
    Create();
    form->DocumentCommands().Open(a);
    form->DocumentCommands().Open(b);
    ASSERT_EQ(form->Documents().Count(), 3); // the start-up document, a, b
    form->Tabs().Select(1);
    form->Editor()->insertAt("x VAR BYTE\r\n", 1, 0);
    // The command line belongs to a's tab: b shows it empty, and returning to a brings "-z" back.
    form->Mcu().CommandLine()->setText("-z");
    form->Tabs().Select(2);
    EXPECT_EQ(Text(), QStringLiteral("' second\r\n"));
    EXPECT_TRUE(form->Mcu().CommandLine()->text().isEmpty());
    form->Editor()->insertAt("y VAR WORD\r\n", 0, 0);
    form->Tabs().Select(1);
    EXPECT_EQ(Text(), QStringLiteral("' first\r\nx VAR BYTE\r\n"));
    EXPECT_EQ(form->Mcu().CommandLine()->text(), QStringLiteral("-z"));
    // b's modified flag is stored in its item when its tab is left.
    EXPECT_TRUE(form->Documents().Item(2)->Modified);
    ASSERT_TRUE(form->Editor()->isUndoAvailable());
    // Undo acts on a's history alone; b's insert is undone only after b is selected.
    form->EditMenu().Undo();
    EXPECT_EQ(Text(), QStringLiteral("' first\r\n")) << "a's own undo history";
    form->Tabs().Select(2);
    form->EditMenu().Undo();
    EXPECT_EQ(Text(), QStringLiteral("' second\r\n"));
    form->Tabs().Next(); // after the last comes the first
    EXPECT_EQ(form->Tabs().Current(), 0);

    // Opening a file that is open, in any letter case, selects its tab.
    QString upper = b;
    upper.replace("b.bas", "B.BAS");
    // Paths are compared without regard to letter case, so B.BAS selects b.bas's tab instead of
    // adding a fourth document.
    form->DocumentCommands().Open(upper);
    EXPECT_EQ(form->Documents().Count(), 3);
    EXPECT_EQ(form->Tabs().Current(), 2);
}

TEST_F(MainFixture, SaveAsRules) {
    const QString prog = File("my.prog.bas", "pause 100\r\n");
    const QString readme = File("readme", "text\r\n");
    Create();
    form->DocumentCommands().Open(readme);
    EXPECT_EQ(form->Tabs().Caption(form->Tabs().Current()), QStringLiteral("readme"));
    form->DocumentCommands().Open(prog);
    const int idx = form->Tabs().Current();
    // "my.prog.bas" is shown as "my" when opened, while a name given through Save As below keeps
    // everything but its last extension.
    EXPECT_EQ(form->Tabs().Caption(idx), QStringLiteral("my"));
    Type("high portb.0\r\n");

    // HTML: name.htm beside the chosen name; the document stays as it was.
    form->SaveDialogHook = [&](QString &name, int &filter) {
        name = dir.path() + "/listing";
        filter = 3;
        return true;
    };
    ASSERT_TRUE(form->Documents().SaveAs(idx));
    const QByteArray html = ReadFile(dir.path() + "/listing.htm");
    EXPECT_TRUE(html.contains("<title>listing.htm</title>"));
    EXPECT_TRUE(html.contains("pause")) << "keyword case 2 shows lower case";
    EXPECT_EQ(form->Documents().Item(idx)->FileName, prog);
    EXPECT_TRUE(form->Pane().Modified());
    EXPECT_EQ(form->Tabs().Caption(idx), QStringLiteral("my"));
    EXPECT_EQ(ReadFile(prog), QByteArray("pause 100\r\n"));

    // A source name: the document takes it; caption without the last extension.
    const QString renamed = dir.path() + "/my.prog2.bas";
    // Filter 2 with a source name renames the document, writes it, clears its modified state and
    // puts the new name first in the history.
    form->SaveDialogHook = [&](QString &name, int &filter) {
        name = renamed;
        filter = 2;
        return true;
    };
    ASSERT_TRUE(form->Documents().SaveAs(idx));
    EXPECT_EQ(form->Documents().Item(idx)->FileName, renamed);
    EXPECT_EQ(form->Tabs().Caption(idx), QStringLiteral("my.prog2"));
    EXPECT_FALSE(form->Pane().Modified());
    EXPECT_EQ(ReadFile(renamed), QByteArray("pause 100\r\nhigh portb.0\r\n"));
    EXPECT_EQ(form->History().Items().first(), renamed);

    // Cancel: false, nothing written.
    Type("x\r\n");
    form->SaveDialogHook = [](QString &, int &) { return false; };
    EXPECT_FALSE(form->Documents().SaveAs(idx));
    EXPECT_TRUE(form->Pane().Modified());
}

TEST_F(MainFixture, UntitledAndReadOnlyDocumentsSaveThroughSaveAs) {
    Create();
    ASSERT_EQ(form->Documents().Count(), 1);
    EXPECT_EQ(form->Documents().Item(0)->FileName, UntitledDocumentName());
    EXPECT_TRUE(Text().contains("UNTITLED.BAS")) << "the file header of a new document";
    int asked = 0;
    form->SaveDialogHook = [&](QString &name, int &filter) {
        ++asked;
        name = dir.path() + "/fresh"; // no extension: the first filter's (*.pbp by default)
        filter = 1;
        return true;
    };
    // Save on an untitled document goes through the dialog exactly once. The name given without an
    // extension gets ".pbp" from filter 1.
    ASSERT_TRUE(form->Documents().Save());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form->Documents().Item(0)->FileName, dir.path() + "/fresh.pbp");

    const QString ro = File("locked.bas", "x = 1\r\n");
    // With owner-read permission only, the title marks the document read only. Save then asks for
    // a new name instead of writing, and the locked file keeps its text.
    QFile::setPermissions(ro, QFileDevice::ReadOwner);
    form->DocumentCommands().Open(ro);
    EXPECT_TRUE(form->windowTitle().endsWith(" *** READ ONLY ***"));
    Type("y = 2\r\n");
    form->SaveDialogHook = [&](QString &name, int &filter) {
        ++asked;
        name = dir.path() + "/unlocked.bas";
        filter = 2;
        return true;
    };
    ASSERT_TRUE(form->Documents().Save());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ReadFile(ro), QByteArray("x = 1\r\n"));
    EXPECT_EQ(ReadFile(dir.path() + "/unlocked.bas"), QByteArray("x = 1\r\ny = 2\r\n"));
}

TEST_F(MainFixture, SaveAllAsksOnlyForChangedUntitled) {
    const QString a = File("a.bas", "a\r\n");
    Create();
    form->DocumentCommands().Open(a);
    Type("more\r\n");
    int asked = 0;
    form->SaveDialogHook = [&](QString &, int &) {
        ++asked;
        return false;
    };
    // a is saved without the dialog; the start-up document has no edits yet, so no question is
    // asked.
    EXPECT_TRUE(form->Documents().SaveAll());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ReadFile(a), QByteArray("a\r\nmore\r\n"));
    form->Tabs().Select(0);
    // Once the untitled start-up document has edits, Save All asks for its name, and the hook's
    // false return makes Save All return false.
    Type("typed\r\n");
    EXPECT_FALSE(form->Documents().SaveAll()) << "a cancelled save-as stops Save All";
    EXPECT_EQ(asked, 1);
}

TEST_F(MainFixture, CloseAsksAndCancelKeepsEverything) {
    const QString a = File("a.bas", "a\r\n");
    Create();
    form->DocumentCommands().Open(a);
    Type("unsaved\r\n");
    // Answers holds the queued replies to the next message boxes; Cancel at the save prompt stops
    // the close.
    Answers() = {TMsgResult::Cancel};
    EXPECT_FALSE(form->FormClose());
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().back().Title, QStringLiteral("File has been changed..."));
    EXPECT_EQ(Shown().back().Text, "Do you want to save the changes made to " + a + "?");
    EXPECT_EQ(Shown().back().Buttons, mbYes | mbNo | mbCancel);
    TRegistry reg;
    // A cancelled close writes neither the open-files list nor the window settings to the
    // registry.
    EXPECT_FALSE(reg.KeyExists("\\Software\\TenburyUK\\VLXQ_5000\\FileItems"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\TenburyUK\\VLXQ_5000\\MainWindow"));
    ASSERT_TRUE(form->Documents().IsOpen(a));
    // The edited document is still open, with its edits and its modified state.
    form->DocumentCommands().Activate(a);
    EXPECT_TRUE(Text().endsWith("unsaved\r\n"));
    EXPECT_TRUE(form->Pane().Modified());

    // Yes, then a cancelled save dialog: the document stays open.
    form->DocumentCommands().New();
    Type("draft\r\n");
    // Yes leads to a request for a name for the new document. Because that dialog is cancelled,
    // the document is neither saved nor closed.
    Answers() = {TMsgResult::Yes};
    form->SaveDialogHook = [](QString &, int &) { return false; };
    const int before = form->Documents().Count();
    form->DocumentCommands().Close();
    EXPECT_EQ(form->Documents().Count(), before);
    EXPECT_TRUE(Text().endsWith("draft\r\n"));
}

TEST_F(MainFixture, ReopensLastSessionAndCommandLineFile) {
    const QString a = File("a.bas", "a\r\n");
    const QString b = File("b.bas", "b\r\n");
    const QString c = File("My Folder/c.bas", "c\r\n");
    Create();
    form->DocumentCommands().Open(a);
    form->DocumentCommands().Open(b);
    form->DocumentCommands().Activate(a);
    Answers() = {TMsgResult::No}; // the start-up document has its header
    // Closing stores the session; form.reset() then destroys the window, so the next Create reads
    // the stored session as a new start.
    ASSERT_TRUE(form->FormClose());
    form.reset();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\TenburyUK\\VLXQ_5000\\FileHistory", false));
    EXPECT_EQ(reg.ReadStringDef("CurrentFilename", ""), a);
    reg.CloseKey();

    // The unquoted path with a blank arrives as two arguments.
    const int split = int(c.indexOf(' '));
    // "My Folder/c.bas" is passed as two arguments split at the blank, and the window joins them
    // back into one path.
    Create({c.left(split), c.mid(split + 1)});
    ASSERT_EQ(form->Documents().Count(), 3); // "Untitled.bas" is not on disk and is not reopened
    EXPECT_EQ(form->Documents().Item(0)->FileName, a);
    EXPECT_EQ(form->Documents().Item(1)->FileName, b);
    // The session's files come first in their stored order. The command-line file opens after them
    // as the current document and first history entry.
    EXPECT_EQ(form->Documents().Current()->FileName, c);
    EXPECT_EQ(form->History().Items().first(), c);
    EXPECT_FALSE(form->WindowSettings().FirstStart);
    form->Tabs().Select(0);
    EXPECT_EQ(Text(), QStringLiteral("a\r\n"));
}

TEST_F(MainFixture, FileChangedOnDiskIsReloaded) {
    const QString a = File("a.bas", "old\r\n");
    const QString b = File("b.bas", "b\r\n");
    int later = 0;
    // Each touch writes the file and moves its modification time 5 s further ahead than the last
    // one. A stamp therefore always differs from the one the window recorded, even when writes
    // fall within the same second.
    auto touch = [&later](const QString &f, const QByteArray &data) {
        WriteFile(f, data);
        QFile file(f);
        file.open(QIODevice::ReadWrite);
        later += 5;
        file.setFileTime(QDateTime::currentDateTime().addSecs(later),
                         QFileDevice::FileModificationTime);
    };
    Create();
    form->DocumentCommands().Open(a);
    form->DocumentCommands().Open(b);
    touch(a, "new\r\n");
    // Activating a checks its time stamp; as a has no edits, the new text is loaded and a stays
    // unmodified.
    form->DocumentCommands().Activate(a);
    EXPECT_EQ(Text(), QStringLiteral("new\r\n")) << "silently, without FileChangePrompt";
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(form->Pane().Modified());

    // Unsaved edits are not replaced without asking.
    Type("mine\r\n");
    form->DocumentCommands().Activate(b);
    touch(a, "newer\r\n");
    // Now that a has edits, the changed stamp raises a question, and No keeps the edited text.
    Answers() = {TMsgResult::No};
    form->DocumentCommands().Activate(a);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Text, "The date or time stamp for " + a + " has changed. Reload?");
    EXPECT_EQ(Text(), QStringLiteral("new\r\nmine\r\n"));
    // No repeats the question at the next check; Yes reloads, and the edit can be undone back.
    form->DocumentCommands().Activate(b);
    Answers() = {TMsgResult::Yes};
    form->DocumentCommands().Activate(a);
    // The second question shows that the earlier No left the stamp counted as changed.
    EXPECT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Text(), QStringLiteral("newer\r\n"));
    form->EditMenu().Undo();
    EXPECT_EQ(Text(), QStringLiteral("new\r\nmine\r\n"));
}

TEST_F(MainFixture, FileChangePromptAsksEvenWithoutEdits) {
    // The options are written before Create, so the window reads FileChangePrompt at start-up.
    WriteOptions({{"FileChangePrompt", true}});
    const QString a = File("a.bas", "old\r\n");
    Create();
    ASSERT_TRUE(form->Options().FileChangePrompt);
    form->DocumentCommands().Open(a);
    // A new document takes focus, so activating a afterwards runs the check.
    form->DocumentCommands().New();
    WriteFile(a, "new\r\n");
    QFile f(a);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    // The prompt comes although a has no edits, and No leaves the old text in place.
    Answers() = {TMsgResult::No};
    form->DocumentCommands().Activate(a);
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Text(), QStringLiteral("old\r\n"));
}

TEST_F(MainFixture, DroppedFilesKeepUnsavedEdits) {
    const QString a = File("a.bas", "a\r\n");
    const QString d = File("d.bas", "d\r\n");
    Create();
    form->DocumentCommands().Open(a);
    Type("edit\r\n");
    // d is added, a is already open and keeps its unsaved edit, and the missing file is skipped.
    // That gives three documents, with d current.
    form->DocumentCommands().OpenDropped({d, a, dir.path() + "/missing.bas"});
    EXPECT_EQ(form->Documents().Count(), 3);
    EXPECT_EQ(form->Documents().Current()->FileName, d);
    form->DocumentCommands().Activate(a);
    EXPECT_EQ(Text(), QStringLiteral("a\r\nedit\r\n"));
    EXPECT_TRUE(form->Pane().Modified());
}

// Files dragged from a file manager onto the editor or the window open as
// documents; dragged text is left to the editor.
TEST_F(MainFixture, FilesDroppedOnTheWindowOpen) {
    const QString a = File("a.bas", "a\r\n");
    const QString d = File("d e.bas", "d\r\n");
    Create();
    form->DocumentCommands().Open(a);
    // The lambda sends a drag-enter and then a drop to the target at once, returning true only if
    // both were accepted. For the editor, the viewport is the widget of its scroll area that
    // receives drag events.
    const auto drop = [](QWidget *target, QMimeData &data) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return enter.isAccepted() && drop.isAccepted();
    };
    const int before = form->Documents().Count();
    QMimeData files;
    // A file whose name contains a blank opens from its local URL like any other.
    files.setUrls({QUrl::fromLocalFile(d)});
    EXPECT_TRUE(drop(form->Editor()->viewport(), files));
    EXPECT_EQ(form->Documents().Count(), before + 1);
    EXPECT_EQ(form->Documents().Current()->FileName, d);
    EXPECT_EQ(Text(), QStringLiteral("d\r\n"));

    QMimeData again;
    again.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(d)});
    // Both files are already open, so the drop is accepted but no document is added.
    EXPECT_TRUE(drop(form.get(), again));
    EXPECT_EQ(form->Documents().Count(), before + 1);

    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/x.bas"))});
    // A web URL is not a local file, so the drop is refused and nothing opens.
    EXPECT_FALSE(drop(form.get(), web));
    EXPECT_EQ(form->Documents().Count(), before + 1);
}

TEST_F(MainFixture, ExplorerFollowsTypingWithOneRestart) {
    const QString a = File("a.bas", "Main:\r\n  GOTO Main\r\n");
    Create();
    form->DocumentCommands().Open(a);
    Idle();
    // Names(6) lists category 6, the labels, once Idle has let the first parse finish.
    EXPECT_EQ(Names(6), QStringList{"Main"});
    const int before = form->Schedule().ParsesStarted();
    // A burst of edits while the first parse runs: one restart with the last text.
    for (int i = 0; i < 20; ++i)
        form->Editor()->insertAt(QStringLiteral("v%1 VAR BYTE\r\n").arg(i), 0, 0);
    EXPECT_TRUE(form->Schedule().Parsing());
    Idle();
    // Twenty edits made during a parse add two parses in all, not twenty: the one the first edit
    // started and a single restart.
    EXPECT_EQ(form->Schedule().ParsesStarted(), before + 2);
    // Category 3 holds the twenty variables v0 to v19.
    EXPECT_EQ(Names(3).size(), 20);
    EXPECT_TRUE(Names(3).contains("v19"));

    // An assembler document leaves seven empty categories.
    form->DocumentCommands().Open(File("x.asm", "  movwf PORTB\r\n"));
    Idle();
    EXPECT_EQ(form->Explorer()->Model().CategoryCount(), 7);
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(form->Explorer()->Model().Category(c)->ChildCount(), 0);
}

TEST_F(MainFixture, DuplicateDeclarationsMarkTheGutterAndStatus) {
    Create();
    form->DocumentCommands().New();
    form->Editor()->setText("x VAR BYTE\r\nX VAR WORD\r\ny VAR BYTE\r\n");
    Idle();
    // The check ignores letter case, so x and X are both marked; marked lines are numbered from 1.
    EXPECT_EQ(form->Pane().MarkedLines(true), (QList<int>{1, 2}));
    EXPECT_EQ(form->Status().Text(0), QStringLiteral("duplicate(s) found"));
    EXPECT_EQ(form->Status().Icon(), int(TStatusPanel::siDuplicates));
    // Removing the duplicate clears the marks and returns the status to Ready.
    form->Editor()->setText("x VAR BYTE\r\nz VAR WORD\r\n");
    Idle();
    EXPECT_TRUE(form->Pane().MarkedLines(true).isEmpty());
    EXPECT_EQ(form->Status().Text(0), QStringLiteral("Ready"));
    EXPECT_EQ(form->Status().Icon(), int(TStatusPanel::siReady));
}

TEST_F(MainFixture, ExplorerClicksJumpOpenAndCreateIncludes) {
    const QString inc = File("lib.bas", "' lib\r\n");
    const QString a =
        File("a.bas", "INCLUDE \"lib.bas\"\r\nINCLUDE \"newpart.bas\"\r\n\r\ncount VAR BYTE\r\n");
    Create();
    form->DocumentCommands().Open(a);
    Idle();
    // Collapse "Labels", visit another document and come back: still collapsed.
    QTreeWidget *tree = form->Explorer()->Tree();
    // Clicking a top-level item collapses it. The expanded state is kept per document and restored
    // on return.
    form->Explorer()->ClickItem(tree->topLevelItem(6));
    form->DocumentCommands().New();
    Idle();
    form->DocumentCommands().Activate(a);
    Idle();
    tree = form->Explorer()->Tree();
    EXPECT_FALSE(tree->topLevelItem(6)->isExpanded());
    EXPECT_TRUE(tree->topLevelItem(3)->isExpanded());

    form->Explorer()->ClickItem(tree->topLevelItem(3)->child(0)); // count
    EXPECT_EQ(CaretLine(), 4);
    EXPECT_EQ(form->Pane().MarkedLines(false), QList<int>{4});

    // Category 0 lists the includes; lib.bas exists, so it opens as a document.
    form->Explorer()->ClickItem(tree->topLevelItem(0)->child(0));
    EXPECT_EQ(form->Documents().Current()->FileName, inc);
    form->DocumentCommands().Activate(a);
    Idle();
    // newpart.bas does not exist, so the click opens a new document with a header, named beside
    // a.bas and not written to disk.
    form->Explorer()->ClickItem(form->Explorer()->Tree()->topLevelItem(0)->child(1));
    EXPECT_EQ(form->Documents().Current()->FileName, dir.path() + "/newpart.bas")
        << "beside the file that includes it";
    EXPECT_TRUE(Text().contains("NEWPART.BAS"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/newpart.bas"));
}

TEST_F(MainFixture, TabControlProperties) {
    Create();
    TQRVTabControl *t = form->Layout().TabControl();
    EXPECT_EQ(t->BorderWidth(), 0);
    EXPECT_FALSE(t->ThemeAware());
    // A negative border width is refused, and the old value is kept.
    EXPECT_FALSE(t->SetBorderWidth(-1));
    EXPECT_EQ(t->BorderWidth(), 0);
    EXPECT_TRUE(t->SetBorderWidth(3));
    t->resize(400, 300);
    // For a 400 by 300 control with tab height h, the page starts at y = h + 1 and is 400 wide and
    // 299 − h high.
    EXPECT_EQ(t->PageRect(), QRect(0, t->TabHeight() + 1, 400, 300 - t->TabHeight() - 1));
    // A curve of 25 is refused and the default of 8 stays, while 24 is accepted.
    EXPECT_FALSE(t->SetTabCurve(25));
    EXPECT_EQ(t->TabCurve(), 8);
    EXPECT_TRUE(t->SetTabCurve(24));
    EXPECT_EQ(t->TabCurve(), 24);
}

// A user's style sheet (-stylesheet, a desktop's dark theme) wraps every
// widget's style; the tab row still opens and its tabs still fit the row.
TEST(TabControl, OpensUnderAnApplicationStyleSheet) {
    // The application style sheet is shared by every test. It is saved here and put back after the
    // control in the inner scope has been destroyed.
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet("QWidget { background-color: #2b2b2b; color: #dcdcdc; }");
    {
        TQRVTabControl t;
        t.Tabs()->addTab("main");
        t.Tabs()->addTab("helper");
        t.SetTabHeight(27);
        t.resize(400, 300);
        t.show();
        QApplication::processEvents();
        EXPECT_EQ(t.Tabs()->count(), 2);
        // Under the style sheet, a tab must still be no taller than the set height of 27.
        EXPECT_LE(t.Tabs()->tabRect(0).height(), t.TabHeight());
    }
    qApp->setStyleSheet(before);
}
