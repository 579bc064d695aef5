// PULSOUT, SOUND, FREQOUT, PWM and HPWM compiled by velc and run on gpsim: the
// pins' edges are taken from the port log (PinEdges) and their widths and periods
// held against values worked out by hand from the rules below. One program a
// device does all of them, each statement on a pin of its own.
//
// The rules, in instruction cycles (OSC/4):
//   PULSOUT pin, n      a pulse of n x 10 cycles (10 us at 4 MHz, 2 us at 20 MHz)
//   FREQOUT pin, ms, f  half periods of OSC/4 / 2f cycles; ms x 2f / 1000 of them
//   SOUND pin, [n, d]   ticks of 40 us (OSC x 10 cycles); a tone n of 1..127
//                       changes the pin each 128 - n ticks, noise n of 128..255 may
//                       change it each 256 - n ticks; d x 300 ticks (12 ms) long
//   PWM pin, duty, c    c cycles of 256 steps of 20 cycles, high for duty steps
//   HPWM ch, duty, f    Timer2: period 4 x prescale x (PR2 + 1) / 4 cycles, the
//                       prescale the smallest of 1, 4, 16 with PR2 below 255; high
//                       duty x 4 (PR2 + 1) / 255 (rounded down) x prescale / 4 cycles
#include "ChipRun.h"
#include "PulseMeasure.h"
#include "VelcTestUtil.h"

#include <cmath>

