// SHIFTOUT compiled by velc and run on gpsim: the bits are rebuilt from the port
// log at each active clock edge (DecodeShift) and the clock's high and low times
// are held against the pace asked for. Expected bit strings worked out by hand.
#include "ChipRun.h"
#include "ShiftDecode.h"
#include "VelcTestUtil.h"

#include <cmath>

namespace {

// Data on bit 0 and clock on bit 1 (idle low), then data on bit 2 and clock on
// bit 3 (idle high). The four pins start as outputs, clock 3 high, in one write.
QString ShiftProgram(double osc, char port, const QString &setup) {
    return QStringLiteral("INCLUDE \"modedefs.bas\"\n"
                          "DEFINE OSC %1\n"
                          "%3\n"
                          "W VAR WORD\n"
                          "B VAR BYTE\n"
                          "B = $A5\n"
                          "W = $FABC\n"
                          "TRIS%2 = $F0\n"
                          "SHIFTOUT PORT%2.0, PORT%2.1, MSBFIRST, [B]\n"
                          "SHIFTOUT PORT%2.0, PORT%2.1, LSBFIRST, [$A5]\n"
                          "SHIFTOUT PORT%2.0, PORT%2.1, LSBFIRST, [$C1, W\\12]\n"
                          "SHIFTOUT PORT%2.0, PORT%2.1, MSBFIRST, [W\\12]\n"
                          "SHIFTOUT PORT%2.2, PORT%2.3, 5, [$0D\\5]\n"
                          "SHIFTOUT PORT%2.2, PORT%2.3, 4, [$0D\\5]\n"
                          "END\n")
        .arg(osc)
        .arg(QLatin1Char(port))
        .arg(setup);
}

// Clock idle low, taken at the rising edge:
//   $A5 MSB first       10100101
//   $A5 LSB first       10100101 (bits 0..7 of 1010 0101)
//   $C1 LSB first       10000011 (1100 0001 from bit 0)
//   $FABC\12 LSB first  001111010101 (C = 1100, B = 1011, A = 1010 from bit 0)
//   $FABC\12 MSB first  101010111100 (the F above the 12 bits does not go)
const char *const IdleLowBits = "10100101"
                                "10100101"
                                "10000011"
                                "001111010101"
                                "101010111100";
// Clock idle high, taken at the falling edge: $0D\5 = 01101 MSB first, then LSB
// first 10110.
const char *const IdleHighBits = "01101"
                                 "10110";

struct TRow {
    QString Device;
    double Osc;
    char Port;
    QString Setup; // the idle levels (LATx on enhanced and PIC18 parts, which gpsim
                   // does not fill from a write of PORTx), analog pins made digital
    long long PauseUs = 0;
};

TEST(RunShift, ShiftoutModesOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const TRow rows[] = {
        {"16F628A", 4, 'B', "PORTB = $08"},
        {"16F877A", 20, 'D', "PORTD = $08"},
        {"16F877A", 4, 'B', "PORTB = $08\nDEFINE SHIFT_PAUSEUS 10", 10},
        {"16F1825", 4, 'C', "ANSELC = 0 : LATC = $08"},
        {"16F1825", 20, 'C', "ANSELC = 0 : LATC = $08\nDEFINE SHIFT_PAUSEUS 3", 3},
        {"18F452", 4, 'B', "LATB = $08"},
        {"18F452", 20, 'D', "LATD = $08\nDEFINE SHIFT_PAUSEUS 25", 25},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Device.toStdString() + " at " + std::to_string(r.Osc) + " MHz, pause " +
                     std::to_string(r.PauseUs));
        const auto c = velctest::Compile(ShiftProgram(r.Osc, r.Port, r.Setup), r.Device);
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = r.Device;
        req.OscMHz = r.Osc;
        req.LimitCycles = uint64_t(0.2 * r.Osc * 1e6 / 4);
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        // The log from the set-up's levels on: before it the pins are inputs, and
        // gpsim shows some of them high.
        std::vector<chiprun::TPortChange> log;
        for (const auto &ch : run.Ports)
            if (!log.empty() || (ch.Port == r.Port && (ch.Value & 0x0F) == 0x08))
                log.push_back(ch);
        ASSERT_FALSE(log.empty());
        const auto low = chiprun::DecodeShift(log, {r.Port, 1, r.Port, 0, false, true});
        const auto high = chiprun::DecodeShift(log, {r.Port, 3, r.Port, 2, true, false});
        EXPECT_EQ(low.Text().toStdString(), IdleLowBits);
        EXPECT_EQ(high.Text().toStdString(), IdleHighBits);
        // Each clock half lasts 1 us and the DEFINE's pause at least; the high half
        // no more than the loop's few cycles beyond that.
        const double half = std::ceil((1 + r.PauseUs) * r.Osc / 4 - 1e-9);
        for (const auto *d : {&low, &high}) {
            EXPECT_GE(double(d->MinHighCycles), half);
            EXPECT_GE(double(d->MinLowCycles), half);
            EXPECT_LE(double(std::min(d->MinHighCycles, d->MinLowCycles)), half + 3);
        }
    }
}

