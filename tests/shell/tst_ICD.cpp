// The in-circuit debugger in the main window: the toolbar's enabling, ICD
// Compile and Program through pbpsim, a session against the simulated monitor
// on a pseudo-terminal (current-line mark, breakpoints, the stop), the
// shutdown question and the error dialog.
#include "MainFixture.h"

#include "UnitBreakProp.h"
#include "UnitICD.h"
#include "UnitICDDialogs.h"
#include "UnitICDSerial.h"
#include "cICDBuild.h"
#include "cICDModel.h"
#include "cICDSimulator.h"
#include "cSerialDevice.h"
#include "cSimMonitorPty.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include <algorithm>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

using namespace velmar;

using namespace chipsim;

using namespace shelltest;
using namespace quillpad;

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
    d.monitor = {"' monitor for chip $CHIPID$",
                 "' #DEFINE _OSC_XX",
                 "' #DEFINE _EXTENDED_ADDRESS",
                 "' #DEFINE _SINGLE_FSR",
                 "' #DEFINE _EXTENDED_EEPROM",
                 "' #DEFINE _NO_EEPROM",
                 "' #ifdef _OSC_04",
                 "' DEFINE HSER_BAUD 9600",
                 "' #endif",
                 "DEBUG_ADDRESS VAR WORD BANK0 SYSTEM",
                 "GOTO VLXSkip",
                 "VLXMonitor:",
                 "DEBUG RESUME",
                 "VLXSkip:"};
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
        if (form && form->Debugger()->ICDForm())
            form->Debugger()->ICDForm()->Disconnect();
        TFormICDMessage::SetHook(nullptr);
        if (chip)
            chip->Stop();
        MainFixture::TearDown();
    }
    void CreateWithModels() {
        Create();
        form->Debugger()->ICDForm()->ICD().Model.SetBaseFolder(dir.path());
        form->Debugger()->UpdateICDEnabled();
    }
    QAction *Act(const char *caption) {
        return form->Debugger()->ICDAction(QString::fromLatin1(caption));
    }
    TFormICD *Icd() { return form->Debugger()->ICDForm(); }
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
        QComboBox *ports = form->Debugger()->ICDPortCombo();
        ports->clear();
        ports->addItem(QString::fromStdString(chip->SlavePath()));
        ports->setEnabled(true);
    }
    // The editor's pop-up over a 1-based line, opened as a right click opens
    // it; returns its entries' texts. The entry `choose` (when given) is
    // chosen, and the dialog it opens is handed to `dialog`, which closes it.
    QStringList PopupOver(int line, const QString &choose = QString(),
                          const std::function<void(TFormBreakProp *)> &dialog = {}) {
        QsciScintilla *ed = form->Editor();
        const long pos =
            ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)(line - 1));
        const QPoint p(
            int(ed->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos)) + 2,
            int(ed->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos)) + 2);
        QStringList texts;
        bool menuSeen = false;
        int menuTicks = 0, dialogTicks = 0;
        QTimer menuPoll, dialogPoll;
        // Every wait is bounded: whatever is still open after three seconds is closed.
        QObject::connect(&menuPoll, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (++menuTicks > 300) {
                if (menu)
                    menu->close();
                return;
            }
            if (!menu || menuSeen)
                return;
            menuSeen = true;
            QAction *chosen = nullptr;
            for (QAction *a : menu->actions()) {
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
                if (!choose.isEmpty() && a->text() == choose)
                    chosen = a;
            }
            // As a click does: the menu goes, then its entry runs.
            menu->close();
            if (chosen)
                chosen->trigger();
        });
        QObject::connect(&dialogPoll, &QTimer::timeout, [&] {
            auto *dlg = qobject_cast<TFormBreakProp *>(QApplication::activeModalWidget());
            if (!dlg) {
                if (++dialogTicks > 300 && QApplication::activeModalWidget())
                    QApplication::activeModalWidget()->close();
                return;
            }
            if (dialog)
                dialog(dlg);
            if (dlg->isVisible())
                dlg->reject();
        });
        menuPoll.start(10);
        dialogPoll.start(10);
        QContextMenuEvent e(QContextMenuEvent::Mouse, p, ed->viewport()->mapToGlobal(p));
        QApplication::sendEvent(ed->viewport(), &e);
        menuPoll.stop();
        dialogPoll.stop();
        EXPECT_TRUE(menuSeen) << "no pop-up over line " << line;
        return texts;
    }
    void ICDBuildAndProgram(const QString &record) {
        WriteScript(dir.path() + "/tools/recorder",
                    "for a in \"$@\"; do echo \"$a\" >> '" + record.toUtf8() + "'; done");
        form->Programmer().Add("Recorder", dir.path() + "/tools",
                               "$long-hex-filename$ -dPIC$target-device$", "recorder");
        ASSERT_TRUE(form->Programmer().Select("Recorder"));
        form->DocumentCommands().Open(program);
        MainFixture::Idle();
        Act("ICD Compile and Program")->trigger();
        ASSERT_TRUE(WaitFor([&] { return ReadFile(record).count('\n') >= 2; }, 10000))
            << form->Status().Text(0).toStdString();
    }
};

} // namespace

