// The help window over the built manual, and the Help entries of Quillpad
// opening their pages in it.
#include "HelpTestUtil.h"
#include "UnitHelp.h"
#include "UnitICDDialogs.h"
#include "cHelp.h"
#include "cHint.h"
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace velmar;

using namespace helptest;
using namespace quillpad;

namespace {
struct HelpWindow : ::testing::Test {
    void SetUp() override { SetHelpFolder(BuiltManual()); }
    void TearDown() override {
        delete HelpViewerWindow();
        SetHelpFolder(QString());
    }
    static THelpViewer *Shown() {
        THelpViewer *v = HelpViewerWindow();
        return v && v->isVisible() ? v : nullptr;
    }
};
} // namespace

TEST_F(HelpWindow, EachRequestShowsItsPageAndAMissingOneTheContents) {
    struct Case {
        const char *file, *topic, *page, *title;
        bool note; // the status bar says the topic is missing
    };
    const Case cases[] = {
        {"QuillpadPlus.chm", "", "quillpad/index.html", "Quillpad, the IDE", false},
        {"/opt/x/QuillpadPlus.chm", "printpreview.htm", "quillpad/printpreview.htm",
         "Printing and print preview", false},
        {"vxloader.chm", "vxl_MenuOptionsDialog.html", "vxloader/vxl_MenuOptionsDialog.html",
         "vxloader Options dialog", false},
        {"Quintor.chm", "index.html#ProjectInformation", "quintor/index.html#ProjectInformation",
         "Quintor, the USB HID wizard", false},
        {"QuillpadPlus.chm", "pbp_preprocessor.html#if...else...endif",
         "quillpad/pbp_preprocessor.html#if...else...endif",
         "#DEFINE, #IF ... #ENDIF and the other conditional lines", false},
        {"QuillpadPlus.chm", "gone.htm", "index.html", "Velmar Studio manual", true},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(ShowHelpTopic(c.file, c.topic));
        THelpViewer *v = Shown();
        ASSERT_NE(v, nullptr) << c.topic;
        EXPECT_EQ(Relative(v->CurrentPage()), c.page) << c.topic;
        EXPECT_EQ(v->CurrentTitle(), c.title) << c.topic;
        EXPECT_EQ(!v->statusBar()->currentMessage().isEmpty(), c.note) << c.topic;
        EXPECT_FALSE(v->Browser()->toPlainText().trimmed().isEmpty());
    }
}

TEST_F(HelpWindow, ContentsIndexSearchAndBack) {
    ShowHelpTopic("QuillpadPlus.chm", "");
    THelpViewer *v = Shown();
    ASSERT_NE(v, nullptr);

    // Contents: the tree of contents.txt; choosing an entry opens its page.
    QTreeWidget *toc = v->Contents();
    ASSERT_GE(toc->topLevelItemCount(), 5);
    QTreeWidgetItem *vx = nullptr;
    for (int i = 0; i < toc->topLevelItemCount(); ++i)
        if (toc->topLevelItem(i)->text(0).startsWith("vxloader"))
            vx = toc->topLevelItem(i);
    ASSERT_NE(vx, nullptr);
    ASSERT_GE(vx->childCount(), 2);
    emit toc->itemActivated(vx->child(1), 0);
    EXPECT_EQ(Relative(v->CurrentPage()), "vxloader/commandline.html");

    // Index: one line per keyword and page; a keyword of several pages names them.
    QStringList lines;
    for (int i = 0; i < v->Index()->count(); ++i)
        lines << v->Index()->item(i)->text();
    EXPECT_EQ(lines.size(), QSet<QString>(lines.begin(), lines.end()).size());
    EXPECT_TRUE(lines.contains("bootloader - vxloader, the bootloader host"))
        << qPrintable(lines.filter("bootloader").join("|"));

    // Statement words are keywords; typing filters, Enter opens.
    v->IndexFilter()->setText("SEROUT2");
    int shown = 0;
    for (int i = 0; i < v->Index()->count(); ++i)
        shown += v->Index()->item(i)->isHidden() ? 0 : 1;
    EXPECT_GE(shown, 1);
    EXPECT_LT(shown, v->Index()->count());
    QTest::keyClick(v->IndexFilter(), Qt::Key_Return);
    EXPECT_EQ(Relative(v->CurrentPage()), "quillpad/serout2.html");

    // Search: pages holding every word.
    v->SearchBox()->setText("exit code console");
    v->RunSearch();
    QStringList found;
    for (int i = 0; i < v->SearchResults()->count(); ++i)
        found << v->SearchResults()->item(i)->text();
    EXPECT_TRUE(found.contains("vxloader command line and console mode"))
        << qPrintable(found.join("|"));
    v->SearchBox()->setText("zzzz-not-in-the-manual");
    v->RunSearch();
    EXPECT_EQ(v->SearchResults()->count(), 0);

    // Back retraces the pages.
    v->Browser()->backward();
    EXPECT_EQ(Relative(v->CurrentPage()), "vxloader/commandline.html");
}

TEST_F(HelpWindow, WithoutTheManualTheWindowSaysWhere) {
    SetHelpFolder(QDir::tempPath() + "/velmar-no-manual-here");
    EXPECT_TRUE(ShowHelpTopic("QuillpadPlus.chm", "options.htm"));
    THelpViewer *v = Shown();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->Browser()->toPlainText().contains("The manual was not found"));
}

TEST_F(HelpWindow, HelpAskedFromAModalDialogIsAWindowOfThatDialog) {
    QDialog dlg;
    THelpViewer *during = nullptr;
    bool visible = false;
    QTimer::singleShot(0, &dlg, [&] {
        ShowHelpTopic("QuillpadPlus.chm", "options.htm");
        during = HelpViewerWindow();
        visible = during && during->isVisible();
        dlg.reject();
    });
    dlg.exec();
    ASSERT_NE(during, nullptr);
    EXPECT_TRUE(visible);
    // The dialog still exists here: the window is its child, not blocked by it.
    EXPECT_EQ(HelpViewerWindow()->parentWidget(), &dlg);
}

// Quillpad's entries, through the functions its menus, keys and dialogs call.
TEST_F(HelpWindow, QuillpadEntriesOpenTheirPages) {
    EXPECT_TRUE(OpenIdeHelp(QString()));
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Relative(Shown()->CurrentPage()), "quillpad/index.html");

    // F1 on a statement: the hint table's topic.
    THint hint;
    ASSERT_TRUE(hint.HelpLookup("serout2"));
    EXPECT_TRUE(OpenIdeHelp(hint.HelpTopic()));
    EXPECT_EQ(Relative(Shown()->CurrentPage()), "quillpad/serout2.html");
    EXPECT_TRUE(Shown()->Browser()->toPlainText().contains("SEROUT2 DataPin{\\FlowPin},Mode"));

    // Help > Loader Help Topics: the loader's book, whatever its folder.
    EXPECT_TRUE(OpenHelpTopic("/somewhere/VXLoader/vxLoader.chm", QString()));
    EXPECT_EQ(Relative(Shown()->CurrentPage()), "vxloader/index.html");

    // The debugger's connection dialogs.
    EXPECT_TRUE(OpenICDHelpTopic());
    EXPECT_EQ(Relative(Shown()->CurrentPage()), "quillpad/ICDConnectionTimeout.html");
}
