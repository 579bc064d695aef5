// The wizard window driven offscreen: pages, validation, generator choice and
// whole runs of the real pbpgen and hostgen.
#include "QuintorTestUtil.h"
#include "UnitMain.h"
#include "cDialogs.h"
#include "cMessageBox.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velmar;

using namespace quintor;

namespace {
// Records one message box request as the hook received it.
struct Shown {
    QString title, text;
    TMsgKind kind;
    int buttons;
};
// These are globals because recordMessage is a free function that captures nothing.
QList<Shown> g_messages;
TMsgResult g_answer = TMsgResult::OK;
// Records the request and returns g_answer, so each test chooses the user's reply.
TMsgResult recordMessage(const QString &title, const QString &text, TMsgKind kind, int buttons) {
    g_messages << Shown{title, text, kind, buttons};
    return g_answer;
}

class WizardTest : public ::testing::Test {
protected:
    QTemporaryDir work;
    QStringList browsed; // caption|title|selection seen by the folder browser
    // An empty answer makes the browse hook return false, as if the user cancelled.
    QString browseAnswer;

    // Resets the recorded messages and the reply, then routes message boxes and the folder browser
    // to the test instead of showing them.
    void SetUp() override {
        g_messages.clear();
        g_answer = TMsgResult::OK;
        SetMessageDlgHook(recordMessage);
        TFolderDlg::SetBrowseHook([this](TFolderDlg &dlg, QString &chosen) {
            browsed << dlg.Caption + "|" + dlg.Title + "|" + dlg.Selection;
            chosen = browseAnswer;
            return !browseAnswer.isEmpty();
        });
    }
    // Removes both hooks, so later tests see the defaults.
    void TearDown() override {
        SetMessageDlgHook(nullptr);
        TFolderDlg::SetBrowseHook(nullptr);
    }
    // Opens and shows a wizard for the given program folder. The pauses between generation steps
    // are set to 0, and CleaningAllowed always answers false.
    static std::unique_ptr<TWizardWindow> open(const QString &programFolder) {
        auto form = std::make_unique<TWizardWindow>(programFolder);
        form->Generation().StepPauseMs = 0;
        form->Generation().CleaningAllowed = [] { return false; };
        form->show();
        return form;
    }
    // Looks a child widget up by object name, and records a failure when it is missing.
    template <class T> static T *w(TWizardWindow &f, const char *name) {
        T *c = f.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void click(TWizardWindow &f, const char *button) { w<QPushButton>(f, button)->click(); }
    // Step labels are named LabelStep<kind><index>: ("Title", 3) gives "LabelStepTitle3".
    static QString stepText(TWizardWindow &f, const char *kind, int i) {
        return w<QLabel>(f, (QString("LabelStep%1%2").arg(kind).arg(i)).toLatin1().constData())
            ->text();
    }
    // Chooses the project folder through "Edit...".
    void chooseFolder(TWizardWindow &f, const QString &folder) {
        browseAnswer = folder;
        click(f, "ButtonEdit");
    }
    // Three Next clicks go from page 0 to page 3 without starting generation.
    static void toPage3(TWizardWindow &f) {
        for (int i = 0; i < 3; ++i)
            click(f, "ButtonNext");
        ASSERT_EQ(f.CurrentPage(), 3);
    }
};
} // namespace

TEST_F(WizardTest, WholeRunWritesBothProjectsIntoTheChosenFolder) {
    auto form = open(QuintorOutFolder());
    TWizardWindow &f = *form;
    EXPECT_EQ(f.windowTitle(), "Quintor Wizard");
    EXPECT_FALSE(w<QPushButton>(f, "ButtonBack")->isEnabled());
    EXPECT_TRUE(w<QPushButton>(f, "ButtonNext")->isDefault());
    EXPECT_EQ(w<QLineEdit>(f, "EditCompanyName")->text(), "MyCompany");
    QComboBox *pid = w<QComboBox>(f, "ComboProductID");
    EXPECT_TRUE(pid->isEditable());
    // The product ID combo offers ten presets and still accepts typed values.
    EXPECT_EQ(pid->count(), 10);
    EXPECT_EQ(pid->currentText(), "2000");
    EXPECT_TRUE(w<QLineEdit>(f, "EditLocation")->isReadOnly());
    // The location is kept with a trailing '/', which the generate.ini paths rely on.
    EXPECT_TRUE(w<QLineEdit>(f, "EditLocation")->text().endsWith('/'));

    w<QLineEdit>(f, "EditSerialNumber")->setText("SN42");
    toPage3(f);
    EXPECT_EQ(w<QComboBox>(f, "ComboDeviceCompiler")->currentText(), "PICBASIC PRO");
    EXPECT_EQ(w<QComboBox>(f, "ComboHostCompiler")->currentText(), "Visual Basic 6");
    EXPECT_EQ(w<QComboBox>(f, "ComboMicrocontroller")->currentText(), "18F4550");
    EXPECT_TRUE(w<QCheckBox>(f, "CheckInterrupt")->isEnabled());
    EXPECT_TRUE(w<QCheckBox>(f, "CheckInterrupt")->isChecked());
    // With the default host generator, the tray option is both disabled and hidden.
    EXPECT_FALSE(w<QCheckBox>(f, "CheckTray")->isEnabled());
    EXPECT_FALSE(w<QCheckBox>(f, "CheckTray")->isVisible());

    w<QComboBox>(f, "ComboMicrocontroller")->setCurrentText("18F2550");
    // The expected project name is "ndDemo1": the leading digit, the space and the hyphen are
    // dropped, while the later digit stays.
    w<QLineEdit>(f, "EditProjectName")->setText("2nd Demo-1");
    const QString before = w<QLineEdit>(f, "EditLocation")->text();
    chooseFolder(f, work.path());
    ASSERT_EQ(browsed.size(), 1);
    // The browser receives the caption, the title and the location shown before the choice, which
    // it uses as the selection.
    EXPECT_EQ(browsed[0],
              "Project Folder|Please select the destination folder that will hold your USB device "
              "project and PC application project|" +
                  before);
    EXPECT_EQ(w<QLineEdit>(f, "EditLocation")->text(), work.path() + "/");

    click(f, "ButtonNext"); // enters page 4 and generates
    EXPECT_EQ(f.CurrentPage(), 4);
    // Generation runs inside the click, so it has already ended by the time click returns.
    EXPECT_FALSE(f.IsGenerating());
    EXPECT_TRUE(g_messages.isEmpty());
    EXPECT_EQ(w<QPushButton>(f, "ButtonNext")->text(), "Finish");
    EXPECT_TRUE(w<QPushButton>(f, "ButtonNext")->isEnabled());
    EXPECT_TRUE(w<QPushButton>(f, "ButtonBack")->isEnabled());
    EXPECT_EQ(stepText(f, "Title", 0), "USB Device Project (18F2550)");
    EXPECT_EQ(stepText(f, "Detail", 0), "Generating PICBASIC PRO project, please wait...");
    EXPECT_EQ(stepText(f, "Detail", 1), "Generating Visual Basic 6 project, please wait...");
    EXPECT_EQ(stepText(f, "Title", 3), "Generation Complete");
    EXPECT_EQ(stepText(f, "Detail", 3), "No errors found");
    EXPECT_TRUE(w<QLabel>(f, "LabelStepTitle3")->isEnabled());
    EXPECT_FALSE(w<QLabel>(f, "LabelStepTitle0")->isEnabled());
    // The temporary folder used for the run is removed once the run ends.
    EXPECT_FALSE(QFileInfo::exists(f.Generation().LastTempFolder())); // generate.ini went with it

    const QDir device(work.path() + "/ndDemo1/PBP"), host(work.path() + "/ndDemo1/VB");
    EXPECT_EQ(device.entryList(QDir::Files, QDir::Name),
              QStringList({"ndDemo1.bas", "ndDemo1Desc.asm"}));
    EXPECT_EQ(host.entryList(QDir::Files, QDir::Name),
              QStringList({"FormMain.frm", "ndDemo1.vbp", "ndDemo1.vbw", "vxHIDInterface.bas"}));
    // The exe name in the VB project follows the project name.
    EXPECT_TRUE(
        ReadAll(host.filePath("ndDemo1.vbp")).contains("\r\nExeName32=\"ndDemo1.exe\"\r\n"));
    const QByteArray frm = ReadAll(host.filePath("FormMain.frm"));
    // The form must carry the wizard's default vendor ID, which is the shared test constant.
    EXPECT_TRUE(frm.contains(
        "\r\nPrivate Const VendorID = " + QByteArray::number(QuintorTestVendorID) + "\r\n"));
    EXPECT_TRUE(frm.contains("\r\nPrivate Const ProductID = 2000\r\n"));
    EXPECT_TRUE(frm.contains("\r\nPrivate Const BufferInSize = 8\r\n"));
    EXPECT_TRUE(frm.contains("\r\nPrivate Const BufferOutSize = 8\r\n"));
    const QByteArray bas = ReadAll(device.filePath("ndDemo1.bas"));
    EXPECT_TRUE(bas.contains("'  Device  : PIC18F2550\r\n"));
    EXPECT_TRUE(bas.contains("ON INTERRUPT GOTO USBInterrupt")); // the interrupt box was checked
    // A serial number was entered on page 0, so string descriptor 3 must exist.
    EXPECT_TRUE(ReadAll(device.filePath("ndDemo1Desc.asm")).contains("USBStringDescriptor3"));

    // Back allows another run; Finish closes the wizard.
    click(f, "ButtonBack");
    // Back from the results page returns to page 3, and the Next button loses its Finish label.
    EXPECT_EQ(f.CurrentPage(), 3);
    EXPECT_EQ(w<QPushButton>(f, "ButtonNext")->text(), "Next >");
    click(f, "ButtonNext");
    EXPECT_EQ(stepText(f, "Title", 3), "Generation Complete");
    click(f, "ButtonNext");
    EXPECT_FALSE(f.isVisible());
    // Finish must close the wizard with Accepted.
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

TEST_F(WizardTest, ValidationMessagesRedFieldAndDefaults) {
    const struct {
        int page;
        const char *field;
        const char *value;
        const char *message;
    } cases[] = {
        {0, "EditCompanyName", "  ", "The field 'Company Name' requires a value."},
        {0, "EditProductName", "", "The field 'Product Name' requires a value."},
        {1, "EditVendorID", "0x12Z4", "The field 'Vendor ID' must be a positive integer number."},
        {1, "EditVendorID", "65536", "The field 'Vendor ID' must be in the range 0 to 65535."},
        {1, "ComboProductID", "abc", "The field 'Product ID' must be a positive integer number."},
        {2, "EditPollingInput", "0", "The field 'Polling (Input)' must be in the range 1 to 255."},
        {2, "EditBusPower", "256", "The field 'Bus Power' must be in the range 1 to 255."},
        {2, "EditBufferOutput", "abc",
         "The field 'Buffer(Output)' must be a positive integer number."},
        {3, "EditProjectName", " ", "The field 'Project Name' requires a value."},
    };
    // Each case uses a fresh wizard, so earlier red fields and messages cannot carry over.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        g_messages.clear();
        auto form = open(QuintorOutFolder());
        TWizardWindow &f = *form;
        // The earlier pages keep their valid defaults, so Next reaches the case's page.
        for (int i = 0; i < c.page; ++i)
            click(f, "ButtonNext");
        ASSERT_EQ(f.CurrentPage(), c.page);
        QWidget *field = w<QWidget>(f, c.field);
        QLineEdit *edit = qobject_cast<QLineEdit *>(field);
        // For the editable product ID combo, the text is typed into its line edit.
        if (auto *combo = qobject_cast<QComboBox *>(field))
            edit = combo->lineEdit();
        ASSERT_NE(edit, nullptr);
        edit->setText(c.value);
        // The colour is read before validation, so the restored colour can be compared with it.
        const QColor normal = edit->palette().color(QPalette::Text);
        click(f, "ButtonNext");
        // A failed check keeps the wizard on the same page.
        EXPECT_EQ(f.CurrentPage(), c.page);
        // Exactly one message box, an Information box with only OK, must be shown.
        ASSERT_EQ(g_messages.size(), 1);
        EXPECT_EQ(g_messages[0].title, "Information");
        EXPECT_EQ(g_messages[0].text, c.message);
        EXPECT_EQ(g_messages[0].kind, TMsgKind::Information);
        EXPECT_EQ(g_messages[0].buttons, int(mbOK));
        // The field that failed is shown in red.
        EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::red));
        QTest::keyClick(edit, Qt::Key_End); // the next key restores the colour
        EXPECT_EQ(edit->palette().color(QPalette::Text), normal);
    }

    // "Defaults" restores page 2.
    auto form = open(QuintorOutFolder());
    click(*form, "ButtonNext");
    click(*form, "ButtonNext");
    for (const char *name : {"EditPollingInput", "EditPollingOutput", "EditBusPower",
                             "EditBufferInput", "EditBufferOutput"})
        w<QLineEdit>(*form, name)->setText("77");
    // Defaults must reset all five page 2 fields, whatever was typed into them.
    click(*form, "ButtonDefaults");
    QStringList values;
    for (const char *name : {"EditPollingInput", "EditPollingOutput", "EditBusPower",
                             "EditBufferInput", "EditBufferOutput"})
        values << w<QLineEdit>(*form, name)->text();
    EXPECT_EQ(values, QStringList({"10", "10", "50", "8", "8"}));
}

