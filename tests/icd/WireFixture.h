/*
 * Builds a sample program for debugging in a temporary folder, serves that build from a simulated
 * monitor on a pseudo-terminal, and wires a controller to it whose callbacks count batches,
 * connections and closes and collect serial output and reported lines. A test calls Build, then
 * StartChip, then Connect: StartChip reads the sim settings Build fills in, and Connect opens the
 * port StartChip gave the controller. Settle waits until the batch count passes its value at the
 * call and the controller is idle. TearDown disconnects the controller before it stops the server.
 */
#pragma once
// A debug build of a sample program served by the simulated monitor on a
// pseudo-terminal, and a controller connected to it.
#include "IcdTestUtil.h"
#include "cICD.h"
#include "cICDSerialIn.h"
#include "cSimMonitorPty.h"

namespace icdtest {

// Source lines, for the assertions.
enum SampleLine {
    // Each value is the line number in kWireSample's trailing comments, so a position the
    // controller reports can be compared with these names.
    L_XZERO = 6,
    L_XINC = 8,
    L_YADD = 9,
    L_TOGGLE = 10,
    L_IF = 11,
    L_OUT = 12,
    L_IN = 13,
    L_YC = 14,
    L_GOTO = 15
};

inline const QByteArray kWireSample = "X VAR BYTE\n"                     // 1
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
                                      "HSERIN [C]\n"                     // 13
                                      "Y = C + 1\n"                      // 14
                                      "GOTO Main\n";                     // 15

struct WireTest : ::testing::Test {
    QTemporaryDir dir;
    QString folder; // where the program lives; the temporary folder when empty
    // Build always writes the model under dir and passes dir as the model base, whichever folder
    // holds the program.
    QString P(const QString &n) { return (folder.isEmpty() ? dir.path() : folder) + "/" + n; }
    QString device = "16F628A";
    ModelSpec spec;
    chipsim::TSimMonitorConfig sim;
    // Both stay null until StartChip and Build fill them, which is why TearDown checks each one.
    std::unique_ptr<chipsim::TSimMonitorPty> server;
    std::unique_ptr<quillpad::TICD> icd;
    quillpad::TICDSerialInTerminal terminal;
    int batches = 0, closed = 0, connected = 0;
    QByteArrayList serialOut;
    QList<int> positions;

    // Builds the program and prepares a controller for it (not yet open).
    void Build(const QByteArray &program = kWireSample) {
        MakeModel(dir.path(), device, spec);
        WriteFile(P("prog.bas"), program);
        QString messages;
        // A failed assertion returns from Build alone and leaves icd unset, so the test must stop
        // rather than carry on.
        ASSERT_TRUE(BuildForDebug(dir.path(), P("prog.bas"), device, &messages))
            << messages.toStdString();
        icd = std::make_unique<quillpad::TICD>();
        icd->Model.SetBaseFolder(dir.path());
        icd->SetTerminal(&terminal);
        icd->OnBatchEnded = [this] { ++batches; };
        icd->OnClosed = [this] { ++closed; };
        icd->OnConnected = [this] { ++connected; };
        icd->OnSerialOut = [this](const QByteArray &t) { serialOut << t; };
        icd->OnPosition = [this](const quillpad::TICDItem *e) { positions << e->line; };
        ASSERT_EQ(icd->Prepare(P("prog.bas"), device), 0);
        // The build leaves the listing and symbol file beside the program, and the simulated
        // monitor loads both.
        sim.listingPath = P("prog.lst");
        sim.symPath = P("prog.sym");
        // Read after Prepare, so the simulated chip gives the identification code the controller's
        // model holds.
        sim.idCode = icd->Model.IdentificationCode();
        sim.width = spec.extended ? 3 : 2;
        // eepromEnd is the last address, so the default 127 gives a 128-byte EEPROM.
        sim.eepromSize = spec.eepromEnd + 1;
    }
    void StartChip(int stepDelay = 0) {
        server = std::make_unique<chipsim::TSimMonitorPty>(sim);
        QString error;
        ASSERT_TRUE(server->Load(error)) << error.toStdString();
        server->SetStepDelay(stepDelay);
        ASSERT_TRUE(server->Start());
        // The controller talks to the slave end of the pseudo-terminal that the server holds.
        icd->SetPort(QString::fromStdString(server->SlavePath()));
    }
    // Waits for the end of the next batch (and any batches it queued).
    bool Settle() {
        // The count is taken before waiting, so a batch that ended earlier cannot satisfy the
        // wait; the Busy check also waits out any batches that one queued.
        const int before = batches;
        return WaitFor([&] { return batches > before && !icd->Busy(); });
    }
    bool Connect() {
        icd->Open();
        if (!icd->IsOpen())
            return false;
        icd->Handshake();
        // The count must be exactly one, so a second Connect in the same test returns false.
        return Settle() && connected == 1;
    }
    // The name must be a variable the build declared, such as "X", because the lookup result is
    // used directly.
    int Address(const char *name) { return icd->GPR.VariableByName(name)->address; }
    int ChipRAM(int address) {
        int v = 0;
        server->Access([&](chipsim::TSimMonitor &m) { v = m.RAM(address); });
        return v;
    }
    // The controller disconnects while the server is still running.
    void TearDown() override {
        if (icd)
            icd->Disconnect();
        if (server)
            server->Stop();
    }
};

} // namespace icdtest
