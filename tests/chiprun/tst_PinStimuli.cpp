// chipsim --run's outside circuit: levels, pull-ups, voltages, serial lines
// and an answering device put on the pins of a running chip. The programs in
// data/ are hand-written assembler; pins14.asm mirrors its input pins onto
// PORTA, so the log shows both when a level reached the pin and that the
// program read it. Expected cycles come from the switches given and the
// program's 10-cycle loop.
#include "ChipRun.h"
#include "SerialDecode.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using chiprun::RunOnChip;
using chiprun::TChipRun;
using chiprun::TChipRunRequest;
using chiprun::TPortChange;

QString Assemble(const QTemporaryDir &dir, const char *source, const char *processor) {
    const QString hex = dir.filePath(QLatin1String(source) + QStringLiteral(".hex"));
    QProcess p;
    p.start(QStringLiteral("gpasm"),
            {QStringLiteral("-q"), QStringLiteral("-p"), QLatin1String(processor),
             QStringLiteral("-o"), hex,
             QStringLiteral(VELMAR_TEST_DATA "/") + QLatin1String(source)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "gpasm failed: " << p.readAllStandardOutput().toStdString();
        return QString();
    }
    return hex;
}

// The pin's level at a cycle, from the port log (low before the first line).
bool LevelAt(const TChipRun &run, char port, int bit, uint64_t cycle) {
    bool level = false;
    for (const TPortChange &c : run.Ports)
        if (c.Port == port && c.Cycle <= cycle)
            level = (c.Value >> bit) & 1;
    return level;
}

// Cycles at which the pin changed level.
std::vector<uint64_t> Edges(const TChipRun &run, char port, int bit) {
    std::vector<uint64_t> out;
    for (const TPortChange &c : run.Changes(port, uint8_t(1u << bit)))
        out.push_back(c.Cycle);
    return out;
}

class PinStimuli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_hex = Assemble(m_dir, "pins14.asm", "p16f628a");
        ASSERT_FALSE(m_hex.isEmpty());
    }
    TChipRun Run(const QStringList &extra, uint64_t cycles = 12000) const {
        TChipRunRequest r;
        r.Hex = m_hex;
        r.Device = QStringLiteral("16F628A");
        r.OscMHz = 4;
        r.LimitCycles = cycles;
        r.Extra = extra;
        return RunOnChip(r);
    }
    QTemporaryDir m_dir;
    QString m_hex;
};

// Levels at cycles and at times: the pin changes on the very cycle asked for,
// and the program's copy follows within a pass of its loop.
TEST_F(PinStimuli, DrivenLevelsReachThePinOnTheirCycle) {
    // 1 ms at 4 MHz is 1000 cycles, 2500us 2500.
    const TChipRun run =
        Run({QStringLiteral("--drive"), QStringLiteral("PORTB.0=1@100; PORTB.0=0@1ms"),
             QStringLiteral("--drive"), QStringLiteral("PORTB.0=1@2500us")});
    EXPECT_EQ(run.ExitCode, 3) << run.Errors.toStdString();
    EXPECT_EQ(Edges(run, 'B', 0), (std::vector<uint64_t>{100, 1000, 2500}));
    const std::vector<uint64_t> copy = Edges(run, 'A', 0);
    ASSERT_EQ(copy.size(), 3u) << run.Errors.toStdString();
    const uint64_t at[] = {100, 1000, 2500};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GT(copy[i], at[i]);
        // A change just after the read: the next pass reads it and writes it
        // 7 cycles into the pass.
        EXPECT_LE(copy[i], at[i] + 17);
    }
    EXPECT_TRUE(LevelAt(run, 'A', 0, 11000));
}