// Three descriptors and a default.ini in a temporary program folder decide which generators are
// preselected.
TEST_F(WizardTest, GeneratorChoiceFollowsDescriptorsAndDefaultIni) {
    QTemporaryDir program;
    const QString cg = program.path() + "/CodeGenerators/";
    WriteText(cg + "a/a.ini",
              "[LANGUAGE]\nType=usbdevice\nDisplayName=Dev A\nExeName=a/a\nTargetFolder=A\n"
              "ServiceInterrupt=1\n[DEVICE_LIST]\n18F4455=defaultitem\n");
    WriteText(cg + "b/b.ini",
              "[LANGUAGE]\nType=usbdevice\nDisplayName=Dev B\nExeName=b/B\nTargetFolder=B\n"
              "ServiceInterrupt=0\n[DEVICE_LIST]\n16F1455=defaultitem\n");
    WriteText(cg + "h/h.ini", "[LANGUAGE]\nType=host\nDisplayName=Host "
                              "H\nExeName=h/h\nTargetFolder=H\nTrayApplication=1\n");
    // default.ini names "B/b" while the descriptor says "b/B", and the "Host" entry names no
    // descriptor at all.
    WriteText(program.path() + "/default.ini", "[LANGUAGE]\nUSBDevice=B/b\nHost=nothing\n");
    auto form = open(program.path());
    TWizardWindow &f = *form;
    QComboBox *device = w<QComboBox>(f, "ComboDeviceCompiler");
    EXPECT_EQ(device->currentText(), "Dev B"); // named in default.ini, any case
    // The only host descriptor is selected even though default.ini names none of them.
    EXPECT_EQ(w<QComboBox>(f, "ComboHostCompiler")->currentText(), "Host H");
    EXPECT_EQ(w<QComboBox>(f, "ComboMicrocontroller")->currentIndex(),
              -1); // 16F1455 is not offered
    toPage3(f);
    QCheckBox *irq = w<QCheckBox>(f, "CheckInterrupt");
    QCheckBox *tray = w<QCheckBox>(f, "CheckTray");
    // Dev B has ServiceInterrupt=0, so the interrupt box is off. Host H has TrayApplication=1, so
    // the tray box is on.
    EXPECT_FALSE(irq->isEnabled());
    EXPECT_FALSE(irq->isChecked());
    EXPECT_TRUE(tray->isEnabled());
    device->setCurrentText("Dev A");
    EXPECT_TRUE(irq->isEnabled());
    EXPECT_TRUE(irq->isChecked());
    device->setCurrentText("Dev B");
    EXPECT_FALSE(irq->isEnabled());
    EXPECT_FALSE(irq->isChecked());
    irq->setChecked(false);
    device->setCurrentText("Dev A"); // enabled again, and checked again
    EXPECT_TRUE(irq->isChecked());

    // Without any descriptors the choices are disabled and generation stops.
    QTemporaryDir empty;
    // An empty program folder has no CodeGenerators folder, so no descriptors are found.
    auto bare = open(empty.path());
    toPage3(*bare);
    EXPECT_FALSE(w<QComboBox>(*bare, "ComboDeviceCompiler")->isEnabled());
    EXPECT_FALSE(w<QComboBox>(*bare, "ComboMicrocontroller")->isEnabled());
    EXPECT_FALSE(w<QComboBox>(*bare, "ComboHostCompiler")->isEnabled());
    EXPECT_FALSE(w<QCheckBox>(*bare, "CheckInterrupt")->isEnabled());
    click(*bare, "ButtonNext");
    EXPECT_EQ(stepText(*bare, "Title", 3), "Generation Errors");
    // With no device descriptor, the run stops before any generator starts.
    EXPECT_EQ(stepText(*bare, "Detail", 3), "Quintor Error : Unable to locate device item");
}

