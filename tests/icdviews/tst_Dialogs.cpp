// The debugger's message dialogs as windows: texts, links and results, Escape,
// and the hook that answers without showing.
#include "UnitBreakProp.h"
#include "UnitICDDialogs.h"

#include <QCheckBox>
#include <QLineEdit>

#include <QFontDatabase>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmar;

using namespace quillpad;
using namespace icdview;

namespace {
// Gathers the text of every QLabel below the widget, nested ones included, so the tests can check
// texts without depending on the layout.
QStringList LabelTexts(const QWidget &w) {
    QStringList out;
    for (const QLabel *l : w.findChildren<QLabel *>())
        out << l->text();
    return out;
}
} // namespace

TEST(ICDMessageDialog, ShowsTitleTextsQuestionAndLinks) {
    TFormICDMessage dlg(ErrorMessage(163));
    EXPECT_EQ(dlg.windowTitle(), "ICD Message");
    EXPECT_EQ(dlg.objectName(), "TFormICDChipID");
    const QStringList texts = LabelTexts(dlg);
    EXPECT_TRUE(texts.contains("ICD Identification Mismatch"));
    EXPECT_TRUE(texts.contains("What do you want to do?"));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString &t) {
        return t.startsWith("Every time you program the target device with debugging information");
    }));
    // The title is found by its object name, so renaming it in the dialog breaks this lookup.
    auto *title = dlg.findChild<QLabel *>("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->font().bold());
    ASSERT_EQ(dlg.Links().size(), 3);
    EXPECT_TRUE(dlg.Links()[1]->text().contains("ICD Compile and Program"));
    EXPECT_TRUE(dlg.Links()[1]->text().contains("<a "));

    // Each link ends the dialog with its result.
    const QList<std::pair<int, TICDDlgResult>> table = {
        {0, TICDDlgResult::Yes}, {1, TICDDlgResult::No}, {2, TICDDlgResult::Cancel}};
    // A new dialog for each row keeps one link's result from carrying into the next; emitting
    // linkActivated stands in for a click without needing link geometry.
    for (const auto &[index, result] : table) {
        TFormICDMessage d(ErrorMessage(163));
        d.show();
        emit d.Links()[index]->linkActivated(QString::number(index));
        EXPECT_FALSE(d.isVisible()) << index;
        EXPECT_EQ(d.Result(), result) << index;
        // QDialog::result() must hold the same value as the enum, cast to int.
        EXPECT_EQ(d.result(), int(result)) << index;
    }
}

TEST(ICDMessageDialog, EscapeIsTheReturnLink) {
    TFormICDMessage d(ShutdownMessage());
    d.show();
    // Escape closes the dialog with Cancel, whatever the message's links are.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Result(), TICDDlgResult::Cancel);

    TFormICDMessage s(ShutdownMessage());
    s.show();
    // Choosing link 0 directly gives that link's own result, which for this message is OK.
    s.ChooseLink(0);
    EXPECT_EQ(s.Result(), TICDDlgResult::OK); // "Shutdown the ICD"
}

TEST(ICDMessageDialog, SystemErrorNamesTheCodeAndCodeLinesUseFixedPitch) {
    TFormICDMessage sys(ErrorMessage(173));
    QLabel *name = nullptr;
    // The last label whose text is exactly the code name wins; none leaves the pointer null and
    // stops the test.
    for (QLabel *l : sys.findChildren<QLabel *>())
        if (l->text() == "ICD_ERROR_MODEL_NOOSC")
            name = l;
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->font().bold());
    EXPECT_TRUE(name->styleSheet().contains("blue"));

    TFormICDMessage osc(ErrorMessage(164));
    QLabel *define = nullptr;
    for (QLabel *l : osc.findChildren<QLabel *>())
        if (l->text() == "OSC 20")
            define = l;
    ASSERT_NE(define, nullptr);
    // The example lines ask for the fixed-pitch font, not the dialog font.
    EXPECT_EQ(define->font().family(),
              QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // Without this check, the fixed-font assertion would also pass on a system whose dialog font
    // is already fixed pitch.
    EXPECT_NE(define->font().family(), osc.findChild<QLabel *>("Title")->font().family());
}

TEST(ICDMessageDialog, HookAnswersWithoutShowing) {
    QStringList titles;
    // While a hook is set, each message goes to it instead of being shown, and its answer becomes
    // the result; here that is always the first link's result.
    TFormICDMessage::SetHook([&](const TICDMessageSpec &s) {
        titles << s.title;
        return s.links.first().result;
    });
    EXPECT_EQ(ShowICDError(nullptr, 15), TICDDlgResult::Yes);
    EXPECT_EQ(ShowICDError(nullptr, 162), TICDDlgResult::Help);
    EXPECT_EQ(ShowICDShutdown(nullptr), TICDDlgResult::OK);
    // Only the title of this call is checked; its result is ignored.
    ShowICDSerialSettings(nullptr, TOscItem{4, 9600, 25, 0x24});
    // Clearing the hook restores real showing for the tests that follow.
    TFormICDMessage::SetHook(nullptr);
    EXPECT_EQ(titles, (QStringList{"ICD Address Mismatch", "ICD Connection Timeout", "ICD Shutdown",
                                   "ICD Serial Settings"}));
}

TEST(ICDBreakpointProperties, DigitsOnlyAndOkStoresBoth) {
    TBreakpointItem item;
    item.passCount = 3;
    item.countAgain = false;
    item.hitCounter = 2;
    {
        TFormBreakProp dlg(item);
        EXPECT_EQ(dlg.windowTitle(), "Properties");
        EXPECT_EQ(dlg.PassCountBox()->text(), "3");
        EXPECT_FALSE(dlg.CountAgainBox()->isChecked());
        EXPECT_EQ(dlg.CountAgainBox()->text(), "Count again when breakpoint reached");
        dlg.show();
        QTest::keyClicks(dlg.PassCountBox(), "a5-x");
        // Only digits are taken, so "a5-x" typed after the existing "3" leaves "35".
        EXPECT_EQ(dlg.PassCountBox()->text(), "35");
        dlg.CountAgainBox()->setChecked(true);
        dlg.reject(); // Cancel changes nothing
    }
    EXPECT_EQ(item.passCount, 3);
    EXPECT_EQ(item.hitCounter, 2);
    const QList<std::pair<QString, int>> table = {{"12", 12}, {"", 0}, {"0", 0}};
    // Accepting stores the pass count (empty text gives 0) and the check box, and clears
    // hitCounter; it is set back to 5 after each row so that clearing is shown on every row.
    for (const auto &[text, pass] : table) {
        TFormBreakProp dlg(item);
        dlg.PassCountBox()->setText(text);
        dlg.CountAgainBox()->setChecked(true);
        dlg.accept();
        EXPECT_EQ(item.passCount, pass) << text.toStdString();
        EXPECT_TRUE(item.countAgain);
        EXPECT_EQ(item.hitCounter, 0);
        item.hitCounter = 5;
    }
}
