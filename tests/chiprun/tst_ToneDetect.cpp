// The tone detector on pin levels made by hand: square waves whose Fourier
// amplitudes are known in closed form (2/pi at the wave's own frequency, 2/(3 pi)
// at three times it, none at twice it) and the time-shared pair of square waves
// FREQOUT's two-tone form puts on its pin.
#include "ToneDetect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using chiprun::PeakFrequency;
using chiprun::TEdge;
using chiprun::ToneAmplitude;
using chiprun::TToneWindow;

constexpr double Pi = 3.14159265358979323846;

// A square wave of half period `half` cycles from cycle `start` on, rising first,
// with `halves` changes.
std::vector<TEdge> Square(uint64_t start, uint64_t half, int halves) {
    std::vector<TEdge> e;
    for (int i = 0; i < halves; ++i)
        e.push_back({start + uint64_t(i) * half, i % 2 == 0});
    return e;
}

TEST(ToneDetect, AmplitudesOfASquareWave) {
    // 1000 Hz at 1e6 cycles a second: 500-cycle halves, 20 whole periods in the
    // window; 50 Hz between the window's own frequencies.
    const auto sq = Square(0, 500, 41);
    const TToneWindow w{0, 20000, 1e6, false};
    struct TRow {
        double Hz, Amplitude;
    };
    const TRow rows[] = {
        {1000, 2 / Pi}, {3000, 2 / (3 * Pi)}, {5000, 2 / (5 * Pi)}, {2000, 0}, {1500, 0}, {400, 0},
    };
    for (const TRow &r : rows)
        EXPECT_NEAR(ToneAmplitude(sq, w, r.Hz), r.Amplitude, 1e-6) << r.Hz;
    // The same along a grid of frequencies: 1000, 2000 ... 5000 Hz.
    const std::vector<double> grid = chiprun::TToneSpectrum(sq, w).Amplitudes(1000, 1000, 5);
    const double want[] = {2 / Pi, 0, 2 / (3 * Pi), 0, 2 / (5 * Pi)};
    ASSERT_EQ(grid.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(grid[k], want[k], 1e-6) << k;
}

TEST(ToneDetect, LevelBeforeTheWindowAndConstantLevels) {
    // The same wave seen from a quarter period on: the rise at 0 lies before the
    // window, the level there comes from it; only the phase moves.
    const auto sq = Square(0, 500, 45);
    EXPECT_NEAR(ToneAmplitude(sq, {250, 20250, 1e6, false}, 1000), 2 / Pi, 1e-6);
    // A pin that stays high, or low, carries no tone.
    EXPECT_NEAR(ToneAmplitude({}, {0, 20000, 1e6, true}, 1000), 0, 1e-9);
    EXPECT_NEAR(ToneAmplitude({}, {0, 20000, 1e6, false}, 1000), 0, 1e-9);
    EXPECT_NEAR(ToneAmplitude({{5, true}}, {10, 20010, 1e6, false}, 700), 0, 1e-9);
    // An empty window has nothing.
    EXPECT_EQ(ToneAmplitude(sq, {100, 100, 1e6, false}, 1000), 0);
}

TEST(ToneDetect, PeakOfATone) {
    // Halves of 405 cycles at 1e6 cycles a second: 1e6 / 810 = 1234.568 Hz.
    const auto sq = Square(0, 405, 61);
    const TToneWindow w{0, 24300, 1e6, false};
    EXPECT_NEAR(PeakFrequency(sq, w, 1000, 1500, 10), 1e6 / 810, 0.5);
    // At 4 MHz the same cycles are a quarter as long: 4938.27 Hz.
    EXPECT_NEAR(PeakFrequency(sq, {0, 24300, 4e6, false}, 4000, 6000, 20), 4e6 / 810, 2);
}

TEST(ToneDetect, TwoSquareWavesSharingThePin) {
    // Passes of 40 cycles at 1e6 cycles a second (25 kHz): the first 20 cycles show
    // a 1250 Hz square wave (800 cycles a period), the last 20 a 500 Hz one (2000
    // cycles). The mean of the two waves holds each at half its own amplitude,
    // 1/pi; the switching between them lies at 25 kHz and its sidebands, of which
    // only weak high harmonics fall back near the tones.
    std::vector<TEdge> e;
    bool level = false;
    for (uint64_t pass = 0; pass < 500; ++pass) {
        const uint64_t t = pass * 40;
        const bool a = (t % 800) < 400, b = (t % 2000) < 1000;
        for (int half = 0; half < 2; ++half) {
            const bool now = half == 0 ? a : b;
            if (now != level)
                e.push_back({t + uint64_t(half) * 20, now});
            level = now;
        }
    }
    const TToneWindow w{0, 20000, 1e6, false};
    EXPECT_NEAR(ToneAmplitude(e, w, 1250), 1 / Pi, 0.05 / Pi);
    EXPECT_NEAR(ToneAmplitude(e, w, 500), 1 / Pi, 0.05 / Pi);
    // Between them and beside them, away from their odd harmonics: nothing of weight.
    for (double hz : {800.0, 1000.0, 2000.0, 2200.0})
        EXPECT_LT(ToneAmplitude(e, w, hz), 0.02) << hz;
    EXPECT_NEAR(PeakFrequency(e, w, 1100, 1400, 10), 1250, 2);
    EXPECT_NEAR(PeakFrequency(e, w, 400, 600, 10), 500, 2);
}

} // namespace
