#include "ToneDetect.h"

#include <cmath>
#include <complex>

namespace chiprun {

namespace {

constexpr double Pi = 3.14159265358979323846;

// The integral of level(t) e^(-i 2 pi hz t) over the window, t in seconds from its
// start.
std::complex<double> Integral(const std::vector<TEdge> &edges, const TToneWindow &w, double hz) {
    const double span = double(w.To - w.From) / w.CyclesPerSecond;
    std::complex<double> sum = 0;
    auto high = [&](double a, double b) {
        if (b <= a)
            return;
        if (hz == 0) {
            sum += b - a;
            return;
        }
        const double om = 2 * Pi * hz;
        // (e^(-i om a) - e^(-i om b)) / (i om)
        sum += (std::polar(1.0, -om * a) - std::polar(1.0, -om * b)) / std::complex<double>(0, om);
    };
    bool level = w.Initial;
    double since = 0;
    for (const TEdge &e : edges) {
        if (e.Cycle < w.From) {
            level = e.Level;
            continue;
        }
        if (e.Cycle >= w.To)
            break;
        const double t = double(e.Cycle - w.From) / w.CyclesPerSecond;
        if (level && !e.Level)
            high(since, t);
        if (!level && e.Level)
            since = t;
        level = e.Level;
    }
    if (level)
        high(since, span);
    return sum;
}

} // namespace

double ToneAmplitude(const std::vector<TEdge> &edges, const TToneWindow &w, double hz) {
    const double span = double(w.To - w.From) / w.CyclesPerSecond;
    if (span <= 0)
        return 0;
    // The Hann window 0.5 - 0.5 cos(2 pi t / span) is three exponentials; its mean
    // is 0.5, which the scale takes back.
    const double d = 1 / span;
    const std::complex<double> x = 0.5 * Integral(edges, w, hz) -
                                   0.25 * Integral(edges, w, hz - d) -
                                   0.25 * Integral(edges, w, hz + d);
    return 2 * std::abs(x) / (0.5 * span);
}

double PeakFrequency(const std::vector<TEdge> &edges, const TToneWindow &w, double lo, double hi,
                     double step) {
    double best = lo, bestAmp = -1;
    auto scan = [&](double from, double to, double by) {
        for (double f = from; f <= to + by / 2; f += by) {
            const double a = ToneAmplitude(edges, w, f);
            if (a > bestAmp) {
                bestAmp = a;
                best = f;
            }
        }
    };
    scan(lo, hi, step);
    const double centre = best;
    scan(centre - step, centre + step, step / 100);
    return best;
}

} // namespace chiprun