TEST_F(WizardTest, CloseDuringGenerationEndsTheWaitAndClosesAfterwards) {
    QTemporaryDir program;
    const QString cg = program.path() + "/CodeGenerators/";
    WriteText(cg + "pbpgen/pbpgen.ini",
              ReadAll(QuintorOutFolder() + "/CodeGenerators/pbpgen/pbpgen.ini"));
    WriteText(cg + "hostgen/hostgen.ini",
              ReadAll(QuintorOutFolder() + "/CodeGenerators/hostgen/hostgen.ini"));
    // A generator that would run far longer than this test may take.
    WriteScript(cg + "pbpgen/pbpgen", "exec sleep 600\n");
    // The host script leaves a marker file behind whenever it is run.
    WriteScript(cg + "hostgen/hostgen", "touch '" + work.path().toUtf8() + "/host-ran'\n");
    auto form = open(program.path());
    toPage3(*form);
    chooseFolder(*form, work.path());
    bool closeIgnored = false;
    // The timer fires while the click below is still inside the blocking run. close must return
    // false and leave the wizard visible and still generating.
    QTimer::singleShot(300, form.get(), [&] {
        closeIgnored = !form->close() && form->isVisible() && form->IsGenerating();
    });
    click(*form, "ButtonNext");
    // The close attempt during the run must have been refused.
    EXPECT_TRUE(closeIgnored);
    EXPECT_FALSE(form->IsGenerating());
    EXPECT_FALSE(form->isVisible());                            // closed once the run had wound up
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/host-ran")); // nothing more was started
    // The run's temporary folder must be gone after the delayed close.
    EXPECT_FALSE(QFileInfo::exists(form->Generation().LastTempFolder()));
}

