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
//   PULSIN, RCTIME      the pulse's 10-cycle units (within one: the sampling); 0
//                       when it overflows the variable or a wait lasts 65536 units
//   COUNT pin, ms, v    the rising edges in ms milliseconds
//   ADCIN ch, v         V / 5 V x 1023, rounded (gpsim's converter); 8 bits: that >> 2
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
        // 20 MHz as the 16F877A: HPWM 5000 Hz, 1000 cycles, duty 64 on CCP2 (RC1): 250.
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
         {'C', 1},
         2500,
         1000,
         200,
         1000,
         498,
         250},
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
        const double cyclesPerSecond = r.Osc * 1e6 / 4;
        const auto freqPulses = MeasurePulses(freq);
        ASSERT_EQ(freqPulses.Periods.size(), 44u); // 20 + 25 rises
        EXPECT_NEAR(cyclesPerSecond / double(freqPulses.Periods[0]), 1000, 10);
        EXPECT_NEAR(cyclesPerSecond / double(freqPulses.Periods[25]), 2500, 25);
        // 20 ms and 10 ms long (first rise to last fall and the final low half).
        EXPECT_NEAR(double(freq[39].Cycle - freq[0].Cycle + r.FreqHalf1000),
                    0.020 * cyclesPerSecond, 0.0002 * cyclesPerSecond);
        EXPECT_NEAR(double(freq[89].Cycle - freq[40].Cycle + r.FreqHalf2500),
                    0.010 * cyclesPerSecond, 0.0001 * cyclesPerSecond);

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
        // The frequencies f = 12500 / (128 - note): note 100 446.43 Hz, note 127
        // 12500 Hz, measured from rise to rise.
        const auto p100 = MeasurePulses({sound.begin(), sound.begin() + 22});
        ASSERT_FALSE(p100.Periods.empty());
        EXPECT_NEAR(cyclesPerSecond / double(p100.Periods[0]), 446.43, 4.5);
        const auto p127 = MeasurePulses({sound.begin() + 22, sound.begin() + 322});
        ASSERT_FALSE(p127.Periods.empty());
        EXPECT_NEAR(cyclesPerSecond / double(p127.Periods[0]), 12500, 125);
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

// The inputs, driven by chipsim's stimuli (the same in milliseconds on every row):
//   PULSIN pin, 1: pulses 2..3 ms (1 ms), 5..8 ms (3 ms: a BYTE overflows, 0),
//                  10..13 ms (3 ms into a WORD); the last PULSIN waits for a low
//                  on a pin held high: 0 after 65536 units
//   RCTIME pin, 1: the pin high from reset, low at 20 ms; the start is marked by
//                  HIGH on an output just before it
//   COUNT pin, 100: 37 pulses (0.5 ms high, 1 ms apart) from 30 ms on
//   ADCIN: 1.1 V on AN0, 0.5 V on AN1: 1.1 / 5 x 1023 = 225.06 -> 225 (8 bits:
//          56); 0.5 / 5 x 1023 = 102.3 -> 102 (8 bits: 25)
struct TInRow {
    QString Device;
    int Osc;
    QString Setup;
    TPin Pulse, Idle, Rc, Count, Marker;
    int AdcBits; // 0: no A/D converter
    QString AdcDefines;
    long long UnitsPerMs; // OSC x 1000 / 40: 100 at 4 MHz, 200 at 8, 500 at 20
};

QString InputProgram(const TInRow &r) {
    QString p =
        QStringLiteral("DEFINE OSC %1\nDEFINE HSER_BAUD 9600\n%2\n")
            .arg(r.Osc)
            .arg(r.AdcBits
                     ? QStringLiteral("DEFINE ADC_BITS %1\n%2").arg(r.AdcBits).arg(r.AdcDefines)
                     : QString());
    p += QStringLiteral("P VAR WORD\nB VAR BYTE\nW2 VAR WORD\nR VAR WORD\nC VAR WORD\n"
                        "A VAR WORD\nA2 VAR WORD\nT VAR WORD\n");
    p += r.Setup + QLatin1Char('\n');
    p += QStringLiteral("LOW %1\n").arg(r.Marker.Name());
    p += QStringLiteral("PULSIN %1, 1, P\nPULSIN %1, 1, B\nPULSIN %1, 1, W2\n").arg(r.Pulse.Name());
    p += QStringLiteral("HIGH %1\nRCTIME %2, 1, R\n").arg(r.Marker.Name(), r.Rc.Name());
    p += QStringLiteral("COUNT %1, 100, C\n").arg(r.Count.Name());
    if (r.AdcBits)
        p += QStringLiteral("ADCIN 0, A\nADCIN 1, A2\n");
    p += QStringLiteral("PULSIN %1, 0, T\n").arg(r.Idle.Name());
    p += QStringLiteral("HSEROUT [DEC P, \",\", DEC B, \",\", DEC W2, \",\", DEC R, \",\", DEC C, "
                        "\",\", DEC A, \",\", DEC A2, \",\", DEC T, 13, 10]\nEND\n");
    return p;
}

