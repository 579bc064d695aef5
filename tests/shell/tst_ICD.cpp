// The in-circuit debugger in the main window: the toolbar's enabling, ICD
// Compile and Program through pbpsim, a session against the simulated monitor
// on a pseudo-terminal (current-line mark, breakpoints, the stop), the
// shutdown question and the error dialog.
#include "MainFixture.h"

#include "UnitICD.h"
#include "cICDBuild.h"
#include "cICDModel.h"
#include "cSerialDevice.h"
#include "cSimMonitorPty.h"
#include "UnitICDDialogs.h"
#include "UnitICDSerial.h"

#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QToolTip>

using namespace shelltest;

namespace {

enum Line { L_MAIN = 5, L_XZERO = 6, L_XINC = 8, L_YADD = 9, L_TOGGLE = 10 };

const QByteArray kProgram = "X VAR BYTE\n"                     // 1
                            "Y VAR BYTE\n"                     // 2
                            "C VAR BYTE\n"                     // 3
                            "LED VAR PORTB.0\n"                // 4
                            "Main:\n"                          // 5
                            "X = 0\n"                          // 6
                            "Loop:\n"                          // 7
                            "X = X + 1\n"                      // 8
                            "Y = Y + 2\n"                      // 9
                            "TOGGLE LED\n"                     // 10
                            "IF X < 5 THEN Loop\n"             // 11
                            "HSEROUT [\"X=\", DEC X, 0, 13]\n" // 12
                            "GOTO Main\n";                     // 13

const QString kDevice = "16F628A";

// A model whose monitor pbpsim compiles (placeholders and the baud table in
// comments); the simulated chip plays the monitor.
void WriteModel(const QString &base, const QString &device) {
    TICDModelData d;
    d.version = 3;
    d.identity = device + ".icd";
    d.sfrs = {{"PORTB", 6}, {"STATUS", 3}, {"TRISB", 0x86}};
    d.ramEnd = 0x1FF;
    d.eepromEnd = 127;
    for (int n = 0; n * 256 <= d.ramEnd; ++n) {
        TBankItem b;
        b.start = n * 256;
        b.end = n * 256 + 255;
        b.IRP = n;
        d.banks << b;
    }
    d.monitor = {"' monitor for chip $CHIPID$", "' #DEFINE _OSC_XX", "' #DEFINE _EXTENDED_ADDRESS",
                 "' #DEFINE _SINGLE_FSR", "' #DEFINE _EXTENDED_EEPROM", "' #DEFINE _NO_EEPROM",
                 "' #ifdef _OSC_04", "' DEFINE HSER_BAUD 9600", "' #endif",
                 "DEBUG_ADDRESS VAR WORD BANK0 SYSTEM", "GOTO VLXSkip", "VLXMonitor:", "DEBUG RESUME", "VLXSkip:"};
    QDir().mkpath(base + "/ICDModels");
    ASSERT_TRUE(WriteICDModelFile(base + "/ICDModels/" + device + ".icd", d));
}

struct ICDMain : MainFixture {
    QString program;
    std::unique_ptr<TSimMonitorPty> chip;
    QStringList asked; // titles of the debugger's dialogs
    QList<icdview::TICDDlgResult> answers;

    void SetUp() override {
        MainFixture::SetUp();
        WriteModel(dir.path(), kDevice);
        program = File("prog.bas", kProgram);
        TFormICDMessage::SetHook([this](const icdview::TICDMessageSpec &s) {
            asked << s.title;
            return answers.isEmpty() ? icdview::TICDDlgResult::Cancel : answers.takeFirst();
        });
    }
    void TearDown() override {
        if (form && form->ICDForm())
            form->ICDForm()->Disconnect();
        TFormICDMessage::SetHook(nullptr);
        if (chip)
            chip->Stop();
        MainFixture::TearDown();
    }
    void CreateWithModels() {
        Create();
        form->ICDForm()->ICD().Model.SetBaseFolder(dir.path());
        form->UpdateICDEnabled();
    }
    QAction *Act(const char *caption) { return form->ICDAction(QString::fromLatin1(caption)); }
    TFormICD *Icd() { return form->ICDForm(); }
    bool Idle() { return !Icd()->ICD().Busy(); }
    // The simulated chip serving the program's debug build; its port is the
    // one the port list offers.
    void StartChip(const QString &wrongId = QString()) {
        TICDModel model;
        model.SetBaseFolder(dir.path());
        ASSERT_EQ(model.Load(kDevice), 0);
        TSimMonitorConfig sim;
        ASSERT_EQ(icdbuild::IdentificationCode(program, kDevice, sim.idCode), 0);
        if (!wrongId.isEmpty())
            sim.idCode = wrongId;
        sim.listingPath = dir.path() + "/prog.lst";
        sim.symPath = dir.path() + "/prog.sym";
        sim.width = 2;
        sim.eepromSize = model.EEPROMLength();
        chip = std::make_unique<TSimMonitorPty>(sim);
        QString error;
        ASSERT_TRUE(chip->Load(error)) << error.toStdString();
        ASSERT_TRUE(chip->Start());
        QComboBox *ports = form->ICDPortCombo();
        ports->clear();
        ports->addItem(QString::fromStdString(chip->SlavePath()));
        ports->setEnabled(true);
    }
    void ICDBuildAndProgram(const QString &record) {
        WriteScript(dir.path() + "/tools/recorder", "for a in \"$@\"; do echo \"$a\" >> '" + record.toUtf8() + "'; done");
        form->Programmer().Add("Recorder", dir.path() + "/tools", "$long-hex-filename$ -dPIC$target-device$", "recorder");
        ASSERT_TRUE(form->Programmer().Select("Recorder"));
        form->OpenFile(program);
        MainFixture::Idle();
        Act("ICD Compile and Program")->trigger();
        ASSERT_TRUE(WaitFor([&] { return ReadFile(record).count('\n') >= 2; }, 10000)) << form->StatusText(0).toStdString();
    }
};

} // namespace