TEST_F(WizardTest, FailuresAreShownOnTheLastPage) {
    // A device generator replaced by a script that reports a failure.
    QTemporaryDir program;
    const QString cg = program.path() + "/CodeGenerators/";
    WriteText(cg + "pbpgen/pbpgen.ini",
              ReadAll(QuintorOutFolder() + "/CodeGenerators/pbpgen/pbpgen.ini"));
    WriteText(cg + "hostgen/hostgen.ini",
              ReadAll(QuintorOutFolder() + "/CodeGenerators/hostgen/hostgen.ini"));
    ASSERT_TRUE(QFile::copy(QuintorOutFolder() + "/CodeGenerators/hostgen/hostgen",
                            cg + "hostgen/hostgen"));
    // The script writes its message to device.err in the folder named by TEMP, and the wizard must
    // show that text with a prefix.
    WriteScript(cg + "pbpgen/pbpgen", "echo 'Compiler licence not found' > \"$TEMP/device.err\"\n");
    {
        auto form = open(program.path());
        toPage3(*form);
        chooseFolder(*form, work.path());
        click(*form, "ButtonNext");
        EXPECT_EQ(stepText(*form, "Title", 3), "Generation Errors");
        EXPECT_EQ(stepText(*form, "Detail", 3),
                  "Device Generation Error : Compiler licence not found");
        // Only Back is checked here, as the way to try again.
        EXPECT_TRUE(form->isVisible()); // the wizard stays open for another try
        EXPECT_TRUE(w<QPushButton>(*form, "ButtonBack")->isEnabled());
        // Nothing reaches the project folder when a generator failed.
        EXPECT_FALSE(QFileInfo::exists(work.path() + "/USBProject"));
    }

    // The chosen project folder disappears before generation.
    {
        QTemporaryDir gone;
        auto form = open(QuintorOutFolder());
        toPage3(*form);
        chooseFolder(*form, gone.path());
        // The folder is removed after it was chosen but before Next starts generation.
        gone.remove();
        click(*form, "ButtonNext");
        EXPECT_EQ(stepText(*form, "Detail", 3),
                  "Quintor Error : Unable to locate project folder " + gone.path() + "/");
        EXPECT_FALSE(QFileInfo::exists(gone.path()));
    }

    // A missing host generator executable.
    QFile::remove(cg + "hostgen/hostgen");
    {
        auto form = open(program.path());
        toPage3(*form);
        // No folder is chosen here, so the default location is used. The missing host executable
        // must be reported, not the device script's error.
        click(*form, "ButtonNext");
        EXPECT_EQ(stepText(*form, "Detail", 3),
                  "Unable to locate host application device generator");
    }
    // Every failure here is reported on the last page only, never in a message box.
    EXPECT_TRUE(g_messages.isEmpty());
}