QStringList InputStimuli(const TInRow &r) {
    QStringList d;
    auto at = [&](const TPin &p, const QString &level, const QString &time) {
        d << QStringLiteral("%1=%2@%3").arg(p.Name(), level, time);
    };
    at(r.Pulse, "0", "0");
    at(r.Idle, "1", "0");
    at(r.Rc, "1", "0");
    at(r.Count, "0", "0");
    for (auto [from, to] : {std::pair{2, 3}, {5, 8}, {10, 13}}) {
        at(r.Pulse, "1", QStringLiteral("%1ms").arg(from));
        at(r.Pulse, "0", QStringLiteral("%1ms").arg(to));
    }
    at(r.Rc, "0", "20ms");
    for (int i = 0; i < 37; ++i) {
        at(r.Count, "1", QStringLiteral("%1us").arg(30000 + 1000 * i));
        at(r.Count, "0", QStringLiteral("%1us").arg(30500 + 1000 * i));
    }
    if (r.AdcBits)
        d << QStringLiteral("PORTA.0=1.1V@0") << QStringLiteral("PORTA.1=0.5V@0");
    return d;
}

TEST(RunPulse, InputsOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const TInRow rows[] = {
        {"16F628A", 4, "CMCON = 7", {'B', 0}, {'B', 5}, {'B', 3}, {'B', 4}, {'A', 0}, 0, "", 100},
        {"16F877A", 4, "ADCON1 = 4", {'B', 0}, {'B', 1}, {'B', 2}, {'B', 3}, {'D', 0}, 10, "", 100},
        {"16F1825",
         8,
         "ANSELA = 3 : ANSELC = 0",
         {'C', 0},
         {'C', 1},
         {'C', 2},
         {'C', 3},
         {'A', 2},
         8,
         "",
         200},
        {"18F452",
         20,
         "ADCON1 = 4",
         {'B', 0},
         {'B', 1},
         {'B', 2},
         {'B', 3},
         {'D', 0},
         8,
         "DEFINE ADC_CLOCK 2\nDEFINE ADC_SAMPLEUS 20\n",
         500},
    };
    for (const TInRow &r : rows) {
        SCOPED_TRACE(r.Device.toStdString() + " at " + std::to_string(r.Osc) + " MHz");
        const auto c = velctest::Compile(InputProgram(r), r.Device);
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = r.Device;
        req.OscMHz = r.Osc;
        req.LimitCycles = uint64_t(1.5 * r.Osc * 1e6 / 4);
        req.Extra << QStringLiteral("--drive") << InputStimuli(r).join(QLatin1Char(';'));
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        const QStringList v = QString::fromLatin1(run.Uart).trimmed().split(QLatin1Char(','));
        ASSERT_EQ(v.size(), 8) << run.Uart.toStdString();
        const long long u = r.UnitsPerMs;
        // Whole numbers of units: read exactly.
        EXPECT_EQ(v[0].toLongLong(), u) << "PULSIN of 1 ms";
        EXPECT_EQ(v[1], QStringLiteral("0")) << "3 ms into a BYTE";
        EXPECT_EQ(v[2].toLongLong(), 3 * u) << "PULSIN of 3 ms";
        // RCTIME from the marker's rise to 20 ms (the call's own few cycles after it).
        const auto marker = PinEdges(run.Ports, r.Marker.Port, r.Marker.Bit);
        ASSERT_FALSE(marker.empty());
        const double rcUnits = (20.0 * r.Osc * 1000 / 4 - double(marker.back().Cycle)) / 10;
        EXPECT_NEAR(v[3].toDouble(), rcUnits, 2) << "RCTIME";
        EXPECT_EQ(v[4], QStringLiteral("37")) << "COUNT";
        if (r.AdcBits == 10) {
            EXPECT_EQ(v[5], QStringLiteral("225"));
            EXPECT_EQ(v[6], QStringLiteral("102"));
        } else if (r.AdcBits == 8) {
            EXPECT_EQ(v[5], QStringLiteral("56"));
            EXPECT_EQ(v[6], QStringLiteral("25"));
        }
        EXPECT_EQ(v[7], QStringLiteral("0")) << "PULSIN time-out";
    }
}

