// Documents the way users' files really are: Windows code pages with CRLF,
// UTF-8 with and without a byte order mark, files with NUL bytes, folders with
// blanks and accents; files changed or removed by other programs; recovery
// copies after a crash.
#include "MainFixture.h"

#include "UnitHint.h"
#include "cFolders.h"
#include "cPicLexer.h"
#include "cRecovery.h"
#include "cTabControl.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <csignal>

using namespace velmar;

using namespace shelltest;
using namespace quillpad;

namespace {
// A path below the fixture's folder, two levels deep, with a blank and accented letters in its
// names.
const QString kFolder = QString::fromUtf8("Mes programmes/\u00c9t\u00e9 d\u00e9j\u00e0");

// Sets a file's modification time ahead, as another program's write would.
void TouchLater(const QString &f, int seconds) {
    // setFileTime works on an open file, so the file is opened without being changed.
    QFile file(f);
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addSecs(seconds),
                     QFileDevice::FileModificationTime);
}

int Count(const std::vector<TShownMessage> &shown, const QString &part) {
    // Each message counts once, however often it holds part.
    int n = 0;
    for (const TShownMessage &m : shown)
        n += m.Text.contains(part) ? 1 : 0;
    return n;
}
} // namespace

TEST_F(MainFixture, EveryByteTheUserDidNotChangeSurvivesSaveAndCompile) {
    struct Doc {
        QString name;
        QByteArray bytes;
        QString encoding;
        QByteArray typed; // what the typed line is on disk; empty: the document is read-only
    };
    // The same typed line must reach disk in each file's own encoding and line end: CRLF for the
    // code page and byte-order-mark files, LF for utf8.bas.
    const std::vector<Doc> docs = {
        {QString::fromUtf8("temp\u00e9rature.bas"),
         "' Temp\xe9rature 25\xb0"
         "C \xa9 Caf\xe9\r\nx VAR BYTE\r\n",
         "Windows-1252", "' \xe9t\xe9 \x80\r\n"},
        {"utf8.bas", "' na\xc3\xafve \xe2\x9c\x93\nx VAR BYTE\n", "UTF-8",
         "' \xc3\xa9t\xc3\xa9 \xe2\x82\xac\n"},
        {"bom.bas",
         "\xef\xbb\xbf' gr\xc3\xb6\xc3\x9f"
         "e\r\nEND\r\n",
         "UTF-8 BOM", "' \xc3\xa9t\xc3\xa9 \xe2\x82\xac\r\n"},
        {"nul.bas", QByteArray("' a\0b\r\nEND\r\n", 13), "Binary, read-only", ""},
    };
    std::vector<QString> paths;
    for (const Doc &d : docs)
        paths.push_back(File(kFolder + "/" + d.name, d.bytes));
    Create();
    for (std::size_t i = 0; i < docs.size(); ++i) {
        // Each file is opened in turn; status field 3 shows the encoding that was detected.
        form->DocumentCommands().Open(paths[i]);
        ASSERT_EQ(form->Documents().Current()->FileName, paths[i]);
        EXPECT_EQ(form->Status().Text(3), docs[i].encoding) << docs[i].name.toStdString();
        form->Editor()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        // As typed: a read-only document takes nothing.
        form->Editor()->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL,
                                      "' \xc3\xa9t\xc3\xa9 \xe2\x82\xac");
        // The new line is made by the editor, so it takes the document's own line end.
        form->Editor()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        form->Editor()->SendScintilla(QsciScintillaBase::SCI_NEWLINE);
        // Only a document that accepted the text is modified; the read-only one stays clean.
        EXPECT_EQ(form->Pane().Modified(), !docs[i].typed.isEmpty()) << docs[i].name.toStdString();
    }
    EXPECT_EQ(Count(Shown(), "is not a text file"), 1)
        << "the read-only notice for the file with a NUL";
    // The file with a NUL was opened last, so it is the current document and the title marks it.
    EXPECT_TRUE(form->windowTitle().endsWith(" *** READ ONLY ***"));
    EXPECT_FALSE(form->Documents().Save()) << "never written";

    // Save All succeeds even with a read-only document open; that file keeps its bytes, since its
    // typed part is empty.
    ASSERT_TRUE(form->Documents().SaveAll());
    for (std::size_t i = 0; i < docs.size(); ++i)
        EXPECT_EQ(ReadFile(paths[i]), docs[i].bytes + docs[i].typed) << docs[i].name.toStdString();
    // A compile saves every open document again.
    form->Tabs().Select(1);
    Type("' more\r\n");
    Idle();
    form->CompileCommand();
    Idle();
    // Only the selected document gains the new line; the others are written again with the same
    // bytes.
    EXPECT_EQ(ReadFile(paths[0]), docs[0].bytes + docs[0].typed + "' more\r\n");
    for (std::size_t i = 1; i < docs.size(); ++i)
        EXPECT_EQ(ReadFile(paths[i]), docs[i].bytes + docs[i].typed) << docs[i].name.toStdString();
    EXPECT_TRUE(form->Status().Text(0).startsWith("Success"))
        << form->Status().Text(0).toStdString();
    // The compile leaves the compiled document selected, so the status still shows its code page.
    EXPECT_EQ(form->Status().Text(3), QStringLiteral("Windows-1252"));
}