TEST_F(WizardTest, CancelDuringGenerationEndsTheRun) {
    QTemporaryDir program;
    const QString cg = program.path() + "/CodeGenerators/";
    WriteText(cg + "pbpgen/pbpgen.ini",
              ReadAll(QuintorOutFolder() + "/CodeGenerators/pbpgen/pbpgen.ini"));
    WriteText(cg + "hostgen/hostgen.ini",
              ReadAll(QuintorOutFolder() + "/CodeGenerators/hostgen/hostgen.ini"));
    WriteScript(cg + "pbpgen/pbpgen", "exec sleep 600\n");
    WriteScript(cg + "hostgen/hostgen", "touch '" + work.path().toUtf8() + "/host-ran'\n");
    auto form = open(program.path());
    toPage3(*form);
    chooseFolder(*form, work.path());
    bool cancelUsable = false;
    QTimer::singleShot(300, form.get(), [&] {
        QPushButton *cancel = w<QPushButton>(*form, "ButtonCancel");
        // Cancel must be enabled while the generators run.
        cancelUsable = form->IsGenerating() && cancel->isEnabled();
        cancel->click();
    });
    click(*form, "ButtonNext");
    EXPECT_TRUE(cancelUsable);
    EXPECT_FALSE(form->IsGenerating());
    EXPECT_TRUE(form->isVisible()); // the run ended, not the wizard
    EXPECT_EQ(stepText(*form, "Title", 3), "Generation Errors");
    EXPECT_EQ(stepText(*form, "Detail", 3),
              "Generation cancelled: the project folder was not changed");
    // After Cancel, the host generator must never be started.
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/host-ran"));
}

