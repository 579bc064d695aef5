// FREQOUT with two tones compiled by velc and run on gpsim: the pin's level is
// taken from the port log and searched for its tones (ToneDetect), as a receiver
// behind an RC low-pass filter on the pin would hear them.
//
// The rules, worked by hand for each row:
//   the pin shows the first tone's square wave in the first half of each 40 us
//   pass and the second's in the other half, so the filtered level holds both
//   tones, each at half a square wave's 2/pi: 1/pi (0.318);
//   the tone lasts ontime ms: ontime x 25 passes of OSC x 10 cycles, from the
//   first write of the pin (high: both waves start high) to the last, low.
#include "ChipRun.h"
#include "PulseMeasure.h"
#include "ToneDetect.h"
#include "VelcTestUtil.h"

#include <cmath>

namespace {

using chiprun::PinEdges;
using chiprun::TEdge;

struct TTonePair {
    int Ms;
    int F1, F2;
};

// What one FREQOUT should put on the pin: its length and the amplitude of each tone
// (0: none).
struct TExpect {
    TTonePair Tones;
    double A1, A2;
};

struct TToneRow {
    QString Device;
    int Osc;
    QString Setup; // analog pins off, latches low
    char Port;
    int ToneBit, MarkBit;
    TTonePair First;  // constants
    TTonePair Second; // ontime and frequencies from variables
};

QString Pin(char port, int bit) {
    return QStringLiteral("PORT%1.%2").arg(QLatin1Char(port)).arg(bit);
}

// Four FREQOUTs, a marker pin changed after each: two constant tones; two tones,
// their frequencies and the ontime from variables; one variable tone (the same wave
// in both halves of a pass); the same with a second tone of 7000 Hz, above the
// highest, which stays silent.
QString ToneProgram(const TToneRow &r) {
    const QString tone = Pin(r.Port, r.ToneBit), mark = Pin(r.Port, r.MarkBit);
    return QStringLiteral("DEFINE OSC %1\n"
                          "W VAR WORD\n"
                          "F VAR WORD\n"
                          "G VAR WORD\n"
                          "%2\n"
                          "FREQOUT %3, %4, %5, %6\n"
                          "HIGH %7\n"
                          "W = %8 : F = %9 : G = %10\n"
                          "FREQOUT %3, W, F, G\n"
                          "LOW %7\n"
                          "FREQOUT %3, 40, F\n"
                          "HIGH %7\n"
                          "G = 7000\n"
                          "FREQOUT %3, 20, F, G\n"
                          "LOW %7\n"
                          "END\n")
        .arg(r.Osc)
        .arg(r.Setup, tone)
        .arg(r.First.Ms)
        .arg(r.First.F1)
        .arg(r.First.F2)
        .arg(mark)
        .arg(r.Second.Ms)
        .arg(r.Second.F1)
        .arg(r.Second.F2);
}

// Near an odd harmonic of either tone (a square wave has those), within the
// detector's main lobe.
bool NearHarmonic(double hz, const TExpect &x, double lobe) {
    for (int k = 1; k <= 9; k += 2)
        if (std::fabs(hz - k * x.Tones.F1) < lobe ||
            (x.A2 > 0 && std::fabs(hz - k * x.Tones.F2) < lobe))
            return true;
    return false;
}

// One FREQOUT's tone from its first edge `start` to `end` (the marker after it).
void CheckTones(const std::vector<TEdge> &tone, uint64_t start, uint64_t end,
                double cyclesPerSecond, const TExpect &x) {
    const TTonePair &p = x.Tones;
    SCOPED_TRACE(std::to_string(p.F1) + " and " + std::to_string(p.F2) + " Hz, " +
                 std::to_string(p.Ms) + " ms");
    // ontime ms exactly; the statement after it follows within a few cycles.
    const auto length = uint64_t(std::llround(p.Ms * cyclesPerSecond / 1000));
    EXPECT_GE(end - start, length);
    EXPECT_LE(end - start, length + 30);
    // The pin is low after the tone, and nothing moves it before the marker.
    const auto after = chiprun::EdgesBetween(tone, start + length + 1, end + 1);
    EXPECT_TRUE(after.empty());
    const auto during = chiprun::EdgesBetween(tone, start, start + length + 1);
    ASSERT_FALSE(during.empty());
    EXPECT_TRUE(during.front().Level);
    EXPECT_FALSE(during.back().Level);

    const chiprun::TToneSpectrum sp(tone, {start, start + length, cyclesPerSecond, false});
    const double a1 = sp.Amplitude(p.F1), a2 = sp.Amplitude(p.F2);
    // Within 15 %: near the highest tone the images of the waves' harmonics at the
    // pass rate fall close to the tone (at 6250 Hz: 25000 - 3 x 6250) and add to it
    // or take from it.
    EXPECT_NEAR(a1, x.A1, 0.15 * x.A1);
    if (x.A2 > 0) {
        EXPECT_NEAR(a2, x.A2, 0.15 * x.A2);
        // Each tone where it was asked, within 0.5 %.
        EXPECT_NEAR(sp.Peak(p.F2 * 0.95, p.F2 * 1.05, p.F2 / 200.0), p.F2, p.F2 * 0.005);
    } else if (p.F2 > 0) {
        EXPECT_LT(a2, 0.02); // a silent second tone
    }
    EXPECT_NEAR(sp.Peak(p.F1 * 0.95, p.F1 * 1.05, p.F1 / 200.0), p.F1, p.F1 * 0.005);
    // Every other frequency from 100 Hz to 6 kHz (away from the tones' odd
    // harmonics) at least 12 dB under the weaker tone.
    const double lobe = 4 * 1000.0 / p.Ms;
    const double weaker = x.A2 > 0 ? std::min(a1, a2) : a1;
    double worst = 0, worstHz = 0;
    const std::vector<double> all = sp.Amplitudes(100, 10, 591);
    for (size_t k = 0; k < all.size(); ++k) {
        const double hz = 100 + 10.0 * double(k), a = all[k];
        if (NearHarmonic(hz, x, lobe))
            continue;
        if (a > worst) {
            worst = a;
            worstHz = hz;
        }
    }
    EXPECT_LT(worst, weaker / 4) << "at " << worstHz << " Hz";
}

TEST(RunTones, TwoTonesOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const TToneRow rows[] = {
        // 4 MHz: passes of 40 cycles; 100 ms = 100 000 cycles, 60 ms 60 000.
        {"16F628A", 4, "CMCON = 7 : PORTB = 0", 'B', 0, 3, {100, 697, 1209}, {60, 770, 1336}},
        // 20 MHz: passes of 200 cycles; 100 ms = 500 000 cycles.
        {"16F877A", 20, "ADCON1 = 7 : PORTD = 0", 'D', 0, 1, {100, 852, 1477}, {60, 941, 1633}},
        // 8 MHz: passes of 80 cycles; 100 ms = 200 000 cycles.
        {"16F1825", 8, "ANSELC = 0 : LATC = 0", 'C', 2, 3, {100, 440, 2000}, {60, 350, 440}},
        // 40 MHz: passes of 400 cycles; 100 ms = 1 000 000 cycles. 6250 Hz is the
        // highest tone (a quarter of 25 000 passes a second).
        {"18F452", 40, "ADCON1 = 7 : LATD = 0", 'D', 0, 1, {100, 600, 1900}, {60, 6250, 250}},
    };
    for (const TToneRow &r : rows) {
        SCOPED_TRACE(r.Device.toStdString() + " at " + std::to_string(r.Osc) + " MHz");
        const auto c = velctest::Compile(ToneProgram(r), r.Device);
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = r.Device;
        req.OscMHz = r.Osc;
        const double cyclesPerSecond = r.Osc * 1e6 / 4;
        req.LimitCycles = uint64_t(0.4 * cyclesPerSecond);
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        const auto tone = PinEdges(run.Ports, r.Port, r.ToneBit);
        const auto mark = PinEdges(run.Ports, r.Port, r.MarkBit);
        ASSERT_EQ(mark.size(), 4u);
        ASSERT_FALSE(tone.empty());
        // Two tones share the pin: each at half a square wave's 2/pi; one tone
        // alone has all of it.
        const double pi = 3.14159265358979323846;
        const TExpect expect[4] = {
            {r.First, 1 / pi, 1 / pi},
            {r.Second, 1 / pi, 1 / pi},
            {{40, r.Second.F1, 0}, 2 / pi, 0},
            {{20, r.Second.F1, 7000}, 1 / pi, 0},
        };
        uint64_t from = 0;
        for (int i = 0; i < 4; ++i) {
            const auto edges = chiprun::EdgesBetween(tone, from, mark[size_t(i)].Cycle);
            ASSERT_FALSE(edges.empty()) << i;
            CheckTones(tone, edges.front().Cycle, mark[size_t(i)].Cycle, cyclesPerSecond,
                       expect[i]);
            from = mark[size_t(i)].Cycle;
        }
    }
}

} // namespace