TEST_F(MainFixture, CharacterTheCodePageCannotHoldIsNeverReplacedSilently) {
    const QByteArray original("' Caf\xe9\r\n");
    const QString f = File(kFolder + "/omega.bas", original);
    Create();
    form->DocumentCommands().Open(f);
    Type(QString::fromUtf8("' \u03a9 = 1\r\n"));
    // Cancel on the question about the character: Save fails, and the message names the character,
    // its code point and the code page.
    Answers() = {TMsgResult::Cancel};
    EXPECT_FALSE(form->Documents().Save());
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_TRUE(Shown()[0].Text.contains(QString::fromUtf8("'\u03a9' (U+03A9)")))
        << Shown()[0].Text.toStdString();
    EXPECT_TRUE(Shown()[0].Text.contains("Windows-1252"));
    // Nothing is written, and the edit stays unsaved.
    EXPECT_EQ(ReadFile(f), original);
    EXPECT_TRUE(form->Pane().Modified());
    // A compile saves first: cancelled there, nothing is written or compiled.
    Answers() = {TMsgResult::Cancel};
    form->CompileCommand();
    EXPECT_EQ(ReadFile(f), original);
    // No output file appears beside the source, so the compile did not run.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/" + kFolder + "/omega.hex"));
    // Yes: the whole file becomes UTF-8.
    Answers() = {TMsgResult::Yes};
    EXPECT_TRUE(form->Documents().Save());
    // Not only the new line: the text already in the file is rewritten in UTF-8 too.
    EXPECT_EQ(ReadFile(f), QByteArray("' Caf\xc3\xa9\r\n' \xce\xa9 = 1\r\n"));
    EXPECT_EQ(form->Status().Text(3), QStringLiteral("UTF-8"));
}

TEST_F(MainFixture, ReopenWithAnotherCodePage) {
    const QString f = File(kFolder + "/cz.bas", "' \xe8\xf8\r\n");
    Create();
    form->DocumentCommands().Open(f);
    // The file is read in the default code page.
    EXPECT_EQ(Text(), QString::fromUtf8("' \u00e8\u00f8\r\n"));
    Type("x");
    Answers() = {TMsgResult::No};
    // No to dropping the unsaved edit: nothing is reopened and the edit stays.
    EXPECT_FALSE(form->ReopenWithEncoding("windows-1250"));
    EXPECT_EQ(Text(), QString::fromUtf8("' \u00e8\u00f8\r\nx"));
    Answers() = {TMsgResult::Yes};
    // Yes reloads from disk: the edit is dropped, and the same bytes are read as other letters in
    // Windows-1250.
    ASSERT_TRUE(form->ReopenWithEncoding("windows-1250"));
    EXPECT_EQ(Text(), QString::fromUtf8("' \u010d\u0159\r\n"));
    EXPECT_EQ(form->Status().Text(3), QStringLiteral("Windows-1250"));
    EXPECT_FALSE(form->Pane().Modified());
    Type(QString::fromUtf8("' \u017e\r\n"));
    ASSERT_TRUE(form->Documents().Save());
    // The saved line is written in the code page chosen on reopening.
    EXPECT_EQ(ReadFile(f), QByteArray("' \xe8\xf8\r\n' \x9e\r\n"));
    // Back to UTF-8 by choice: bytes that are no UTF-8 make it read-only.
    ASSERT_TRUE(form->ReopenWithEncoding(QByteArray()));
    EXPECT_EQ(form->Status().Text(3), QStringLiteral("Windows-1252"))
        << "not valid UTF-8: the default code page";
}

