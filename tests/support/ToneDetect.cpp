#include "ToneDetect.h"

#include <cmath>

namespace chiprun {

namespace {

constexpr double Pi = 3.14159265358979323846;

} // namespace

TToneSpectrum::TToneSpectrum(const std::vector<TEdge> &edges, const TToneWindow &w) {
    m_span = double(w.To > w.From ? w.To - w.From : 0) / w.CyclesPerSecond;
    if (m_span <= 0)
        return;
    // The level is high over [rise, fall) stretches: the integral of a frequency
    // over them is the sum of e^(-i om t) at each change, + at a rise and - at a
    // fall, over i om. A high level at either end of the window counts as a change
    // there.
    bool level = w.Initial;
    auto change = [&](double t, bool rise) {
        m_t.push_back(t);
        m_sign.push_back(rise ? 1 : -1);
        m_high += rise ? -t : t;
    };
    size_t i = 0;
    for (; i < edges.size() && edges[i].Cycle < w.From; ++i)
        level = edges[i].Level;
    if (level)
        change(0, true);
    for (; i < edges.size() && edges[i].Cycle < w.To; ++i) {
        if (edges[i].Level == level)
            continue;
        level = edges[i].Level;
        change(double(edges[i].Cycle - w.From) / w.CyclesPerSecond, level);
    }
    if (level)
        change(m_span, false);
    for (double t : m_t)
        m_ed.push_back(std::polar(1.0, -2 * Pi * t / m_span));
}

double TToneSpectrum::Amplitude(double hz) const {
    return Amplitudes(hz, 0, 1)[0];
}

std::vector<double> TToneSpectrum::Amplitudes(double lo, double step, size_t n) const {
    std::vector<double> out(n, 0.0);
    if (m_span <= 0)
        return out;
    // The Hann window 0.5 - 0.5 cos(2 pi t / span) is three exponentials: the
    // integrals at f and f -+ 1 / span; its mean is 0.5, which the scale takes back.
    // Along the frequencies each change's phasor turns by e^(-i 2 pi step t).
    std::vector<std::complex<double>> s0(n), sUp(n), sDown(n);
    for (size_t i = 0; i < m_t.size(); ++i) {
        std::complex<double> e = m_sign[i] * std::polar(1.0, -2 * Pi * lo * m_t[i]);
        const std::complex<double> turn = std::polar(1.0, -2 * Pi * step * m_t[i]);
        const std::complex<double> up = m_ed[i], down = std::conj(m_ed[i]);
        for (size_t k = 0; k < n; ++k) {
            s0[k] += e;
            sUp[k] += e * up;
            sDown[k] += e * down;
            e *= turn;
        }
    }
    const double d = 1 / m_span;
    auto integral = [&](const std::complex<double> &sum, double f) {
        if (std::fabs(f) < 1e-9)
            return std::complex<double>(m_high, 0);
        return sum / std::complex<double>(0, 2 * Pi * f);
    };
    for (size_t k = 0; k < n; ++k) {
        const double f = lo + double(k) * step;
        const std::complex<double> x = 0.5 * integral(s0[k], f) - 0.25 * integral(sDown[k], f - d) -
                                       0.25 * integral(sUp[k], f + d);
        out[k] = 2 * std::abs(x) / (0.5 * m_span);
    }
    return out;
}

double TToneSpectrum::Peak(double lo, double hi, double step) const {
    double best = lo, bestAmp = -1;
    auto scan = [&](double from, double by, size_t n) {
        const std::vector<double> a = Amplitudes(from, by, n);
        for (size_t k = 0; k < n; ++k)
            if (a[k] > bestAmp) {
                bestAmp = a[k];
                best = from + double(k) * by;
            }
    };
    scan(lo, step, size_t(std::floor((hi - lo) / step + 0.5)) + 1);
    scan(best - step, step / 100, 201);
    return best;
}

double ToneAmplitude(const std::vector<TEdge> &edges, const TToneWindow &w, double hz) {
    return TToneSpectrum(edges, w).Amplitude(hz);
}

double PeakFrequency(const std::vector<TEdge> &edges, const TToneWindow &w, double lo, double hi,
                     double step) {
    return TToneSpectrum(edges, w).Peak(lo, hi, step);
}

} // namespace chiprun
