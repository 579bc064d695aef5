// The wizard's Help button opens the manual at the part of the page shown.
#include "UnitHelp.h"
#include "UnitMain.h"
#include <QPushButton>
#include <gtest/gtest.h>

using namespace velmar;

using namespace quintor;

// The hook records each help request as file|topic.
TEST(QuintorHelp, HelpOpensTheTopicOfEachPage) {
    QStringList asked;
    SetHelpRequestHook(
        [&](const QString &file, const QString &topic) { asked << file + "|" + topic; });
    TWizardWindow form(QStringLiteral(VELMAR_OUT_DIR "/Quintor"));
    form.show();
    auto *help = form.findChild<QPushButton *>("ButtonHelp");
    auto *next = form.findChild<QPushButton *>("ButtonNext");
    ASSERT_NE(help, nullptr);
    ASSERT_NE(next, nullptr);
    // Pressing Help then Next on each of the four pages should give one topic per page, in page
    // order; the assert checks that Next moved exactly one page.
    for (int page = 0; page < 4; ++page) {
        ASSERT_EQ(form.CurrentPage(), page);
        help->click();
        next->click();
    }
    // Cleared before the check so the lambda, which refers to the local list, is not left
    // installed.
    SetHelpRequestHook(nullptr);
    EXPECT_EQ(asked,
              (QStringList{"Quintor.chm|index.html", "Quintor.chm|index.html#VendorAndProductIDs",
                           "Quintor.chm|index.html#ConfigurationDetails",
                           "Quintor.chm|index.html#ProjectInformation"}));
}