TEST_F(MainFixture, FilesRemovedOrChangedByOthersAreNotOverwrittenSilently) {
    const QString a = File("a.bas", "a\r\n");
    const QString b = File("b.bas", "b\r\n");
    Create();
    form->DocumentCommands().Open(a);
    form->DocumentCommands().Open(b);
    ASSERT_TRUE(QFile::remove(a));
    form->DocumentCommands().Activate(a);
    // Switching to a document whose file is gone gives the notice, but the text stays in the
    // editor.
    EXPECT_EQ(Count(Shown(), "has been deleted or moved"), 1);
    form->DocumentCommands().Activate(b);
    form->DocumentCommands().Activate(a);
    EXPECT_EQ(Count(Shown(), "has been deleted or moved"), 1) << "told once";
    EXPECT_EQ(Text(), QStringLiteral("a\r\n"));

    // Compiling b does not read a: the compile leaves it alone. Save All asks;
    // No leaves the file away, Yes writes it back.
    form->DocumentCommands().Activate(b);
    // Pending events run and old messages are cleared, so only the compile's messages are counted.
    Idle();
    Shown().clear();
    form->CompileCommand();
    Idle();
    EXPECT_EQ(Count(Shown(), "has been deleted or moved by another program. Save the text"), 0);
    const QString question = a + " has been deleted or moved by another program. Save the text";
    Answers() = {TMsgResult::No};
    // No leaves the file away, yet Save All still returns true.
    EXPECT_TRUE(form->Documents().SaveAll());
    EXPECT_EQ(Count(Shown(), question), 1);
    EXPECT_FALSE(QFileInfo::exists(a));
    Answers() = {TMsgResult::Yes};
    // Asked again on the second Save All; Yes writes the editor's text back.
    EXPECT_TRUE(form->Documents().SaveAll());
    EXPECT_EQ(Count(Shown(), question), 2);
    EXPECT_EQ(ReadFile(a), QByteArray("a\r\n"));

    // Unsaved edits against a file changed on disk: Cancel keeps the other version.
    Type("mine\r\n");
    WriteFile(b, "theirs\r\n");
    // The time is moved ahead so that it differs from the one noted when b was last read or saved.
    TouchLater(b, 5);
    Shown().clear();
    Answers() = {TMsgResult::Cancel};
    // Cancel: nothing is saved and the other program's version stays on disk.
    EXPECT_FALSE(form->Documents().Save());
    EXPECT_EQ(Count(Shown(), b + " has been changed by another program."), 1);
    EXPECT_EQ(ReadFile(b), QByteArray("theirs\r\n"));
    Answers() = {TMsgResult::Yes};
    // Yes writes the editor's text over the other program's version.
    EXPECT_TRUE(form->Documents().Save());
    EXPECT_EQ(ReadFile(b), QByteArray("b\r\nmine\r\n"));

    // Without edits, the other program's version is taken, not overwritten.
    WriteFile(a, "their a\r\n");
    TouchLater(a, 10);
    Shown().clear();
    // a has no edits since it was written back, so Save All reads in the newer file instead of
    // writing.
    EXPECT_TRUE(form->Documents().SaveAll());
    EXPECT_EQ(ReadFile(a), QByteArray("their a\r\n"));
    form->DocumentCommands().Activate(a);
    EXPECT_EQ(Text(), QStringLiteral("their a\r\n"));
}

