// The wire protocol between the controller's worker and the simulated monitor
// over a pseudo-terminal: handshake outcomes, reset, steps, runs to a
// breakpoint, serial output and input, reads and writes, bank optimisation,
// three-byte addresses and stopping in the middle of a run.
#include "WireFixture.h"
#include "cSettings.h"

using namespace velmar;

using namespace chipsim;

using namespace icdtest;
using namespace quillpad;

TEST_F(WireTest, HandshakeOutcomes) {
    Build();
    using F = TSimMonitorConfig::TFault;
    struct Case {
        const char *what;
        F fault;
        int error;
        int connects;
    };
    const Case cases[] = {
        {"match", F::None, 0, 1},
        {"answers after the DTR pulse", F::SilentFirst, 0, 1},
        {"another build", F::WrongId, ICD_ERROR_IDMISMATCH, 0},
        {"garbled", F::Garbled, ICD_ERROR_COMMS, 0},
        {"silent", F::Silent, ICD_ERROR_TIMEOUT, 0},
    };
    for (const Case &c : cases) {
        sim.fault = c.fault;
        StartChip();
        connected = 0;
        icd->Open();
        ASSERT_TRUE(icd->IsOpen()) << c.what;
        icd->Handshake();
        ASSERT_TRUE(Settle()) << c.what;
        EXPECT_EQ(icd->ErrorCode(), c.error) << c.what;
        EXPECT_EQ(connected, c.connects) << c.what;
        if (c.error == 0) { // reset followed: the program stands at its first statement
            EXPECT_EQ(icd->CurrentLine(), L_XZERO) << c.what;
        }
        icd->Disconnect();
        server->Stop();
    }
}

TEST_F(WireTest, OpeningAPortTwiceFails) {
    Build();
    StartChip();
    icd->Open();
    ASSERT_TRUE(icd->IsOpen());
    TPortCom second;
    second.SetPortName(QString::fromStdString(server->SlavePath()));
    EXPECT_FALSE(second.Open());
    // A port that cannot be opened reports 161 through OnClosed.
    TICD other;
    int otherClosed = 0;
    other.OnClosed = [&] { ++otherClosed; };
    other.SetPort(QString::fromStdString(server->SlavePath()));
    other.Open();
    EXPECT_EQ(other.ErrorCode(), ICD_ERROR_PORT);
    EXPECT_EQ(otherClosed, 1);
}

TEST_F(WireTest, PortNamesAndNumbers) {
    const std::pair<const char *, int> cases[] = {
        {"COM", 1}, {"COM10", 10}, {"COM3", 3}, {"/dev/ttyUSB2", 2}};
    for (const auto &[name, number] : cases)
        EXPECT_EQ(TPortCom::PortNumberFromName(name), number) << name;
    EXPECT_EQ(TPortCom::PortNameFromNumber(7), "COM7");
}

TEST_F(WireTest, StepsChangeVariablesAsTheProgramSays) {
    Build();
    StartChip();
    ASSERT_TRUE(Connect());
    const int x = Address("x"), y = Address("y");
    struct Want {
        int line, x, y;
    };
    // Each step runs the statement at the current position and stops before the next.
    const Want want[] = {{L_XINC, 0, 0}, {L_YADD, 1, 0}, {L_TOGGLE, 1, 2},
                         {L_IF, 1, 2},   {L_XINC, 1, 2}, {L_YADD, 2, 2}};
    for (const Want &w : want) {
        icd->StepAndRead(true, false);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(icd->CurrentLine(), w.line);
        EXPECT_EQ(icd->Model.RAMByte(x), w.x);
        EXPECT_EQ(icd->Model.RAMByte(y), w.y);
    }
    EXPECT_EQ(ChipRAM(icd->Model.SFRByName("PORTB")->address) & 1, 1); // the LED was toggled once
    EXPECT_EQ(icd->ErrorCode(), 0);
}

TEST_F(WireTest, RunStopsAtABreakpointOnItsThirdPass) {
    Build();
    StartChip();
    ASSERT_TRUE(Connect());
    const QString src = QFileInfo(P("prog.bas")).absoluteFilePath();
    ASSERT_TRUE(icd->Breakpoints.Add(src, L_YADD));
    icd->RevalidateBreakpoints();
    TBreakpointItem *b = icd->Breakpoints.Find(src, L_YADD);
    ASSERT_TRUE(b->valid);
    b->passCount = 3;
    positions.clear();
    icd->Run();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(b->hit);
    EXPECT_EQ(icd->CurrentLine(), L_YADD);
    EXPECT_EQ(positions, QList<int>{L_YADD});
    icd->ReadRAM();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(icd->Model.RAMByte(Address("x")), 3);
    EXPECT_EQ(icd->Model.RAMByte(Address("y")), 4);
}

