// The main window's editing commands, outside programs, printing, help and
// update display, driven through the window's own menus and toolbars.
#include "MainFixture.h"
#include "UnitFolderSearch.h"
#include "cExternalTools.h"
#include "cHelp.h"
#include "cUpdateDisplay.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

using namespace velmar;

using namespace shelltest;
using namespace quillpad;

namespace {
// Searches only the actions placed directly on each top-level menu and matches the caption
// exactly, including its & marker. The first match wins, and null means no match.
QAction *MenuAction(TMainForm *form, const QString &caption) {
    for (QMenu *m : form->Actions().MainMenus())
        for (QAction *a : m->actions())
            if (a->text() == caption)
                return a;
    return nullptr;
}
// Toolbar actions are matched on iconText, not text, within the toolbar of that name.
QAction *ToolAction(TMainForm *form, const QString &bar, const QString &caption) {
    for (QAction *a : form->Actions().Toolbar(bar)->actions())
        if (a->iconText() == caption)
            return a;
    return nullptr;
}
void SelectLines(QsciScintilla *ed, int from, int to) {
    // Ending the selection at column 1 of the last line makes that line part of it.
    ed->setSelection(from, 0, to, 1);
}
} // namespace

TEST_F(MainFixture, BlockAndFindCommandsRunThroughTheWindow) {
    const QString f = File("c.bas", "a = 1\r\n\r\nb = 2\r\n");
    Create({f});
    QsciScintilla *ed = form->Editor();
    SelectLines(ed, 0, 2);
    // Counting parses before the command lets the wait below prove that the command started a new
    // one.
    const int parses = form->Schedule().ParsesStarted();
    ToolAction(form.get(), "Edit", "Comment")->trigger();
    // Non-blank lines get a leading quote, while the empty middle line is left as it is.
    EXPECT_EQ(Text(), QStringLiteral("'a = 1\r\n\r\n'b = 2\r\n"));
    EXPECT_TRUE(WaitFor([&] { return form->Schedule().ParsesStarted() > parses; }))
        << "commenting asks for a parse";
    EXPECT_TRUE(form->Pane().Modified());
    SelectLines(ed, 0, 2);
    ToolAction(form.get(), "Edit", "Uncomment")->trigger();
    EXPECT_EQ(Text(), QStringLiteral("a = 1\r\n\r\nb = 2\r\n"));
    ed->setCursorPosition(2, 0);
    ToolAction(form.get(), "Edit", "Indent")->trigger();
    EXPECT_EQ(ed->text(2), QStringLiteral("    b = 2\r\n"));
    ToolAction(form.get(), "Edit", "Outdent")->trigger();
    EXPECT_EQ(ed->text(2), QStringLiteral("b = 2\r\n"));

    // Find Next with a selected text that is absent says so.
    ed->setCursorPosition(0, 0);
    ed->insert("zz ");
    // The selected "zz" becomes the search string; since no later "zz" exists, the not-found
    // message is shown.
    ed->setSelection(0, 0, 0, 2);
    Shown().clear();
    MenuAction(form.get(), "Find &Next")->trigger();
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().back().Text, QStringLiteral("Search string 'zz' not found"));
    EXPECT_EQ(Shown().back().Kind, TMsgKind::Information);
}

TEST_F(MainFixture, LoaderEntriesStartTheLoaderWithTheirSwitch) {
    Create();
    const QString record = dir.path() + "/args.txt";
    // The script writes each argument in brackets on its own line, so an empty argument appears as
    // "[]" and four arguments give four lines.
    WriteScript(dir.path() + "/loader/vxloader",
                "for a in \"$@\"; do echo \"[$a]\" >> '" + record.toUtf8() + "'; done");
    TProgrammerObject *loader = form->Programmer().FindByName("Velmar Loader");
    ASSERT_TRUE(loader);
    loader->Path = dir.path() + "/loader";
    ASSERT_TRUE(form->Programmer().Select("Velmar Loader"));
    QMenu *view = form->Actions().MainMenus()[2];
    // Emitting aboutToShow on the third main menu makes the window recompute which loader entries
    // are visible.
    emit view->aboutToShow();
    ASSERT_TRUE(MenuAction(form.get(), "&Loader")->isVisible());
    ASSERT_TRUE(MenuAction(form.get(), "Loader O&ptions...")->isVisible());

    const QString port = LoaderComPort(form->Debugger()->ICDPortCombo()->currentText());
    const QString device = form->Mcu().DeviceBox()->currentText();
    // The new document has no file: the loader gets an empty quoted name.
    ToolAction(form.get(), "Compile and Program", "Information")->trigger();
    ASSERT_TRUE(WaitFor([&] { return ReadFile(record).count('\n') >= 4; }));
    EXPECT_EQ(QString::fromUtf8(ReadFile(record)),
              QStringLiteral("[]\n[-com%1]\n[-dPIC%2]\n[-iinformation]\n").arg(port, device));

    QFile::remove(dir.path() + "/loader/vxloader");
    emit view->aboutToShow();
    EXPECT_FALSE(MenuAction(form.get(), "&Loader")->isVisible())
        << "hidden when the loader is missing";
}

