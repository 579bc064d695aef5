// The controller against the chipsim program running a pbpsim ICD build of a
// sample program: connect, animate step by step and watch the variables.
#include "WireFixture.h"

#include <QProcess>

using namespace icdtest;
using namespace quillpad;

namespace {
// chipsim serving an ICD build over a pseudo-terminal; slave: the terminal's path.
void StartMonitor(QProcess &chip, const QStringList &args, QString &slave) {
    chip.start(Chipsim(), QStringList{"--monitor"} + args);
    ASSERT_TRUE(chip.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return chip.canReadLine() || chip.state() != QProcess::Running; }));
    slave = QString::fromLocal8Bit(chip.readLine()).trimmed();
    ASSERT_TRUE(slave.startsWith("/dev/")) << slave.toStdString();
}
} // namespace

TEST_F(WireTest, ControllerDrivesChipsimThroughAnIcdBuild) {
    Build();
    QProcess chip;
    QString slave;
    ASSERT_NO_FATAL_FAILURE(StartMonitor(chip,
                                         {"--listing", P("prog.lst"), "--sym", P("prog.sym"),
                                          "--id", icd->Model.IdentificationCode()},
                                         slave));

    // The whole connect: model, listing, symbols, oscillator, port.
    int opened = 0;
    icd->OnOpened = [&] {
        ++opened;
        icd->Handshake();
    };
    icd->SetPort(slave);
    TICDExecution exec(*icd);
    exec.SetPaused(true);
    QList<int> lines;
    exec.OnPositionChanged = [&](const TICDItem *e) { lines << e->line; };
    ASSERT_EQ(icd->Connect(P("prog.bas"), device, QString()), 0);
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(WaitFor([&] { return connected == 1 && !icd->Busy(); }));
    EXPECT_FALSE(exec.TimerActive()); // paused
    exec.SetAnimate(true);            // switched on while paused: reads all memory first
    ASSERT_TRUE(WaitFor([&] { return !icd->Busy(); }));
    const int x = Address("x"), y = Address("y");
    QList<std::pair<int, int>> seen;
    for (int i = 0; i < 9; ++i) {
        const int before = batches;
        exec.StepCommand();
        ASSERT_TRUE(WaitFor([&] { return batches > before && !icd->Busy(); }));
        seen << std::make_pair(int(icd->Model.RAMByte(x)), int(icd->Model.RAMByte(y)));
    }
    EXPECT_EQ(lines, (QList<int>{L_XZERO, L_XINC, L_YADD, L_TOGGLE, L_IF, L_XINC, L_YADD, L_TOGGLE,
                                 L_IF, L_XINC}));
    const QList<std::pair<int, int>> want = {{0, 0}, {1, 0}, {1, 2}, {1, 2}, {1, 2},
                                             {2, 2}, {2, 4}, {2, 4}, {2, 4}};
    EXPECT_EQ(seen, want);
    // A breakpoint two passes on, found by running from the pause.
    const QString src = QFileInfo(P("prog.bas")).absoluteFilePath();
    icd->Breakpoints.Add(src, L_YADD);
    icd->RevalidateBreakpoints();
    icd->Breakpoints.Find(src, L_YADD)->passCount = 2;
    exec.SetAnimate(false);
    int stops = 0;
    exec.OnBreakpointStop = [&](const TICDItem *) { ++stops; };
    exec.SetPaused(false);
    ASSERT_TRUE(WaitFor([&] { return stops == 1 && !icd->Busy(); }));
    EXPECT_TRUE(exec.Paused());
    EXPECT_EQ(icd->CurrentLine(), L_YADD);
    EXPECT_EQ(icd->Model.RAMByte(x), 4); // X = 3 and 4 passed the breakpoint: the 2nd pass stops
    icd->Disconnect();
    chip.terminate();
    chip.waitForFinished(10000);
}