namespace {

using chiprun::MeasurePulses;
using chiprun::PinEdges;
using chiprun::TEdge;

struct TPin {
    char Port;
    int Bit;
    QString Name() const { return QStringLiteral("PORT%1.%2").arg(QLatin1Char(Port)).arg(Bit); }
};

struct TOutRow {
    QString Device;
    int Osc;
    QString Setup; // analog pins off, the latches low
    TPin Pulse, High, Freq, Sound, Pwm, Ccp1;
    int HpwmHz;
    TPin Ccp2; // Port 0: no second channel tried
    // Worked out by hand for this oscillator:
    long long FreqHalf1000; // FREQOUT 1000 Hz: half period in cycles
    long long FreqHalf2500; // FREQOUT 2500 Hz
    long long Tick;         // SOUND's 40 us
    long long HpwmPeriod;   // cycles
    long long HpwmHigh1;    // duty 127
    long long HpwmHigh2;    // duty 64
};

QString OutputProgram(const TOutRow &r) {
    QString p = QStringLiteral("DEFINE OSC %1\n"
                               "W VAR WORD\n"
                               "D VAR BYTE\n"
                               "%2\n")
                    .arg(r.Osc)
                    .arg(r.Setup);
    p += QStringLiteral("PULSOUT %1, 100\n"
                        "W = 7\n"
                        "PULSOUT %1, W\n"
                        "PULSOUT %1, 0\n"
                        "HIGH %2\n"
                        "PULSOUT %2, 3\n")
             .arg(r.Pulse.Name(), r.High.Name());
    p += QStringLiteral("FREQOUT %1, 20, 1000\n"
                        "W = 10\n"
                        "FREQOUT %1, W, 2500\n"
                        "FREQOUT %1, 0, 2500\n")
             .arg(r.Freq.Name());
    p += QStringLiteral("SOUND %1, [100, 2, 0, 1, 127, 1, 200, 2]\n").arg(r.Sound.Name());
    p += QStringLiteral("PWM %1, 64, 3\n"
                        "PWM %1, 0, 1\n")
             .arg(r.Pwm.Name());
    p += QStringLiteral("HPWM 1, 127, %1\n").arg(r.HpwmHz);
    if (r.Ccp2.Port)
        p += QStringLiteral("D = 64\nHPWM 2, D, %1\n").arg(r.HpwmHz);
    p += QStringLiteral("PAUSE 10\nEND\n");
    return p;
}

std::vector<uint64_t> Intervals(const std::vector<TEdge> &e, size_t from, size_t to) {
    std::vector<uint64_t> out;
    for (size_t i = from + 1; i < to && i < e.size(); ++i)
        out.push_back(e[i].Cycle - e[i - 1].Cycle);
    return out;
}

std::vector<uint64_t> Same(size_t n, uint64_t v) {
    return std::vector<uint64_t>(n, v);
}

TEST(RunPulse, OutputsOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const TOutRow rows[] = {
        // 4 MHz: 1 000 000 cycles/s. FREQOUT 1000 Hz: 500, 2500 Hz: 200. Tick 40.
        // HPWM 1000 Hz: 1e6 / 1000 = 1000 cycles, prescale 4 (PR2 249); duty 127:
        // 127 x 1000 / 255 = 498.04 -> 498 x 4 / 4 = 498.
        {"16F628A",
         4,
         "CMCON = 7 : PORTB = 0",
         {'B', 0},
         {'B', 1},
         {'B', 5},
         {'B', 4},
         {'B', 6},
         {'B', 3},
         1000,
         {0, 0},
         500,
         200,
         40,
         1000,
         498,
         0},
        // 20 MHz: 5 000 000 cycles/s. FREQOUT: 2500 and 1000. Tick 200. HPWM 5000 Hz:
        // 1000 cycles, prescale 4; duty 127: 498; duty 64: 64 x 1000 / 255 = 250.98
        // -> 250.
        {"16F877A",
         20,
         "ADCON1 = 7 : PORTD = 0 : PORTA = 0",
         {'D', 0},
         {'D', 1},
         {'D', 2},
         {'D', 4},
         {'A', 1},
         {'C', 2},
         5000,
         {'C', 1},
         2500,
         1000,
         200,
         1000,
         498,
         250},
        // 8 MHz: 2 000 000 cycles/s. FREQOUT: 1000 and 400. Tick 80. HPWM 2000 Hz:
        // 1000 cycles, prescale 4.
        {"16F1825",
         8,
         "ANSELA = 0 : ANSELC = 0 : LATA = 0 : LATC = 0",
         {'C', 0},
         {'C', 1},
         {'C', 2},
         {'C', 4},
         {'A', 1},
         {'C', 5},
         2000,
         {'C', 3},
         1000,
         400,
         80,
         1000,
         498,
         250},
        // gpsim 0.31 stops with a segmentation fault when the 18F452's CCP2 runs PWM,
        // so its second channel is not tried here.
        {"18F452",
         20,
         "ADCON1 = 7 : LATD = 0 : LATA = 0",
         {'D', 0},
         {'D', 1},
         {'D', 2},
         {'D', 4},
         {'A', 1},
         {'C', 2},
         5000,
         {0, 0},
         2500,
         1000,
         200,
         1000,
         498,
         0},
    };
    for (const TOutRow &r : rows) {
        SCOPED_TRACE(r.Device.toStdString() + " at " + std::to_string(r.Osc) + " MHz");
        const auto c = velctest::Compile(OutputProgram(r), r.Device);
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = r.Device;
        req.OscMHz = r.Osc;
        req.LimitCycles = uint64_t(0.3 * r.Osc * 1e6 / 4);
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        auto edges = [&](const TPin &p) { return PinEdges(run.Ports, p.Port, p.Bit); };

        // PULSOUT: 1000 and 70 cycles high, nothing for 0; from high a 30-cycle low.
        const auto pulse = edges(r.Pulse);
        const auto pp = MeasurePulses(pulse);
        EXPECT_EQ(pp.High, (std::vector<uint64_t>{1000, 70}));
        EXPECT_EQ(pulse.size(), 4u);
        const auto high = MeasurePulses(edges(r.High));
        EXPECT_EQ(high.Low, (std::vector<uint64_t>{30}));
        EXPECT_EQ(high.Rises, 2u);

        // FREQOUT: 20 ms at 1000 Hz is 40 half periods, 10 ms at 2500 Hz 50; 0 ms none.
        const auto freq = edges(r.Freq);
        ASSERT_EQ(freq.size(), 90u);
        EXPECT_EQ(Intervals(freq, 0, 40), Same(39, r.FreqHalf1000));
        EXPECT_EQ(Intervals(freq, 40, 90), Same(49, r.FreqHalf2500));
        EXPECT_TRUE(freq[0].Level);
        EXPECT_FALSE(freq.back().Level);

        // SOUND: note 100 for 2 units: 600 ticks, a change each 28 ticks: 21 changes
        // and the fall at the end; a rest of 300 ticks; note 127 for 1 unit: a change
        // each tick, 300 of them; noise 200: changes only at multiples of 56 ticks.
        const auto sound = edges(r.Sound);
        ASSERT_GE(sound.size(), 322u + 2u);
        EXPECT_EQ(Intervals(sound, 0, 21), Same(20, 28 * r.Tick));
        const uint64_t tone = sound[21].Cycle - sound[0].Cycle; // 572 ticks and the exit
        EXPECT_GE(tone, uint64_t(572 * r.Tick));
        EXPECT_LE(double(tone), 572.0 * double(r.Tick) * 1.01);
        EXPECT_FALSE(sound[21].Level);
        // The rest, a tick of the next note, and between the notes the set-up of
        // each (a 16 x 16 multiplication among it): a few hundred cycles.
        EXPECT_GE(sound[22].Cycle - sound[21].Cycle, uint64_t(301 * r.Tick));
        EXPECT_LE(sound[22].Cycle - sound[21].Cycle, uint64_t(301 * r.Tick + 600));
        EXPECT_EQ(Intervals(sound, 22, 322), Same(299, r.Tick));
        EXPECT_GE(MeasurePulses({sound.begin() + 22, sound.begin() + 322}).Rises, 150u);
        // The frequency of note 127: 1 / (2 x 40 us) = 12500 Hz, 100 at 98.4 Hz.
        const double f127 = r.Osc * 1e6 / 4 / double(2 * r.Tick);
        EXPECT_NEAR(f127, 12500, 1);
        for (size_t i = 323; i + 1 < sound.size(); ++i)
            EXPECT_EQ((sound[i].Cycle - sound[322].Cycle) % uint64_t(56 * r.Tick), 0u) << i;

        // PWM: three cycles, 64 of 256 steps high (1280 cycles), the cycle 5120
        // cycles and the count's few; duty 0 stays low.
        const auto pwm = MeasurePulses(edges(r.Pwm));
        EXPECT_EQ(pwm.High, Same(3, 1280));
        ASSERT_EQ(pwm.Periods.size(), 2u);
        for (uint64_t p : pwm.Periods) {
            EXPECT_GE(p, 5120u);
            EXPECT_LE(double(p), 5120 * 1.01);
        }

        // HPWM: the last periods before the END (Timer2 stops in SLEEP).
        auto hpwm = [&](const TPin &pin, long long highCycles) {
            auto e = edges(pin);
            ASSERT_GE(e.size(), 8u);
            e.erase(e.begin(), e.end() - 7);
            const auto m = MeasurePulses(e);
            for (uint64_t p : m.Periods)
                EXPECT_EQ(p, uint64_t(r.HpwmPeriod));
            for (uint64_t h : m.High)
                EXPECT_EQ(h, uint64_t(highCycles));
        };
        hpwm(r.Ccp1, r.HpwmHigh1);
        if (r.Ccp2.Port)
            hpwm(r.Ccp2, r.HpwmHigh2);
    }
}

// HPWM's duty from 0 (always low) to 255 (always high), and CCP2 moved to RA5 on
// the 16F1825 by DEFINE CCP2_REG/CCP2_BIT. 8 MHz, 2000 Hz: 1000 cycles, prescale 4
// (PR2 249): duty 255 -> DC 1000, high all the time; 1 -> 1000 / 255 = 3.9 -> 3.
TEST(RunPulse, HpwmDutyEndsAndMovedPin) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const auto c = velctest::Compile(QStringLiteral("DEFINE OSC 8\n"
                                                    "DEFINE CCP2_REG PORTA\n"
                                                    "DEFINE CCP2_BIT 5\n"
                                                    "ANSELA = 0 : ANSELC = 0\n"
                                                    "LATA = 0 : LATC = 0\n"
                                                    "HPWM 2, 1, 2000\n"
                                                    "PAUSE 5\n"
                                                    "HPWM 1, 255, 2000\n"
                                                    "PAUSE 5\n"
                                                    "HPWM 1, 0, 2000\n"
                                                    "PAUSE 5\n"
                                                    "END\n"),
                                     QStringLiteral("16F1825"));
    ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
    const auto run = chiprun::RunOnChip(c.Hex, QStringLiteral("16F1825"), 8, 9600, {}, 200000);
    ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
    const auto ra5 = MeasurePulses(PinEdges(run.Ports, 'A', 5));
    ASSERT_GE(ra5.Periods.size(), 5u);
    for (uint64_t p : ra5.Periods)
        EXPECT_EQ(p, 1000u);
    for (uint64_t h : ra5.High)
        EXPECT_EQ(h, 3u);
    EXPECT_TRUE(PinEdges(run.Ports, 'C', 3).empty()); // not on its usual pin
    // CCP1 (RC5): high from the first HPWM on and through it, low after duty 0.
    const auto rc5 = PinEdges(run.Ports, 'C', 5);
    ASSERT_EQ(rc5.size(), 2u);
    EXPECT_TRUE(rc5[0].Level);
    EXPECT_FALSE(rc5[1].Level);
    EXPECT_GE(rc5[1].Cycle - rc5[0].Cycle, 10000u); // PAUSE 5 at 8 MHz
}

