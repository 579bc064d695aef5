// vxloader's Help entries: the Help menu and the Options dialog's "Help...".
#include "UnitHelp.h"
#include "UnitMain.h"
#include "UnitOptions.h"
#include "cCommandLine.h"
#include <QAction>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace velmar;

using namespace vxloader;

// Checks that the Help Topics menu entry and the Options dialog's "Help..." button each send one
// help request, using a hook that records the file and topic instead of opening anything. The menu
// asks for the help file with an empty topic, while the dialog names its own page.
TEST(LoaderHelp, MenuAndOptionsDialogOpenTheirTopics) {
    QStringList asked;
    SetHelpRequestHook(
        [&](const QString &file, const QString &topic) { asked << file + "|" + topic; });
    {
        TFormMain w(TCommandLine::Parse({}));
        QAction *topics = nullptr;
        for (QAction *a : w.findChildren<QAction *>())
            if (a->text() == "&Help Topics...")
                topics = a;
        ASSERT_NE(topics, nullptr);
        topics->trigger();
    }
    {
        TLoaderOptions o;
        TFormOptions dlg(o, false);
        QPushButton *help = nullptr;
        for (QPushButton *b : dlg.findChildren<QPushButton *>())
            if (b->text() == "Help...")
                help = b;
        ASSERT_NE(help, nullptr);
        help->click();
    }
    // The hook is cleared before the assertions because its lambda captures the local list by
    // reference and must not stay installed once this test returns.
    SetHelpRequestHook(nullptr);
    EXPECT_EQ(asked, (QStringList{"vxloader.chm|", "vxloader.chm|vxl_MenuOptionsDialog.html"}));
}