TEST_F(WizardTest, RegenerationKeepsTheUsersEditsWhenAsked) {
    const QString frm = work.path() + "/USBProject/VB/FormMain.frm";
    const QString bas = work.path() + "/USBProject/PBP/USBProject.bas";
    // Each call opens a new wizard, generates into work with the defaults and returns the last
    // page's detail text.
    auto generate = [&] {
        auto form = open(QuintorOutFolder());
        toPage3(*form);
        chooseFolder(*form, work.path());
        click(*form, "ButtonNext");
        return stepText(*form, "Detail", 3);
    };
    ASSERT_EQ(generate(), "No errors found");
    ASSERT_TRUE(g_messages.isEmpty());
    const QByteArray generatedBas = ReadAll(bas);
    // Simulates the user editing a generated file.
    ASSERT_TRUE(WriteText(frm, "' my own form\r\n"));

    // Answering No keeps the edited file and writes the new one beside it.
    g_answer = TMsgResult::No; // keep mine
    // The last page names the file written beside the kept one.
    EXPECT_EQ(generate(), "No errors found\nYour changed files were kept; the new files were "
                          "written beside them:\nVB/FormMain.new.frm");
    ASSERT_EQ(g_messages.size(), 1);
    // The question offers Yes, No and Cancel.
    EXPECT_EQ(g_messages[0].buttons, int(mbYes | mbNo | mbCancel));
    EXPECT_TRUE(g_messages[0].text.contains("VB/FormMain.frm"));
    // A generated file that was left unchanged is not listed in the question.
    EXPECT_FALSE(g_messages[0].text.contains("USBProject.bas")); // unchanged since generated
    EXPECT_EQ(ReadAll(frm), "' my own form\r\n");
    EXPECT_TRUE(
        ReadAll(work.path() + "/USBProject/VB/FormMain.new.frm").contains("Quintor Template"));
    // The unchanged .bas is rewritten, and its content is the same as before.
    EXPECT_EQ(ReadAll(bas), generatedBas);

    g_messages.clear();
    // Answering Yes replaces the edited file and saves the old content as .bak.
    g_answer = TMsgResult::Yes; // overwrite, keeping a backup
    EXPECT_EQ(generate(), "No errors found\nThe replaced files were kept as:\nVB/FormMain.bak.frm");
    ASSERT_EQ(g_messages.size(), 1);
    EXPECT_TRUE(ReadAll(frm).contains("Quintor Template"));
    EXPECT_EQ(ReadAll(work.path() + "/USBProject/VB/FormMain.bak.frm"), "' my own form\r\n");
}