// Running at full speed reads no memory; Pause shows what the chip holds at
// that moment, not the values of the session's start.
TEST_F(WireTest, APauseAtFullSpeedShowsTheChipsValues) {
    Build("Y VAR WORD\nLoop:\nY = Y + 1\nGOTO Loop\n");
    QProcess chip;
    QString slave;
    ASSERT_NO_FATAL_FAILURE(StartMonitor(chip,
                                         {"--listing", P("prog.lst"), "--sym", P("prog.sym"),
                                          "--id", icd->Model.IdentificationCode()},
                                         slave));
    icd->OnOpened = [&] { icd->Handshake(); };
    icd->SetPort(slave);
    TICDExecution exec(*icd);
    ASSERT_EQ(icd->Connect(P("prog.bas"), device, QString()), 0);
    ASSERT_TRUE(WaitFor([&] { return connected == 1; }));
    const int y = Address("y");
    ASSERT_TRUE(WaitFor([&] { return batches > 20; })) << "runs at full speed";
    EXPECT_EQ(icd->Model.RAMByte(y) | icd->Model.RAMByte(y + 1), 0) << "nothing read while running";
    const int before = batches;
    exec.SetPaused(true);
    ASSERT_TRUE(WaitFor([&] { return batches > before && !icd->Busy(); }));
    const int passes = icd->Model.RAMByte(y) + 256 * icd->Model.RAMByte(y + 1);
    EXPECT_GT(passes, 0);
    icd->Disconnect();
    chip.terminate();
    chip.waitForFinished(10000);
}

// The same with the shipped model and its monitor source, as the IDE would
// find them beside itself.
TEST_F(WireTest, ShippedModelAndMonitorThroughTheWholePath) {
    const QString out = QStringLiteral(VELMAR_OUT_DIR);
    ASSERT_TRUE(QFileInfo::exists(out + "/ICDModels/16F628A.icd"));
    WriteFile(P("prog.bas"), kWireSample);
    QString messages;
    ASSERT_TRUE(BuildForDebug(out, P("prog.bas"), device, &messages)) << messages.toStdString();
    icd = std::make_unique<TICD>();
    icd->Model.SetBaseFolder(out);
    icd->OnBatchEnded = [this] { ++batches; };
    icd->OnConnected = [this] { ++connected; };
    icd->OnSerialOut = [this](const QByteArray &t) { serialOut << t; };
    ASSERT_EQ(icd->Prepare(P("prog.bas"), device), 0);
    EXPECT_EQ(icd->Port.Baud(), 9600); // the shipped monitor's rate at 4 MHz
    sim.listingPath = P("prog.lst");
    sim.symPath = P("prog.sym");
    sim.idCode = icd->Model.IdentificationCode();
    sim.eepromSize = icd->Model.EEPROMLength();
    StartChip();
    ASSERT_TRUE(Connect());
    EXPECT_EQ(icd->CurrentLine(), L_XZERO);
    for (int i = 0; i < 3; ++i) {
        icd->StepAndRead(true, false);
        ASSERT_TRUE(Settle());
    }
    EXPECT_EQ(icd->CurrentLine(), L_TOGGLE);
    EXPECT_EQ(icd->Model.RAMByte(Address("x")), 1);
    EXPECT_EQ(icd->Model.RAMByte(Address("y")), 2);
    EXPECT_EQ(icd->ErrorCode(), 0);
}

// The simulated chip works out the build's identification code from the
// program source and the processor itself, as the debugger does.
TEST_F(WireTest, ChipsimDerivesTheIdentificationFromTheSource) {
    Build();
    QProcess refused;
    refused.start(Chipsim(), {"--monitor", "--listing", P("prog.lst"), "--source", P("missing.bas"),
                              "--device", device});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 2) << "an unreadable source is refused";

    QProcess chip;
    QString slave;
    ASSERT_NO_FATAL_FAILURE(StartMonitor(chip,
                                         {"--listing", P("prog.lst"), "--sym", P("prog.sym"),
                                          "--source", P("prog.bas"), "--device", "PIC" + device},
                                         slave));
    icd->OnOpened = [&] { icd->Handshake(); };
    icd->SetPort(slave);
    ASSERT_EQ(icd->Connect(P("prog.bas"), device, QString()), 0);
    ASSERT_TRUE(WaitFor([&] { return (connected == 1 || closed > 0) && !icd->Busy(); }));
    EXPECT_EQ(connected, 1) << "the identification matched";
    EXPECT_EQ(icd->ErrorCode(), 0);
    icd->Disconnect();
    chip.terminate();
    chip.waitForFinished(10000);
}