TEST_F(WireTest, SerialOutputAndInputRoundTrips) {
    Build();
    StartChip();
    ASSERT_TRUE(Connect());
    terminal.SetMessage("A");
    terminal.Send();
    // Runs until the program has printed, read its input and gone on.
    for (int i = 0; i < 10 && icd->CurrentLine() != L_YC; ++i) {
        icd->Run();
        ASSERT_TRUE(Settle());
    }
    ASSERT_EQ(serialOut.size(), 1);
    // A NUL inside the text is passed on whole.
    EXPECT_EQ(serialOut[0], QByteArray("X=5\0\r", 5));
    EXPECT_EQ(icd->SerialOutText(), QByteArray("X=5\0\r", 5));
    EXPECT_EQ(icd->CurrentLine(), L_YC);
    EXPECT_EQ(ChipRAM(Address("c")), 'A');
    EXPECT_FALSE(terminal.SendDown()); // the message went and Send was released
    EXPECT_FALSE(terminal.Awaiting());
    icd->StepAndRead(true, false);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(icd->Model.RAMByte(Address("y")), 'A' + 1);
    EXPECT_EQ(icd->ErrorCode(), 0);
}

TEST_F(WireTest, WritesAreReadBack) {
    spec.eepromEnd = 383; // 384 bytes: a full page and a half page
    Build();
    StartChip();
    server->Access([](TSimMonitor &m) { (void)m; });
    ASSERT_TRUE(Connect());
    const int x = Address("x");
    icd->WriteRAM(x, QByteArray("\x55\x66", 2));
    ASSERT_TRUE(Settle()); // the write, then the re-read it queued
    ASSERT_TRUE(WaitFor([&] { return !icd->Busy(); }));
    EXPECT_EQ(ChipRAM(x), 0x55);
    EXPECT_EQ(ChipRAM(x + 1), 0x66);
    EXPECT_EQ(icd->Model.RAMByte(x), 0x55);
    EXPECT_EQ(icd->Model.RAMByte(x + 1), 0x66);
    // EEPROM writes across the page boundary; the last byte lies past the end and is not sent.
    icd->WriteEEPROM(254, QByteArray("\x01\x02\x03", 3));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(WaitFor([&] { return !icd->Busy(); }));
    icd->WriteEEPROM(382, QByteArray("\x09\x08\x07", 3));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(WaitFor([&] { return !icd->Busy(); }));
    icd->ReadEEPROM();
    ASSERT_TRUE(Settle());
    const std::pair<int, int> want[] = {{254, 1}, {255, 2}, {256, 3}, {382, 9}, {383, 8}};
    for (const auto &item : want) {
        const int a = item.first, v = item.second;
        EXPECT_EQ(icd->Model.EEPROMByte(a), v) << a;
        int chip = 0;
        server->Access([&](TSimMonitor &m) { chip = m.EEPROM(a); });
        EXPECT_EQ(chip, v) << a;
    }
    EXPECT_EQ(icd->Model.EEPROMByte(0), 0xFF); // erased bytes came over from both pages
    EXPECT_EQ(icd->Model.EEPROMByte(300), 0xFF);
}

TEST_F(WireTest, OnlyTheLatestQueuedWriteIsPerformed) {
    Build();
    StartChip(300); // a slow target keeps the step batch busy
    ASSERT_TRUE(Connect());
    const int x = Address("x"), y = Address("y");
    icd->Step();
    ASSERT_TRUE(icd->Busy());
    icd->WriteRAM(x, QByteArray(1, char(0x11)));
    icd->WriteRAM(y, QByteArray(1, char(0x22)));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(WaitFor([&] { return !icd->Busy() && icd->Model.RAMByte(y) == 0x22; }));
    EXPECT_EQ(ChipRAM(y), 0x22);
    EXPECT_EQ(ChipRAM(x), 0); // X = 0 ran; the first write never went out
}

