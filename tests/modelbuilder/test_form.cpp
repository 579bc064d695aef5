// Forgemark's window driven offscreen through its four pages.
#include "UnitHelp.h"
#include "UnitMain.h"
#include "cICDModel.h"
#include "cMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velmar;

using namespace forgemark;

namespace {
// Folder holding the mpasm and device fixtures, taken from the VELMAR_TEST_DATA macro.
const QString kData = QStringLiteral(VELMAR_TEST_DATA);

// One captured message box; g_shown collects them in order while the hook is installed.
struct Shown {
    QString title, text;
    TMsgKind kind = TMsgKind::Information;
};
QList<Shown> g_shown;
// Replaces the message dialog by recording title, text and kind and answering OK, so no modal box
// blocks the test; the last argument is ignored.
TMsgResult RecordMessage(const QString &title, const QString &text, TMsgKind kind, int) {
    g_shown.append({title, text, kind});
    return TMsgResult::OK;
}

// Places the Monitor, INI and Models paths under one temporary folder, optionally seeds two
// monitor files, and shows the window. The message hook is installed and g_shown cleared only
// after construction, so just the test's own actions are recorded. The destructor resets both
// hooks to nullptr for later tests.
struct Wizard {
    QTemporaryDir dir;
    std::unique_ptr<TModelBuilderWindow> form;
    Wizard(const QString &mpasm, const QString &device, bool withMonitors = true) {
        QDir().mkpath(dir.path() + "/Monitor");
        if (withMonitors)
            for (const char *name : {"16_ICD_PBPX.bas", "18_ICD_PBPX.bas"}) {
                QFile f(dir.path() + "/Monitor/" + name);
                f.open(QIODevice::WriteOnly);
                // Each monitor holds one comment line naming its file; the written model's
                // MonitorLines are compared against it later.
                f.write(QByteArray("' ") + name + "\n");
            }
        form = std::make_unique<TModelBuilderWindow>(
            mpasm, device,
            std::make_unique<TModels>(dir.path() + "/INI", dir.path() + "/Models",
                                      dir.path() + "/Monitor"));
        form->show();
        g_shown.clear();
        SetMessageDlgHook(RecordMessage);
    }
    ~Wizard() {
        SetMessageDlgHook(nullptr);
        TModelBuilderWindow::SetOpenDialogHook(nullptr);
    }
    // Finds a child by object name and returns nullptr when there is none, which the ASSERT_NE
    // checks guard against.
    template <typename T> T *W(const char *name) { return form->findChild<T *>(name); }
    QPushButton *Next() { return W<QPushButton>("ButtonNext"); }
    QLabel *Label(const char *name) { return W<QLabel>(name); }
    QListWidget *List() { return W<QListWidget>("ListBox1"); }
    // Colour is judged from the label's style sheet text, so these checks depend on the exact hex
    // colours written there.
    bool Red(const char *name) { return Label(name)->styleSheet().contains("#FF0000"); }
    bool Green(const char *name) { return Label(name)->styleSheet().contains("#008000"); }
    QStringList Items() {
        QStringList out;
        for (int i = 0; i < List()->count(); ++i)
            out << List()->item(i)->text();
        return out;
    }
};
} // namespace

