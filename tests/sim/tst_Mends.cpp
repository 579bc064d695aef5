// The shipped monitors on gpsim: what the debugger writes to INTCON stays on
// the chip across the next steps.
#include "SimTestUtil.h"
#include "cICD.h"
#include "cICDSerialIn.h"

#include <QCoreApplication>

using namespace simtest;
using namespace quillpad;

namespace {

// One shipped monitor's device and the 16-bit RAM address of its INTCON register.
struct IntconCase {
    const char *device;
    int intcon; // its RAM address
};

void PrintTo(const IntconCase &c, std::ostream *os) {
    *os << c.device;
}

class IntconWrites : public ::testing::TestWithParam<IntconCase> {};

TEST_P(IntconWrites, TakeEffectAndStayAcrossSteps) {
    if (!HaveGpsim())
        GTEST_SKIP() << "gpsim is not installed: chipsim has no gpsim engine";
    const IntconCase c = GetParam();
    const QString device = QString::fromLatin1(c.device);
    QTemporaryDir dir;
    const QString prog = dir.path() + QStringLiteral("/prog.bas");
    // The program only counts in a loop, so nothing it does touches INTCON.
    ASSERT_TRUE(WriteFile(prog, "X VAR BYTE\r\nMain:\r\nX = X + 1\r\nGOTO Main\r\n"));
    QString messages;
    ASSERT_TRUE(BuildForDebug(prog, device, &messages)) << messages.toStdString();
    const QString base = dir.path() + QStringLiteral("/prog");
    Chip chip;
    ASSERT_TRUE(
        chip.Start({"--monitor", "--engine", "gpsim", "--hex", base + ".hex", "--fast", "--listing",
                    base + ".lst", "--sym", base + ".sym", "--source", prog, "--device", device}))
        << chip.Errors().toStdString();
    Port port;
    ASSERT_TRUE(port.Open(chip.slave, 9600));
    port.Send("h");
    ASSERT_EQ(port.Read(6).size(), 6);
    port.Send("r");
    ASSERT_EQ(port.Read(2).size(), 2);
    // A dump takes the start and end low address bytes, then the high byte. Both low bytes are the
    // same, so one byte comes back. For the 18F452 this is d, F2, F2, 0F.
    const QByteArray read =
        QByteArray("d") + char(c.intcon & 0xFF) + char(c.intcon & 0xFF) + char(c.intcon >> 8);
    // T0IE and INTE (the PIC18's INT0IE) on, GIE left off: no interrupt follows.
    port.Send(QByteArray("w") + char(c.intcon >> 8) + char(c.intcon & 0xFF) + char(0x30));
    // The monitor acknowledges a write with a single 0xFF byte.
    ASSERT_EQ(port.Read(1), QByteArray(1, char(0xFF)));
    for (int step = 0; step < 3; ++step) {
        port.Send("s");
        // Each step answers with two bytes before the register is read back.
        ASSERT_EQ(port.Read(2).size(), 2) << "step " << step;
        port.Send(read);
        const QByteArray v = port.Read(1);
        ASSERT_EQ(v.size(), 1);
        // The mask 0xB0 covers the two bits written and bit 7 (GIE), so the check also holds that
        // GIE stayed off.
        EXPECT_EQ(uint8_t(v[0]) & 0xB0, 0x30)
            << "step " << step << ": " << QByteArray(v).toHex().constData();
    }
    // Off again: cleared on the chip as well.
    port.Send(QByteArray("w") + char(c.intcon >> 8) + char(c.intcon & 0xFF) + char(0x00));
    ASSERT_EQ(port.Read(1), QByteArray(1, char(0xFF)));
    port.Send("s");
    ASSERT_EQ(port.Read(2).size(), 2);
    port.Send(read);
    const QByteArray v = port.Read(1);
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(uint8_t(v[0]) & 0x30, 0);
}

// The high address byte is 0x00 on the 16F628A and 0x0F on the 18F452.
INSTANTIATE_TEST_SUITE_P(ShippedMonitors, IntconWrites,
                         ::testing::Values(IntconCase{"16F628A", 0x0B},
                                           IntconCase{"18F452", 0xFF2}),
                         [](const auto &info) { return std::string(info.param.device); });

} // namespace

// The debugger's serial in against the real build: each HSERIN gets the
// characters it reads and no more; the rest waits for the next one.
TEST(SerialIn, EachInputStatementGetsWhatItReads) {
    if (!HaveGpsim())
        GTEST_SKIP() << "gpsim is not installed: chipsim has no gpsim engine";
    const QString device = QStringLiteral("16F628A");
    QTemporaryDir dir;
    const QString prog = dir.path() + QStringLiteral("/prog.bas");
    ASSERT_TRUE(WriteFile(prog, "C VAR BYTE\r\n"   // 1
                                "Y VAR BYTE\r\n"   // 2
                                "Main:\r\n"        // 3
                                "HSERIN [C]\r\n"   // 4
                                "Y = C + 1\r\n"    // 5
                                "GOTO Main\r\n")); // 6
    QString messages;
    ASSERT_TRUE(BuildForDebug(prog, device, &messages)) << messages.toStdString();
    const QString base = dir.path() + QStringLiteral("/prog");
    Chip chip;
    ASSERT_TRUE(
        chip.Start({"--monitor", "--engine", "gpsim", "--hex", base + ".hex", "--listing",
                    base + ".lst", "--sym", base + ".sym", "--source", prog, "--device", device}))
        << chip.Errors().toStdString();
    TICD icd;
    TICDSerialInTerminal terminal;
    icd.Model.SetBaseFolder(Out());
    icd.SetTerminal(&terminal);
    icd.SetPort(chip.slave);
    int batches = 0;
    icd.OnBatchEnded = [&] { ++batches; };
    icd.OnOpened = [&] { icd.Handshake(); };
    // Pumps the event loop in 5 ms slices until at least one more batch has ended and the ICD is
    // idle. It gives up after 20 s and then returns false.
    auto settle = [&] {
        const int before = batches;
        QElapsedTimer t;
        t.start();
        while ((batches == before || icd.Busy()) && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return batches > before && !icd.Busy();
    };
    ASSERT_EQ(icd.Connect(prog, device, QString()), 0);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(icd.IsOpen());
    // Five characters are queued. A and B are for the two HSERINs; h, s and d are monitor command
    // letters, so any that leaked would be taken as commands.
    terminal.SetMessage("ABhsd");
    terminal.Send();
    const int c = icd.GPR.VariableByName("c")->address;
    for (char want : {'A', 'B'}) {
        // Steps at most six times until the statement after HSERIN is current.
        for (int i = 0; i < 6 && icd.CurrentLine() != 5; ++i) {
            icd.Step();
            ASSERT_TRUE(settle());
        }
        ASSERT_EQ(icd.CurrentLine(), 5) << want;
        icd.ReadRAM();
        ASSERT_TRUE(settle());
        EXPECT_EQ(icd.Model.RAMByte(c), want);
        icd.Step(); // on, away from line 5
        ASSERT_TRUE(settle());
    }
    // Only A and B were taken, so the three command letters stay queued.
    EXPECT_EQ(terminal.QueueCount(), 3); // "hsd" waits: nothing reached the monitor as a command
    EXPECT_EQ(icd.ErrorCode(), 0);
    icd.Disconnect();
}