TEST_F(ICDMain, CommandsAreEnabledOnlyForATargetWithAModel) {
    Create();
    // No model beside the program: every debugger command is off.
    const char *commands[] = {"Run",     "Stop",       "Pause",       "Step",
                              "Animate", "Breakpoint", "ICD Compile", "ICD Compile and Program"};
    for (const char *c : commands) {
        ASSERT_NE(Act(c), nullptr) << c;
        EXPECT_FALSE(Act(c)->isEnabled()) << c;
    }
    EXPECT_EQ(form->Debugger()->ICDToolbar()->windowTitle(), "In Circuit Debug (ICD)");
    EXPECT_TRUE(form->Debugger()->ICDToolbar()->isHidden());

    form->Debugger()->ICDForm()->ICD().Model.SetBaseFolder(dir.path());
    const struct {
        QString target;
        bool enabled;
    } cases[] = {{kDevice, true}, {"16F84A", false}, {kDevice, true}};
    for (const auto &c : cases) {
        form->Mcu().SelectDevice(c.target);
        ASSERT_EQ(form->Mcu().DeviceBox()->currentText(), c.target);
        for (const char *cmd : commands)
            EXPECT_EQ(Act(cmd)->isEnabled(), c.enabled) << cmd << " " << c.target.toStdString();
        EXPECT_EQ(form->Debugger()->ICDToolbar()->isEnabled(), c.enabled);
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
    form->DocumentCommands().Open(program);
    MainFixture::Idle();
    form->Debugger()->ICDPortCombo()->clear();
    form->Debugger()->ICDPortCombo()->addItem("none");
    form->Debugger()->ICDPortCombo()->setEnabled(false);
    Act("Run")->trigger();
    EXPECT_FALSE(Act("Run")->isChecked());
    EXPECT_FALSE(Act("Pause")->isChecked());
    EXPECT_FALSE(Icd()->IsConnected());
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ICDMain, RunWithoutADebugBuildShowsOneBuildRequiredDialog) {
    CreateWithModels();
    form->DocumentCommands().Open(program);
    MainFixture::Idle();
    // No listing and symbols: the preparation fails before any port opens.
    form->Debugger()->ICDPortCombo()->clear();
    form->Debugger()->ICDPortCombo()->addItem(dir.path() + "/port");
    form->Debugger()->ICDPortCombo()->setEnabled(true);
    Act("Run")->trigger();
    EXPECT_EQ(asked, QStringList{"ICD Build Required"});
    EXPECT_FALSE(Act("Run")->isChecked());
    EXPECT_FALSE(Icd()->IsConnected());
    EXPECT_EQ(form->Status().Text(0), "Ready");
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
    ASSERT_TRUE(WaitFor([&] { return form->Status().Text(0) == "ICD online..." && Idle(); }))
        << form->Status().Text(0).toStdString();
    EXPECT_TRUE(Act("Run")->isChecked());
    EXPECT_TRUE(Icd()->IsConnected());
    ASSERT_TRUE(
        WaitFor([&] { return form->Debugger()->ICDMarkedLines(3) == QList<int>{L_XZERO}; }));
    EXPECT_EQ(form->Debugger()->ICDMarkedLines(0), QList<int>{L_XZERO});

    // Step moves the current-line mark.
    Act("Step")->trigger();
    ASSERT_TRUE(WaitFor([&] { return Icd()->CurrentLine() == L_XINC && Idle(); }));
    EXPECT_EQ(form->Debugger()->ICDMarkedLines(3), QList<int>{L_XINC});
    EXPECT_EQ(form->Debugger()->ICDMarkedLines(0), QList<int>{L_XINC});
    int line = 0, col = 0;
    form->Editor()->getCursorPosition(&line, &col);
    EXPECT_EQ(line + 1, L_XINC);

    // Hovering over a variable shows its hint from the debugger.
    const long lineStart = form->Editor()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                         (unsigned long)(L_XINC - 1));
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
    EXPECT_TRUE(form->Debugger()->ICDMarkedLines(1).isEmpty());
    form->Debugger()->ICDToolbar()->show();
    emit form->Editor()->marginClicked(1, L_YADD - 1, Qt::NoModifier);
    emit form->Editor()->marginClicked(1, L_MAIN - 1, Qt::NoModifier);
    emit form->Editor()->marginClicked(1, L_TOGGLE - 1, Qt::NoModifier);
    EXPECT_EQ(form->Debugger()->ICDMarkedLines(1), (QList<int>{L_YADD, L_TOGGLE}));
    EXPECT_EQ(form->Debugger()->ICDMarkedLines(2), QList<int>{L_MAIN});
    emit form->Editor()->marginClicked(1, L_TOGGLE - 1, Qt::NoModifier);
    EXPECT_EQ(form->Debugger()->ICDMarkedLines(1), QList<int>{L_YADD});
    // The Breakpoint command works on the caret line.
    form->Editor()->setCursorPosition(L_TOGGLE - 1, 0);
    Act("Breakpoint")->trigger();
    EXPECT_EQ(form->Debugger()->ICDMarkedLines(1), (QList<int>{L_YADD, L_TOGGLE}));
    Act("Breakpoint")->trigger();
    EXPECT_EQ(form->Debugger()->ICDMarkedLines(1), QList<int>{L_YADD});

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
    EXPECT_EQ(form->Debugger()->ICDMarkedLines(4), QList<int>{L_YADD});
    EXPECT_TRUE(form->Debugger()->ICDMarkedLines(3).isEmpty());
    EXPECT_EQ(form->Debugger()->ICDMarkedLines(1), QList<int>{L_YADD});

    // Run on: the program's serial output reaches the serial-out window.
    emit form->Editor()->marginClicked(1, L_YADD - 1, Qt::NoModifier);
    EXPECT_TRUE(form->Debugger()->ICDMarkedLines(1).isEmpty());
    Act("Animate")->trigger();
    Act("Pause")->trigger();
    ASSERT_FALSE(Icd()->IsPaused());
    ASSERT_TRUE(WaitFor([&] { return form->Debugger()->ICDSerialOut()->Text().contains("X=5"); }));
    EXPECT_TRUE(form->Debugger()->ICDSerialOut()->isVisible());

    // Editing while connected asks first: returning keeps the session and
    // drops the command, shutting down closes it and goes on.
    const int tabs = form->Documents().Count();
    answers = {icdview::TICDDlgResult::Cancel, icdview::TICDDlgResult::Cancel};
    form->DocumentCommands().New();
    EXPECT_EQ(asked, QStringList{"ICD Shutdown"});
    EXPECT_EQ(form->Documents().Count(), tabs);
    EXPECT_TRUE(Icd()->IsConnected());
    // Closing the window asks too; returning keeps it open.
    EXPECT_FALSE(form->FormClose());
    EXPECT_EQ(asked, (QStringList{"ICD Shutdown", "ICD Shutdown"}));
    EXPECT_TRUE(Icd()->IsConnected());
    answers = {icdview::TICDDlgResult::OK};
    form->DocumentCommands().New();
    EXPECT_EQ(asked, (QStringList{"ICD Shutdown", "ICD Shutdown", "ICD Shutdown"}));
    EXPECT_EQ(form->Documents().Count(), tabs + 1);
    EXPECT_FALSE(Icd()->IsConnected());
    EXPECT_FALSE(Act("Run")->isChecked());
    EXPECT_EQ(form->Status().Text(0), "Ready");
    // Offline: nothing to ask, and the marks of the session are gone.
    form->Tabs().Select(0);
    form->DocumentCommands().New();
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(form->Documents().Count(), tabs + 2);
}

