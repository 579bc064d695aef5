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

#include <complex>
#include <cstdint>
#include <vector>

namespace chiprun {

struct TToneWindow {
    uint64_t From = 0; // first cycle of the stretch
    uint64_t To = 0;   // the cycle after it
    double CyclesPerSecond = 1e6;
    bool Initial = false; // the level before the first edge
};

// The level's changes in one window, taken once, and the amplitudes of as many
// frequencies as wanted from them.
class TToneSpectrum {
public:
    TToneSpectrum(const std::vector<TEdge> &edges, const TToneWindow &w);
    double Amplitude(double hz) const;
    // The amplitudes at lo, lo + step ... (n of them).
    std::vector<double> Amplitudes(double lo, double step, size_t n) const;
    // The frequency from lo to hi Hz (in steps of `step` Hz, then refined to a
    // hundredth of a step around the best) where the amplitude is highest.
    double Peak(double lo, double hi, double step) const;

private:
    double m_span = 0;                      // seconds
    double m_high = 0;                      // seconds the level is high
    std::vector<double> m_t;                // the changes' times, from the window's start
    std::vector<double> m_sign;             // +1 a rise (or high at the start), -1 a fall
    std::vector<std::complex<double>> m_ed; // e^(-i 2 pi t / span) at each
};

// The amplitude of the sine of `hz` in the level over the window.
double ToneAmplitude(const std::vector<TEdge> &edges, const TToneWindow &w, double hz);

// The frequency from lo to hi Hz (in steps of `step` Hz, then refined to a
// hundredth of a step around the best) where the amplitude is highest.
double PeakFrequency(const std::vector<TEdge> &edges, const TToneWindow &w, double lo, double hi,
                     double step);

} // namespace chiprun