TEST_F(WireTest, BankOptimisationSkipsEmptyWindows) {
    spec.ramEnd = 0x1FF; // window 1 holds no variable and no SFR
    Build();
    StartChip();
    server->Access([](TSimMonitor &m) { m.SetRAM(0x150, 0x77); });
    for (const bool optimise : {true, false}) {
        icd->BankOptimise = optimise;
        server->Access([](TSimMonitor &m) { m.ClearReceived(); });
        ASSERT_TRUE(Connect()) << optimise;
        EXPECT_EQ(icd->Model.RAMByte(0x150), optimise ? 0 : 0x77) << optimise;
        QByteArray received;
        server->Access([&](TSimMonitor &m) { received = m.Received(); });
        EXPECT_EQ(received.contains(QByteArray("d\x00\xFF\x01", 4)), !optimise) << optimise;
        EXPECT_TRUE(received.contains(QByteArray("d\x00\xFF\x00", 4))) << optimise;
        icd->Disconnect();
        connected = 0;
    }
}

TEST_F(WireTest, ThreeByteAddressesAndMarkers) {
    spec.extended = 1;
    Build();
    StartChip();
    ASSERT_TRUE(Connect());
    terminal.SetMessage("#66");
    terminal.Send();
    for (int i = 0; i < 10 && icd->CurrentLine() != L_YC; ++i) {
        icd->Run();
        ASSERT_TRUE(Settle());
    }
    ASSERT_EQ(serialOut.size(), 1);
    EXPECT_EQ(serialOut[0], QByteArray("X=5\0\r", 5));
    EXPECT_EQ(ChipRAM(Address("c")), 66);
    EXPECT_EQ(icd->ErrorCode(), 0);
}

TEST_F(WireTest, AMissingPositionEndsTheConnection) {
    sim.fault = TSimMonitorConfig::TFault::MissingPosition;
    sim.faultAfter = 2;
    Build();
    StartChip();
    TICDExecution exec(*icd);
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(exec.TimerActive()); // connected and not paused: running
    ASSERT_TRUE(WaitFor([&] { return !icd->IsOpen(); }));
    EXPECT_EQ(icd->ErrorCode(), ICD_ERROR_ADDRESS);
    EXPECT_FALSE(exec.TimerActive());
    EXPECT_GE(closed, 1);
}

TEST_F(WireTest, DisconnectInTheMiddleOfARunReturns) {
    Build();
    StartChip(200);
    ASSERT_TRUE(Connect());
    icd->Run();
    ASSERT_TRUE(icd->Busy());
    QThread::msleep(300); // the worker is inside a step exchange now
    icd->Disconnect();
    EXPECT_FALSE(icd->Busy());
    EXPECT_FALSE(icd->IsOpen());
    EXPECT_EQ(closed, 1);
    const int before = batches;
    QCoreApplication::processEvents();
    EXPECT_EQ(batches, before); // the stopped batch raises nothing afterwards
}

TEST_F(WireTest, DisconnectWhileTheProgramWaitsForInput) {
    Build();
    StartChip();
    ASSERT_TRUE(Connect());
    // Run until the monitor announces the input statement; nothing is queued to send.
    ASSERT_TRUE(WaitFor([&] {
        if (!icd->Busy() && !terminal.Awaiting())
            icd->Run(); // runs end at the serial output too
        return terminal.Awaiting();
    }));
    icd->Disconnect();
    EXPECT_FALSE(icd->Busy());
    // The worker's NUL bytes let the program go on past its input statement.
    bool waiting = true;
    ASSERT_TRUE(WaitFor([&] {
        server->Access([&](TSimMonitor &m) { waiting = m.WaitingForInput(); });
        return !waiting;
    }));
    EXPECT_EQ(ChipRAM(Address("c")), 0);
}

TEST(Controller, PortAndBankSettingsPersist) {
    {
        TRegistry reg;
        reg.DeleteKey("\\Software\\TenburyUK\\VLXQ_5000\\ICD");
    }
    {
        TICD icd;
        EXPECT_EQ(icd.PortName(), "COM1"); // nothing saved yet
        EXPECT_TRUE(icd.BankOptimise);
        icd.SetPort("COM7");
        icd.BankOptimise = false;
    }
    TICD again;
    EXPECT_EQ(again.PortName(), "COM7");
    EXPECT_EQ(again.Port.Port(), 7);
    EXPECT_FALSE(again.BankOptimise);
}