// What the pulse statements cannot make right is an error of their line.
TEST(RunPulse, UnsupportedFormsAreErrors) {
    struct TRow {
        const char *Device;
        const char *Program;
        const char *Message;
    };
    const TRow rows[] = {
        {"16F628A", "FREQOUT PORTB.0, 100, 1000, 1200\n",
         "(1) ERROR: FREQOUT with two tones is not supported yet by velc"},
        {"16F628A", "F VAR WORD\nFREQOUT PORTB.0, 100, F\n",
         "(2) ERROR: FREQOUT with a frequency that is not a constant"},
        // 4 MHz: 40000 Hz needs 12.5 cycles a half period, the loop 15.
        {"16F628A", "FREQOUT PORTB.0, 100, 40000\n",
         "(1) ERROR: FREQOUT frequency 40000 Hz cannot be made within 1 % at 4 MHz (its loop "
         "needs 15 cycles a half period)"},
        // 29000 Hz: 17.24 cycles -> 17 -> 1e6 / 34 = 29411.8 Hz, 1.4 % off.
        {"16F628A", "FREQOUT PORTB.0, 100, 29000\n",
         "(1) ERROR: FREQOUT frequency 29000 Hz cannot be made within 1 % at 4 MHz (the nearest "
         "is 29411.8 Hz)"},
        {"16F628A", "FREQOUT PORTB.0, 100, 0\n",
         "(1) ERROR: FREQOUT frequency 0 is not from 1 to 65535 Hz"},
        // 4 MHz: Timer2 with prescale 16 and PR2 254 gives 245.1 Hz at the least.
        {"16F628A", "HPWM 1, 127, 100\n",
         "(1) ERROR: HPWM frequency 100 Hz cannot be made within 1 % at 4 MHz (Timer2 reaches "
         "246 to 1000000 Hz)"},
        {"16F628A", "HPWM 2, 127, 1000\n",
         "(1) ERROR: HPWM channel 2: the 16F628A has no CCP2 module"},
        {"16F877A", "DEFINE CCP1_REG PORTB\nDEFINE CCP1_BIT 3\nHPWM 1, 127, 1000\n",
         "(3) ERROR: CCP1 of the 16F877A is on PORTC.2, not on PORTB.3"},
        {"16F877A", "DEFINE CCP1_REG PORTC\nHPWM 1, 127, 1000\n",
         "(2) ERROR: DEFINE CCP1_REG and CCP1_BIT name the CCP1 pin together"},
        {"16F628A", "C VAR BYTE\nHPWM C, 127, 1000\n",
         "(2) ERROR: HPWM with a channel that is not a constant"},
        {"16F628A", "F VAR WORD\nHPWM 1, 127, F\n",
         "(2) ERROR: HPWM with a frequency that is not a constant"},
        {"16F628A", "DEFINE OSC 2\nSOUND PORTB.0, [100, 10]\n",
         "(2) ERROR: SOUND needs DEFINE OSC 3 or more: at 2 MHz its timing loop is too slow"},
        {"16F628A", "PULSOUT 0, 100\n", "(1) ERROR: PULSOUT on a pin number"},
        {"16F628A", "B VAR BYTE\nPWM B, 100, 10\n", "(2) ERROR: PWM on a pin number"},
        {"16F628A", "SOUND PORTB.0, [100, 10, 50]\n", "(1) ERROR:"},
    };
    for (const TRow &r : rows) {
        const auto c =
            velctest::Compile(QString::fromLatin1(r.Program), QString::fromLatin1(r.Device));
        EXPECT_NE(c.ExitCode, 0) << r.Program;
        EXPECT_TRUE(c.Output.contains(QLatin1String(r.Message)))
            << r.Program << c.Output.toStdString();
    }
}

} // namespace
