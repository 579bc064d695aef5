// "Compile and Program Options": controls and settings, OK and Escape, the
// folder buttons, the programmer group's checks and messages; the "Folder
// Search" dialog; the compiler drop-down.
#include "DialogsTestUtil.h"
#include "UnitFolderSearch.h"
#include "UnitOptions.h"
#include "cCompilerMenu.h"
#include "cCompilerOptions.h"
#include "cDialogs.h"
#include "cHelp.h"
#include "cProgrammer.h"
#include "cSettings.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace velmar;

using namespace dlgtest;
using namespace quillpad;

namespace {
// comp holds an executable script that prints a version line. compiler.txt in the application
// folder names "fakepbp", which FindManually later reports as Filename.
struct OptionsDialogTest : ::testing::Test {
    QTemporaryDir app, comp;
    TCompilerOptions options;
    TProgrammer programmers;
    void SetUp() override {
        Clear();
        // A stand-in compiler that prints its version.
        WriteScript(comp.path(), "fakepbp", "echo 'Fake compiler 2.6.0.1'");
        WriteFile(app.path() + "/compiler.txt", "fakepbp\n");
        options.ApplicationFolder = app.path();
        programmers.ApplicationFolder = app.path();
    }
    void TearDown() override {
        TFolderDlg::SetBrowseHook(nullptr);
        Clear();
    }
    // Deletes every key the options, history and programmer lists write, so each test starts
    // without stored values.
    static void Clear() {
        TRegistry reg;
        for (const QString &k :
             {TCompilerOptions::CompilerKey, TCompilerOptions::AssemblerKey,
              TCompilerHistory::KeyPath, TProgrammer::AvailableKey, TProgrammer::CurrentKey})
            reg.DeleteKey(k);
        reg.Sync();
    }
};
} // namespace

// After Escape the options keep their values, except the long-words box, which applies on click.
// After OK the controls are copied, and the programmer list is saved with its two entries.
TEST_F(OptionsDialogTest, ControlsShowTheSettingsOkCopiesEscapeDoesNot) {
    options.COFF = true;
    options.MPASMListingFile = false;
    options.CommandLine = "-v";
    TFormOptions dlg(options, programmers);
    auto *coff = dlg.findChild<QCheckBox *>("CheckCOFF");
    auto *listing = dlg.findChild<QCheckBox *>("CheckMPASMListing");
    auto *line = dlg.findChild<QLineEdit *>("EditCommandLine");
    auto *longWords = dlg.findChild<QCheckBox *>("CheckLongWords");
    ASSERT_TRUE(coff && listing && line && longWords);
    EXPECT_EQ(longWords->toolTip(), "PBPL for PIC18 only");

    WhenModal([&](QDialog *d) {
        EXPECT_TRUE(coff->isChecked());
        EXPECT_FALSE(listing->isChecked());
        EXPECT_EQ(line->text(), "-v");
        EXPECT_EQ(dlg.FolderText(), "[not defined]");
        coff->setChecked(false);
        line->setText("-z");
        longWords->click(); // takes effect at once
        d->reject();        // Escape
    });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_TRUE(options.COFF);
    EXPECT_EQ(options.CommandLine, "-v");
    EXPECT_TRUE(options.PBPLUsed);

    WhenModal([&](QDialog *d) {
        coff->setChecked(false);
        listing->setChecked(true);
        line->setText("-z");
        d->findChild<QPushButton *>("ButtonOK")->click();
    });
    EXPECT_TRUE(dlg.Execute());
    EXPECT_FALSE(options.COFF);
    EXPECT_TRUE(options.MPASMListingFile);
    EXPECT_EQ(options.CommandLine, "-z");
    EXPECT_FALSE(dlg.CompilerFolderChanged());
    TRegistry reg; // OK saved the programmer list
    ASSERT_TRUE(reg.OpenKey(TProgrammer::AvailableKey, false));
    EXPECT_EQ(reg.ReadIntegerDef("Count", -1), 2);
}