TEST_F(MainFixture, RecoveryCopiesFollowChangesAndGoWithACleanEnd) {
    const QString a = File(kFolder + "/a.bas", "' a\r\n");
    Create();
    form->DocumentCommands().Open(a);
    // Recovery copies go into a session folder below the user data folder, not beside the user's
    // files.
    const QString session = form->Documents().Recovery()->SessionFolder();
    ASSERT_TRUE(session.startsWith(QuillpadUserDataFolder() + "/")) << session.toStdString();
    // Only *.txt files in the session folder count as copies.
    const auto copies = [&] { return QDir(session).entryList({"*.txt"}, QDir::Files); };
    EXPECT_TRUE(copies().isEmpty());
    Type("x VAR BYTE\r\n");
    // The copy is written without any call by the test, so the test waits for it.
    ASSERT_TRUE(WaitFor([&] { return copies().size() == 1; }))
        << "a copy follows a change by itself";
    EXPECT_EQ(ReadFile(session + "/" + copies()[0]), QByteArray("' a\r\nx VAR BYTE\r\n"));
    EXPECT_EQ(QDir(dir.path() + "/" + kFolder).entryList(QDir::Files), QStringList{"a.bas"})
        << "nothing beside the user's file";
    ASSERT_TRUE(form->Documents().Save());
    // Storing the copies now drops the copy of a document that is saved.
    form->Documents().StoreRecoveryCopies();
    EXPECT_TRUE(copies().isEmpty()) << "a saved document needs no copy";
    Type("y VAR BYTE\r\n");
    form->Documents().StoreRecoveryCopies();
    EXPECT_EQ(copies().size(), 1);
    Answers() = {TMsgResult::No};
    // No to saving on close: the copy goes along with the unsaved text.
    form->DocumentCommands().Close();
    EXPECT_TRUE(copies().isEmpty()) << "closed without saving: the user gave the text up";
    form.reset();
    // Destroying the window ends the session and removes its folder.
    EXPECT_FALSE(QFileInfo::exists(session)) << "a clean end leaves no session behind";
}

// Run as a separate process by the test below: it keeps a recovery copy, as a
// running Quillpad does, and is killed without any clean-up.
TEST(RecoveryChildProcess, KeepsACopyAndIsKilled) {
    const QString folder = qEnvironmentVariable("VELMAR_RECOVERY_FOLDER");
    const QString file = qEnvironmentVariable("VELMAR_RECOVERY_FILE");
    // Without the folder from the parent, the test was run directly by the test runner and does
    // nothing.
    if (folder.isEmpty())
        GTEST_SKIP() << "started only by RecoveryIsOfferedAfterAKill";
    TRecoveryStore store(folder);
    ASSERT_TRUE(store.Start());
    // Copy 1 holds the text as UTF-8 bytes, with the code page and the file's disk state, as a
    // running window would store it.
    ASSERT_TRUE(store.Store(
        1, file, QString::fromUtf8("' Caf\u00e9\r\n' typed before the crash \u00b0\r\n").toUtf8(),
        TTextEncoding::Page("windows-1252"), TDiskState::Of(file)));
    // This process's own private home goes; nothing else is cleaned up.
    if (QDir::homePath().contains("velmar-test-"))
        QDir(QDir::homePath()).removeRecursively();
    // SIGKILL runs no destructor, so the copy stays as after a crash.
    std::raise(SIGKILL);
}