TEST_F(MainFixture, PrintCommandsFollowThePrinterAndHelpFollowsTheCaret) {
    Create();
    // The hook replaces printer detection, and the first menu's aboutToShow applies its answer to
    // both the menu and the toolbar entries.
    form->PrinterInstalledHook = [] { return false; };
    emit form->Actions().MainMenus()[0]->aboutToShow();
    EXPECT_FALSE(MenuAction(form.get(), "&Print")->isEnabled());
    EXPECT_FALSE(MenuAction(form.get(), "Print Pre&view...")->isEnabled());
    EXPECT_FALSE(ToolAction(form.get(), "Standard", "Print")->isEnabled());
    form->PrinterInstalledHook = [] { return true; };
    emit form->Actions().MainMenus()[0]->aboutToShow();
    EXPECT_TRUE(MenuAction(form.get(), "&Print")->isEnabled());
    EXPECT_TRUE(ToolAction(form.get(), "Standard", "Print")->isEnabled());

    // F1 on a command word opens its help page.
    QStringList topics;
    SetHelpHook([&](const QString &, const QString &topic) { topics << topic; });
    // The word is typed on a new line, which leaves the caret at its end when F1 runs.
    Type("\r\nhserout");
    QAction *f1 = nullptr;
    // The F1 command is found among the editor's own actions by its shortcut.
    for (QAction *a : form->Editor()->actions())
        if (a->shortcut() == QKeySequence(Qt::Key_F1))
            f1 = a;
    ASSERT_TRUE(f1);
    f1->trigger();
    // The hook is cleared before the asserts, which can return early, so it never outlives the
    // local list it appends to.
    SetHelpHook(nullptr);
    ASSERT_EQ(topics.size(), 1);
    EXPECT_TRUE(topics[0].startsWith("hserout")) << topics[0].toStdString();
}

TEST_F(MainFixture, UpdateDisplayCyclesInTheStatusBar) {
    Create();
    // No server configured: the check cannot be made, and says so.
    const QString texts[] = {"Checking for online updates...", "Unable to check for online updates",
                             ""};
    for (const QString &t : texts) {
        // Each advance shows the next text in status panel 2. After the third, empty text, the
        // tick count is back at 0.
        form->Status().AdvanceUpdateCycle();
        EXPECT_EQ(form->Status().Text(2), t);
    }
    EXPECT_EQ(form->Dialogs().UpdateDisplay().TickCount(), 0)
        << "the cycle ends and starts again from its first tick";
}

TEST_F(MainFixture, FirstStartSearchFindsTheCompilerFolder) {
    Create();
    QDir().mkpath(dir.path() + "/search/PBP3");
    ASSERT_TRUE(WriteFile(dir.path() + "/search/PBP3/pbpx.exe", "x"));
    TFormFolderSearch::SetSearchRoots({dir.path() + "/search"});
    // The stored path does not hold pbpx.exe, so the first-start search walks the given roots.
    form->CompilerOptions().Path = dir.path() + "/missing";
    form->CompilerOptions().Filename = "pbpx.exe";
    form->SearchCompilerOnFirstStart();
    // Search roots are set through a static call, so they are reset before the checks to leave
    // other tests unaffected.
    TFormFolderSearch::SetSearchRoots({});
    EXPECT_EQ(form->CompilerOptions().Path, dir.path() + "/search/PBP3");
}
