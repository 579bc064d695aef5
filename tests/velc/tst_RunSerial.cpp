// SEROUT and DEBUG compiled by velc and run on gpsim: the bytes are rebuilt from
// the port log of each pin (DecodeSerial) and every bit time is held within 1 %
// of OSC/4 / baud. Expected texts worked out by hand.
#include "ChipRun.h"
#include "SerialDecode.h"
#include "VelcTestUtil.h"

#include <algorithm>
#include <cmath>

namespace {

struct TPinRow {
    char Port;
    int Bit;
    double Baud;
    bool Inverted;
    QByteArray Text;
    double PacingUs = 0; // the least gap asked for between characters on this pin
};

struct TProgramRow {
    QString Device;
    double Osc;
    QString Program;
    std::vector<TPinRow> Pins;
    double PacingUs = 0; // the least gap asked for between characters
};

// Four lines of one program, each on a pin of its own: T9600 and N2400 with
// strings, values and # numbers, T1200 through a pin alias, one N300 character.
// The pins start as outputs at their idle levels, set in one write: on a 14-bit
// part each write of a pin reads the port and writes the latch bits of its input
// pins from their levels.
QString SeroutProgram(double osc, char port, const char *setup = "") {
    return QStringLiteral("INCLUDE \"modedefs.bas\"\n"
                          "DEFINE OSC %1\n"
                          "%3\n"
                          "X VAR WORD\n"
                          "B VAR BYTE\n"
                          "TxPin VAR PORT%2.3\n"
                          "X = 1234\n"
                          "B = 7\n"
                          "PORT%2 = $09\n"
                          "TRIS%2 = $F0\n"
                          "SEROUT PORT%2.0, T9600, [\"Hi\", 13, #X, \"/\", B + \"0\"]\n"
                          "SEROUT PORT%2.1, N2400, [\"A\", #0, \"z\"]\n"
                          "SEROUT TxPin, T1200, [#65535, \".\", #B]\n"
                          "SEROUT PORT%2.2, N300, [\"U\"]\n"
                          "END\n")
        .arg(osc)
        .arg(QLatin1Char(port))
        .arg(QLatin1String(setup));
}

std::vector<TPinRow> SeroutPins(char port) {
    return {{port, 0, 9600, false, "Hi\r1234/7"},
            {port, 1, 2400, true, "A0z"},
            {port, 3, 1200, false, "65535.7"},
            {port, 2, 300, true, "U"}};
}

// DEBUG with the number modifiers shared with HSEROUT, at a DEBUG_BAUD none of
// SEROUT's modes has.
QString DebugProgram(double osc, const QString &reg, int bit, unsigned baud, int mode, int pacing) {
    return QStringLiteral("DEFINE OSC %1\n"
                          "DEFINE DEBUG_REG %2\n"
                          "DEFINE DEBUG_BIT %3\n"
                          "DEFINE DEBUG_BAUD %4\n"
                          "DEFINE DEBUG_MODE %5\n"
                          "DEFINE DEBUG_PACING %6\n"
                          "X VAR WORD\n"
                          "A VAR BYTE[3]\n"
                          "X = 1234\n"
                          "A[0] = \"o\"\n"
                          "A[1] = \"k\"\n"
                          "DEBUG \"V=\", DEC X, \" \", HEX4 171, \" \", BIN3 13, \" \"\n"
                          "DEBUG IHEX $2F, \" \", DEC 0, \" \", HEX X, \" \", STR A\\2\n"
                          "END\n")
        .arg(osc)
        .arg(reg)
        .arg(bit)
        .arg(baud)
        .arg(mode)
        .arg(pacing);
}
const QByteArray DebugText = "V=1234 00AB 101 $2F 0 4D2 ok";

void CheckProgram(const TProgramRow &row) {
    SCOPED_TRACE(row.Device.toStdString() + " at " + std::to_string(row.Osc) + " MHz");
    const auto c = velctest::Compile(row.Program, row.Device);
    ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
    chiprun::TChipRunRequest req;
    req.Hex = c.Hex;
    req.Device = row.Device;
    req.OscMHz = row.Osc;
    req.LimitCycles = uint64_t(0.3 * row.Osc * 1e6 / 4);
    const chiprun::TChipRun run = chiprun::RunOnChip(req);
    ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
    for (const TPinRow &p : row.Pins) {
        SCOPED_TRACE(std::string("pin ") + p.Port + "." + std::to_string(p.Bit) + " at " +
                     std::to_string(p.Baud));
        const auto d =
            chiprun::DecodeSerial(run.Ports, {p.Port, p.Bit, row.Osc, p.Baud, p.Inverted});
        EXPECT_EQ(d.Bytes.toStdString(), p.Text.toStdString());
        EXPECT_EQ(d.FrameErrors, 0u);
        EXPECT_LE(d.WorstBitErrorPercent, 1.0);
        // gpsim counts whole cycles: each bit takes the ideal rounded to a cycle,
        // exactly. Every frame has an edge after its start (into the stop bit at
        // least).
        for (const auto &f : d.Frames) {
            EXPECT_FALSE(f.BitCycles.empty());
            for (double b : f.BitCycles)
                EXPECT_NEAR(b, std::round(d.IdealBitCycles), 1e-6);
        }
        // Start to start: ten bits and the pacing at least.
        const double least =
            10 * d.IdealBitCycles + std::max(row.PacingUs, p.PacingUs) * row.Osc / 4;
        for (size_t i = 1; i < d.Frames.size(); ++i)
            EXPECT_GE(double(d.Frames[i].StartCycle - d.Frames[i - 1].StartCycle), least) << i;
    }
}

TEST(RunSerial, SeroutModesOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const std::vector<TProgramRow> rows = {
        {"16F628A", 4, SeroutProgram(4, 'B'), SeroutPins('B')},
        {"16F877A", 20, SeroutProgram(20, 'D'), SeroutPins('D')},
        // RC3 is an analog input after reset (its port bit reads 0). gpsim does
        // not take a write of PORTx into LATx (16F1825, 18F452): the send loop
        // writes LATx, so the idle levels go there too.
        {"16F1825", 4, SeroutProgram(4, 'C', "ANSELC = 0 : LATC = $09"), SeroutPins('C')},
        {"16F1825", 20, SeroutProgram(20, 'C', "ANSELC = 0 : LATC = $09"), SeroutPins('C')},
        {"18F452", 4, SeroutProgram(4, 'B', "LATB = $09"), SeroutPins('B')},
        // 500 us between characters.
        {"18F452", 20, SeroutProgram(20, 'D', "LATD = $09\nDEFINE CHAR_PACING 500"),
         SeroutPins('D'), 500},
    };
    for (const TProgramRow &r : rows)
        CheckProgram(r);
}

TEST(RunSerial, DebugWithModifiersOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const std::vector<TProgramRow> rows = {
        {"16F628A",
         4,
         DebugProgram(4, "PORTB", 5, 19200, 1, 0),
         {{'B', 5, 19200, true, DebugText}}},
        {"16F877A",
         20,
         DebugProgram(20, "PORTD", 7, 19200, 0, 100),
         {{'D', 7, 19200, false, DebugText}},
         100},
        {"16F1825",
         20,
         DebugProgram(20, "PORTA", 2, 9600, 0, 0),
         {{'A', 2, 9600, false, DebugText}}},
        {"18F452",
         4,
         DebugProgram(4, "PORTC", 6, 4800, 1, 250),
         {{'C', 6, 4800, true, DebugText}},
         250},
    };
    for (const TProgramRow &r : rows)
        CheckProgram(r);
}

// SEROUT2's mode number: the bit time in us less 20 (84: 104 us, 9615 baud; 396:
// 416 us, 2404 baud; 32: 52 us, 19231 baud), 16384 for inverted; a pace in ms.
QString Serout2Program(double osc, char port, const char *setup) {
    return QStringLiteral("DEFINE OSC %1\n"
                          "%3\n"
                          "PORT%2 = $05\n"
                          "TRIS%2 = $F0\n"
                          "X VAR WORD\n"
                          "X = 1234\n"
                          "SEROUT2 PORT%2.0, 84, [\"A\", DEC X, \" \", HEX2 $3C]\n"
                          "SEROUT2 PORT%2.1, 16780, [\"in\"]\n"
                          "SEROUT2 PORT%2.2, 32, 2, [BIN4 5, \"!\"]\n"
                          "END\n")
        .arg(osc)
        .arg(QLatin1Char(port))
        .arg(QLatin1String(setup));
}

std::vector<TPinRow> Serout2Pins(char port) {
    return {{port, 0, 1e6 / 104, false, "A1234 3C"},
            {port, 1, 1e6 / 416, true, "in"},
            {port, 2, 1e6 / 52, false, "0101!", 2000}};
}

TEST(RunSerial, Serout2ModeNumbersOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const std::vector<TProgramRow> rows = {
        {"16F877A", 4, Serout2Program(4, 'B', ""), Serout2Pins('B')},
        {"16F1825", 20, Serout2Program(20, 'C', "ANSELC = 0 : LATC = $05"), Serout2Pins('C')},
        {"18F452", 20, Serout2Program(20, 'B', "LATB = $05"), Serout2Pins('B')},
    };
    for (const TProgramRow &r : rows)
        CheckProgram(r);
}

// SEROUT2 and DEBUG with the modifiers of HSEROUT that go through the same
// runtime routines: signed numbers (65413 is -123, 65534 is -2), the I prefix
// before the sign, REP and STR with counts in variables (N = 3).
QString SignedProgram(double osc, char port, const char *setup) {
    return QStringLiteral(
               "DEFINE OSC %1\n"
               "DEFINE DEBUG_REG PORT%2\n"
               "DEFINE DEBUG_BIT 1\n"
               "DEFINE DEBUG_BAUD 9600\n"
               "DEFINE DEBUG_MODE 0\n"
               "%3\n"
               "PORT%2 = $03\n"
               "TRIS%2 = $F0\n"
               "W VAR WORD\nN VAR BYTE\nA VAR BYTE[4]\n"
               "W = 65413\nN = 3\n"
               "A[0] = \"a\" : A[1] = \"b\" : A[2] = \"c\" : A[3] = \"d\"\n"
               "SEROUT2 PORT%2.0, 84, [SDEC W, \" \", SHEX W, \" \", ISHEX2 W, \" \", "
               "SBIN 65534, \" \", REP \"*\"\\N, STR A\\N, \" \", IBIN4 5, \" \", SDEC 5]\n"
               "DEBUG SDEC W, REP \"-\"\\2, STR A\\N - 1, REP \"x\"\\0\n"
               "END\n")
        .arg(osc)
        .arg(QLatin1Char(port))
        .arg(QLatin1String(setup));
}

TEST(RunSerial, Serout2DebugSignedRepStrOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    auto pins = [](char port) {
        return std::vector<TPinRow>{{port, 0, 1e6 / 104, false, "-123 -7B $-7B -10 ***abc %0101 5"},
                                    {port, 1, 9600, false, "-123--ab"}};
    };
    const std::vector<TProgramRow> rows = {
        {"16F628A", 4, SignedProgram(4, 'B', ""), pins('B')},
        {"16F877A", 20, SignedProgram(20, 'B', ""), pins('B')},
        {"16F1825", 4, SignedProgram(4, 'C', "ANSELC = 0 : LATC = $03"), pins('C')},
        {"18F452", 4, SignedProgram(4, 'B', "LATB = $03"), pins('B')},
    };
    for (const TProgramRow &r : rows)
        CheckProgram(r);
    // A program with LONG (PIC18): 32-bit values, signed where asked. -1234567 is
    // $FFED2979 in two's complement.
    const QString longProgram = QStringLiteral("DEFINE OSC 20\nLATB = $01\nTRISB = $F0\n"
                                               "L VAR LONG\nL = -1234567\n"
                                               "SEROUT2 PORTB.0, 84, [SDEC L, \" \", HEX L, \" \", "
                                               "DEC L, \" \", SDEC 2147483647]\nEND\n");
    CheckProgram({"18F452",
                  20,
                  longProgram,
                  {{'B', 0, 1e6 / 104, false, "-1234567 FFED2979 4293732729 2147483647"}}});
}

// Open modes and parity. The open drain (OT, SEROUT2 bit 15) drives a 0 bit low
// and lets the pin go for a 1 bit, the open source (ON) drives a 0 bit high (the
// inverted start bit) and lets the pin go for a 1 bit: with a pull-up (OT) or a
// pull-down (ON) on the pin the text decodes; with the resistor the other way the
// idle line sits at the start bit's level and nothing decodes. SEROUT2 bit 13
// (8192): 7 data bits and even parity as bit 7: "A" ($41, two ones) goes as $41,
// "C" ($43, three ones) as $C3. 84 + 8192 = 8276: 104 us, 9615 baud.
TEST(RunSerial, OpenModesAndParity) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    struct TOpenRow {
        const char *Device;
        double Osc;
        char Port;
        const char *Setup;
    };
    const TOpenRow rows[] = {
        {"16F628A", 4, 'B', ""},
        {"16F1825", 20, 'C', "ANSELC = 0"},
        {"18F452", 4, 'B', ""},
    };
    for (const TOpenRow &r : rows) {
        SCOPED_TRACE(std::string(r.Device) + " at " + std::to_string(r.Osc) + " MHz");
        const QString program = QStringLiteral("INCLUDE \"modedefs.bas\"\nDEFINE OSC %1\n%2\n"
                                               "HIGH PORT%3.2\n" // idle before the log
                                               "SEROUT PORT%3.0, OT2400, [\"Hi\"]\n"
                                               "SEROUT PORT%3.1, ON9600, [\"ok\"]\n"
                                               "SEROUT2 PORT%3.2, 8276, [\"AC\"]\n"
                                               "SEROUT2 PORT%3.3, 8276 + 32768, [\"AC\"]\n"
                                               "END\n")
                                    .arg(r.Osc)
                                    .arg(QLatin1String(r.Setup))
                                    .arg(QLatin1Char(r.Port));
        const auto c = velctest::Compile(program, QLatin1String(r.Device));
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        for (const bool right : {true, false}) {
            chiprun::TChipRunRequest req;
            req.Hex = c.Hex;
            req.Device = QLatin1String(r.Device);
            req.OscMHz = r.Osc;
            const QString pin = QStringLiteral("PORT%1.%2").arg(QLatin1Char(r.Port));
            req.Extra << QLatin1String(right ? "--pullup" : "--pulldown") << pin.arg(0)
                      << QLatin1String(right ? "--pulldown" : "--pullup") << pin.arg(1)
                      << QLatin1String(right ? "--pullup" : "--pulldown") << pin.arg(3);
            const chiprun::TChipRun run = chiprun::RunOnChip(req);
            ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
            auto decode = [&](int bit, double baud, bool inverted) {
                return chiprun::DecodeSerial(run.Ports, {r.Port, bit, r.Osc, baud, inverted});
            };
            const auto ot = decode(0, 2400, false), on = decode(1, 9600, true);
            const auto parity = decode(2, 1e6 / 104, false), open = decode(3, 1e6 / 104, false);
            EXPECT_EQ(parity.Bytes, QByteArray("\x41\xC3"));
            EXPECT_LE(parity.WorstBitErrorPercent, 1.0);
            if (right) {
                EXPECT_EQ(ot.Bytes, QByteArray("Hi"));
                EXPECT_EQ(on.Bytes, QByteArray("ok"));
                EXPECT_EQ(open.Bytes, QByteArray("\x41\xC3"));
                for (const auto *d : {&ot, &on, &open}) {
                    EXPECT_EQ(d->FrameErrors, 0u);
                    EXPECT_LE(d->WorstBitErrorPercent, 1.0);
                }
            } else {
                EXPECT_NE(ot.Bytes, QByteArray("Hi"));
                EXPECT_NE(on.Bytes, QByteArray("ok"));
                EXPECT_NE(open.Bytes, QByteArray("\x41\xC3"));
            }
        }
    }
}