// A breakpoint stop pauses its session only: after Stop the next Run runs the
// program, and a pause asked for before Run shows where it holds even without
// Animate.
TEST_F(ICDMain, ThePauseOfABreakpointStopEndsWithItsSession) {
    CreateWithModels();
    ICDBuildAndProgram(dir.path() + "/args.txt");
    StartChip();
    form->Debugger()->ICDToolbar()->show();
    emit form->Editor()->marginClicked(1, L_YADD - 1, Qt::NoModifier);
    ASSERT_EQ(form->Debugger()->ICDMarkedLines(1), QList<int>{L_YADD});
    Act("Animate")->trigger();
    ASSERT_FALSE(Act("Animate")->isChecked());
    Act("Run")->trigger();
    ASSERT_TRUE(WaitFor([&] { return Act("Pause")->isChecked() && Idle(); }));
    EXPECT_EQ(Icd()->CurrentLine(), L_YADD);
    Act("Stop")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !Icd()->IsConnected(); }));
    EXPECT_FALSE(Act("Pause")->isChecked());
    EXPECT_FALSE(Icd()->IsPaused());

    // The next session, Animate off and the breakpoint gone: the program runs.
    emit form->Editor()->marginClicked(1, L_YADD - 1, Qt::NoModifier);
    ASSERT_TRUE(form->Debugger()->ICDMarkedLines(1).isEmpty());
    Act("Animate")->trigger();
    ASSERT_FALSE(Act("Animate")->isChecked());
    Act("Run")->trigger();
    ASSERT_TRUE(WaitFor([&] { return form->Status().Text(0) == "ICD online..."; }));
    EXPECT_FALSE(Act("Pause")->isChecked());
    EXPECT_FALSE(Icd()->IsPaused());
    ASSERT_TRUE(WaitFor([&] { return form->Debugger()->ICDSerialOut()->Text().contains("X=5"); }))
        << "the new session did not run";
    Act("Stop")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !Icd()->IsConnected() && Idle(); }));

    // Paused on purpose before Run, Animate off: the first statement is marked.
    Act("Pause")->trigger();
    ASSERT_TRUE(Act("Pause")->isChecked());
    Act("Run")->trigger();
    ASSERT_TRUE(WaitFor([&] { return form->Status().Text(0) == "ICD online..." && Idle(); }));
    EXPECT_TRUE(Icd()->IsPaused());
    EXPECT_FALSE(Icd()->IsAnimating());
    EXPECT_TRUE(
        WaitFor([&] { return form->Debugger()->ICDMarkedLines(3) == QList<int>{L_XZERO}; }));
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
    form->DocumentCommands().Open(program);
    MainFixture::Idle();
    const int progTab = form->Tabs().Current();
    form->Debugger()->ICDToolbar()->show();
    emit form->Editor()->marginClicked(1, L_YADD - 1, Qt::NoModifier);
    emit form->Editor()->marginClicked(1, 0, Qt::NoModifier);
    emit form->Editor()->marginClicked(0, L_XINC - 1,
                                       Qt::NoModifier); // the line-number margin adds nothing
    // Not connected: a new breakpoint counts as valid until a build says otherwise.
    EXPECT_EQ(form->Debugger()->ICDMarkedLines(1), (QList<int>{1, L_YADD}));
    EXPECT_TRUE(form->Debugger()->ICDMarkedLines(2).isEmpty());
    EXPECT_NE(Icd()->Breakpoints().Find(program, L_YADD), nullptr);
    EXPECT_EQ(Icd()->Breakpoints().Find(program, L_XINC), nullptr);

    form->DocumentCommands().New();
    EXPECT_TRUE(form->Debugger()->ICDMarkedLines(1).isEmpty());
    form->Tabs().Select(progTab);
    EXPECT_EQ(form->Debugger()->ICDMarkedLines(1), (QList<int>{1, L_YADD}));

    // With the toolbar hidden a click only removes.
    form->Debugger()->ICDToolbar()->hide();
    emit form->Editor()->marginClicked(1, 0, Qt::NoModifier);
    emit form->Editor()->marginClicked(1, L_XINC - 1, Qt::NoModifier);
    EXPECT_EQ(form->Debugger()->ICDMarkedLines(1), QList<int>{L_YADD});
}