TEST_F(MainFixture, RecoveryIsOfferedAfterAKill) {
    const QByteArray original("' Caf\xe9\r\n");
    const QString f = File(kFolder + "/crash.bas", original);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child writes into the Recovery folder below this fixture's user data folder, where the
    // window looks at start-up.
    env.insert("VELMAR_RECOVERY_FOLDER", QuillpadUserDataFolder() + "/Recovery");
    env.insert("VELMAR_RECOVERY_FILE", f);
    child.setProcessEnvironment(env);
    // The same test program runs only the child test.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RecoveryChildProcess.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    // A crash exit shows that the kill happened; the child's output is printed when it did not.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
        << child.readAllStandardOutput().toStdString();

    // The offer comes during start-up, so its answer is queued before Create.
    Answers() = {TMsgResult::Yes};
    Create();
    ASSERT_EQ(Count(Shown(), "did not close normally"), 1);
    EXPECT_TRUE(Shown()[0].Text.contains(f));
    ASSERT_EQ(form->Documents().Current()->FileName, f);
    EXPECT_EQ(Text(), QString::fromUtf8("' Caf\u00e9\r\n' typed before the crash \u00b0\r\n"));
    // The recovered text is open and unsaved.
    EXPECT_TRUE(form->Pane().Modified());
    EXPECT_EQ(ReadFile(f), original) << "the file itself waits for the user's save";
    ASSERT_TRUE(form->Documents().Save());
    // Saving writes the text in the code page stored with the copy.
    EXPECT_EQ(ReadFile(f), QByteArray("' Caf\xe9\r\n' typed before the crash \xb0\r\n"));

    // Offered once: the next start asks nothing.
    form.reset();
    Shown().clear();
    // A new window after a clean end finds no copy to offer.
    Create();
    EXPECT_EQ(Count(Shown(), "did not close normally"), 0);
}

namespace {
QAction *EditAction(TMainForm &form, const QString &caption) {
    // Searches the second main menu by the start of each caption, returning null when nothing
    // matches.
    for (QAction *a : form.Actions().MainMenus()[1]->actions())
        if (a->text().startsWith(caption))
            return a;
    return nullptr;
}
} // namespace

