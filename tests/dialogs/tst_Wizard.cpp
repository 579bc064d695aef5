// Add-programmer wizard: page flow, MPLAB options and modes, every check and
// message, storing the result; and the window driven through its buttons.
#include "DialogsTestUtil.h"
#include "UnitAddProgrammer.h"
#include "cProgrammer.h"
#include "cProgrammerMenu.h"
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace dlgtest;
using namespace quillpad;
using W = TAddProgrammerWizard;

namespace {

// Line ends are CRLF; EPIC's display name has spaces around it; Broken has an empty Filename;
// Loader's display name matches an installed entry; MPLAB direct has no Display and ready Params;
// the last section, named with spaces around it, lists the development modes, and its Emulator
// value "x" is not a number.
const QByteArray kIni =
    "[MPLAB IDE]\r\nDisplay=MPLAB\r\nFilename=mplab.exe\r\nParams=option-screen\r\n"
    "[EPIC]\r\nDisplay= EPICWin \r\nFilename=epicwin.exe\r\nParams=-pPIC$target-device$ "
    "$hex-filename$\r\n"
    "[Broken]\r\nFilename=\r\n"
    "[Loader]\r\nDisplay=velmar loader\r\nFilename=vxloader\r\n"
    "[MPLAB direct]\r\nFilename=MPLAB.EXE\r\nParams=mode=3\r\n"
    "[ mplab-development-mode ]\r\nEditor=1\r\nSimulator=2\r\nEmulator=x\r\n";

struct WizardTest : ::testing::Test {
    QTemporaryDir app, tools;
    // Default entries are present from the start; the refusals below show that "velmar loader" and
    // "Microengineering labs PROGRAMMER" count as already installed whatever their case.
    TProgrammer programmers; // the default entries
    std::unique_ptr<W> w;
    QList<QPair<QString, QString>> messages;
    QStringList searches;
    // An empty answer makes the search hook report nothing found.
    QString searchAnswer; // "" = not found

    // A null array leaves the current programmer.ini in place; each call builds a fresh wizard
    // whose message and search callbacks record into the fixture.
    void Make(const QByteArray &ini) {
        if (!ini.isNull())
            WriteFile(app.path() + "/programmer.ini", ini);
        w = std::make_unique<W>(programmers);
        w->ApplicationFolder = app.path();
        w->FirstFolder = tools.path();
        w->OnMessage = [this](const QString &t, const QString &m) { messages.append({t, m}); };
        w->OnFolderSearch = [this](const QString &caption, const QString &file, QString &folder) {
            searches << caption + "|" + file;
            folder = searchAnswer;
            return !searchAnswer.isEmpty();
        };
    }
    // Position of a section in the wizard's list, -1 when absent.
    int Section(const QString &name) const { return int(w->Sections().indexOf(name)); }
};

} // namespace

TEST_F(WizardTest, ListsAndStartPages) {
    Make(kIni);
    w->Open(W::pgAvailable);
    // Programmer sections come in file order, without the development-mode section, whose keys are
    // the modes.
    EXPECT_EQ(w->Sections(),
              (QStringList{"MPLAB IDE", "EPIC", "Broken", "Loader", "MPLAB direct"}));
    EXPECT_EQ(w->Modes(), (QStringList{"Editor", "Simulator", "Emulator"}));
    EXPECT_EQ(w->Page(), 0);
    EXPECT_EQ(w->SelectedSection, 0);
    EXPECT_EQ(w->FolderText, "[not-defined]");
    EXPECT_FALSE(w->BackEnabled());
    EXPECT_TRUE(w->NextEnabled());
    EXPECT_EQ(W::PageTitle(0), "Available Programmers");
    EXPECT_EQ(W::PageTitle(6), "Select Parameters");

    // Only the development modes: no programmer to list, the wizard starts at page 3.
    QTemporaryDir other;
    WriteFile(other.path() + "/programmer.ini", "[mplab-development-mode]\nEditor=1\n");
    w->ApplicationFolder = other.path();
    w->Open(W::pgAvailable);
    EXPECT_EQ(w->Page(), W::pgDisplayName);
    EXPECT_FALSE(w->BackEnabled());
    EXPECT_FALSE(w->NextEnabled()); // the display name is blank
}

