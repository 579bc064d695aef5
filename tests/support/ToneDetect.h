#pragma once
// Tone detection on one pin from its edges (PinEdges): the amplitude of a
// frequency in the pin's level over a stretch of time, as a low-pass filter and
// a tuned receiver would see it. The level is a step function, so its Fourier
// integral is taken exactly edge by edge (no resampling), under a Hann window so
// that a strong tone does not leak into the frequencies near it.
//
// The amplitude is that of the sine the level holds at the frequency, for a level
// of 0 (low) and 1 (high): a square wave of 50 % duty has 2/pi (0.637) at its
// own frequency, 2/(3 pi) at three times it and nothing at twice it.
#include "PulseMeasure.h"

#include <cstdint>
#include <vector>

namespace chiprun {

struct TToneWindow {
    uint64_t From = 0; // first cycle of the stretch
    uint64_t To = 0;   // the cycle after it
    double CyclesPerSecond = 1e6;
    bool Initial = false; // the level before the first edge
};

// The amplitude of the sine of `hz` in the level over the window.
double ToneAmplitude(const std::vector<TEdge> &edges, const TToneWindow &w, double hz);

// The frequency from lo to hi Hz (in steps of `step` Hz, then refined to a
// hundredth of a step around the best) where the amplitude is highest.
double PeakFrequency(const std::vector<TEdge> &edges, const TToneWindow &w, double lo, double hi,
                     double step);

} // namespace chiprun