// Walks the whole wizard: the start page with both folders found, the candidate list, the monitor
// choice, and the written model with its INI file, ending with Close hiding the window.
TEST(Form, WalksAllFourPages) {
    Wizard w(kData + "/mpasm", kData + "/device");
    EXPECT_EQ(w.form->windowTitle(), "Forge Mark");
    EXPECT_EQ(w.form->PageIndex(), 0);
    EXPECT_EQ(w.Label("LabelMPASM")->text(), kData + "/mpasm");
    EXPECT_TRUE(w.Green("LabelMPASM"));
    EXPECT_TRUE(w.Green("LabelDevice"));
    EXPECT_EQ(w.Label("LabelStart")->text(),
              "Press the 'Next' button to start building a candidate list.");
    ASSERT_TRUE(w.Next()->isEnabled());
    EXPECT_TRUE(w.Next()->isDefault());

    // Page 1: the list is built under the busy cursor.
    QList<Qt::CursorShape> cursors;
    // The original handler is kept and called from the wrapper, so the list still fills while each
    // call records the override cursor active at that moment.
    auto listed = w.form->Models().OnCandidateFound;
    w.form->Models().OnCandidateFound = [&](const TModelItem &m) {
        cursors << (QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                   : Qt::ArrowCursor);
        listed(m);
    };
    w.Next()->click();
    EXPECT_EQ(w.form->PageIndex(), 1);
    // One entry per candidate found, each under the wait cursor, with no override left afterwards.
    EXPECT_EQ(cursors, QList<Qt::CursorShape>({Qt::WaitCursor, Qt::WaitCursor}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "cursor restored";
    EXPECT_EQ(w.Items(), QStringList({"16F877A", "18F452"}));
    EXPECT_EQ(w.List()->currentRow(), 0) << "the first entry is selected";
    EXPECT_EQ(w.Label("LabelStatus")->text(),
              "Select the model device name, then press the 'Next' button");
    EXPECT_TRUE(w.Next()->isEnabled());

    // Page 2: the 16 monitor for a 16F device.
    w.Next()->click();
    EXPECT_EQ(w.form->PageIndex(), 2);
    // A 16F device is offered the 16 monitor from the Monitor folder.
    EXPECT_EQ(w.form->MonitorPath(), w.dir.path() + "/Monitor/16_ICD_PBPX.bas");
    EXPECT_EQ(w.Label("LabelMonitor")->toolTip(), w.form->MonitorPath());
    EXPECT_TRUE(w.Green("LabelMonitor"));

    // Page 3: the model is written.
    w.Next()->click();
    EXPECT_EQ(w.form->PageIndex(), 3);
    // No message box means the build finished without error.
    EXPECT_TRUE(g_shown.isEmpty());
    EXPECT_EQ(w.form->ModelPath(), w.dir.path() + "/Models/16F877A.icd");
    EXPECT_EQ(w.Label("LabelModel")->toolTip(), w.form->ModelPath());
    EXPECT_FALSE(w.Next()->isEnabled());
    EXPECT_EQ(w.W<QPushButton>("ButtonClose")->text(), "Finished");
    TICDModel m;
    ASSERT_EQ(m.LoadFile(w.form->ModelPath()), 0);
    // The model holds the seeded file's single line, without its trailing newline.
    EXPECT_EQ(m.MonitorLines(), QStringList({"' 16_ICD_PBPX.bas"}));
    EXPECT_TRUE(QFile::exists(w.dir.path() + "/INI/16F877A.ini"));

    w.W<QPushButton>("ButtonClose")->click();
    EXPECT_FALSE(w.form->isVisible());
}

// Row 1 is 18F452, so the 18 monitor is offered. Change replaces it with the path the open-dialog
// hook returns, and an empty return leaves the choice unchanged.
TEST(Form, PicksThe18MonitorAndChangeReplacesIt) {
    Wizard w(kData + "/mpasm", kData + "/device");
    w.Next()->click();
    w.List()->setCurrentRow(1);
    w.Next()->click();
    EXPECT_EQ(w.form->MonitorPath(), w.dir.path() + "/Monitor/18_ICD_PBPX.bas");

    const QString mine = w.dir.path() + "/mine.pbp";
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("' my monitor\n");
    f.close();
    QString askedIn, askedFilter;
    TModelBuilderWindow::SetOpenDialogHook(
        [&](QWidget *, const QString &start, const QString &filter) {
            askedIn = start;
            askedFilter = filter;
            return mine;
        });
    w.W<QPushButton>("ButtonChange")->click();
    EXPECT_EQ(askedIn, w.dir.path() + "/Monitor") << "the dialog starts in the monitor folder";
    EXPECT_TRUE(askedFilter.startsWith("All PICBASIC Files (*.bas *.pbp)"));
    EXPECT_EQ(w.form->MonitorPath(), mine);
    TModelBuilderWindow::SetOpenDialogHook(
        [](QWidget *, const QString &, const QString &) { return QString(); });
    w.W<QPushButton>("ButtonChange")->click();
    EXPECT_EQ(w.form->MonitorPath(), mine) << "cancelling keeps the choice";

    w.Next()->click();
    ASSERT_EQ(w.form->PageIndex(), 3);
    TICDModel m;
    ASSERT_EQ(m.LoadFile(w.dir.path() + "/Models/18F452.icd"), 0);
    EXPECT_EQ(m.MonitorLines(), QStringList({"' my monitor"}));
    // The 18F model is written with Extended set.
    EXPECT_TRUE(m.Extended());
}

// Each combination with at least one folder missing disables Next and shows that label's CANNOT
// LOCATE text in red; a folder that is present is still shown by its path.
TEST(Form, MissingFolders) {
    struct Case {
        bool mpasm, device;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        QTemporaryDir gone;
        Wizard w(c.mpasm ? kData + "/mpasm" : QString(),
                 c.device ? kData + "/device" : gone.path() + "/none");
        EXPECT_FALSE(w.Next()->isEnabled());
        EXPECT_EQ(w.Label("LabelStart")->text(), "Unable to proceed - path(s) not found.");
        EXPECT_EQ(w.Label("LabelMPASM")->text(),
                  c.mpasm ? kData + "/mpasm" : QString("CANNOT LOCATE MPASM"));
        EXPECT_EQ(w.Red("LabelMPASM"), !c.mpasm);
        EXPECT_EQ(w.Label("LabelDevice")->text(),
                  c.device ? kData + "/device" : QString("CANNOT LOCATE MPLAB"));
        EXPECT_EQ(w.Red("LabelDevice"), !c.device);
    }
}

// An existing but empty MPASM folder passes the first page. The list then holds one disabled
// placeholder, Next is disabled and the status turns red.
TEST(Form, NoCandidates) {
    QTemporaryDir empty;
    Wizard w(empty.path(), kData + "/device");
    ASSERT_TRUE(w.Next()->isEnabled());
    w.Next()->click();
    EXPECT_EQ(w.form->PageIndex(), 1);
    EXPECT_EQ(w.Items(), QStringList({"NO CANDIDATES"}));
    EXPECT_FALSE(w.List()->isEnabled());
    EXPECT_FALSE(w.Next()->isEnabled());
    EXPECT_EQ(w.Label("LabelStatus")->text(), "No candidate models found");
    EXPECT_TRUE(w.Red("LabelStatus"));
}

// Without seeded monitors page 2 shows NO FILE SELECTED. Pressing Next stays on the page, changes
// the label to FILE NOT FOUND and writes neither a model nor an INI file.
TEST(Form, MonitorFileMissing) {
    Wizard w(kData + "/mpasm", kData + "/device", /*withMonitors=*/false);
    w.Next()->click();
    w.Next()->click();
    EXPECT_EQ(w.form->PageIndex(), 2);
    EXPECT_EQ(w.Label("LabelMonitor")->text(), "NO FILE SELECTED");
    EXPECT_TRUE(w.Red("LabelMonitor"));
    w.Next()->click();
    EXPECT_EQ(w.form->PageIndex(), 2);
    EXPECT_EQ(w.Label("LabelMonitor")->text(), "FILE NOT FOUND");
    EXPECT_TRUE(QDir(w.dir.path() + "/Models").isEmpty());
    EXPECT_TRUE(QDir(w.dir.path() + "/INI").isEmpty());
}

// The offered monitor is deleted before Next, so the build is refused and nothing lands in Models.
// Next stays enabled and the close button keeps the text Close.
TEST(Form, MonitorDeletedBeforeBuildWritesNothing) {
    Wizard w(kData + "/mpasm", kData + "/device");
    w.Next()->click();
    w.Next()->click();
    ASSERT_TRUE(QFile::remove(w.form->MonitorPath()));
    w.Next()->click();
    EXPECT_EQ(w.form->PageIndex(), 2);
    EXPECT_EQ(w.Label("LabelMonitor")->text(), "FILE NOT FOUND");
    EXPECT_TRUE(QDir(w.dir.path() + "/Models").isEmpty());
    EXPECT_TRUE(w.Next()->isEnabled());
    EXPECT_EQ(w.W<QPushButton>("ButtonClose")->text(), "Close");
}

// A my.16F877A.ini with a non-numeric end value makes the build fail. One Error message quotes the
// bad text, page 2 is kept and no model file is written.
TEST(Form, BadDescriptionShowsTheErrorAndStays) {
    Wizard w(kData + "/mpasm", kData + "/device");
    QFile my(w.dir.path() + "/INI/my.16F877A.ini");
    ASSERT_TRUE(my.open(QIODevice::WriteOnly));
    my.write("[map]\nend = 01FZ\n");
    my.close();
    w.Next()->click();
    w.Next()->click();
    w.Next()->click();
    EXPECT_EQ(w.form->PageIndex(), 2);
    ASSERT_EQ(g_shown.size(), 1);
    EXPECT_EQ(g_shown[0].kind, TMsgKind::Error);
    EXPECT_TRUE(g_shown[0].text.contains("01FZ")) << g_shown[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(w.dir.path() + "/Models/16F877A.icd"));
}

// Checks on each page that Next stays the default button and that focus is not on Close; after the
// model is built, Close becomes the default and Return hides the window.
TEST(Form, ReturnPressesNextOnEveryPage) {
    Wizard w(kData + "/mpasm", kData + "/device");
    // Enter goes where a user's key goes: to the widget that has the focus.
    auto enter = [&] {
        QWidget *focus = w.form->focusWidget();
        QTest::keyClick(focus ? focus : w.form.get(), Qt::Key_Return);
    };
    QPushButton *close = w.W<QPushButton>("ButtonClose");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(w.Next()->isDefault());
    enter();
    EXPECT_EQ(w.form->PageIndex(), 1);
    EXPECT_EQ(w.List()->count(), 2);
    EXPECT_TRUE(w.Next()->isDefault());
    EXPECT_NE(w.form->focusWidget(), close);
    enter();
    EXPECT_TRUE(w.form->isVisible()); // not closed
    EXPECT_EQ(w.form->PageIndex(), 2);
    EXPECT_TRUE(w.Next()->isDefault());
    enter();
    EXPECT_EQ(w.form->PageIndex(), 3);
    EXPECT_TRUE(QFileInfo(w.form->ModelPath()).isFile());
    // On the last page Enter finishes.
    EXPECT_TRUE(close->isDefault());
    enter();
    EXPECT_FALSE(w.form->isVisible());
}

// Help is not auto-default. Clicking it passes the manual's file name with an empty topic to the
// help hook, which is removed again before the checks.
TEST(Form, HelpButtonOpensTheManualsPage) {
    Wizard w(kData + "/mpasm", kData + "/device");
    QPushButton *help = w.W<QPushButton>("ButtonHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), "Help");
    EXPECT_FALSE(help->autoDefault());
    QStringList asked;
    SetHelpRequestHook(
        [&](const QString &file, const QString &topic) { asked << file + "|" + topic; });
    help->click();
    SetHelpRequestHook(nullptr);
    EXPECT_EQ(asked, QStringList{"Forgemark.chm|"});
}

// Back is disabled only on the first page. The filter ignores case ("18f" keeps 18F452), moves the
// current item to a visible row and disables Next when no row is shown.
TEST(Form, DevicePageHasBackFilterAndLeftOutList) {
    Wizard w(kData + "/mpasm", kData + "/device");
    QPushButton *back = w.W<QPushButton>("ButtonBack");
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isEnabled());
    w.Next()->click();
    ASSERT_EQ(w.form->PageIndex(), 1);
    EXPECT_TRUE(back->isEnabled());

    // The filter hides the rows that do not match; Next follows what is shown.
    QLineEdit *filter = w.W<QLineEdit>("EditFilter");
    ASSERT_NE(filter, nullptr);
    filter->setText("18f");
    EXPECT_TRUE(w.List()->item(0)->isHidden());
    EXPECT_FALSE(w.List()->item(1)->isHidden());
    EXPECT_EQ(w.List()->currentItem()->text(), "18F452");
    filter->setText("nothing like it");
    EXPECT_FALSE(w.Next()->isEnabled());
    filter->setText("877");
    EXPECT_TRUE(w.Next()->isEnabled());
    w.Next()->click();
    // With "877" only 16F877A is visible, so it is the device that Next takes and the 16 monitor
    // is chosen.
    EXPECT_EQ(w.form->MonitorPath(), w.dir.path() + "/Monitor/16_ICD_PBPX.bas");

    // Back to the list and to the first page, and forward again.
    back->click();
    EXPECT_EQ(w.form->PageIndex(), 1);
    // Going back to page 0 and forward again rebuilds the list and clears the filter.
    back->click();
    EXPECT_EQ(w.form->PageIndex(), 0);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(w.Next()->isEnabled());
    w.Next()->click();
    EXPECT_EQ(w.form->PageIndex(), 1);
    EXPECT_EQ(w.Items(), QStringList({"16F877A", "18F452"})); // built afresh, filter cleared
    EXPECT_TRUE(filter->text().isEmpty());

    // The devices left out, with the reasons.
    QPushButton *leftOut = w.W<QPushButton>("ButtonLeftOut");
    ASSERT_NE(leftOut, nullptr);
    // The button text carries the number of devices left out of the candidates, here 4.
    EXPECT_EQ(leftOut->text(), "Left out (4)...");
    QString shown;
    // A zero-delay timer reads the dialog's text from inside its modal event loop and then closes
    // it, so click() can return. If no modal widget is active the timer does nothing and shown
    // stays empty.
    QTimer::singleShot(0, [&] {
        QWidget *dlg = QApplication::activeModalWidget();
        if (!dlg)
            return;
        if (auto *text = dlg->findChild<QPlainTextEdit *>("TextLeftOut"))
            shown = text->toPlainText();
        dlg->close();
    });
    leftOut->click();
    // Each left-out device is listed with its reason after a colon.
    EXPECT_TRUE(shown.contains("16F84A: no UART for the debugger's link")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("12F1840: 12-bit core not supported"));
}