// PULSIN counts its looks at the pin, one each 10 cycles (a unit), on one grid from
// the look that saw the pulse begin: a pulse of W cycles has floor(W / 10) or
// ceil(W / 10) looks inside it, whatever its phase to the grid. The stimuli are in
// cycles, so the counts are the same on every oscillator:
//   P[0..9]   high pulses of 1000 cycles starting 0..9 cycles later each time: 100
//   P[10,11]  1005 cycles (100.5 units): 100 or 101
//   P[12,13]  995 cycles: 99 or 100
//   P[14]     a low pulse of 1000 cycles on the other pin (state 0): 100
//   P[15]     a low pulse of 1005 cycles: 100 or 101
TEST(RunPulse, PulsinCountsWholeUnitsAtAnyPhase) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    struct TRow {
        const char *Device;
        int Osc;
        const char *Setup;
        TPin High, Low;
    } rows[] = {
        {"16F628A", 4, "CMCON = 7", {'B', 0}, {'B', 5}},
        {"16F877A", 20, "ADCON1 = 7", {'B', 0}, {'B', 1}},
        {"16F1825", 8, "ANSELA = 0 : ANSELC = 0", {'C', 0}, {'C', 1}},
        {"18F452", 20, "ADCON1 = 7", {'B', 0}, {'B', 1}},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Device);
        QString p = QStringLiteral("DEFINE OSC %1\nDEFINE HSER_BAUD 9600\nI VAR BYTE\n"
                                   "P VAR WORD[16]\n%2\n"
                                   "FOR I = 0 TO 13\nPULSIN %3, 1, P[I]\nNEXT I\n"
                                   "FOR I = 14 TO 15\nPULSIN %4, 0, P[I]\nNEXT I\n"
                                   "FOR I = 0 TO 15\nHSEROUT [DEC P[I], \" \"]\nNEXT I\n"
                                   "HSEROUT [13, 10]\nEND\n")
                        .arg(r.Osc)
                        .arg(QLatin1String(r.Setup), r.High.Name(), r.Low.Name());
        QStringList d{r.High.Name() + QStringLiteral("=0@0"),
                      r.Low.Name() + QStringLiteral("=1@0")};
        auto pulse = [&](const TPin &pin, int level, long long start, long long width) {
            d << QStringLiteral("%1=%2@%3").arg(pin.Name()).arg(level).arg(start)
              << QStringLiteral("%1=%2@%3").arg(pin.Name()).arg(1 - level).arg(start + width);
        };
        for (int i = 0; i < 10; ++i)
            pulse(r.High, 1, 5000 + 3000 * i + i, 1000);
        pulse(r.High, 1, 35000, 1005);
        pulse(r.High, 1, 38005, 1005);
        pulse(r.High, 1, 41000, 995);
        pulse(r.High, 1, 44005, 995);
        pulse(r.Low, 0, 47000, 1000);
        pulse(r.Low, 0, 50003, 1005);
        const auto c = velctest::Compile(p, QLatin1String(r.Device));
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = QLatin1String(r.Device);
        req.OscMHz = r.Osc;
        req.LimitCycles = uint64_t(0.5 * r.Osc * 1e6 / 4);
        req.Extra << QStringLiteral("--drive") << d.join(QLatin1Char(';'));
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        const QStringList v = QString::fromLatin1(run.Uart).simplified().split(QLatin1Char(' '));
        ASSERT_EQ(v.size(), 16) << run.Uart.toStdString();
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(v[i], QStringLiteral("100")) << "1000 cycles, " << i << " later";
        for (int i : {10, 11, 15})
            EXPECT_TRUE(v[i] == QLatin1String("100") || v[i] == QLatin1String("101"))
                << "1005 cycles: " << v[i].toStdString();
        for (int i : {12, 13})
            EXPECT_TRUE(v[i] == QLatin1String("99") || v[i] == QLatin1String("100"))
                << "995 cycles: " << v[i].toStdString();
        EXPECT_EQ(v[14], QStringLiteral("100")) << "a low pulse of 1000 cycles";
    }
}