TEST_F(WireTest, ModesDriveTheTimer) {
    Build();
    StartChip();
    TICDExecution exec(*icd);
    EXPECT_FALSE(exec.TimerActive()); // not connected
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(exec.TimerActive());
    EXPECT_EQ(exec.TimerInterval(), 10);
    exec.SetAnimate(true);
    EXPECT_EQ(exec.TimerInterval(), 100);
    exec.SetPaused(true);
    EXPECT_FALSE(exec.TimerActive());
    exec.SetPaused(false);
    EXPECT_TRUE(exec.TimerActive());
    icd->Disconnect();
    EXPECT_FALSE(exec.TimerActive());
    exec.Tick(); // a tick with the port closed starts nothing
    EXPECT_FALSE(icd->Busy());
}

TEST_F(WireTest, BytesOnTheWire) {
    spec.eepromEnd = 383;
    Build();
    StartChip();
    ASSERT_TRUE(Connect());
    auto sent = [&] {
        QByteArray r;
        server->Access([&](TSimMonitor &m) {
            r = m.Received();
            m.ClearReceived();
        });
        return r;
    };
    sent();
    icd->ReadEEPROM();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(sent(), QByteArray("d\x00\xFF\x80"
                                 "d\x00\x7F\x81",
                                 8));
    icd->WriteRAM(0x1FF, "abc");
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(WaitFor([&] { return !icd->Busy(); }));
    const QByteArray writes = sent().left(12); // the re-read follows
    EXPECT_EQ(writes, QByteArray("w\x01\xFF"
                                 "a"
                                 "w\x02\x00"
                                 "b"
                                 "w\x02\x01"
                                 "c",
                                 12));
    icd->WriteEEPROM(0x102, "z");
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(WaitFor([&] { return !icd->Busy(); }));
    EXPECT_EQ(sent().left(4), QByteArray("w\x81\x02"
                                         "z",
                                         4));
    icd->Step();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(sent(), "s");
}

TEST_F(WireTest, ResetQueuedDuringABatchRunsWhenItEnds) {
    Build();
    StartChip(200);
    ASSERT_TRUE(Connect());
    icd->Step();
    icd->Step(); // refused: one worker at a time
    icd->RefreshAll();
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(WaitFor([&] { return !icd->Busy(); }));
    EXPECT_EQ(icd->CurrentLine(), L_XZERO); // the reset came after the one step
    EXPECT_EQ(icd->PreviousLine(), L_XINC);
}

TEST_F(WireTest, StopDuringAHandshakeFailsSilently) {
    sim.fault = TSimMonitorConfig::TFault::Silent;
    Build();
    StartChip();
    icd->Open();
    icd->Handshake();
    ASSERT_TRUE(icd->Busy());
    icd->Disconnect();
    QCoreApplication::processEvents();
    EXPECT_EQ(icd->ErrorCode(), 0);
    EXPECT_EQ(connected, 0);
}

// An exception out of a part of a batch (here a callback's) ends the batch as a
// failing part does, and reaches the user as the system error; the parts after
// it are not performed.
TEST_F(WireTest, AnExceptionInABatchIsReportedAsASystemError) {
    Build();
    StartChip();
    TPortCom port;
    port.SetPortName(QString::fromStdString(server->SlavePath()));
    ASSERT_TRUE(port.Open());
    const struct {
        const char *what;
        bool throwOnConnect;
        QList<int> errors;
        int ramReads;
    } cases[] = {
        {"connect throws", true, {ICD_ERROR_SYSTEM}, 0},
        {"nothing throws", false, {}, 1},
    };
    for (const auto &c : cases) {
        TICDRequest req;
        req.handshake = req.readRAM = true;
        TICDThread worker(port, icd->Model, req);
        QList<int> errors;
        int ramReads = 0;
        worker.OnConnected = [&] {
            if (c.throwOnConnect)
                throw std::runtime_error("connect");
        };
        worker.OnRAMRead = [&] { ++ramReads; };
        worker.OnError = [&](int code) { errors << code; };
        worker.Execute();
        EXPECT_EQ(errors, c.errors) << c.what;
        EXPECT_EQ(ramReads, c.ramReads) << c.what;
    }
    port.Close();
}

// Steps until the program's serial output arrives (a bounded number of steps).
static void StepToOutput(WireTest &t, int outputs) {
    for (int i = 0; i < 20 && t.serialOut.size() < outputs; ++i) {
        t.icd->Step();
        ASSERT_TRUE(t.Settle());
    }
}