TEST_F(ICDMain, CommandsAreEnabledOnlyForATargetWithAModel) {
    Create();
    // No model beside the program: every debugger command is off.
    const char *commands[] = {"Run", "Stop", "Pause", "Step", "Animate", "Breakpoint", "ICD Compile", "ICD Compile and Program"};
    for (const char *c : commands) {
        ASSERT_NE(Act(c), nullptr) << c;
        EXPECT_FALSE(Act(c)->isEnabled()) << c;
    }
    EXPECT_EQ(form->ICDToolbar()->windowTitle(), "In Circuit Debug (ICD)");
    EXPECT_TRUE(form->ICDToolbar()->isHidden());

    form->ICDForm()->ICD().Model.SetBaseFolder(dir.path());
    const struct {
        QString target;
        bool enabled;
    } cases[] = {{kDevice, true}, {"16F84A", false}, {kDevice, true}};
    for (const auto &c : cases) {
        form->SetTargetProcessor(c.target);
        ASSERT_EQ(form->TargetCombo()->currentText(), c.target);
        for (const char *cmd : commands)
            EXPECT_EQ(Act(cmd)->isEnabled(), c.enabled) << cmd << " " << c.target.toStdString();
        EXPECT_EQ(form->ICDToolbar()->isEnabled(), c.enabled);
    }
    // The keys of the toolbar.
    EXPECT_EQ(Act("Run")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(Act("Stop")->shortcut(), QKeySequence(Qt::Key_F6));
    EXPECT_EQ(Act("Pause")->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_EQ(Act("Step")->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(Act("Animate")->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_TRUE(Act("Animate")->isChecked());
}

TEST_F(ICDMain, RunWithoutAPortDoesNothing) {
    CreateWithModels();
    form->OpenFile(program);
    MainFixture::Idle();
    form->ICDPortCombo()->clear();
    form->ICDPortCombo()->addItem("none");
    form->ICDPortCombo()->setEnabled(false);
    Act("Run")->trigger();
    EXPECT_FALSE(Act("Run")->isChecked());
    EXPECT_FALSE(Act("Pause")->isChecked());
    EXPECT_FALSE(Icd()->IsConnected());
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ICDMain, RunWithoutADebugBuildShowsOneBuildRequiredDialog) {
    CreateWithModels();
    form->OpenFile(program);
    MainFixture::Idle();
    // No listing and symbols: the preparation fails before any port opens.
    form->ICDPortCombo()->clear();
    form->ICDPortCombo()->addItem(dir.path() + "/port");
    form->ICDPortCombo()->setEnabled(true);
    Act("Run")->trigger();
    EXPECT_EQ(asked, QStringList{"ICD Build Required"});
    EXPECT_FALSE(Act("Run")->isChecked());
    EXPECT_FALSE(Icd()->IsConnected());
    EXPECT_EQ(form->StatusText(0), "Ready");
}

TEST_F(ICDMain, BuildRunStepBreakAndShutdownQuestion) {
    CreateWithModels();
    const QString record = dir.path() + "/args.txt";
    ICDBuildAndProgram(record);
    EXPECT_EQ(QString::fromUtf8(ReadFile(record)).split('\n', Qt::SkipEmptyParts),
              (QStringList{dir.path() + "/prog.hex", "-dPIC" + kDevice}));
    EXPECT_TRUE(QFileInfo(dir.path() + "/prog.lst").isFile());
    EXPECT_TRUE(QFileInfo(dir.path() + "/prog.sym").isFile());
    EXPECT_EQ(ReadFile(program), kProgram); // the user's text is back after the build
    EXPECT_TRUE(asked.isEmpty());
    StartChip();

    // Paused and animating: Run connects and marks the first statement.
    Act("Pause")->trigger();
    ASSERT_TRUE(Act("Pause")->isChecked());
    Act("Run")->trigger();
    ASSERT_TRUE(WaitFor([&] { return form->StatusText(0) == "ICD online..." && Idle(); }))
        << form->StatusText(0).toStdString();
    EXPECT_TRUE(Act("Run")->isChecked());
    EXPECT_TRUE(Icd()->IsConnected());
    ASSERT_TRUE(WaitFor([&] { return form->ICDMarkedLines(3) == QList<int>{L_XZERO}; }));
    EXPECT_EQ(form->ICDMarkedLines(0), QList<int>{L_XZERO});

    // Step moves the current-line mark.
    Act("Step")->trigger();
    ASSERT_TRUE(WaitFor([&] { return Icd()->CurrentLine() == L_XINC && Idle(); }));
    EXPECT_EQ(form->ICDMarkedLines(3), QList<int>{L_XINC});
    EXPECT_EQ(form->ICDMarkedLines(0), QList<int>{L_XINC});
    int line = 0, col = 0;
    form->Editor()->getCursorPosition(&line, &col);
    EXPECT_EQ(line + 1, L_XINC);

    // Hovering over a variable shows its hint from the debugger.
    const long lineStart = form->Editor()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)(L_XINC - 1));
    const QString expected = Icd()->HintFor("X", "X = ");
    ASSERT_FALSE(expected.isEmpty());
    emit form->Editor()->SCN_DWELLSTART(int(lineStart + 4), 5, 5);
    EXPECT_EQ(QToolTip::text(), expected);

    // No text selection while connected.
    form->Editor()->setSelection(0, 0, 2, 3);
    EXPECT_FALSE(form->Editor()->hasSelectedText());

    // Gutter clicks: with the toolbar hidden nothing is added; shown, they add
    // and remove. A line without a monitor call is an invalid breakpoint.
    emit form->Editor()->marginClicked(1, L_YADD - 1, Qt::NoModifier);
    EXPECT_TRUE(form->ICDMarkedLines(1).isEmpty());
    form->ICDToolbar()->show();
    emit form->Editor()->marginClicked(1, L_YADD - 1, Qt::NoModifier);
    emit form->Editor()->marginClicked(1, L_MAIN - 1, Qt::NoModifier);
    emit form->Editor()->marginClicked(1, L_TOGGLE - 1, Qt::NoModifier);
    EXPECT_EQ(form->ICDMarkedLines(1), (QList<int>{L_YADD, L_TOGGLE}));
    EXPECT_EQ(form->ICDMarkedLines(2), QList<int>{L_MAIN});
    emit form->Editor()->marginClicked(1, L_TOGGLE - 1, Qt::NoModifier);
    EXPECT_EQ(form->ICDMarkedLines(1), QList<int>{L_YADD});
    // The Breakpoint command works on the caret line.
    form->Editor()->setCursorPosition(L_TOGGLE - 1, 0);
    Act("Breakpoint")->trigger();
    EXPECT_EQ(form->ICDMarkedLines(1), (QList<int>{L_YADD, L_TOGGLE}));
    Act("Breakpoint")->trigger();
    EXPECT_EQ(form->ICDMarkedLines(1), QList<int>{L_YADD});

    // Run without animating: the breakpoint stops with Pause and Animate checked.
    Act("Animate")->trigger();
    ASSERT_FALSE(Act("Animate")->isChecked());
    EXPECT_FALSE(Icd()->IsAnimating());
    Act("Pause")->trigger();
    ASSERT_TRUE(WaitFor([&] { return Act("Pause")->isChecked() && Idle(); }));
    EXPECT_TRUE(Act("Animate")->isChecked());
    EXPECT_TRUE(Icd()->IsAnimating());
    EXPECT_TRUE(Icd()->IsPaused());
    EXPECT_EQ(Icd()->CurrentLine(), L_YADD);
    EXPECT_EQ(form->ICDMarkedLines(4), QList<int>{L_YADD});
    EXPECT_TRUE(form->ICDMarkedLines(3).isEmpty());
    EXPECT_EQ(form->ICDMarkedLines(1), QList<int>{L_YADD});

    // Run on: the program's serial output reaches the serial-out window.
    emit form->Editor()->marginClicked(1, L_YADD - 1, Qt::NoModifier);
    EXPECT_TRUE(form->ICDMarkedLines(1).isEmpty());
    Act("Animate")->trigger();
    Act("Pause")->trigger();
    ASSERT_FALSE(Icd()->IsPaused());
    ASSERT_TRUE(WaitFor([&] { return form->ICDSerialOut()->Text().contains("X=5"); }));
    EXPECT_TRUE(form->ICDSerialOut()->isVisible());

    // Editing while connected asks first: returning keeps the session and
    // drops the command, shutting down closes it and goes on.
    const int tabs = form->TabCount();
    answers = {icdview::TICDDlgResult::Cancel, icdview::TICDDlgResult::Cancel};
    form->FileNewClick();
    EXPECT_EQ(asked, QStringList{"ICD Shutdown"});
    EXPECT_EQ(form->TabCount(), tabs);
    EXPECT_TRUE(Icd()->IsConnected());
    // Closing the window asks too; returning keeps it open.
    EXPECT_FALSE(form->FormClose());
    EXPECT_EQ(asked, (QStringList{"ICD Shutdown", "ICD Shutdown"}));
    EXPECT_TRUE(Icd()->IsConnected());
    answers = {icdview::TICDDlgResult::OK};
    form->FileNewClick();
    EXPECT_EQ(asked, (QStringList{"ICD Shutdown", "ICD Shutdown", "ICD Shutdown"}));
    EXPECT_EQ(form->TabCount(), tabs + 1);
    EXPECT_FALSE(Icd()->IsConnected());
    EXPECT_FALSE(Act("Run")->isChecked());
    EXPECT_EQ(form->StatusText(0), "Ready");
    // Offline: nothing to ask, and the marks of the session are gone.
    form->SelectTab(0);
    form->FileNewClick();
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(form->TabCount(), tabs + 2);
}

TEST_F(ICDMain, WrongIdentificationShowsTheMismatchDialogWhoseLinkBuildsAgain) {
    CreateWithModels();
    ICDBuildAndProgram(dir.path() + "/args.txt");
    StartChip("ABCDEF");
    const QString listing = dir.path() + "/prog.lst";
    // "ICD Compile" is chosen; the listing is removed first to see the new build.
    TFormICDMessage::SetHook([&](const icdview::TICDMessageSpec &s) {
        asked << s.title;
        QFile::remove(listing);
        return icdview::TICDDlgResult::Yes;
    });
    Act("Run")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !asked.isEmpty() && !Icd()->IsConnected() && Idle(); }));
    EXPECT_EQ(asked, QStringList{"ICD Identification Mismatch"});
    EXPECT_FALSE(Act("Run")->isChecked());
    EXPECT_TRUE(QFileInfo(listing).isFile());
    EXPECT_EQ(ReadFile(program), kProgram);
}