// BUTTON called once a pass of about 10 ms (PAUSE 10), 100 passes, on four pins:
//   pin 0 (down 0, delay 20, rate 5): pressed 200..700 ms: a press at once (with
//     10 ms of debounce), again 20 passes later, then each 5 passes: passes 1,
//     21, 26, 31, 36, 41, 46 of the 48 or so in the 500 ms: 7 presses
//   pin 1 (down 1, delay 255): pressed 750..800 and 850..900 ms: 2, no repeat
//   pin 2 (down 0, delay 0): pressed 920..970 ms: each pass in it, 4 or 5
//   pin 3 (down 0, delay 255, action 0: jumps without a press): pressed
//     300..600 ms: every pass but the one that finds the new press, 99
QString ButtonProgram(int osc, const QString &setup, const TPin (&p)[4]) {
    return QStringLiteral("DEFINE OSC %1\n"
                          "DEFINE HSER_BAUD 9600\n"
                          "B0 VAR BYTE\nB1 VAR BYTE\nB2 VAR WORD\nB3 VAR BYTE\n"
                          "N0 VAR BYTE\nN1 VAR BYTE\nN2 VAR BYTE\nN3 VAR BYTE\nI VAR BYTE\n"
                          "%2\n"
                          "B0 = 0 : B1 = 0 : B2 = 0 : B3 = 0\n"
                          "N0 = 0 : N1 = 0 : N2 = 0 : N3 = 0\n"
                          "FOR I = 1 TO 100\n"
                          "  BUTTON %3, 0, 20, 5, B0, 1, Hit0\n"
                          "Back0:\n"
                          "  BUTTON %4, 1, 255, 0, B1, 1, Hit1\n"
                          "Back1:\n"
                          "  BUTTON %5, 0, 0, 0, B2, 1, Hit2\n"
                          "Back2:\n"
                          "  BUTTON %6, 0, 255, 0, B3, 0, Miss3\n"
                          "Back3:\n"
                          "  PAUSE 10\n"
                          "NEXT I\n"
                          "HSEROUT [DEC N0, \",\", DEC N1, \",\", DEC N2, \",\", DEC N3, 13, 10]\n"
                          "END\n"
                          "Hit0: N0 = N0 + 1 : GOTO Back0\n"
                          "Hit1: N1 = N1 + 1 : GOTO Back1\n"
                          "Hit2: N2 = N2 + 1 : GOTO Back2\n"
                          "Miss3: N3 = N3 + 1 : GOTO Back3\n")
        .arg(osc)
        .arg(setup)
        .arg(p[0].Name(), p[1].Name(), p[2].Name(), p[3].Name());
}

TEST(RunPulse, ButtonDebounceAndRepeat) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    struct TRow {
        QString Device;
        int Osc;
        QString Setup;
        TPin Pins[4];
    };
    const TRow rows[] = {
        {"16F628A", 4, "CMCON = 7", {{'B', 0}, {'B', 3}, {'B', 4}, {'B', 5}}},
        {"16F877A", 20, "ADCON1 = 7", {{'B', 0}, {'B', 1}, {'B', 2}, {'B', 4}}},
        {"16F1825", 8, "ANSELC = 0", {{'C', 0}, {'C', 1}, {'C', 2}, {'C', 3}}},
        {"18F452", 4, "ADCON1 = 7", {{'B', 0}, {'B', 1}, {'B', 2}, {'B', 4}}},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Device.toStdString());
        const auto c = velctest::Compile(ButtonProgram(r.Osc, r.Setup, r.Pins), r.Device);
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        const TPin *p = r.Pins;
        const QString drive = QStringLiteral("%1=1@0;%2=0@0;%3=1@0;%4=1@0;"
                                             "%1=0@200ms;%1=1@700ms;%4=0@300ms;%4=1@600ms;"
                                             "%2=1@750ms;%2=0@800ms;%2=1@850ms;%2=0@900ms;"
                                             "%3=0@920ms;%3=1@970ms")
                                  .arg(p[0].Name(), p[1].Name(), p[2].Name(), p[3].Name());
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = r.Device;
        req.OscMHz = r.Osc;
        req.LimitCycles = uint64_t(2.0 * r.Osc * 1e6 / 4);
        req.LogPorts = false;
        req.Extra << QStringLiteral("--drive") << drive;
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        const QStringList v = QString::fromLatin1(run.Uart).trimmed().split(QLatin1Char(','));
        ASSERT_EQ(v.size(), 4) << run.Uart.toStdString();
        EXPECT_EQ(v[0], QStringLiteral("7"));
        EXPECT_EQ(v[1], QStringLiteral("2"));
        EXPECT_TRUE(v[2] == QLatin1String("4") || v[2] == QLatin1String("5")) << v[2].toStdString();
        EXPECT_EQ(v[3], QStringLiteral("99"));
    }
}