// The same changes from a file, CRLF lines, comments and blank lines among them.
TEST_F(PinStimuli, DriveFileTakesOneChangeALine) {
    const QString file = m_dir.filePath(QStringLiteral("drive änd blank.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# levels for RB0\r\nPORTB.0=1@100\r\n\r\n  portb.0=0@300   # low again\r\n");
    f.close();
    const TChipRun run = Run({QStringLiteral("--drive-file"), file});
    EXPECT_EQ(run.ExitCode, 3) << run.Errors.toStdString();
    EXPECT_EQ(Edges(run, 'B', 0), (std::vector<uint64_t>{100, 300}));
}

// A pull-up holds a pin nobody drives high; pulled low it reads low, let go
// (Z) it is high again. Without the pull-up the same pin floats low.
TEST_F(PinStimuli, PullUpHoldsAnUndrivenPinHigh) {
    const QStringList pulses{QStringLiteral("--drive"),
                             QStringLiteral("PORTB.4=0@3000;PORTB.4=Z@4000")};
    const TChipRun up =
        Run(QStringList{QStringLiteral("--pullup"), QStringLiteral("PORTB.4")} + pulses);
    EXPECT_EQ(up.ExitCode, 3) << up.Errors.toStdString();
    EXPECT_TRUE(LevelAt(up, 'B', 4, 0));
    EXPECT_TRUE(LevelAt(up, 'A', 1, 2000)); // the program read it high
    EXPECT_EQ(Edges(up, 'B', 4), (std::vector<uint64_t>{0, 3000, 4000}));
    EXPECT_FALSE(LevelAt(up, 'A', 1, 3500));
    EXPECT_TRUE(LevelAt(up, 'A', 1, 5000));

    const TChipRun bare = Run(pulses);
    EXPECT_FALSE(LevelAt(bare, 'A', 1, 2000));
    EXPECT_FALSE(LevelAt(bare, 'A', 1, 5000));

    // A pull-down the other way round: low until driven high, low again after Z.
    const TChipRun down =
        Run({QStringLiteral("--pulldown"), QStringLiteral("PORTB.4"), QStringLiteral("--drive"),
             QStringLiteral("PORTB.4=1@3000;PORTB.4=Z@4000")});
    EXPECT_EQ(Edges(down, 'B', 4), (std::vector<uint64_t>{3000, 4000}));
    EXPECT_TRUE(LevelAt(down, 'A', 1, 3500));
    EXPECT_FALSE(LevelAt(down, 'A', 1, 5000));
}

struct TSerialCase {
    const char *option;
    double baud;
    bool inverted;
    uint64_t start;
    QByteArray text;
};

// Frames put on RB3 bit by bit: the pin's own edges fall where the bit times
// put them, and the program's copy on RA3 decodes to the text.
TEST_F(PinStimuli, SerialInFramesTextOntoAPin) {
    const TSerialCase cases[] = {
        // 9600 baud at 4 MHz: 104.1667 cycles a bit.
        {"PORTB.3:9600:T@1000:U", 9600, false, 1000, "U"},
        {"PORTB.3:2400:N@2ms:Hi\\x00", 2400, true, 2000, QByteArray("Hi\0", 3)},
        // 2 % fast: 2448 baud.
        {"PORTB.3:2448:T:\\r", 2448, false, 10000, "\r"},
    };
    for (const TSerialCase &c : cases) {
        SCOPED_TRACE(c.option);
        const double bit = 1e6 / c.baud;
        const uint64_t limit = c.start + uint64_t(bit * 10 * double(c.text.size() + 1));
        const TChipRun run =
            Run({QStringLiteral("--serial-in"), QString::fromLatin1(c.option)}, limit);
        EXPECT_EQ(run.ExitCode, 3) << run.Errors.toStdString();
        EXPECT_EQ(LevelAt(run, 'B', 3, 0), !c.inverted); // idle from reset on
        const std::vector<uint64_t> edges = Edges(run, 'B', 3);
        ASSERT_FALSE(edges.empty());
        EXPECT_EQ(edges[c.inverted ? 0 : 1 /* the idle level at reset */], c.start);
        if (c.text == "U") {
            // 0x55: start 0, then 1 0 1 0 1 0 1 0, stop 1: an edge every bit.
            std::vector<uint64_t> want{0};
            for (int i = 0; i < 10; ++i)
                want.push_back(uint64_t(std::llround(1000 + i * bit)));
            EXPECT_EQ(edges, want);
        }
        chiprun::TSerialPin pin;
        pin.Port = 'A';
        pin.Bit = 3;
        pin.Baud = c.baud;
        pin.Inverted = c.inverted;
        const chiprun::TSerialDecode d = chiprun::DecodeSerial(run.Ports, pin);
        EXPECT_EQ(d.Bytes, c.text);
        EXPECT_EQ(d.FrameErrors, 0u);
    }
}

// Seven data bits and even parity: 'A' (0x41, two ones) has parity 0, 'C'
// (0x43, three ones) parity 1, where the stop bit of 8N1 would be.
TEST_F(PinStimuli, SerialInParityBitSitsAfterTheDataBits) {
    const TChipRun run =
        Run({QStringLiteral("--serial-in"), QStringLiteral("PORTB.3:9600:T7E@1000:AC")}, 4000);
    const double bit = 1e6 / 9600;
    auto levelOfBit = [&](int frame, int index) {
        return LevelAt(run, 'B', 3, uint64_t(1000 + (frame * 10 + index + 0.5) * bit));
    };
    EXPECT_FALSE(levelOfBit(0, 8)); // 'A': parity 0
    EXPECT_TRUE(levelOfBit(0, 9));  // stop
    EXPECT_FALSE(levelOfBit(1, 0)); // 'C' starts ten bits after 'A'
    EXPECT_TRUE(levelOfBit(1, 8));  // parity 1
    EXPECT_TRUE(levelOfBit(1, 7));  // bit 6 of 0x43 is 1
    EXPECT_FALSE(levelOfBit(1, 3)); // bit 2 of 0x43 is 0
}

// The shift source answers the program's clock on RB7 (about every 2560 cycles):
// its first bit is on RB6 from reset, each rising edge puts the next one on a
// cycle later, and after the pattern the line stays at after=.
TEST_F(PinStimuli, ShiftSourceAnswersClockEdges) {
    const TChipRun run = Run(
        {QStringLiteral("--attach"), QStringLiteral("shift:clock=PORTB.7,data=PORTB.6,bits=1011")},
        20000);
    EXPECT_EQ(run.ExitCode, 3) << run.Errors.toStdString();
    std::vector<uint64_t> rising;
    bool level = false;
    for (const TPortChange &c : run.Changes('B', 0x80)) {
        const bool high = c.Value & 0x80;
        if (high && !level)
            rising.push_back(c.Cycle);
        level = high;
    }
    ASSERT_GE(rising.size(), 4u) << run.Errors.toStdString();
    EXPECT_TRUE(LevelAt(run, 'B', 6, 0));
    // Data after each rising edge: 0, 1, 1 (no change), then after=0.
    EXPECT_EQ(Edges(run, 'B', 6),
              (std::vector<uint64_t>{0, rising[0] + 1, rising[1] + 1, rising[3] + 1}));
    // The program saw each bit: RA2 copies RB6.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(LevelAt(run, 'A', 2, rising[i] + 20), i == 1 || i == 2) << i;

    // value= with LSB first and the first bit on the first edge: 0x06 in 4
    // bits goes out 0 1 1 0; before the first edge data is at after=1.
    const TChipRun lsb =
        Run({QStringLiteral("--attach"),
             QStringLiteral("shift:clock=PORTB.7,data=PORTB.6,value=0x06,count=4,order=lsb,"
                            "first=edge,after=1,delay=3")},
            20000);
    EXPECT_EQ(Edges(lsb, 'B', 6),
              (std::vector<uint64_t>{0, rising[0] + 3, rising[1] + 3, rising[3] + 3}));
}

// An analog voltage on AN0 read by the ADC: 2.0 V of 5 V is 2.0 / 5 x 1024
// = 409.6, 409 = 0x199, left justified ADRESH 0x66 and ADRESL 0x40.
TEST(PinStimuliAdc, VoltageOnAPinIsWhatTheAdcConverts) {
    QTemporaryDir dir;
    const QString hex = Assemble(dir, "adc877.asm", "p16f877a");
    ASSERT_FALSE(hex.isEmpty());
    struct TRow {
        const char *volts;
        uint8_t high, low;
    };
    // 1.234 V: 252.7 -> 252 = 0x0FC: 0x3F, 0x00. 5 V: full scale 0x3FF.
    for (const TRow &r :
         {TRow{"2.0V", 0x66, 0x40}, TRow{"1.234V", 0x3F, 0x00}, TRow{"5V", 0xFF, 0xC0}}) {
        TChipRunRequest q;
        q.Hex = hex;
        q.Device = QStringLiteral("16F877A");
        q.OscMHz = 4;
        q.Extra = QStringList{QStringLiteral("--drive"),
                              QStringLiteral("PORTA.0=%1").arg(QLatin1String(r.volts))};
        const TChipRun run = RunOnChip(q);
        EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
        std::optional<uint8_t> b, d;
        for (const TPortChange &c : run.Ports) {
            if (c.Port == 'B')
                b = c.Value;
            if (c.Port == 'D')
                d = c.Value;
        }
        EXPECT_EQ(b.value_or(0), r.high) << r.volts;
        EXPECT_EQ(d.value_or(0), r.low) << r.volts;
    }
}

// The rc device on RB0 of rc14.asm: the program drives RB0 high from cycle A for
// 1007 cycles, makes it an input, and later drives it low from cycle B for 1007
// cycles and makes it an input again. gpsim's pins read low below 1.0 V and high
// above 2.0 V. By hand, with rs = 50 Ohm unless given:
// - to=gnd, 10k, 100n: driven high the capacitor settles at 5 x 10000 / 10050
//   = 4.9751 V (tau 5 us); as an input it falls through R, tau 1 ms, and passes
//   1.0 V after 1 ms x ln 4.9751 = 1604.45 us: low from cycle A + 1007 + 1605.
// - to=vdd, 10k, 100n: the pin rises through R at reset but the program drives
//   it first; driven low it settles at 5 x 50 / 10050 = 0.0249 V, as an input it
//   rises to 2.0 V after 1 ms x ln((5 - 0.0249) / 3) = 505.84 us: high from
//   B + 1007 + 506.
// - to=gnd, 10k, 1u, rs=500: driven high, the target is 5 x 10000 / 10500 =
//   4.7619 V with tau 1u x (500 || 10k) = 476.19 us, so after 1007 us it has
//   4.7619 x (1 - exp(-1007 / 476.19)) = 4.1873 V; through R (tau 10 ms) it
//   passes 1.0 V after 10 ms x ln 4.1873 = 14320.53 us: low from A + 1007 + 14321.
TEST(PinStimuliRc, CapacitorFollowsTheChipAndDecaysThroughR) {
    QTemporaryDir dir;
    const QString hex = Assemble(dir, "rc14.asm", "p16f628a");
    ASSERT_FALSE(hex.isEmpty());
    auto run = [&](const char *attach) {
        TChipRunRequest q;
        q.Hex = hex;
        q.Device = QStringLiteral("16F628A");
        q.OscMHz = 4;
        q.Extra = QStringList{QStringLiteral("--attach"), QLatin1String(attach)};
        const TChipRun r = RunOnChip(q);
        EXPECT_EQ(r.ExitCode, 0) << r.Errors.toStdString();
        return r;
    };
    // A: the rise the program's own drive makes.
    const TChipRun gnd = run("rc:pin=PORTB.0,r=10k,c=100n,to=gnd");
    const std::vector<uint64_t> e = Edges(gnd, 'B', 0);
    ASSERT_EQ(e.size(), 2u) << gnd.Errors.toStdString();
    const uint64_t a = e[0];
    EXPECT_TRUE(LevelAt(gnd, 'B', 0, a));
    EXPECT_EQ(e[1], a + 1007 + 1605);

    // B: the fall the program's drive makes; A's rise comes from the drive too.
    const TChipRun vdd = run("rc:pin=PORTB.0,r=10k,c=100n,to=vdd");
    const std::vector<uint64_t> v = Edges(vdd, 'B', 0);
    ASSERT_EQ(v.size(), 3u) << vdd.Errors.toStdString();
    EXPECT_EQ(v[0], a);
    EXPECT_EQ(v[2], v[1] + 1007 + 506);
    EXPECT_FALSE(LevelAt(vdd, 'B', 0, v[1]));

    const TChipRun slow = run("rc:pin=PORTB.0,r=10k,c=1u,rs=500");
    const std::vector<uint64_t> s = Edges(slow, 'B', 0);
    ASSERT_EQ(s.size(), 2u) << slow.Errors.toStdString();
    EXPECT_EQ(s[1], a + 1007 + 14321);
}

// Two equal networks to 5 V on pins the program leaves as inputs charge from
// 0 V at reset in step, their updates falling on the same cycles; both reach
// 2.0 V after 1 ms x ln(5 / 3) = 510.83 us: high from cycle 511. A third one
// to ground starts at v0=5 V (high from reset) and passes 1.0 V after
// 1 ms x ln 5 = 1609.44 us: low from cycle 1610.
TEST(PinStimuliRc, DevicesUpdatingOnOneCycleAllGoOn) {
    QTemporaryDir dir;
    const QString hex = Assemble(dir, "rc14.asm", "p16f628a");
    ASSERT_FALSE(hex.isEmpty());
    TChipRunRequest q;
    q.Hex = hex;
    q.Device = QStringLiteral("16F628A");
    q.OscMHz = 4;
    q.LimitCycles = 5000;
    q.Extra = QStringList{
        QStringLiteral("--attach"), QStringLiteral("rc:pin=PORTB.3,r=10k,c=100n,to=vdd"),
        QStringLiteral("--attach"), QStringLiteral("rc:pin=PORTB.4,r=10k,c=100n,to=vdd"),
        QStringLiteral("--attach"), QStringLiteral("rc:pin=PORTB.5,r=10k,c=100n,v0=5")};
    const TChipRun run = RunOnChip(q);
    EXPECT_EQ(run.ExitCode, 3) << run.Errors.toStdString();
    EXPECT_EQ(Edges(run, 'B', 3), (std::vector<uint64_t>{511}));
    EXPECT_EQ(Edges(run, 'B', 4), (std::vector<uint64_t>{511}));
    EXPECT_EQ(Edges(run, 'B', 5), (std::vector<uint64_t>{0, 1610}));
}

// Wrong switches end the run before it starts, with a message naming what.
TEST_F(PinStimuli, MalformedStimuliAreRefused) {
    const struct {
        QStringList args;
        const char *message;
    } rows[] = {
        {{QStringLiteral("--drive"), QStringLiteral("PORTB.9=1@0")}, "not a pin"},
        {{QStringLiteral("--drive"), QStringLiteral("PORTB.0=2@0")}, "not a level"},
        {{QStringLiteral("--drive"), QStringLiteral("PORTB.0=1@5 ns")}, "not a time"},
        {{QStringLiteral("--drive"), QStringLiteral("PORTA.0=7V")}, "0V to 5.5V"},
        {{QStringLiteral("--drive"), QStringLiteral("PORTE.0=1")}, "has no pin PORTE.0"},
        {{QStringLiteral("--pullup"), QStringLiteral("RB1")}, "does not take"},
        {{QStringLiteral("--serial-in"), QStringLiteral("PORTB.3:fast:T:x")}, "baud"},
        {{QStringLiteral("--serial-in"), QStringLiteral("PORTB.3:9600:X:x")}, "line format"},
        {{QStringLiteral("--serial-in"), QStringLiteral("PORTB.3:9600:T:\\q")}, "escape"},
        {{QStringLiteral("--attach"), QStringLiteral("eeprom:x=1")}, "no device of the kind"},
        {{QStringLiteral("--attach"), QStringLiteral("shift:clock=PORTB.7,bits=1")}, "needs data="},
        {{QStringLiteral("--attach"),
          QStringLiteral("shift:clock=PORTB.7,data=PORTB.6,bits=1,speed=3")},
         "unknown setting(s) speed"},
        {{QStringLiteral("--attach"),
          QStringLiteral("shift:clock=PORTB.7,data=PORTB.6,value=0x1FF")},
         "does not fit"},
        {{QStringLiteral("--attach"), QStringLiteral("rc:pin=PORTB.0,c=100n")}, "needs r="},
        {{QStringLiteral("--attach"), QStringLiteral("rc:pin=PORTB.0,r=10k,c=0")},
         "c=0 is not a value in Farad"},
        {{QStringLiteral("--attach"), QStringLiteral("rc:pin=PORTB.0,r=10k,c=1u,to=vcc")},
         "to is gnd or vdd"},
        {{QStringLiteral("--attach"), QStringLiteral("rc:pin=PORTE.0,r=10k,c=1u")},
         "has no pin PORTE.0"},
        {{QStringLiteral("--drive-file"), QStringLiteral("/nonexistent/drive.txt")},
         "cannot be read"},
        // RB1 is the 16F628A's RX pin, which --input frames.
        {{QStringLiteral("--pullup"), QStringLiteral("PORTB.1"), QStringLiteral("--input"),
          QStringLiteral("x")},
         "RX pin"},
    };
    for (const auto &r : rows) {
        QProcess p;
        p.start(chiprun::ChipsimPath(),
                QStringList{QStringLiteral("--run"), QStringLiteral("--hex"), m_hex,
                            QStringLiteral("--device"), QStringLiteral("16F628A"),
                            QStringLiteral("--cycles"), QStringLiteral("1000")} +
                    r.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 2) << r.args.join(' ').toStdString() << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(r.message)))
            << r.args.join(' ').toStdString() << ": " << err.toStdString();
    }
}

} // namespace