TEST_F(OptionsDialogTest, FindManuallyUsesTheChosenFolderAtOnce) {
    TFormOptions dlg(options, programmers);
    QString title, caption;
    TFolderDlg::SetBrowseHook([&](TFolderDlg &f, QString &path) {
        title = f.Title;
        caption = f.Caption;
        path = comp.path() + "/";
        return true;
    });
    WhenModal([&](QDialog *d) {
        dlg.FindManually();
        EXPECT_EQ(dlg.FolderText(), QDir::toNativeSeparators(comp.path()));
        EXPECT_EQ(dlg.findChild<QLabel *>("LabelFolder")->toolTip(),
                  QDir::toNativeSeparators(comp.path()));
        d->reject(); // the folder is already in use
    });
    dlg.Execute();
    EXPECT_EQ(title, "Please select the folder that contains the PICBasic compiler and assembler:");
    EXPECT_EQ(caption, "Select Folder");
    EXPECT_EQ(options.Path, comp.path());
    EXPECT_EQ(options.Filename, "fakepbp");
    EXPECT_EQ(options.Version, "2.6.0.1");
    EXPECT_EQ(options.History.FileNameOf("2.6.0.1"), comp.path() + "/fakepbp");
    EXPECT_TRUE(dlg.CompilerFolderChanged());

    // "Default Path" forgets the folder: without the installer's entry it stays undefined.
    dlg.DefaultPath();
    EXPECT_EQ(options.Path, "[not defined]");
    EXPECT_EQ(dlg.FolderText(), "[not defined]");
    EXPECT_EQ(options.Version, "0.0.0.0");
}

// The button and F1 both open the options topic of the application's help file.
TEST_F(OptionsDialogTest, HelpButtonAndF1OpenTheOptionsTopic) {
    TFormOptions dlg(options, programmers);
    QStringList opened;
    SetHelpHook([&](const QString &file, const QString &topic) {
        opened << QFileInfo(file).fileName() + "|" + topic;
    });
    WhenModal([&](QDialog *d) {
        d->findChild<QPushButton *>("ButtonHelp")->click();
        QTest::keyClick(d, Qt::Key_F1);
        d->reject();
    });
    dlg.Execute();
    SetHelpHook(nullptr);
    EXPECT_EQ(opened,
              (QStringList{"QuillpadPlus.chm|options.htm", "QuillpadPlus.chm|options.htm"}));
}

// The list holds two default entries plus "Extra". Removing the default loader is refused with a
// message. activated is emitted by hand because setCurrentIndex alone does not emit it, and the
// dialog changes the current programmer only on that signal. A No answer keeps the entry; a Yes
// removes it and makes the loader current again.
TEST_F(OptionsDialogTest, RemoveProgrammerChecksAndMessages) {
    TMessageRecorder rec;
    programmers.Add("Extra", "[not-defined]", "-x", "extra");
    TFormOptions dlg(options, programmers);
    auto *list = dlg.findChild<QComboBox *>("ListProgrammers");
    WhenModal([&](QDialog *d) {
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->currentText(), "Velmar Loader");
        dlg.RemoveProgrammer(); // the loader
        list->setCurrentIndex(2);
        emit list->activated(2);
        EXPECT_EQ(programmers.Current.DisplayName, "Extra");
        TMessageRecorder::Answer = TMsgResult::No;
        dlg.RemoveProgrammer();
        EXPECT_EQ(list->count(), 3);
        TMessageRecorder::Answer = TMsgResult::Yes;
        dlg.RemoveProgrammer();
        d->reject();
    });
    dlg.Execute();
    ASSERT_EQ(TMessageRecorder::Shown.size(), 3);
    EXPECT_EQ(TMessageRecorder::Shown[0].Title, "Unable to remove...");
    EXPECT_EQ(TMessageRecorder::Shown[0].Text,
              "Velmar Loader is a default Velmar Studio programmer and cannot be deleted.");
    EXPECT_EQ(TMessageRecorder::Shown[1].Title, "Remove programmer...");
    EXPECT_EQ(TMessageRecorder::Shown[1].Text, "Are you sure you want to remove Extra");
    EXPECT_EQ(TMessageRecorder::Shown[1].Buttons, mbYes | mbNo);
    EXPECT_FALSE(programmers.FindByName("Extra"));
    EXPECT_EQ(programmers.Current.DisplayName, "Velmar Loader"); // the removed entry was current

    // The last remaining entry stays.
    TProgrammer single;
    // Clearing the list first leaves exactly one entry. Removing it must be refused, which adds a
    // fourth recorded message.
    single.List.clear();
    single.Add("Only One", "[not-defined]", "", "one");
    single.Select("Only One");
    TFormOptions lone(options, single);
    WhenModal([&](QDialog *d) {
        lone.RemoveProgrammer();
        d->reject();
    });
    lone.Execute();
    ASSERT_EQ(TMessageRecorder::Shown.size(), 4);
    EXPECT_EQ(TMessageRecorder::Shown[3].Text,
              "Unable to remove, at least one programmer entry must be active.");
    EXPECT_EQ(single.List.size(), 1u);
}