TEST_F(ICDMain, PortListHoldsTheSystemsPortsOrNone) {
    CreateWithModels();
    QStringList ports;
    GetSerialPorts(ports);
    form->Debugger()->LoadICDPorts();
    QStringList shown;
    for (int i = 0; i < form->Debugger()->ICDPortCombo()->count(); ++i)
        shown << form->Debugger()->ICDPortCombo()->itemText(i);
    if (ports.isEmpty()) {
        EXPECT_EQ(shown, QStringList{"none"});
        EXPECT_FALSE(form->Debugger()->ICDPortCombo()->isEnabled());
    } else {
        EXPECT_EQ(shown, ports);
        EXPECT_TRUE(form->Debugger()->ICDPortCombo()->isEnabled());
        // No port saved: the first is selected.
        EXPECT_EQ(form->Debugger()->ICDPortCombo()->currentIndex(), 0);
    }
}

// Ports are device paths here, longer than the COM names the list's classic
// width was made for: the list is at least that wide and shows a whole path.
TEST_F(ICDMain, PortListShowsAWholeDevicePath) {
    CreateWithModels();
    QComboBox *ports = form->Debugger()->ICDPortCombo();
    ports->clear();
    ports->addItems({"/dev/ttyUSB0", "Simulator"});
    ports->setCurrentIndex(0);
    QApplication::processEvents();
    // The width the toolbar's layout gives it.
    const int width =
        std::clamp(ports->sizeHint().width(), ports->minimumWidth(), ports->maximumWidth());
    EXPECT_GE(width, 85);
    QStyleOptionComboBox opt;
    opt.initFrom(ports);
    opt.rect = QRect(0, 0, width, ports->sizeHint().height());
    const QRect field = ports->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                       QStyle::SC_ComboBoxEditField, ports);
    EXPECT_GE(field.width(), ports->fontMetrics().horizontalAdvance("/dev/ttyUSB0"));
}