TEST_F(WizardTest, MplabOptionsAndDevelopmentMode) {
    struct Case {
        int mode;
        bool maximize, start;
        const char *params;
    };
    // mode is an index into Modes and its value ends the params: index 1 is Simulator=2, index 0
    // Editor=1, index 2 Emulator=x is not a number and falls back to mode=1.
    const Case cases[] = {
        {1, false, true, "maximize=false, start=true, mode=2"},
        {0, true, false, "maximize=true, start=false, mode=1"},
        {2, false, false, "maximize=false, start=false, mode=1"}}; // "x" is not a number
    for (const Case &c : cases) {
        Make(kIni);
        w->Open(W::pgAvailable);
        w->SelectedSection = Section("MPLAB IDE");
        // Next returns true only when the wizard finishes; an MPLAB section with "option-screen"
        // goes from page 0 to the options page, then the mode page.
        EXPECT_FALSE(w->Next());
        ASSERT_EQ(w->Page(), W::pgOptions);
        // The options start with no maximize and auto start on.
        EXPECT_FALSE(w->Maximize);
        EXPECT_TRUE(w->AutoStart);
        w->Maximize = c.maximize;
        w->AutoStart = c.start;
        EXPECT_FALSE(w->Next());
        ASSERT_EQ(w->Page(), W::pgMode);
        w->SelectedMode = c.mode;
        EXPECT_TRUE(w->Next());
        EXPECT_EQ(w->Params, c.params);
        EXPECT_EQ(w->DisplayName, "MPLAB");
        EXPECT_EQ(w->Filename, "mplab.exe");
        // NeedsLocate means the executable's folder is still to be found when the entry is stored.
        EXPECT_TRUE(w->NeedsLocate);
    }
    // MPLAB with a ready parameter line and no "option-screen" is taken at once.
    Make(kIni);
    w->Open(W::pgAvailable);
    w->SelectedSection = Section("MPLAB direct");
    EXPECT_TRUE(w->Next());
    EXPECT_EQ(w->Params, "mode=3");
    EXPECT_EQ(w->DisplayName, "MPLAB direct"); // no "Display": the section name
    // Without development modes page 1 finishes the wizard.
    Make("[M]\nFilename=mplab.exe\n");
    w->Open(W::pgAvailable);
    EXPECT_FALSE(w->Next());
    EXPECT_TRUE(w->Next());
    EXPECT_EQ(w->Params, "maximize=false, start=true");
}

TEST_F(WizardTest, RefusalsAndTheirMessages) {
    Make(kIni);
    w->Open(W::pgAvailable);
    // Loader's display name is already installed and Broken has no filename; each refusal keeps
    // page 0 and sends one message.
    w->SelectedSection = Section("Loader");
    EXPECT_FALSE(w->Next());
    EXPECT_EQ(w->Page(), W::pgAvailable);
    w->SelectedSection = Section("Broken");
    EXPECT_FALSE(w->Next());
    EXPECT_EQ(w->Page(), W::pgAvailable);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].first, "Install new programmer...");
    EXPECT_EQ(messages[0].second,
              "Velmar Studio already has velmar loader installed, please select another device.");
    EXPECT_EQ(messages[1].first, "Add new programmer...");
    EXPECT_EQ(messages[1].second,
              "Broken does not have a valid executable name specified in \"programmer.ini\".");

    // A duplicate chosen after the MPLAB pages also returns to page 0.
    programmers.Add("MPLAB", "[not-defined]", "", "mplab.exe");
    w->SelectedSection = Section("MPLAB IDE");
    w->Next();
    w->Next();
    EXPECT_FALSE(w->Next());
    EXPECT_EQ(w->Page(), W::pgAvailable);
    EXPECT_EQ(messages.size(), 3);
}