// With no compiler there is a single disabled entry. After two SetCompilerFolder calls the history
// holds both versions, sorted, with the last one set checked. Triggering the checked entry does
// not call the callback; the other switches path and version and calls it once. Each fill replaces
// the menu's earlier actions.
TEST_F(OptionsDialogTest, CompilerMenuListsSortsChecksAndSwitches) {
    QMenu menu;
    int switched = 0;
    FillCompilerMenu(&menu, options, [&] { ++switched; });
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "Compiler Not Installed");
    EXPECT_FALSE(menu.actions()[0]->isEnabled());

    QTemporaryDir other;
    WriteScript(other.path(), "fakepbp", "echo 'Fake compiler 3.1.0.4'");
    options.SetCompilerFolder(other.path());
    options.SetCompilerFolder(comp.path()); // current: 2.6.0.1
    FillCompilerMenu(&menu, options, [&] { ++switched; });
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "PBPX 2.6.0.1");
    EXPECT_TRUE(menu.actions()[0]->isChecked());
    EXPECT_EQ(menu.actions()[1]->text(), "PBPX 3.1.0.4");
    EXPECT_FALSE(menu.actions()[1]->isChecked());

    menu.actions()[0]->trigger(); // the current compiler: nothing changes
    EXPECT_EQ(switched, 0);
    menu.actions()[1]->trigger();
    EXPECT_EQ(switched, 1);
    EXPECT_EQ(options.Path, other.path());
    EXPECT_EQ(options.Version, "3.1.0.4");

    // A compiler whose executable is gone is not listed.
    QFile::remove(comp.path() + "/fakepbp");
    FillCompilerMenu(&menu, options, nullptr);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "PBPX 3.1.0.4");
}

// "pbpx.exe" finds "PBPX.EXE", so names match case-insensitively, and the folder without it is
// ignored. Caption is cleared once Execute returns.
TEST(FolderSearchDialog, FindsTheFolderAndClearsItsCaption) {
    QTemporaryDir root;
    WriteFile(root.path() + "/a/b/c/PBPX.EXE", "x");
    WriteFile(root.path() + "/z/readme.txt", "x");
    TFormFolderSearch dlg;
    dlg.Roots = {root.path()};
    dlg.Caption = "Searching for PICBASIC folder, please wait...";
    dlg.FileNames = {"pbpx.exe"};
    QString captionShown;
    WhenModal([&](QDialog *) { captionShown = dlg.CaptionLine(); });
    dlg.Execute();
    EXPECT_TRUE(dlg.Found());
    EXPECT_EQ(dlg.Folder(), root.path() + "/a/b/c");
    EXPECT_EQ(dlg.Caption, "");
    if (!captionShown.isEmpty()) { // the search may end before the step runs
        EXPECT_EQ(captionShown, "Searching for PICBASIC folder, please wait...");
    }

    // Nothing found; the default caption when the caller set none.
    dlg.FileNames = {"nothere.exe"};
    // show() alone starts the search. CaptionLine shows the default text because Execute cleared
    // Caption, and WaitFor lets the dialog close itself when the search ends.
    dlg.show();
    EXPECT_EQ(dlg.CaptionLine(), "Searching for folder, please wait...");
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_FALSE(dlg.Found());
}

// The file sits at the root, so the search can succeed before the cancel. A cancelled search still
// reports nothing found and an empty folder. The static Search finds "pbpx.exe" when asked for
// "PBPX.exe". The roots are reset afterwards, since SetSearchRoots is static.
TEST(FolderSearchDialog, CancelLeavesFoundFalseEvenWhenTheSearchSucceeds) {
    QTemporaryDir root;
    WriteFile(root.path() + "/pbpx.exe", "x"); // found at once
    TFormFolderSearch dlg;
    dlg.Roots = {root.path()};
    dlg.FileNames = {"pbpx.exe"};
    dlg.show(); // starts the thread
    QThread::msleep(50);
    dlg.CancelSearch();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Found());
    EXPECT_EQ(dlg.Folder(), "");

    // The same search without cancelling finds it.
    QString folder;
    TFormFolderSearch::SetSearchRoots({root.path()});
    EXPECT_TRUE(TFormFolderSearch::Search(nullptr, "Searching for loader, please wait...",
                                          {"PBPX.exe"}, folder));
    TFormFolderSearch::SetSearchRoots({});
    EXPECT_EQ(folder, root.path());
}