TEST_F(ICDMain, BreakpointPropertiesFromTheEditorsPopup) {
    CreateWithModels();
    form->resize(1000, 800);
    form->DocumentCommands().Open(program);
    MainFixture::Idle();
    form->Debugger()->ICDToolbar()->show();
    emit form->Editor()->marginClicked(1, L_YADD - 1, Qt::NoModifier);
    TBreakpointItem *bp = Icd()->Breakpoints().Find(program, L_YADD);
    ASSERT_NE(bp, nullptr);
    bp->hitCounter = 2;

    // Over a line without a breakpoint the pop-up is the editor's own.
    const QStringList plain = PopupOver(L_XINC);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_FALSE(plain.contains("Brea&kpoint Properties...")) << plain.join('|').toStdString();

    // Over the breakpoint it heads the pop-up; the dialog shows the
    // breakpoint's values and OK stores them, starting the count again.
    QString shownPass;
    bool shownAgain = false;
    const QStringList over =
        PopupOver(L_YADD, "Brea&kpoint Properties...", [&](TFormBreakProp *dlg) {
            EXPECT_EQ(dlg->windowTitle(), "Properties");
            shownPass = dlg->PassCountBox()->text();
            shownAgain = dlg->CountAgainBox()->isChecked();
            dlg->PassCountBox()->setText("3");
            dlg->CountAgainBox()->setChecked(false);
            dlg->accept();
        });
    ASSERT_GE(over.size(), 2);
    EXPECT_EQ(over[0], "Brea&kpoint Properties...");
    EXPECT_EQ(over[1], "-");
    EXPECT_EQ(over.mid(2), plain);
    EXPECT_EQ(shownPass, "0");
    EXPECT_TRUE(shownAgain);
    EXPECT_EQ(bp->passCount, 3);
    EXPECT_FALSE(bp->countAgain);
    EXPECT_EQ(bp->hitCounter, 0);

    // Cancel keeps what was stored; the dialog opens with the stored values.
    bp->hitCounter = 1;
    PopupOver(L_YADD, "Brea&kpoint Properties...", [&](TFormBreakProp *dlg) {
        shownPass = dlg->PassCountBox()->text();
        shownAgain = dlg->CountAgainBox()->isChecked();
        dlg->PassCountBox()->setText("9");
        dlg->reject();
    });
    EXPECT_EQ(shownPass, "3");
    EXPECT_FALSE(shownAgain);
    EXPECT_EQ(bp->passCount, 3);
    EXPECT_EQ(bp->hitCounter, 1);

    // The breakpoint removed: the entry is gone from that line too.
    emit form->Editor()->marginClicked(1, L_YADD - 1, Qt::NoModifier);
    EXPECT_FALSE(PopupOver(L_YADD).contains("Brea&kpoint Properties..."));
}