// What the statements cannot do right is an error of its line.
TEST(RunSerial, UnsupportedFormsAreErrors) {
    struct TRow {
        const char *Program;
        const char *Message;
    };
    const TRow rows[] = {
        {"M VAR BYTE\nSEROUT PORTB.0, M, [\"A\"]\n",
         "(2) ERROR: SEROUT with a mode that is not a constant"},
        {"SEROUT 0, 0, [\"A\"]\n", "(1) ERROR: SEROUT on a pin number"},
        {"SEROUT PORTB.0, 16, [\"A\"]\n", "(1) ERROR: SEROUT mode 16 is not 0 to 15"},
        {"DEFINE DEBUG_MODE 2\nDEBUG \"A\"\n",
         "(2) ERROR: DEFINE DEBUG_MODE must be a number from 0 to 1"},
        {"DEFINE OSC 4\nDEFINE DEBUG_BAUD 115200\nDEBUG \"A\"\n",
         "(3) ERROR: DEBUG at 115200 baud is too fast"},
        {"S VAR BYTE[4]\nDEBUG STR S\\5\n",
         "(2) ERROR: STR count 5 is more than the array's 4 elements"},
        {"SEROUT2 PORTB.0\\PORTB.1, 84, [\"A\"]\n", "(1) ERROR: SEROUT2 with a flow control pin"},
        {"P VAR BYTE\nSEROUT2 PORTB.0, 84, P, [\"A\"]\n", "(2) ERROR: SEROUT2 with a mode or pace"},
    };
    for (const TRow &r : rows) {
        const auto c = velctest::Compile(QString::fromLatin1(r.Program), QStringLiteral("16F628A"));
        EXPECT_NE(c.ExitCode, 0) << r.Program;
        EXPECT_TRUE(c.Output.contains(QLatin1String(r.Message))) << c.Output.toStdString();
    }
}

} // namespace