TEST_F(WizardTest, CustomEntryPagesButtonsAndChecks) {
    Make(kIni);
    w->Open(W::pgAvailable);
    w->DisplayName = "left over";
    // Choosing a custom entry instead of the list disables the list and clears a left-over display
    // name.
    w->SetInstallSelected(false);
    EXPECT_FALSE(w->ListEnabled());
    EXPECT_EQ(w->DisplayName, "");
    EXPECT_FALSE(w->Next());
    ASSERT_EQ(w->Page(), W::pgDisplayName);
    EXPECT_TRUE(w->BackEnabled());
    EXPECT_FALSE(w->NextEnabled());
    // A name of only spaces still counts as blank.
    w->DisplayName = "  ";
    EXPECT_FALSE(w->NextEnabled());
    // This differs from a default entry only in case and is refused.
    w->DisplayName = "Microengineering labs PROGRAMMER";
    EXPECT_FALSE(w->Next());
    EXPECT_EQ(w->Page(), W::pgDisplayName);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].first, "Add new programmer");
    EXPECT_EQ(messages[0].second,
              "Sorry, Microengineering labs PROGRAMMER is already assigned, please try typing in "
              "another display name");
    w->DisplayName = "My Programmer";
    w->Next();
    ASSERT_EQ(w->Page(), W::pgExecutable);
    EXPECT_FALSE(w->NextEnabled());
    w->Filename = "myprog";
    w->Next();
    ASSERT_EQ(w->Page(), W::pgPath);

    // Not in the first folder, not found anywhere.
    w->FindAutomatically();
    EXPECT_EQ(w->FolderText, "[unable to locate myprog]");
    EXPECT_EQ(searches, QStringList{"Searching for programmer, please wait...|myprog"});
    // Found by the search.
    searchAnswer = app.path() + "/";
    w->FindAutomatically();
    EXPECT_EQ(w->FolderText, app.path());
    // In the first folder: no search.
    WriteScript(tools.path(), "myprog", "true");
    w->FindAutomatically();
    EXPECT_EQ(w->FolderText, tools.path());
    EXPECT_EQ(searches.size(), 2);

    w->Next();
    ASSERT_EQ(w->Page(), W::pgParameters);
    // On the parameters page Next is off and Cancel reads "Finished".
    EXPECT_FALSE(w->NextEnabled());
    EXPECT_EQ(w->CancelCaption(), "Finished");
    EXPECT_TRUE(w->CancelButton());
    w->Params = "-p $hex-filename$";
    // Going back keeps the entered values and the caption returns to "Cancel".
    w->Back();
    EXPECT_EQ(w->Page(), W::pgPath);
    EXPECT_EQ(w->CancelCaption(), "Cancel");
    w->Back();
    w->Back();
    EXPECT_EQ(w->Page(), W::pgDisplayName);
    w->Back();
    EXPECT_EQ(w->Page(), W::pgAvailable);

    // StoreNew uses the values entered even after stepping back to page 0, including the folder
    // found in the first folder.
    ASSERT_TRUE(w->StoreNew(programmers));
    ASSERT_TRUE(programmers.FindByName("My Programmer"));
    EXPECT_EQ(programmers.Current.DisplayName, "My Programmer");
    EXPECT_EQ(programmers.Current.Path, tools.path());
    EXPECT_EQ(programmers.Current.Params, "-p $hex-filename$");
    EXPECT_EQ(programmers.Current.Filename, "myprog");
}

TEST_F(WizardTest, StoringAnEntryFromTheListLocatesItsExecutable) {
    Make(kIni);
    w->Open(W::pgAvailable);
    w->SelectedSection = Section("EPIC");
    // EPIC finishes on the first Next; storing then asks the search hook once for its executable.
    ASSERT_TRUE(w->Next());
    EXPECT_EQ(w->DisplayName, "EPICWin");
    EXPECT_TRUE(w->NeedsLocate);
    searchAnswer = app.path();
    ASSERT_TRUE(w->StoreNew(programmers));
    EXPECT_EQ(programmers.Current.DisplayName, "EPICWin");
    EXPECT_EQ(programmers.Current.Path, app.path());
    EXPECT_EQ(programmers.Current.Params, "-pPIC$target-device$ $hex-filename$");
    EXPECT_EQ(searches, QStringList{"Searching for programmer, please wait...|epicwin.exe"});

    // Not found: stored without a folder.
    searchAnswer.clear();
    Make(kIni);
    w->Open(W::pgAvailable);
    w->SelectedSection = Section("MPLAB direct");
    ASSERT_TRUE(w->Next());
    ASSERT_TRUE(w->StoreNew(programmers));
    EXPECT_EQ(programmers.FindByName("MPLAB direct")->Path, "[not-defined]");
}