// With the watchdog on and its prescaler at 1:1 (18 ms), statements that run for
// longer must clear it as they go, or the part starts over and prints "A" again
// (a FOR loop of 0.3 s does, in this program).
TEST(RunPulse, LongStatementsKeepTheWatchdogQuiet) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const QString program = QStringLiteral("@ DEVICE WDT_ON\n"
                                           "DEFINE HSER_BAUD 9600\n"
                                           "W VAR WORD\n"
                                           "OPTION_REG = $08\n"
                                           "HSEROUT [\"A\"]\n"
                                           "PULSOUT PORTB.0, 5000\n"
                                           "FREQOUT PORTB.0, 100, 1000\n"
                                           "FREQOUT PORTB.0, 100, 697, 1209\n"
                                           "SOUND PORTB.0, [100, 5, 200, 5]\n"
                                           "PWM PORTB.0, 100, 10\n"
                                           "PULSIN PORTB.4, 1, W\n"
                                           "RCTIME PORTB.4, 0, W\n"
                                           "COUNT PORTB.4, 100, W\n"
                                           "HSEROUT [\"B\"]\n"
                                           "END\n");
    for (const char *device : {"16F628A", "16F877A"}) {
        SCOPED_TRACE(device);
        const auto c = velctest::Compile(program, QString::fromLatin1(device));
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = QString::fromLatin1(device);
        req.LimitCycles = 3000000;
        req.LogPorts = false;
        // RB4 low: PULSIN's second wait runs to its time-out (0.66 s), RCTIME counts
        // until its overflow.
        req.Extra << QStringLiteral("--drive") << QStringLiteral("PORTB.4=0@0");
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        EXPECT_EQ(run.Uart, QByteArray("AB")) << run.Errors.toStdString();
    }
}