TEST_F(ICDMain, TextLeftRewrittenByAnUnfinishedDebugBuildIsRestoredAtStart) {
    // The program file holds the rewritten text, its backup the user's; a
    // second pending program lost its backup and is left alone.
    const QByteArray rewritten = "include \"VLXMonitor.bas\":" + kProgram;
    WriteFile(program, rewritten);
    WriteFile(icdbuild::BackupPathFor(program), kProgram);
    const QString other = File("other.bas", "HIGH PORTB.1\n");
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\TenburyUK\\VLXQ_5000\\ICD", true));
        reg.WriteString("PendingBackups", program + "|" + other);
        reg.Sync();
    }
    Create({program});
    EXPECT_EQ(ReadFile(program), kProgram);
    EXPECT_FALSE(QFileInfo::exists(icdbuild::BackupPathFor(program)));
    EXPECT_EQ(ReadFile(other), QByteArray("HIGH PORTB.1\n"));
    // The document opened at start is the user's text.
    EXPECT_EQ(Text(), QString::fromLatin1(kProgram));
    EXPECT_FALSE(form->Pane().Modified());
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Title, "Velmar Studio");
    EXPECT_EQ(Shown()[0].Text, icdbuild::RestoredNotice({program}));
    EXPECT_TRUE(Shown()[0].Text.contains(program));
    EXPECT_FALSE(Shown()[0].Text.contains(other));
    EXPECT_EQ(Shown()[0].Kind, TMsgKind::Information);
    EXPECT_EQ(Shown()[0].Buttons, int(mbOK));

    // Once restored, the next start has nothing to say.
    form.reset();
    Shown().clear();
    Create({program});
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(ReadFile(program), kProgram);
}

TEST_F(ICDMain, AssemblerDocumentIsNotDebugged) {
    CreateWithModels();
    const QByteArray source = "  movwf PORTB\n";
    const QString src = File("prog.asm", source);
    form->DocumentCommands().Open(src);
    MainFixture::Idle();
    ASSERT_TRUE(Act("Run")->isEnabled());
    form->Debugger()->ICDPortCombo()->clear();
    form->Debugger()->ICDPortCombo()->addItem(dir.path() + "/port");
    form->Debugger()->ICDPortCombo()->setEnabled(true);

    // Run says why and stays off.
    Act("Run")->trigger();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Title, "Not a valid program...");
    EXPECT_EQ(Shown()[0].Text, "Unable to execute the ICD process. The file " + src +
                                   " is not a valid PICBASIC program.");
    EXPECT_FALSE(Act("Run")->isChecked());
    EXPECT_FALSE(Icd()->IsConnected());
    EXPECT_TRUE(asked.isEmpty());

    // ICD Compile and ICD Compile and Program leave an assembler file alone:
    // nothing is built, written or programmed.
    const QString record = dir.path() + "/args.txt";
    WriteScript(dir.path() + "/tools/recorder", "echo \"$@\" >> '" + record.toUtf8() + "'");
    form->Programmer().Add("Recorder", dir.path() + "/tools", "$long-hex-filename$", "recorder");
    ASSERT_TRUE(form->Programmer().Select("Recorder"));
    Shown().clear();
    Act("ICD Compile")->trigger();
    Act("ICD Compile and Program")->trigger();
    MainFixture::Idle();
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadFile(src), source);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/prog.lst"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/prog.hex"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/VLXMonitor.bas"));
    EXPECT_FALSE(QFileInfo::exists(record));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(Shown().empty()) << Shown()[0].Title.toStdString();
}