TEST_F(WireTest, PartAliasesAreServedWithTheSizeOfTheirPart) {
    Build("Counter VAR WORD\n"
          "Lo VAR Counter.LOWBYTE\n"
          "B0 VAR Counter.BYTE0\n"
          "Hi VAR Counter.HIGHBYTE\n"
          "Counter = 4661\n"
          "HSEROUT [DEC Lo, \",\", DEC B0, \",\", DEC Hi]\n"
          "Lo = 7\n"
          "HSEROUT [DEC Counter]\n"
          "END\n");
    StartChip();
    ASSERT_TRUE(Connect());
    StepToOutput(*this, 1);
    ASSERT_EQ(serialOut.size(), 1);
    EXPECT_EQ(serialOut[0], "53,53,18"); // 4661 = $1235
    StepToOutput(*this, 2);
    ASSERT_EQ(serialOut.size(), 2);
    EXPECT_EQ(serialOut[1], "4615"); // only the low byte was written: $1207
}

// The debugger's view of a part alias is the chip's own byte: HIGHBYTE of
// Total = 1000 ($03E8) reads 3, and writing $09 into it while Total = 1250
// ($04E2) makes Total $09E2 = 2530.
TEST_F(WireTest, APartAliasIsReadAndWrittenAtItsOwnByte) {
    Build("Total VAR WORD\n"                      // 1
          "Hi VAR Total.HIGHBYTE\n"               // 2
          "Top VAR Hi\n"                          // 3
          "Total = 1000\n"                        // 4
          "HSEROUT [DEC Total]\n"                 // 5
          "Total = 1250\n"                        // 6
          "HSEROUT [DEC Total, \",\", DEC Top]\n" // 7
          "END\n");
    const int total = Address("total");
    ASSERT_GE(total, 0);
    EXPECT_EQ(Address("hi"), total + 1);
    EXPECT_EQ(Address("top"), total + 1);
    EXPECT_EQ(icd->GPR.VariableByName("hi")->SizeInBytes(), 1);
    StartChip();
    ASSERT_TRUE(Connect());
    StepToOutput(*this, 1);
    ASSERT_EQ(serialOut.size(), 1);
    EXPECT_EQ(serialOut[0], "1000");
    icd->ReadRAM();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(icd->Model.RAMByte(Address("hi")), 3);
    EXPECT_EQ(icd->Model.RAMByte(Address("top")), 3);
    // Total = 1250 runs, then the edit of Hi.
    for (int i = 0; i < 5 && icd->CurrentLine() != 7; ++i) {
        icd->Step();
        ASSERT_TRUE(Settle());
    }
    ASSERT_EQ(icd->CurrentLine(), 7);
    ASSERT_EQ(ChipRAM(total), 0xE2);
    icd->WriteRAM(Address("hi"), QByteArray(1, char(0x09)));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(WaitFor([&] { return !icd->Busy(); }));
    EXPECT_EQ(ChipRAM(total), 0xE2);
    EXPECT_EQ(ChipRAM(total + 1), 0x09);
    StepToOutput(*this, 2);
    ASSERT_EQ(serialOut.size(), 2);
    EXPECT_EQ(serialOut[1], "2530,9");
}

TEST_F(WireTest, ALongSourcePathIsReadFromWrappedListingLines) {
    // The statement comments of this build are longer than the assembler's
    // 132-column listing lines.
    folder = dir.path() + "/" + QString(70, 'p') + " with blank/" + QString(40, 'q');
    Build("X VAR BYTE\n"
          "Main:\n"
          "X = X + 1\n"
          "HSEROUT [\"a statement longer than the comment's sixty characters\", DEC X]\n"
          "GOTO Main\n");
    ASSERT_GT(P("prog.bas").size() + 40, 132);
    // Every statement of the program is in the debugger's map, with its file.
    QList<int> lines;
    for (int a = 0; a < icd->MapSize(); ++a)
        if (const TICDItem *e = icd->MapEntry(a); e && !lines.contains(e->line)) {
            lines << e->line;
            EXPECT_EQ(e->file, QFileInfo(P("prog.bas")).absoluteFilePath());
        }
    EXPECT_EQ(lines, (QList<int>{3, 4, 5}));
    StartChip();
    ASSERT_TRUE(Connect());
    StepToOutput(*this, 1);
    ASSERT_EQ(serialOut.size(), 1);
    EXPECT_EQ(serialOut[0], "a statement longer than the comment's sixty characters1");
    EXPECT_EQ(icd->ErrorCode(), 0);
}