// What the pulse statements cannot make right is an error of their line.
TEST(RunPulse, UnsupportedFormsAreErrors) {
    struct TRow {
        const char *Device;
        const char *Program;
        const char *Message;
    };
    const TRow rows[] = {
        // Two tones: 25 000 passes a second reach 6250 Hz (four passes a period).
        {"16F628A", "FREQOUT PORTB.0, 100, 1000, 6300\n",
         "(1) ERROR: FREQOUT frequency 6300 Hz cannot be made within 1 % at 4 MHz (two tones "
         "go up to 6250 Hz, a quarter of the 25000 passes a second)"},
        // 3 Hz: a phase increment of 3 x 65536 / 25000 = 7.86 -> 8: 3.05 Hz, 1.7 % off.
        {"16F628A", "FREQOUT PORTB.0, 100, 3, 1000\n",
         "(1) ERROR: FREQOUT frequency 3 Hz cannot be made within 1 % at 4 MHz (the nearest is "
         "3.1 Hz)"},
        {"16F628A", "FREQOUT PORTB.0, 100, 1000, 0\n",
         "(1) ERROR: FREQOUT frequency 0 is not from 1 to 65535 Hz"},
        // 2 MHz: a 40 us pass is 20 cycles, the loop needs 36.
        {"16F628A", "DEFINE OSC 2\nFREQOUT PORTB.0, 100, 1000, 1200\n",
         "(2) ERROR: FREQOUT with two tones needs DEFINE OSC 3 or more: at 2 MHz its timing "
         "loop is too slow"},
        {"16F628A", "DTMFOUT PORTB.0, [1, 16]\n", "(1) ERROR: DTMFOUT tone 16 is not from 0 to 15"},
        {"16F628A", "DTMFOUT 3, [1]\n", "(1) ERROR: DTMFOUT on a pin number"},
        {"16F628A", "DEFINE OSC 2\nDTMFOUT PORTB.0, [1]\n",
         "(2) ERROR: DTMFOUT needs DEFINE OSC 3 or more: at 2 MHz its timing loop is too slow"},
        // A variable frequency takes the two-tone loop, which needs 36 cycles a pass.
        {"16F628A", "DEFINE OSC 2\nF VAR WORD\nFREQOUT PORTB.0, 100, F\n",
         "(3) ERROR: FREQOUT with a variable frequency needs DEFINE OSC 3 or more: at 2 MHz its "
         "timing loop is too slow"},
        // 4 MHz: 40000 Hz needs 12.5 cycles a half period, the loop 16.
        {"16F628A", "FREQOUT PORTB.0, 100, 40000\n",
         "(1) ERROR: FREQOUT frequency 40000 Hz cannot be made within 1 % at 4 MHz (its loop "
         "needs 16 cycles a half period)"},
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
        // CCP2MX clear puts the 18F452's CCP2 on RB3, a pin HPWM does not drive.
        {"18F452", "@ __config _CONFIG3H, _CCP2MX_OFF_3H\nHPWM 2, 127, 1000\n",
         "(2) ERROR: HPWM 2 is not supported yet by velc on this device: the configuration puts "
         "CCP2 on RB3 (CCP2MX off); velc drives it on RC1 only"},
        {"18F452",
         "@ __config _CONFIG3H, _CCP2MX_OFF_3H\nCh CON 2\nHPWM 1, 127, 1000\n"
         "HPWM Ch, 64, 1000\n",
         "(4) ERROR: HPWM 2 is not supported yet by velc on this device"},
        {"16F628A", "C VAR BYTE\nHPWM C, 127, 1000\n",
         "(2) ERROR: HPWM with a channel that is not a constant"},
        {"16F628A", "F VAR WORD\nHPWM 1, 127, F\n",
         "(2) ERROR: HPWM with a frequency that is not a constant"},
        {"16F628A", "DEFINE OSC 2\nSOUND PORTB.0, [100, 10]\n",
         "(2) ERROR: SOUND needs DEFINE OSC 3 or more: at 2 MHz its timing loop is too slow"},
        {"16F628A", "PULSOUT 0, 100\n", "(1) ERROR: PULSOUT on a pin number"},
        {"16F628A", "B VAR BYTE\nPWM B, 100, 10\n", "(2) ERROR: PWM on a pin number"},
        {"16F628A", "SOUND PORTB.0, [100, 10, 50]\n", "(1) ERROR:"},
        {"16F628A", "A VAR WORD\nADCIN 0, A\n",
         "(2) ERROR: ADCIN: the 16F628A has no A/D converter"},
        {"16F877A", "A VAR WORD\nADCIN 8, A\n", "(2) ERROR: ADCIN channel 8 is not 0 to 7"},
        {"16F877A", "DEFINE ADC_BITS 12\nA VAR WORD\nADCIN 0, A\n",
         "(3) ERROR: DEFINE ADC_BITS must be a number from 8 to 10"},
        {"16F877A", "DEFINE ADC_BITS 9\nA VAR WORD\nADCIN 0, A\n",
         "(3) ERROR: DEFINE ADC_BITS must be 8 or 10"},
        {"16F877A", "A VAR WORD\nC VAR BYTE\nADCIN C, A\n",
         "(3) ERROR: ADCIN with a channel that is not a constant"},
        {"16F628A", "A VAR WORD\nPOT PORTB.0, 256, A\n",
         "(2) ERROR: POT scale 256 is not from 0 to 255"},
        {"16F628A", "A VAR WORD\nPOT 3, 100, A\n", "(2) ERROR: POT on a pin number"},
        {"18F452", "A VAR WORD\nPOT PORTB.0, 100\n", "(2) ERROR: Syntax error"},
        {"16F628A", "A VAR WORD\nPULSIN PORTB.0, 2, A\n",
         "(2) ERROR: PULSIN state 2 is not 0 or 1"},
        {"16F628A", "A VAR WORD\nS VAR BIT\nRCTIME PORTB.0, S, A\n",
         "(3) ERROR: RCTIME with a state that is not a constant"},
        {"16F628A", "A VAR WORD\nCOUNT 3, 100, A\n", "(2) ERROR: COUNT on a pin number"},
        {"16F628A", "B VAR BYTE\nD VAR BYTE\nBUTTON PORTB.0, 0, D, 5, B, 1, L\nL:\n",
         "(3) ERROR: BUTTON with a delay that is not a constant"},
        {"16F628A", "B VAR BYTE\nBUTTON PORTB.0, 2, 10, 5, B, 1, L\nL:\n",
         "(2) ERROR: BUTTON down state 2 is not 0 or 1"},
        {"16F628A", "B VAR BYTE\nBUTTON PORTB.0, 0, 10, 5, B, 1, Nowhere\n",
         "(2) ERROR: Undefined label Nowhere"},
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