// "$" hex and "0x" hex are both accepted, and both ids are shown as four lower-case hex digits.
TEST_F(WizardTest, IdsShownAsLsusbShowsThem) {
    auto form = open(QuintorOutFolder());
    click(*form, "ButtonNext");
    w<QLineEdit>(*form, "EditVendorID")->setText("$04D8");
    w<QComboBox>(*form, "ComboProductID")->setCurrentText("0x000a");
    EXPECT_EQ(w<QLabel>(*form, "LabelUsbIds")->text(), "lsusb shows this device as 04d8:000a");
    click(*form, "ButtonNext");
    // Both values are valid, so Next moves on to page 2 with no message.
    EXPECT_EQ(form->CurrentPage(), 2);
    EXPECT_TRUE(g_messages.isEmpty());
}

TEST_F(WizardTest, EnterGoesForwardAfterAClickedBackAndAfterARun) {
    // Enter goes where a user's key goes: to the widget that has the focus.
    auto enter = [](TWizardWindow &f) {
        // Falls back to the window when no widget has the focus.
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &f, Qt::Key_Return);
    };
    auto openActive = [&] {
        auto form = open(QuintorOutFolder());
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        toPage3(*form);
        chooseFolder(*form, work.path());
        return form;
    };
    {
        auto form = openActive();
        // A real mouse click gives the focus to Back, yet Enter must then go forward.
        QTest::mouseClick(w<QPushButton>(*form, "ButtonBack"), Qt::LeftButton);
        ASSERT_EQ(form->CurrentPage(), 2);
        enter(*form);
        EXPECT_EQ(form->CurrentPage(), 3);
    }
    {
        // A clicked Next runs the generators with Cancel as the only live
        // button; afterwards Enter finishes rather than cancels.
        auto form = openActive();
        // The results page is reached only after the run has ended.
        QTest::mouseClick(w<QPushButton>(*form, "ButtonNext"), Qt::LeftButton);
        ASSERT_EQ(form->CurrentPage(), 4);
        ASSERT_EQ(stepText(*form, "Detail", 3), "No errors found");
        // Enter must act as Finish and close the wizard with Accepted.
        enter(*form);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Accepted);
    }
}
