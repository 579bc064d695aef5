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
using chiprun::ToneAmplitude;
using chiprun::TToneWindow;

struct TTonePair {
    int Ms;
    int F1, F2;
};

struct TToneRow {
    QString Device;
    int Osc;
    QString Setup; // analog pins off, latches low
    char Port;
    int ToneBit, MarkBit;
    TTonePair First;  // constant ontime
    TTonePair Second; // ontime from a variable
};

QString Pin(char port, int bit) {
    return QStringLiteral("PORT%1.%2").arg(QLatin1Char(port)).arg(bit);
}

QString ToneProgram(const TToneRow &r) {
    const QString tone = Pin(r.Port, r.ToneBit), mark = Pin(r.Port, r.MarkBit);
    return QStringLiteral("DEFINE OSC %1\n"
                          "W VAR WORD\n"
                          "%2\n"
                          "FREQOUT %3, %4, %5, %6\n"
                          "HIGH %7\n"
                          "W = %8\n"
                          "FREQOUT %3, W, %9, %10\n"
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
bool NearHarmonic(double hz, const TTonePair &p, double lobe) {
    for (int k = 1; k <= 9; k += 2)
        if (std::fabs(hz - k * p.F1) < lobe || std::fabs(hz - k * p.F2) < lobe)
            return true;
    return false;
}

// One FREQOUT's tone from its first edge `start` to `end` (the marker after it).
void CheckTones(const std::vector<TEdge> &tone, uint64_t start, uint64_t end,
                double cyclesPerSecond, const TTonePair &p) {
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

    const TToneWindow w{start, start + length, cyclesPerSecond, false};
    const double pi = 3.14159265358979323846;
    const double a1 = ToneAmplitude(tone, w, p.F1), a2 = ToneAmplitude(tone, w, p.F2);
    EXPECT_NEAR(a1, 1 / pi, 0.1 / pi);
    EXPECT_NEAR(a2, 1 / pi, 0.1 / pi);
    // Each tone where it was asked, within 0.5 %.
    EXPECT_NEAR(chiprun::PeakFrequency(tone, w, p.F1 * 0.95, p.F1 * 1.05, p.F1 / 200.0), p.F1,
                p.F1 * 0.005);
    EXPECT_NEAR(chiprun::PeakFrequency(tone, w, p.F2 * 0.95, p.F2 * 1.05, p.F2 / 200.0), p.F2,
                p.F2 * 0.005);
    // Every other frequency from 100 Hz to 6 kHz (away from the tones' odd
    // harmonics) at least 12 dB under the weaker tone.
    const double lobe = 4 * 1000.0 / p.Ms;
    double worst = 0, worstHz = 0;
    for (double hz = 100; hz <= 6000; hz += 10) {
        if (NearHarmonic(hz, p, lobe))
            continue;
        const double a = ToneAmplitude(tone, w, hz);
        if (a > worst) {
            worst = a;
            worstHz = hz;
        }
    }
    EXPECT_LT(worst, std::min(a1, a2) / 4) << "at " << worstHz << " Hz";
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
        req.LimitCycles = uint64_t(0.3 * cyclesPerSecond);
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        const auto tone = PinEdges(run.Ports, r.Port, r.ToneBit);
        const auto mark = PinEdges(run.Ports, r.Port, r.MarkBit);
        ASSERT_EQ(mark.size(), 2u);
        ASSERT_FALSE(tone.empty());
        CheckTones(tone, tone.front().Cycle, mark[0].Cycle, cyclesPerSecond, r.First);
        const auto second = chiprun::EdgesBetween(tone, mark[0].Cycle, mark[1].Cycle);
        ASSERT_FALSE(second.empty());
        CheckTones(tone, second.front().Cycle, mark[1].Cycle, cyclesPerSecond, r.Second);
    }
}

} // namespace