TEST_F(WizardTest, WindowAddsFromTheListAndEditsTheCurrentEntry) {
    WriteFile(app.path() + "/programmer.ini", kIni);
    programmers.ApplicationFolder = app.path();
    TFormAddProgrammer form(programmers);
    QStringList captions;
    // This hook always answers with the tools folder.
    form.SetFolderSearch([&](const QString &caption, const QString &file, QString &folder) {
        captions << caption + "|" + file;
        folder = tools.path();
        return true;
    });
    WhenModal([&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Add New Programmer");
        EXPECT_EQ(form.TitleText(), "Available Programmers");
        EXPECT_FALSE(form.BackButton()->isEnabled());
        // Row 1 is EPIC in section order; Next on it finishes and closes the dialog.
        form.findChild<QListWidget *>("ListProgrammers")->setCurrentRow(1); // EPIC
        form.NextButton()->click();
    });
    ASSERT_TRUE(form.AddNew());
    EXPECT_EQ(programmers.Current.DisplayName, "EPICWin");
    EXPECT_EQ(programmers.Current.Path, tools.path());
    EXPECT_EQ(captions, QStringList{"Searching for programmer, please wait...|epicwin.exe"});

    // Edit starts at the executable page with the current values.
    QString exeShown, exampleShown;
    // Editing opens on page 4 with Back disabled and the current filename shown; a name typed in
    // its place is saved to both the list entry and Current.
    WhenModal([&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Editing EPICWin");
        EXPECT_EQ(form.CurrentPage(), 4);
        EXPECT_EQ(form.TitleText(), "Select Programmer Executable");
        EXPECT_FALSE(form.BackButton()->isEnabled());
        exeShown = form.findChild<QLineEdit *>("EditFilename")->text();
        auto *exe = form.findChild<QLineEdit *>("EditFilename");
        exe->clear();
        QTest::keyClicks(exe, "epic2.exe");
        form.NextButton()->click();
        EXPECT_EQ(form.findChild<QLabel *>("LabelFolder")->text(), tools.path());
        form.NextButton()->click();
        EXPECT_EQ(form.CancelButton()->text(), "Finished");
        auto *link = form.findChild<QLabel *>("LabelExampleLink");
        // Activating the example link hides it; the example text joins the display name and the
        // params from the ini.
        emit link->linkActivated("#");
        EXPECT_FALSE(link->isVisibleTo(d));
        exampleShown = form.findChild<QLabel *>("LabelExample")->text();
        form.CancelButton()->click();
    });
    ASSERT_TRUE(form.EditCurrent());
    EXPECT_EQ(exeShown, "epicwin.exe");
    EXPECT_EQ(exampleShown, "EPICWin Example : -pPIC$target-device$ $hex-filename$");
    EXPECT_EQ(programmers.FindByName("EPICWin")->Filename, "epic2.exe");
    EXPECT_EQ(programmers.Current.Filename, "epic2.exe");

    // Cancel on an inner page stores nothing.
    const size_t before = programmers.List.size();
    // AddNew returns false and the list keeps its size.
    WhenModal([&](QDialog *) { form.CancelButton()->click(); });
    EXPECT_FALSE(form.AddNew());
    EXPECT_EQ(programmers.List.size(), before);
}

TEST(ProgrammerMenu, InstallEntryFirstFifteenNamesAndChoice) {
    TProgrammer programmers;
    // Sixteen entries "Prog 01" to "Prog 16" join the two defaults, 18 in all.
    for (int i = 1; i <= 16; ++i)
        programmers.Add(QStringLiteral("Prog %1").arg(i, 2, 10, QLatin1Char('0')), "[not-defined]",
                        "", "p");
    programmers.Select("Prog 03");
    QMenu menu;
    int installs = 0, selections = 0;
    FillProgrammerMenu(
        &menu, programmers, [&] { ++installs; }, [&] { ++selections; });
    const QList<QAction *> actions = menu.actions();
    // The install item and a separator, then at most 15 entries: the two defaults, then Prog 01 to
    // Prog 13.
    ASSERT_EQ(actions.size(), 2 + 15);
    EXPECT_EQ(actions[0]->text(), "&Install New Programmer...");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Velmar Loader");
    EXPECT_EQ(actions[16]->text(), "Prog 13"); // 18 entries, 15 shown
    for (int i = 2; i < actions.size(); ++i)
        EXPECT_EQ(actions[i]->isChecked(), actions[i]->text() == "Prog 03") << i;
    actions[0]->trigger();
    EXPECT_EQ(installs, 1);
    // actions[3] is the second default entry; triggering it selects that entry and makes it
    // current.
    actions[3]->trigger();
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(programmers.Current.DisplayName, "microEngineering Labs Programmer");
}