// DTMFOUT: each key the two-tone FREQOUT of its row and column for onms, then
// offms of silence; without them 200 ms and 50 ms. The keypad, by hand:
//   rows 697, 770, 852, 941 Hz; columns 1209, 1336, 1477, 1633 Hz
//   1 2 3 A / 4 5 6 B / 7 8 9 C / * 0 # D, tones 0-9, * 10, # 11, A-D 12-15.
struct TDtmfRow {
    QString Device;
    int Osc;
    QString Setup;
    char Port;
    int ToneBit, MarkBit;
};

TEST(RunTones, DtmfKeysOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const TDtmfRow rows[] = {
        {"16F628A", 4, "CMCON = 7 : PORTB = 0", 'B', 0, 3},
        {"16F877A", 20, "ADCON1 = 7 : PORTD = 0", 'D', 0, 1},
        {"16F1825", 16, "ANSELC = 0 : LATC = 0", 'C', 2, 3},
        {"18F452", 10, "ADCON1 = 7 : LATD = 0", 'D', 0, 1},
    };
    // Keys 1, 5, 9, D, *, 0 (all rows and columns) for 60 ms each with 30 ms off,
    // then # with the defaults, then every tone from a variable, 0 to 15, for 40 ms
    // with 20 ms off; a variable tone of 16 sends no tone: both waves stay high,
    // so the pin is high for the 40 ms.
    std::vector<TTonePair> keys = {{60, 697, 1209}, {60, 770, 1336}, {60, 852, 1477},
                                   {60, 941, 1633}, {60, 941, 1209}, {60, 941, 1336},
                                   {200, 941, 1477}};
    const int pad[16][2] = {{941, 1336}, {697, 1209}, {697, 1336}, {697, 1477},
                            {770, 1209}, {770, 1336}, {770, 1477}, {852, 1209},
                            {852, 1336}, {852, 1477}, {941, 1209}, {941, 1477},
                            {697, 1633}, {770, 1633}, {852, 1633}, {941, 1633}};
    for (const auto &k : pad)
        keys.push_back({40, k[0], k[1]});
    const double pi = 3.14159265358979323846;
    for (const TDtmfRow &r : rows) {
        SCOPED_TRACE(r.Device.toStdString() + " at " + std::to_string(r.Osc) + " MHz");
        const QString program = QStringLiteral("DEFINE OSC %1\n"
                                               "K VAR BYTE\n"
                                               "%2\n"
                                               "DTMFOUT %3, 60, 30, [1, 5, 9, 15, 10, 0]\n"
                                               "HIGH %4\n"
                                               "DTMFOUT %3, [11]\n"
                                               "LOW %4\n"
                                               "FOR K = 0 TO 15\n"
                                               "DTMFOUT %3, 40, 20, [K]\n"
                                               "NEXT K\n"
                                               "HIGH %4\n"
                                               "K = 16\n"
                                               "DTMFOUT %3, 40, 20, [K]\n"
                                               "LOW %4\n"
                                               "END\n")
                                    .arg(r.Osc)
                                    .arg(r.Setup, Pin(r.Port, r.ToneBit), Pin(r.Port, r.MarkBit));
        const auto c = velctest::Compile(program, r.Device);
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = r.Device;
        req.OscMHz = r.Osc;
        const double cps = r.Osc * 1e6 / 4;
        req.LimitCycles = uint64_t(2.5 * cps);
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        const auto tone = PinEdges(run.Ports, r.Port, r.ToneBit);
        const auto mark = PinEdges(run.Ports, r.Port, r.MarkBit);
        ASSERT_EQ(mark.size(), 4u);
        // The keys' starts: a change after 10 ms or more without one.
        std::vector<uint64_t> starts;
        for (size_t i = 0; i < tone.size() && tone[i].Cycle < mark[2].Cycle; ++i)
            if (i == 0 || double(tone[i].Cycle - tone[i - 1].Cycle) >= 0.010 * cps)
                starts.push_back(tone[i].Cycle);
        ASSERT_EQ(starts.size(), keys.size());
        for (size_t k = 0; k < keys.size(); ++k) {
            const auto length = uint64_t(std::llround(keys[k].Ms * cps / 1000));
            CheckTones(tone, starts[k], starts[k] + length, cps, {keys[k], 1 / pi, 1 / pi});
            // On and off: 90 ms from key to key (to the marker after the last),
            // 250 ms for the defaults, 60 ms in the loop; the few cycles between
            // them and PAUSE's own accuracy within 1 %.
            const uint64_t next = k == 5    ? mark[0].Cycle
                                  : k == 6  ? mark[1].Cycle
                                  : k == 22 ? mark[2].Cycle
                                            : starts[k + 1];
            const double period = (k < 6 ? 0.090 : k == 6 ? 0.250 : 0.060) * cps;
            EXPECT_GE(double(next - starts[k]), period) << k;
            EXPECT_LE(double(next - starts[k]), period * 1.01) << k;
        }
        const auto silent = chiprun::EdgesBetween(tone, mark[2].Cycle, mark[3].Cycle);
        ASSERT_EQ(silent.size(), 2u);
        EXPECT_TRUE(silent[0].Level);
        EXPECT_EQ(silent[1].Cycle - silent[0].Cycle, uint64_t(std::llround(0.040 * cps)));
    }
}