TEST_F(WireTest, SteppingOntoEndKeepsAnsweringWithEndsPosition) {
    Build("X VAR BYTE\n" // 1
          "X = 1\n"      // 2
          "X = X + 1\n"  // 3
          "END\n");      // 4
    StartChip();
    ASSERT_TRUE(Connect());
    QList<int> lines;
    for (int i = 0; i < 4; ++i) {
        icd->StepAndRead(true, false);
        ASSERT_TRUE(Settle());
        lines << icd->CurrentLine();
    }
    EXPECT_EQ(lines, (QList<int>{3, 4, 4, 4}));
    EXPECT_EQ(icd->Model.RAMByte(Address("x")), 2);
    EXPECT_EQ(icd->ErrorCode(), 0);
    EXPECT_TRUE(icd->IsOpen());
}

TEST(SimMonitor, ALiteralEndIsNeverAnsweredAgain) {
    // Built without the debug build's rewrite: END compiles to a sleep loop.
    QTemporaryDir dir;
    const QString folder = dir.path();
    ASSERT_TRUE(WriteFile(folder + "/VLXMonitor.bas", SimMonitorV3().join('\n').toLatin1() + "\n"));
    ASSERT_TRUE(
        WriteFile(folder + "/prog.bas", "include \"VLXMonitor.bas\"\nX VAR BYTE\nX = 1\nEND\n"));
    PbpsimCompiler compiler("16F628A");
    ASSERT_TRUE(compiler.Compile(folder + "/prog.bas"))
        << ResultPlainTexts(compiler.results.Entries).toStdString();
    TSimMonitorConfig cfg;
    cfg.listingPath = folder + "/prog.lst";
    cfg.idCode = "ABCDEF";
    TSimMonitor chip(cfg);
    QString error;
    ASSERT_TRUE(chip.Load(error)) << error.toStdString();
    ASSERT_EQ(chip.Statements().size(), 2u);
    QByteArray out;
    chip.Feed('r', out);
    chip.Feed('s', out); // X = 1: on to END
    EXPECT_EQ(out.size(), 4);
    out.clear();
    for (const char c : {'s', 'h', 'r', 'd'})
        chip.Feed(uint8_t(c), out);
    EXPECT_TRUE(out.isEmpty()) << out.toHex().constData();
    EXPECT_TRUE(chip.Ended());
}

TEST_F(WireTest, StatusWritesAreRefusedOnFourteenBitDevices) {
    Build();
    StartChip();
    ASSERT_TRUE(Connect());
    const int portb = icd->Model.SFRByName("PORTB")->address;
    struct Case {
        int address;
        bool refused;
    };
    const Case cases[] = {
        {0x03, true}, {0x83, true}, {0x103, true}, {portb, false}, {Address("x"), false}};
    for (const Case &c : cases) {
        const QString why = icd->WriteRefusal(c.address, 1);
        EXPECT_EQ(!why.isEmpty(), c.refused) << c.address;
        const int before = ChipRAM(c.address);
        icd->WriteRAM(c.address, QByteArray(1, char(before ^ 0x5A)));
        ASSERT_TRUE(WaitFor([&] { return !icd->Busy(); }));
        EXPECT_EQ(ChipRAM(c.address), c.refused ? before : before ^ 0x5A) << c.address;
    }
}

TEST_F(WireTest, SerialInSendsOnlyWhatTheInputStatementReads) {
    Build();
    // The chip takes its time for each step: characters queued beyond the
    // statement's one would have gone out meanwhile.
    StartChip(150);
    ASSERT_TRUE(Connect());
    terminal.SetMessage("ABhsd");
    terminal.Send();
    for (int i = 0; i < 12 && icd->CurrentLine() != L_YC; ++i) {
        icd->Run();
        ASSERT_TRUE(Settle());
    }
    ASSERT_EQ(icd->CurrentLine(), L_YC);
    QByteArray received;
    server->Access([&](TSimMonitor &m) { received = m.Received(); });
    // After the step into the input statement the only byte sent is "A".
    EXPECT_EQ(received.mid(received.lastIndexOf('s') + 1), "A") << received.toHex().constData();
    EXPECT_EQ(ChipRAM(Address("c")), 'A');
    EXPECT_EQ(terminal.QueueCount(), 4); // the rest waits for the next input statement
    EXPECT_EQ(icd->ErrorCode(), 0);
}