TEST_F(MainFixture, EditCommandsFollowTheEditorAndTheClipboard) {
    const QString nul = File("nul.bas", QByteArray("a\0b\r\n", 5));
    Create();
    QAction *cut = EditAction(*form, "&Cut"), *copy = EditAction(*form, "C&opy"),
            *paste = EditAction(*form, "&Paste"), *del = EditAction(*form, "&Delete"),
            *undo = EditAction(*form, "&Undo"), *redo = EditAction(*form, "&Redo"),
            *all = EditAction(*form, "&Select All");
    ASSERT_TRUE(cut && copy && paste && del && undo && redo && all);
    EXPECT_EQ(redo->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z")})
        << "Ctrl+Y deletes the line";
    // The clipboard is emptied and events run, so Paste starts off.
    QGuiApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    struct State {
        bool Cut, Copy, Paste, Delete, Undo, Redo, All;
    };
    const auto check = [&](const char *when, State s) {
        EXPECT_EQ(cut->isEnabled(), s.Cut) << when;
        EXPECT_EQ(copy->isEnabled(), s.Copy) << when;
        EXPECT_EQ(paste->isEnabled(), s.Paste) << when;
        EXPECT_EQ(del->isEnabled(), s.Delete) << when;
        EXPECT_EQ(undo->isEnabled(), s.Undo) << when;
        EXPECT_EQ(redo->isEnabled(), s.Redo) << when;
        EXPECT_EQ(all->isEnabled(), s.All) << when;
    };
    // With no text, no undo history and no selection, every edit command is off, Select All
    // included.
    form->Editor()->setText("");
    form->Editor()->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    form->Editor()->selectAll(false);
    QCoreApplication::processEvents();
    check("empty", {false, false, false, false, false, false, false});
    Type("x VAR BYTE");
    // Typed text enables Undo and Select All; with nothing selected, Cut, Copy and Delete stay
    // off.
    check("typed", {false, false, false, false, true, false, true});
    form->Editor()->selectAll();
    check("selected", {true, true, false, true, true, false, true});
    form->Editor()->copy();
    // The clipboard change arrives as an event, so events run before Paste is checked.
    QCoreApplication::processEvents();
    check("copied", {true, true, true, true, true, false, true});
    form->EditMenu().Undo();
    // Undo empties the text again, so the commands that need text or a selection go off, while
    // Redo comes on and Paste stays on, since the clipboard still holds text.
    check("undone", {false, false, true, false, false, true, false});
    form->EditMenu().Redo();
    EXPECT_TRUE(undo->isEnabled() && !redo->isEnabled()) << "redone";
    // A read-only document takes nothing, but its text can be copied.
    form->DocumentCommands().Open(nul);
    form->Editor()->selectAll();
    // Read-only: only Copy and Select All work, and Paste stays off even with text on the
    // clipboard.
    check("read-only", {false, true, false, false, false, false, true});
    // The editor's pop-up shows the same states and the explorer's check mark.
    std::unique_ptr<QMenu> popup(form->EditorPopupMenu(1));
    for (QAction *a : popup->actions()) {
        if (a->text().startsWith("&Cut")) {
            EXPECT_FALSE(a->isEnabled());
        }
        if (a->text().startsWith("C&opy")) {
            EXPECT_TRUE(a->isEnabled());
        }
        if (a->text() == "Code E&xplorer") {
            EXPECT_TRUE(a->isCheckable());
            EXPECT_EQ(a->isChecked(), form->Explorer()->isVisible());
        }
    }
}

TEST_F(MainFixture, TabsMarkChangesCloseAndSelectOnRightClick) {
    const QString a = File("a.bas", "a\r\n");
    const QString b = File("b.bas", "b\r\n");
    Create();
    form->DocumentCommands().Open(a);
    form->DocumentCommands().Open(b);
    QTabBar *tabs = form->Layout().TabControl()->Tabs();
    // Three tabs: the document the window starts with, then a and b.
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_TRUE(tabs->tabsClosable());
    EXPECT_TRUE(tabs->usesScrollButtons());
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("b"));
    Type("more\r\n");
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("b*"));
    // The bar shows the mark, but Caption returns the name without it.
    EXPECT_EQ(form->Tabs().Caption(2), QStringLiteral("b"));
    EXPECT_TRUE(form->windowTitle().contains("(b.bas*)")) << form->windowTitle().toStdString();
    ASSERT_TRUE(form->Documents().Save());
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("b"));
    EXPECT_TRUE(form->windowTitle().contains("(b.bas)"));

    // A right click selects the tab, so "Close Page" closes that document.
    form->Editor()->insertAt("edit ", 0, 0);
    QTest::mouseClick(tabs, Qt::RightButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(form->Tabs().Current(), 1);
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("b*")) << "the other document keeps its mark";
    QAction *closePage = nullptr;
    for (QAction *act : tabs->actions())
        if (act->text().startsWith("C&lose Page"))
            closePage = act;
    ASSERT_NE(closePage, nullptr);
    closePage->trigger();
    ASSERT_EQ(form->Documents().Count(), 2);
    // a had no edits, so it closed without a question, and b moved to index 1.
    EXPECT_EQ(form->Documents().Item(1)->FileName, b) << "a was closed, b kept its edit";

    // The close button closes its own tab, asking for unsaved changes.
    Answers() = {TMsgResult::Cancel};
    // The close button asks about b's edit; Cancel keeps it, and No then closes it without saving.
    emit tabs->tabCloseRequested(1);
    EXPECT_EQ(form->Documents().Count(), 2) << "cancelled";
    Answers() = {TMsgResult::No};
    emit tabs->tabCloseRequested(1);
    EXPECT_EQ(form->Documents().Count(), 1);

    // The list button reaches every tab.
    QToolButton *list = form->Layout().TabControl()->ListButton();
    ASSERT_NE(list, nullptr);
    form->DocumentCommands().Open(a);
    // The list menu is filled just before it shows, so the signal is emitted by hand.
    emit list->menu()->aboutToShow();
    ASSERT_EQ(list->menu()->actions().size(), 2);
    // One entry for each tab, in tab order; the first selects tab 0.
    list->menu()->actions()[0]->trigger();
    EXPECT_EQ(form->Tabs().Current(), 0);
}