TEST_F(ICDMain, SavedPortIsListedWhileItsDeviceExists) {
    // A pseudo-terminal: a port no system enumeration lists.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const QString pty = QString::fromLocal8Bit(ptsname(master));
    QStringList system;
    GetSerialPorts(system);
    ASSERT_FALSE(system.contains(pty));

    const struct {
        QString saved;
        bool listed;
    } cases[] = {{pty, true},
                 {dir.path() + "/ttyGone0", false},
                 {dir.path(), false},
                 {File("ttyFile0", "not a device"), false},
                 {"COM3", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved.toStdString());
        form.reset(); // the debugger saves its port when it goes
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey("\\Software\\TenburyUK\\VLXQ_5000\\ICD", true));
            reg.WriteString("PortNumber", c.saved);
            reg.Sync();
        }
        CreateWithModels();
        QStringList shown;
        for (int i = 0; i < form->Debugger()->ICDPortCombo()->count(); ++i)
            shown << form->Debugger()->ICDPortCombo()->itemText(i);
        if (c.listed) {
            EXPECT_EQ(shown, system + QStringList{pty});
            EXPECT_TRUE(form->Debugger()->ICDPortCombo()->isEnabled());
            EXPECT_EQ(form->Debugger()->ICDPortCombo()->currentText(), pty);
            EXPECT_EQ(Icd()->PortName(), pty);
        } else if (system.isEmpty()) {
            EXPECT_EQ(shown, QStringList{"none"});
            EXPECT_FALSE(form->Debugger()->ICDPortCombo()->isEnabled());
        } else {
            EXPECT_EQ(shown, system);
            EXPECT_EQ(form->Debugger()->ICDPortCombo()->currentIndex(), 0);
            EXPECT_EQ(Icd()->PortName(), system[0]);
        }
    }
    form.reset();
    ::close(master);
}

TEST_F(ICDMain, FloatingICDExplorerStaysOnTop) {
    CreateWithModels();
    auto *dock = form->findChild<QDockWidget *>("ICDExplorer");
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), "ICD Explorer");
    EXPECT_EQ(dock->widget(), Icd());
    dock->show();
    EXPECT_EQ(form->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    EXPECT_FALSE(dock->isFloating());

    dock->setFloating(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dock->isFloating());
    EXPECT_TRUE(dock->isWindow());
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(dock->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dock->windowFlags() & Qt::Tool) << "stays a tool window of the main window";

    // Docked again it is back in the right panel and shown.
    dock->setFloating(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dock->isWindow());
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(form->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    // Floating a second time keeps the hint.
    dock->setFloating(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(dock->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(ICDMain, SimulatorEntryRunsChipsimOnTheDebugBuildAndStopEndsIt) {
    // Without chipsim beside the IDE the list has no such entry.
    TICDSimulator::SetChipsimPath(dir.path() + "/Bin/chipsim");
    CreateWithModels();
    form->Debugger()->LoadICDPorts();
    EXPECT_EQ(form->Debugger()->ICDPortCombo()->findText("Simulator"), -1);
    TICDSimulator::SetChipsimPath(QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim"));
    // This model's monitor is a stand-in that only pbpsim compiles: chipsim
    // plays it with its behavioural engine.
    TICDSimulator::SetEngine(QString());
    struct Restore {
        ~Restore() {
            TICDSimulator::SetChipsimPath(QString());
            TICDSimulator::SetEngine("gpsim");
        }
    } restore;
    if (!TICDSimulator::Available())
        GTEST_SKIP() << "gpsim is not installed";
    form->Debugger()->LoadICDPorts();
    const int at = form->Debugger()->ICDPortCombo()->findText("Simulator");
    ASSERT_GE(at, 0);
    form->Debugger()->ICDPortCombo()->setCurrentIndex(at);
    emit form->Debugger()->ICDPortCombo()->activated(at);

    form->DocumentCommands().Open(program);
    MainFixture::Idle();
    Act("ICD Compile")->trigger();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(dir.path() + "/prog.lst").isFile(); }, 20000));
    Act("Pause")->trigger();
    Act("Run")->trigger();
    ASSERT_TRUE(WaitFor([&] { return form->Status().Text(0) == "ICD online..." && Idle(); }))
        << form->Status().Text(0).toStdString();
    ASSERT_TRUE(form->Debugger()->ICDSimulator()->Running());
    const qint64 pid = form->Debugger()->ICDSimulator()->ProcessId();
    EXPECT_EQ(kill(pid_t(pid), 0), 0);
    EXPECT_TRUE(Icd()->PortName().startsWith("/dev/pts/")) << Icd()->PortName().toStdString();
    Act("Step")->trigger();
    ASSERT_TRUE(WaitFor([&] { return Icd()->CurrentLine() == L_XINC && Idle(); }));

    Act("Stop")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !Icd()->IsConnected(); }));
    EXPECT_FALSE(form->Debugger()->ICDSimulator()->Running());
    EXPECT_NE(kill(pid_t(pid), 0), 0);         // the process is gone
    EXPECT_EQ(Icd()->PortName(), "Simulator"); // the next Run starts a new one
    EXPECT_EQ(form->Debugger()->ICDPortCombo()->currentText(), "Simulator");

    // A new build ends the simulator that ran the old one, and so does the
    // window's end.
    auto runAgain = [&] {
        Act("Run")->trigger();
        EXPECT_TRUE(WaitFor([&] { return Icd()->IsConnected() && Idle(); }));
        return form->Debugger()->ICDSimulator()->ProcessId();
    };
    const qint64 second = runAgain();
    ASSERT_GT(second, 0);
    ASSERT_NE(second, pid);
    answers = {icdview::TICDDlgResult::OK}; // "ICD Shutdown": shut it down and build
    Act("ICD Compile")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !Icd()->IsConnected() && Idle(); }));
    EXPECT_EQ(asked, QStringList{"ICD Shutdown"});
    EXPECT_NE(kill(pid_t(second), 0), 0);
    const qint64 third = runAgain();
    ASSERT_GT(third, 0);
    form.reset(); // still connected
    EXPECT_NE(kill(pid_t(third), 0), 0);
}