// SHIFTIN against chipsim's shift source, two groups of modes a run on two pin
// pairs (data on the even pin, clock on the odd one above it). Each group reads
// 8 bits MSB first, then 12 LSB first. PRE modes sample before the clock pulse:
// the source has its first bit on from the start and the next on at each
// active edge; POST modes sample after the pulse: the source puts each bit on
// at the active edge (rising for an idle-low clock, falling for idle-high).
//   source A: 11010010 then 101100000111 -> $D2, then bits 0..11 = 1,0,1,1,0,0,0,0,
//             0,1,1,1 -> 1 + 4 + 8 + 512 + 1024 + 2048 = $0E0D
//   source B: 00111001 then 011010000001 -> $39, then 2 + 4 + 16 + 2048 = $0816
TEST(RunShift, ShiftinModesOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    struct TInRow {
        const char *Device;
        double Osc;
        char Port;
        int Base; // the first of the four pins
        const char *Setup;
        long long PauseUs;
    };
    const TInRow rows[] = {
        {"16F628A", 4, 'B', 4, "", 0},
        {"16F877A", 20, 'B', 0, "", 0},
        {"16F877A", 4, 'D', 0, "DEFINE SHIFT_PAUSEUS 10", 10},
        {"16F1825", 4, 'C', 0, "ANSELC = 0", 0},
        {"16F1825", 20, 'C', 0, "ANSELC = 0\nDEFINE SHIFT_PAUSEUS 3", 3},
        {"18F452", 4, 'B', 0, "", 0},
        {"18F452", 20, 'D', 0, "DEFINE SHIFT_PAUSEUS 25", 25},
    };
    // Modes of the two groups, and the source's settings for each group.
    struct TRun {
        int A1, A2, B1, B2;
        const char *SourceA, *SourceB;
        bool IdleHighA, IdleHighB;
    };
    const TRun runs[] = {
        {0, 1, 6, 7, "first=start,edge=rise", "first=edge,edge=fall", false, true},
        {2, 3, 4, 5, "first=edge,edge=rise", "first=start,edge=fall", false, true},
    };
    for (const TInRow &r : rows) {
        for (const TRun &m : runs) {
            SCOPED_TRACE(std::string(r.Device) + " at " + std::to_string(r.Osc) + " MHz, modes " +
                         std::to_string(m.A1) + " " + std::to_string(m.B1));
            const QString pin = QStringLiteral("PORT%1.%2").arg(QLatin1Char(r.Port));
            const QString program =
                QStringLiteral("INCLUDE \"modedefs.bas\"\nDEFINE OSC %1\nDEFINE HSER_BAUD 9600\n"
                               "%2\nB VAR BYTE\nW VAR WORD\nC VAR BYTE\nX VAR WORD\n"
                               "HIGH %6\n" // group B's clock idles high from the start
                               "SHIFTIN %3, %4, %7, [B]\n"
                               "SHIFTIN %3, %4, %8, [W\\12]\n"
                               "SHIFTIN %5, %6, %9, [C]\n"
                               "SHIFTIN %5, %6, %10, [X\\12]\n"
                               "HSEROUT [HEX2 B, HEX4 W, HEX2 C, HEX4 X]\nEND\n")
                    .arg(r.Osc)
                    .arg(QLatin1String(r.Setup))
                    .arg(pin.arg(r.Base), pin.arg(r.Base + 1), pin.arg(r.Base + 2),
                         pin.arg(r.Base + 3))
                    .arg(m.A1)
                    .arg(m.A2)
                    .arg(m.B1)
                    .arg(m.B2);
            const auto c = velctest::Compile(program, QLatin1String(r.Device));
            ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
            chiprun::TChipRunRequest req;
            req.Hex = c.Hex;
            req.Device = QLatin1String(r.Device);
            req.OscMHz = r.Osc;
            req.LimitCycles = uint64_t(0.2 * r.Osc * 1e6 / 4);
            req.Extra << QStringLiteral("--attach")
                      << QStringLiteral("shift:clock=%1,data=%2,bits=11010010101100000111,%3")
                             .arg(pin.arg(r.Base + 1), pin.arg(r.Base), QLatin1String(m.SourceA))
                      << QStringLiteral("--attach")
                      << QStringLiteral("shift:clock=%1,data=%2,bits=00111001011010000001,%3")
                             .arg(pin.arg(r.Base + 3), pin.arg(r.Base + 2),
                                  QLatin1String(m.SourceB));
            const chiprun::TChipRun run = chiprun::RunOnChip(req);
            ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
            EXPECT_EQ(run.Uart.toStdString(), "D20E0D390816");
            // Each clock half lasts 1 us and the DEFINE's pause at least. The log
            // from group B's clock high on (before it the pins are inputs).
            std::vector<chiprun::TPortChange> log;
            for (const auto &ch : run.Ports)
                if (!log.empty() || (ch.Port == r.Port && ((ch.Value >> (r.Base + 3)) & 1)))
                    log.push_back(ch);
            const double half = std::ceil((1 + r.PauseUs) * r.Osc / 4 - 1e-9);
            for (int g = 0; g < 2; ++g) {
                const auto d =
                    chiprun::DecodeShift(log, {r.Port, r.Base + 2 * g + 1, r.Port, r.Base + 2 * g,
                                               g == 0 ? m.IdleHighA : m.IdleHighB, true});
                EXPECT_EQ(d.Bits.size() >= 20, true) << g;
                EXPECT_GE(double(d.MinHighCycles), half) << g;
                EXPECT_GE(double(d.MinLowCycles), half) << g;
            }
        }
    }
}