TEST_F(MainFixture, MissingEditorFontGivesTheDesktopsFixedWidthFont) {
    Create();
    const QString wanted = form->Options().Font.Name;
    const QsciLexer *lexer = form->Highlighting().Lexer();
    const QFont shown = lexer->defaultFont();
    // The wanted font is used when installed; otherwise the desktop's fixed-width font is used,
    // and in both cases the size comes from the options.
    if (QFontDatabase::families().contains(wanted, Qt::CaseInsensitive)) {
        EXPECT_EQ(shown.family(), wanted);
    } else {
        EXPECT_EQ(shown.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family())
            << wanted.toStdString();
    }
    EXPECT_EQ(shown.pointSize(), form->Options().Font.Size);
}

TEST_F(MainFixture, SaveAsDialogAddsTheSelectedFiltersExtension) {
    Create();
    Type("' new program\r\n");
    form->SaveDialogHook = nullptr; // the real dialog, answered below
    bool answered = false;
    // Runs once the modal dialog's own event loop is running.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        dlg->setDirectory(dir.path());
        // These object names belong to Qt's own, non-native file dialog.
        auto *types = dlg->findChild<QComboBox *>("fileTypeCombo");
        auto *name = dlg->findChild<QLineEdit *>("fileNameEdit");
        if (!types || !name)
            return;
        types->setCurrentIndex(1); // "PICBASIC PRO File (*.pbp)"
        name->setText("prog");
        answered = true;
        QMetaObject::invokeMethod(dlg, "accept");
    });
    // The name has no extension, so the extension of the selected filter is added.
    EXPECT_TRUE(form->Documents().SaveAs(form->Tabs().Current()));
    ASSERT_TRUE(answered);
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/prog.pbp"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/prog.bas"));
}

TEST_F(MainFixture, AssemblerDocumentsExplorerHasTheButtonFace) {
    const QString asmFile = File("prog.asm", "    movlw 1\r\n");
    const QString bas = File("prog.bas", "x VAR BYTE\r\n");
    Create();
    const auto corner = [&] {
        // A pixel near the bottom right of the tree's viewport lies past any item, so it shows the
        // background.
        QWidget *view = form->Explorer()->Tree()->viewport();
        const QImage img = view->grab().toImage();
        return img.pixelColor(img.width() - 2, img.height() - 2);
    };
    const QPalette pal = form->Explorer()->palette();
    // Unless the two palette colours differ, the two checks below could not tell the faces apart.
    ASSERT_NE(pal.color(QPalette::Button), pal.color(QPalette::Base));
    form->DocumentCommands().Open(asmFile);
    Idle();
    EXPECT_EQ(corner(), pal.color(QPalette::Button));
    form->DocumentCommands().Open(bas);
    Idle();
    EXPECT_EQ(corner(), pal.color(QPalette::Base));
}

TEST_F(MainFixture, HintGoesWhenADialogOpens) {
    Create();
    form->activateWindow();
    // Waits up to three seconds for the window to take focus before the test goes on.
    ASSERT_TRUE(
        WaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }, 3000));
    QWidget *hint = form->Dialogs().Hints()->Hint();
    hint->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(hint->isVisible());
    QDialog dlg(form.get());
    // open shows the dialog as window-modal without blocking, so the test can wait for the hint to
    // go.
    dlg.open();
    EXPECT_TRUE(WaitFor([&] { return !hint->isVisible(); }, 3000))
        << "no hint above a modal dialog";
    dlg.reject();
}

TEST_F(MainFixture, TabsFitTheirRowLargeAndSmall) {
    const QString a = File("blinking_lights.bas", "a\r\n");
    Create();
    form->DocumentCommands().Open(a);
    QTabBar *tabs = form->Layout().TabControl()->Tabs();
    // Checked with the current tab size, then again after the large-tab command toggles it.
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::processEvents();
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_LE(tabs->tabRect(i).height(), form->Layout().TabControl()->TabHeight())
                << "caption cut with large tabs " << form->WindowSettings().LargeTabs;
        form->Actions().Action(quillpad::TCommand::LargeTabs)->trigger();
    }
}