TEST_F(ICDMain, BreakpointsBelongToTheirFile) {
    CreateWithModels();
    form->OpenFile(program);
    MainFixture::Idle();
    const int progTab = form->CurrentIndex();
    form->ICDToolbar()->show();
    emit form->Editor()->marginClicked(1, L_YADD - 1, Qt::NoModifier);
    emit form->Editor()->marginClicked(1, 0, Qt::NoModifier);
    emit form->Editor()->marginClicked(0, L_XINC - 1, Qt::NoModifier); // the line-number margin adds nothing
    // Not connected: a new breakpoint counts as valid until a build says otherwise.
    EXPECT_EQ(form->ICDMarkedLines(1), (QList<int>{1, L_YADD}));
    EXPECT_TRUE(form->ICDMarkedLines(2).isEmpty());
    EXPECT_NE(Icd()->Breakpoints().Find(program, L_YADD), nullptr);
    EXPECT_EQ(Icd()->Breakpoints().Find(program, L_XINC), nullptr);

    form->FileNewClick();
    EXPECT_TRUE(form->ICDMarkedLines(1).isEmpty());
    form->SelectTab(progTab);
    EXPECT_EQ(form->ICDMarkedLines(1), (QList<int>{1, L_YADD}));

    // With the toolbar hidden a click only removes.
    form->ICDToolbar()->hide();
    emit form->Editor()->marginClicked(1, 0, Qt::NoModifier);
    emit form->Editor()->marginClicked(1, L_XINC - 1, Qt::NoModifier);
    EXPECT_EQ(form->ICDMarkedLines(1), QList<int>{L_YADD});
}

TEST_F(ICDMain, PortListHoldsTheSystemsPortsOrNone) {
    CreateWithModels();
    QStringList ports;
    GetSerialPorts(ports);
    form->LoadICDPorts();
    QStringList shown;
    for (int i = 0; i < form->ICDPortCombo()->count(); ++i)
        shown << form->ICDPortCombo()->itemText(i);
    if (ports.isEmpty()) {
        EXPECT_EQ(shown, QStringList{"none"});
        EXPECT_FALSE(form->ICDPortCombo()->isEnabled());
    } else {
        EXPECT_EQ(shown, ports);
        EXPECT_TRUE(form->ICDPortCombo()->isEnabled());
        // No port saved: the first is selected.
        EXPECT_EQ(form->ICDPortCombo()->currentIndex(), 0);
    }
}
