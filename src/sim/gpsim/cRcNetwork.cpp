/*
 * Models the capacitor one exponential stretch at a time. Each Change folds the voltage reached at
 * that moment into the new start, then merges R to its rail and, while the chip drives, the output
 * resistance into one target voltage and time constant. VoltsAt and CrossingAt only read that
 * stretch. ParseSiValue reads component values such as 4.7k.
 */
#include "cRcNetwork.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace chipsim {

TRcNetwork::TRcNetwork(const TParts &parts) : m_p(parts) {
    m_v0 = parts.v0;
    // m_v0 is set first so that Change(0) reads it back through VoltsAt, because t equals m_t0
    // there.
    Change(0, false, false);
}

void TRcNetwork::Change(double t, bool driven, bool high) {
    m_v0 = VoltsAt(t);
    m_t0 = t;
    m_driven = driven;
    m_high = high;
    // Sources in parallel: R to its rail, and the chip's output when it drives.
    double g = 1.0 / m_p.r;
    double i = (m_p.toVdd ? m_p.vdd : 0.0) / m_p.r;
    if (driven) {
        g += 1.0 / m_p.rs;
        i += (high ? m_p.vdd : 0.0) / m_p.rs;
    }
    // Example: R 10k to ground, driven high through 50 Ohm at 5 V, gives g = 0.0201 S and i = 0.1
    // A, so the target is 4.975 V and tau is about 5 us.
    m_target = i / g;
    m_tau = m_p.c / g;
}

double TRcNetwork::VoltsAt(double t) const {
    if (t <= m_t0 || m_tau <= 0)
        return m_v0;
    return m_target + (m_v0 - m_target) * std::exp(-(t - m_t0) / m_tau);
}

double TRcNetwork::Target() const {
    return m_target;
}

double TRcNetwork::Tau() const {
    return m_tau;
}

double TRcNetwork::CrossingAt(double volts) const {
    // Passing `volts` needs it strictly between the start and the target.
    const double from = m_v0 - m_target, to = volts - m_target;
    if (from == 0 || to == 0 || (from > 0) != (to > 0) || std::fabs(to) >= std::fabs(from))
        return Never;
    // Example: going from 0 toward 5 V, passing 2.5 V gives from/to = 2, so the crossing is tau *
    // ln 2 after m_t0.
    return m_t0 + m_tau * std::log(from / to);
}

bool ParseSiValue(const char *text, double &value) {
    if (!text || !*text || *text == '-' || *text == '+')
        return false;
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (errno || end == text || !(v > 0) || !std::isfinite(v))
        return false;
    if (*end) {
        static const struct {
            char prefix;
            double factor;
        } prefixes[] = {{'p', 1e-12}, {'n', 1e-9}, {'u', 1e-6}, {'m', 1e-3},
                        {'k', 1e3},   {'K', 1e3},  {'M', 1e6}};
        bool found = false;
        for (const auto &p : prefixes)
            if (*end == p.prefix) {
                v *= p.factor;
                found = true;
            }
        if (!found || end[1] != '\0')
            return false;
    }
    value = v;
    return true;
}

} // namespace chipsim