TEST_F(ICDMain, BlinkRunsOnTheGpsimSimulatorWithTheShippedModel) {
    TICDSimulator::SetChipsimPath(QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim"));
    struct Restore {
        ~Restore() { TICDSimulator::SetChipsimPath(QString()); }
    } restore;
    if (!TICDSimulator::Available())
        GTEST_SKIP() << "gpsim is not installed";
    Create();
    Icd()->ICD().Model.SetBaseFolder(QStringLiteral(VELMAR_OUT_DIR));
    form->Debugger()->UpdateICDEnabled();
    ASSERT_EQ(form->Mcu().DeviceBox()->currentText(), kDevice);
    ASSERT_TRUE(Act("Run")->isEnabled());
    QFile sample(QStringLiteral(VELMAR_OUT_DIR "/samples/blink.bas"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QString blink = File("blink.bas", sample.readAll());
    form->DocumentCommands().Open(blink);
    MainFixture::Idle();
    Act("ICD Compile")->trigger();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(dir.path() + "/blink.hex").isFile(); }, 20000));
    form->Debugger()->LoadICDPorts();
    const int at = form->Debugger()->ICDPortCombo()->findText("Simulator");
    ASSERT_GE(at, 0);
    form->Debugger()->ICDPortCombo()->setCurrentIndex(at);
    emit form->Debugger()->ICDPortCombo()->activated(at);
    Act("Pause")->trigger();
    Act("Run")->trigger();
    ASSERT_TRUE(WaitFor([&] { return form->Status().Text(0) == "ICD online..." && Idle(); }, 30000))
        << form->Status().Text(0).toStdString();
    ASSERT_TRUE(WaitFor([&] { return Icd()->CurrentLine() == 9; })); // HIGH LED
    // The chip runs the real build: each step reaches the next statement.
    for (int want : {10, 11, 12, 13, 14}) {
        Act("Step")->trigger();
        ASSERT_TRUE(WaitFor([&] { return Icd()->CurrentLine() == want && Idle(); }, 20000)) << want;
    }
    TICD &icd = Icd()->ICD();
    icd.ReadRAM();
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    const TGPRItem *ticks = icd.GPR.VariableByName("ticks");
    ASSERT_NE(ticks, nullptr);
    EXPECT_EQ(icd.Model.RAMByte(ticks->address), 1);
    const qint64 pid = form->Debugger()->ICDSimulator()->ProcessId();
    Act("Stop")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !Icd()->IsConnected(); }));
    EXPECT_FALSE(form->Debugger()->ICDSimulator()->Running());
    EXPECT_NE(kill(pid_t(pid), 0), 0);
}
