// chipsim --run on gpsim, through the helper the compiler's tests use. The
// programs in data/ are hand-written assembler; every expected transcript and
// cycle count is worked out from the data sheets (see the comments there).
#include "ChipRun.h"
#include "PulseMeasure.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using chiprun::RunOnChip;
using chiprun::TChipRun;
using chiprun::TStop;

QString Data(const char *name) {
    return QStringLiteral(VELMAR_TEST_DATA "/") + QLatin1String(name);
}

// Assembles a test program for the processor with gpasm; empty on failure.
QString Assemble(const QTemporaryDir &dir, const QString &source, const QString &processor,
                 const QStringList &defines, const QString &name) {
    const QString hex = dir.filePath(name + QStringLiteral(".hex"));
    QStringList args{QStringLiteral("-q"), QStringLiteral("-p"), processor.toLower(),
                     QStringLiteral("-o"), hex};
    for (const QString &d : defines)
        args << QStringLiteral("-D") << d;
    args << source;
    QProcess p;
    p.start(QStringLiteral("gpasm"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "gpasm failed: " << p.readAllStandardOutput().toStdString()
                      << p.readAllStandardError().toStdString();
        return QString();
    }
    return hex;
}

// Cycles of the TX pin's edges, from the first falling one (a start bit) on.
std::vector<uint64_t> TxEdges(const TChipRun &run, char port, uint8_t bit) {
    std::vector<uint64_t> edges;
    bool started = false;
    for (const auto &c : run.Changes(port, bit)) {
        started = started || !(c.Value & bit);
        if (started)
            edges.push_back(c.Cycle);
    }
    return edges;
}

struct TDeviceCase {
    const char *device;
    const char *source;
    double oscMHz;
    int spbrg; // BRGH = 1: baud = Fosc / (16 (SPBRG + 1))
    unsigned baud;
    char txPort;
    uint8_t txBit;
    char pulsePort;
    uint8_t pulseBit;
};

void PrintTo(const TDeviceCase &c, std::ostream *os) {
    *os << c.device << " at " << c.oscMHz << " MHz";
}

class ChipRunDevices : public ::testing::TestWithParam<TDeviceCase> {};

// Each device prints "OK\r\n", pulses a pin for 602 cycles and echoes what it
// is sent until CR, then sleeps.
TEST_P(ChipRunDevices, PrintsEchoesAndTimesItsPinsInCycles) {
    const TDeviceCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hex = Assemble(
        dir, Data(c.source),
        QStringLiteral("p") + QString::fromLatin1(c.device).toLower().remove(QStringLiteral("pic")),
        {QStringLiteral("SPBRGVAL=D'%1'").arg(c.spbrg)}, QStringLiteral("prog"));
    ASSERT_FALSE(hex.isEmpty());
    const QByteArray input("a\0~\xE9\r", 5); // NUL and a byte above 127 pass as they are
    const TChipRun run = RunOnChip(hex, QLatin1String(c.device), c.oscMHz, c.baud, input, 0);
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_EQ(run.Stop, TStop::Slept) << run.StopReason.toStdString();
    EXPECT_EQ(run.Uart, QByteArray("OK\r\n") + input);
    EXPECT_EQ(run.FrameErrors, 0u);

    // The pulse: high, then low 602 cycles later.
    const auto pulse = run.Changes(c.pulsePort, c.pulseBit);
    ASSERT_EQ(pulse.size(), 2u) << run.Errors.toStdString();
    EXPECT_TRUE(pulse[0].Value & c.pulseBit);
    EXPECT_EQ(run.CyclesBetween(c.pulsePort, c.pulseBit, 0, 1), 602u);

    // 'O' (0x4F) on TX: start 0, bits 1 1 1 1 0 0 1 0 LSB first, stop 1. One bit
    // lasts 16 (SPBRG + 1) oscillator periods, 4 (SPBRG + 1) instruction cycles,
    // so the line changes T, 5T, 7T, 8T and 9T after the start bit's edge.
    const uint64_t t = 4 * uint64_t(c.spbrg + 1);
    const auto edges = TxEdges(run, c.txPort, c.txBit);
    ASSERT_GE(edges.size(), 6u);
    const std::vector<uint64_t> expected{t, 5 * t, 7 * t, 8 * t, 9 * t};
    std::vector<uint64_t> seen;
    for (size_t i = 1; i < 6; ++i)
        seen.push_back(edges[i] - edges[0]);
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ChipRunDevices,
    ::testing::Values(TDeviceCase{"16F628A", "uart14.asm", 4, 25, 9600, 'B', 0x04, 'B', 0x01},
                      TDeviceCase{"16F877A", "uart14.asm", 20, 129, 9600, 'C', 0x40, 'B', 0x01},
                      TDeviceCase{"16F88", "uart14.asm", 8, 51, 9600, 'B', 0x20, 'B', 0x01},
                      TDeviceCase{"16F1825", "uart14e.asm", 8, 51, 9600, 'C', 0x10, 'C', 0x01},
                      TDeviceCase{"16F1825", "uart14e.asm", 4, 25, 9600, 'C', 0x10, 'C', 0x01},
                      TDeviceCase{"16F1823", "uart14e.asm", 4, 25, 9600, 'C', 0x10, 'C', 0x01},
                      TDeviceCase{"18F452", "uart18.asm", 20, 129, 9600, 'C', 0x40, 'B', 0x01},
                      TDeviceCase{"18F452", "uart18.asm", 4, 25, 9600, 'C', 0x40, 'B', 0x01},
                      // 48 MHz from the PLL; SPBRG 25 is 115385 baud there.
                      TDeviceCase{"PIC18F4550", "uart18.asm", 48, 25, 115200, 'C', 0x40, 'B',
                                  0x01}));

class ChipRunProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_hex = Assemble(m_dir, Data("uart14.asm"), QStringLiteral("p16f628a"),
                         {QStringLiteral("SPBRGVAL=D'25'")}, QStringLiteral("prog"));
        ASSERT_FALSE(m_hex.isEmpty());
    }
    struct TCli {
        int code = -1;
        QByteArray out;
        QString err;
    };
    static TCli Chipsim(const QStringList &args) {
        QProcess p;
        p.start(chiprun::ChipsimPath(), QStringList{QStringLiteral("--run")} + args);
        TCli r;
        if (!p.waitForFinished(120000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
    QTemporaryDir m_dir;
    QString m_hex;
};

// Without input the program waits in its echo loop until the limit.
TEST_F(ChipRunProgram, StopsAtTheCycleLimitWithItsOwnExitCode) {
    const TChipRun run = RunOnChip(m_hex, QStringLiteral("16F628A"), 4, 9600, {}, 50000);
    EXPECT_EQ(run.ExitCode, 3) << run.Errors.toStdString();
    EXPECT_EQ(run.Stop, TStop::Limit);
    EXPECT_GE(run.StopCycle, 50000u);
    EXPECT_LT(run.StopCycle, 50003u); // at most the rest of a two-cycle instruction
    EXPECT_EQ(run.Uart, QByteArray("OK\r\n"));
    // 1 s of chip time at 4 MHz is 1,000,000 cycles.
    const TCli cli =
        Chipsim({QStringLiteral("--hex"), m_hex, QStringLiteral("--device"),
                 QStringLiteral("16F628A"), QStringLiteral("--seconds"), QStringLiteral("0.25")});
    EXPECT_EQ(cli.code, 3);
    EXPECT_TRUE(cli.err.contains(QStringLiteral("stopped: limit at cycle 250001")) ||
                cli.err.contains(QStringLiteral("stopped: limit at cycle 250000")))
        << cli.err.toStdString();
}

// A ninth data bit of 0 sits where an 8N1 receiver samples the stop bit: a
// framing error per byte and no byte. With 1 there it reads as a stop bit.
TEST_F(ChipRunProgram, NinthBitLowIsAFramingErrorPerFrame) {
    for (int ninth : {0, 1}) {
        const QString hex =
            Assemble(m_dir, Data("uart14.asm"), QStringLiteral("p16f628a"),
                     {QStringLiteral("SPBRGVAL=D'25'"), QStringLiteral("NINTH=%1").arg(ninth)},
                     QStringLiteral("ninth%1").arg(ninth));
        const TChipRun run = RunOnChip(hex, QStringLiteral("16F628A"), 4, 9600, "x\r", 0);
        if (ninth == 0) {
            EXPECT_EQ(run.ExitCode, 4) << run.Errors.toStdString();
            EXPECT_EQ(run.FrameErrors, 6u); // "OK\r\n" and the echo of "x\r"
            EXPECT_TRUE(run.Uart.isEmpty()) << run.Uart.toHex().toStdString();
            EXPECT_EQ(run.Stop, TStop::Slept);
            EXPECT_TRUE(run.Errors.contains(QStringLiteral("low stop bit")));
        } else {
            EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
            EXPECT_EQ(run.Uart, QByteArray("OK\r\nx\r"));
        }
    }
}

// A program that sleeps right after its last TXREG write: gpsim keeps the UART
// shifting in SLEEP, a chip stops with its line idle (the CR's start bit waits
// for the next baud clock tick, and SLEEP comes first), so the CR never leaves.
// Draining first (TRMT) gets it out whole.
TEST_F(ChipRunProgram, WhatTheUartHasNotSentAtSleepNeverLeaves) {
    for (bool drain : {false, true}) {
        QStringList defines{QStringLiteral("SPBRGVAL=D'25'")};
        if (!drain)
            defines << QStringLiteral("NODRAIN");
        const QString hex = Assemble(m_dir, Data("uart14.asm"), QStringLiteral("p16f628a"), defines,
                                     drain ? QStringLiteral("d") : QStringLiteral("nd"));
        const TChipRun run = RunOnChip(hex, QStringLiteral("16F628A"), 4, 9600, "\r", 0);
        EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
        EXPECT_EQ(run.Stop, TStop::Slept);
        EXPECT_EQ(run.Uart, drain ? QByteArray("OK\r\n\r") : QByteArray("OK\r\n"));
        EXPECT_EQ(run.UartBusyAtSleep, !drain) << run.Errors.toStdString();
        EXPECT_EQ(run.FrameErrors, 0u);
        if (!drain) {
            // The CR starts at 10 ms (10,000 cycles) and lasts 10 bits of 104.2
            // cycles; the echo and SLEEP follow its stop bit within a few cycles.
            EXPECT_GE(run.StopCycle, 10000u + 9 * 104);
            EXPECT_LE(run.StopCycle, 10000u + 11 * 104);
        }
    }
}

// SLEEP in the middle of 'O' (see data/midframe14.asm): the line stays low
// where bit 4 or 5 left it, so the stop bit is low too; the port log shows the
// line held as well, and the run still ends at the SLEEP.
TEST_F(ChipRunProgram, SleepInTheMiddleOfAFrameHoldsTheLineLow) {
    const QString hex = Assemble(m_dir, Data("midframe14.asm"), QStringLiteral("p16f628a"), {},
                                 QStringLiteral("mid"));
    const TChipRun run = RunOnChip(hex, QStringLiteral("16F628A"), 4, 9600, {}, 0);
    EXPECT_EQ(run.ExitCode, 4) << run.Errors.toStdString();
    EXPECT_EQ(run.Stop, TStop::Slept);
    EXPECT_EQ(run.FrameErrors, 1u);
    EXPECT_TRUE(run.Uart.isEmpty());
    EXPECT_TRUE(run.UartBusyAtSleep);
    const auto tx = TxEdges(run, 'B', 0x04);
    // Start bit low, bits 0-3 high from T, low from 5T, then nothing.
    ASSERT_EQ(tx.size(), 3u) << run.Errors.toStdString();
    EXPECT_EQ(tx[1] - tx[0], 104u);
    EXPECT_EQ(tx[2] - tx[0], 5 * 104u);
    EXPECT_GT(run.StopCycle, tx[2]);
    EXPECT_LT(run.StopCycle, tx[0] + 7 * 104);
}

// --input's escapes, the port log on standard error, and a hex file as a
// Windows tool writes it (CRLF) under a path with blanks and non-ASCII letters.
TEST_F(ChipRunProgram, CommandLineInputEscapesPortLogAndUserPaths) {
    const QString folder = m_dir.filePath(QStringLiteral("Mes programmes/Prüfung"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile in(m_hex);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray crlf = in.readAll();
    crlf.replace("\r\n", "\n").replace("\n", "\r\n");
    const QString hex = folder + QStringLiteral("/Essai é.hex");
    QFile out(hex);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(crlf);
    out.close();
    const TCli r = Chipsim({QStringLiteral("--hex"), hex, QStringLiteral("--device"),
                            QStringLiteral("PIC16F628A"), QStringLiteral("--input"),
                            QStringLiteral("A\\\\\\x7e\\t\\r"), QStringLiteral("--ports")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray("OK\r\nA\\~\t\r"));
    // The pulse on RB0 as two lines of the log; RB1 (RX) and RB2 (TX) idle high.
    std::vector<chiprun::TPortChange> log;
    QByteArray lines;
    for (const QString &l : r.err.split(QLatin1Char('\n')))
        if (!l.startsWith(QStringLiteral("chipsim")) && l.contains(QStringLiteral(" PORT")))
            lines += l.toLatin1() + '\n';
    ASSERT_TRUE(chiprun::ParsePortLog(lines, log)) << lines.toStdString();
    TChipRun parsed;
    parsed.Ports = log;
    const auto pulse = parsed.Changes('B', 0x01);
    ASSERT_EQ(pulse.size(), 2u);
    EXPECT_EQ(pulse[0].Value, 0x07);
    EXPECT_EQ(pulse[1].Value, 0x06);
    EXPECT_EQ(pulse[1].Cycle - pulse[0].Cycle, 602u);
    EXPECT_EQ(parsed.CyclesBetween('B', 0x01, 0, 1), 602u);
    EXPECT_FALSE(parsed.CyclesBetween('B', 0x01, 0, 2)); // there is no third change
    EXPECT_FALSE(parsed.CyclesBetween('D', 0xFF, 0, 1)); // nor a port D
    std::vector<chiprun::TPortChange> junk;
    EXPECT_FALSE(chiprun::ParsePortLog("12 PORTB 5\n", junk));
    EXPECT_FALSE(chiprun::ParsePortLog("x PORTB 0x05\n", junk));

    for (const char *bad : {"\\q", "\\x4", "abc\\"}) {
        const TCli e =
            Chipsim({QStringLiteral("--hex"), hex, QStringLiteral("--device"),
                     QStringLiteral("16F628A"), QStringLiteral("--input"), QLatin1String(bad)});
        EXPECT_EQ(e.code, 2) << bad;
        EXPECT_TRUE(e.out.isEmpty());
    }
}

struct TBadCase {
    const char *name;
    QByteArray hex; // empty: no file at all
    const char *device;
    int code;
    const char *message;
};

// The 16F1825's RAM in every bank (data/ram14e.asm): gpsim's own model lacks banks
// 6 (its upper 64 bytes), 7 and 12, whose bytes would read back as 0.
TEST(ChipRunRam, EnhancedPartKeepsEveryBank) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hex = Assemble(dir, Data("ram14e.asm"), QStringLiteral("p16f1825"),
                                 {QStringLiteral("SPBRGVAL=D'25'")}, QStringLiteral("ram"));
    ASSERT_FALSE(hex.isEmpty());
    const TChipRun run = RunOnChip(hex, QStringLiteral("16F1825"), 4, 9600, {}, 0);
    EXPECT_EQ(run.Stop, TStop::Slept) << run.StopReason.toStdString();
    EXPECT_EQ(run.Uart, QByteArray("AaBbCcDdEeFfGgHhIiJjKkLlMm\r\n"));
    EXPECT_FALSE(run.Errors.contains(QLatin1String("invalid file register")))
        << run.Errors.toStdString();
}

// The 18F452's CCP2 in PWM mode (data/ccp18.asm): gpsim's own model leaves it unlinked
// and dies at the first Timer2 match. On its data sheet pin RC1 it runs as CCP1 does
// on RC2, each with its own duty: periods of 100 cycles, 25 and 50 of them high.
TEST(ChipRunCcp, Pic18SecondCcpRunsPwmOnItsPin) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hex =
        Assemble(dir, Data("ccp18.asm"), QStringLiteral("p18f452"), {}, QStringLiteral("ccp"));
    ASSERT_FALSE(hex.isEmpty());
    chiprun::TChipRunRequest r;
    r.Hex = hex;
    r.Device = QStringLiteral("18F452");
    r.LimitCycles = 1000;
    const TChipRun run = RunOnChip(r);
    EXPECT_EQ(run.Stop, TStop::Limit) << run.Errors.toStdString();
    for (const auto &[bit, high] : {std::pair<int, uint64_t>{1, 25}, {2, 50}}) {
        const chiprun::TPulses p = chiprun::MeasurePulses(chiprun::PinEdges(run.Ports, 'C', bit));
        ASSERT_GE(p.Periods.size(), 5u) << "RC" << bit;
        EXPECT_EQ(p.Periods, std::vector<uint64_t>(p.Periods.size(), 100)) << "RC" << bit;
        EXPECT_EQ(p.High, std::vector<uint64_t>(p.High.size(), high)) << "RC" << bit;
    }
}

// Bad input: a clear message on standard error, nothing on standard output,
// an exit code of its own.
TEST_F(ChipRunProgram, BadInputGetsAMessageAndItsExitCode) {
    QFile f(m_hex);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    QByteArray badSum = good;
    badSum[badSum.indexOf('\n') - 1] = badSum[badSum.indexOf('\n') - 1] == '0' ? '1' : '0';
    QByteArray cut = good.left(good.lastIndexOf(":00000001FF"));
    const std::vector<TBadCase> cases{
        {"missing", {}, "16F628A", 5, "does not exist"},
        {"checksum", badSum, "16F628A", 5, "not a valid Intel HEX file (line 1)"},
        {"no end record", cut, "16F628A", 5, "no end-of-file record"},
        {"binary junk", QByteArray("\x00\x01\xFFgarbage", 11), "16F628A", 5, "not a valid"},
        {"unknown device", good, "16F9999", 6, "does not know the device 16F9999"},
    };
    for (const TBadCase &c : cases) {
        const QString path = m_dir.filePath(QStringLiteral("bad-%1.hex").arg(c.name));
        if (!c.hex.isNull()) {
            QFile w(path);
            ASSERT_TRUE(w.open(QIODevice::WriteOnly));
            w.write(c.hex);
        }
        const TChipRun run = RunOnChip(path, QLatin1String(c.device), 4, 9600, {}, 1000);
        EXPECT_EQ(run.ExitCode, c.code) << c.name << ": " << run.Errors.toStdString();
        EXPECT_EQ(run.Stop, TStop::Failed) << c.name;
        EXPECT_TRUE(run.Uart.isEmpty()) << c.name;
        EXPECT_TRUE(run.Errors.contains(QLatin1String(c.message)))
            << c.name << ": " << run.Errors.toStdString();
    }
    for (const QStringList &args :
         {QStringList{QStringLiteral("--hex"), m_hex},
          QStringList{QStringLiteral("--hex"), m_hex, QStringLiteral("--device"),
                      QStringLiteral("16F628A"), QStringLiteral("--cycles"), QStringLiteral("-5")},
          QStringList{QStringLiteral("--hex"), m_hex, QStringLiteral("--device"),
                      QStringLiteral("16F628A"), QStringLiteral("--cycles"), QStringLiteral("10"),
                      QStringLiteral("--seconds"), QStringLiteral("1")},
          QStringList{QStringLiteral("--hex"), m_hex, QStringLiteral("--device"),
                      QStringLiteral("16F628A"), QStringLiteral("--osc")}}) {
        const TCli r = Chipsim(args);
        EXPECT_EQ(r.code, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

} // namespace