// What SHIFTOUT cannot do right is an error of its line.
TEST(RunShift, UnsupportedFormsAreErrors) {
    struct TRow {
        const char *Program;
        const char *Message;
    };
    const TRow rows[] = {
        {"M VAR BYTE\nSHIFTOUT PORTB.0, PORTB.1, M, [1]\n",
         "(2) ERROR: SHIFTOUT with a mode other than 0, 1, 4 or 5"},
        {"SHIFTOUT PORTB.0, PORTB.1, 2, [1]\n",
         "(1) ERROR: SHIFTOUT with a mode other than 0, 1, 4 or 5"},
        {"SHIFTOUT PORTB.0, PORTB.1, 0, [1\\17]\n",
         "(1) ERROR: SHIFTOUT bit count 17 is not 1 to 16"},
        {"SHIFTOUT PORTB.0, PORTB.1, 0, [1\\0]\n",
         "(1) ERROR: SHIFTOUT bit count 0 is not 1 to 16"},
        {"N VAR BYTE\nSHIFTOUT PORTB.0, PORTB.1, 0, [1\\N]\n",
         "(2) ERROR: SHIFTOUT with a bit count that is not a constant"},
        {"SHIFTOUT 0, 1, 0, [1]\n", "(1) ERROR: SHIFTOUT on a pin number"},
        {"SHIFTOUT PORTB.1, PORTB.1, 0, [1]\n",
         "(1) ERROR: SHIFTOUT's data and clock are the same"},
        {"DEFINE SHIFT_PAUSEUS x\nSHIFTOUT PORTB.0, PORTB.1, 0, [1]\n",
         "(2) ERROR: DEFINE SHIFT_PAUSEUS must be a number from 0 to 65535"},
        {"B VAR BYTE\nSHIFTIN PORTB.0, PORTB.1, 8, [B]\n",
         "(2) ERROR: SHIFTIN mode 8 is not 0 to 7"},
        {"M VAR BYTE\nSHIFTIN PORTB.0, PORTB.1, M, [M]\n",
         "(2) ERROR: SHIFTIN with a mode that is not a constant"},
        {"B VAR BYTE\nSHIFTIN PORTB.0, PORTB.1, 0, [B\\17]\n",
         "(2) ERROR: SHIFTIN bit count 17 is not 1 to 16"},
        {"B VAR BYTE\nSHIFTIN PORTB.0, PORTB.1, 0, [B\\B]\n",
         "(2) ERROR: SHIFTIN with a bit count that is not a constant"},
        {"B VAR BYTE\nSHIFTIN PORTB.3, PORTB.3, 0, [B]\n",
         "(2) ERROR: SHIFTIN's data and clock are the same pin"},
        {"B VAR BYTE\nSHIFTIN 0, 1, 0, [B]\n", "(2) ERROR: SHIFTIN on a pin number"},
        {"SHIFTIN PORTB.0, PORTB.1, 0, [5]\n", "(1) ERROR:"},
    };
    for (const TRow &r : rows) {
        const auto c = velctest::Compile(QString::fromLatin1(r.Program), QStringLiteral("16F628A"));
        EXPECT_NE(c.ExitCode, 0) << r.Program;
        EXPECT_TRUE(c.Output.contains(QLatin1String(r.Message))) << c.Output.toStdString();
    }
}

} // namespace
