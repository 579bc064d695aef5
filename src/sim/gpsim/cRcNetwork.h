#pragma once
// A capacitor on a pin and a resistor that charges or discharges it, as POT's
// and RCTIME's circuits put them: C from the pin to ground, R across it (to
// ground) or from the pin to Vdd. While the chip drives the pin, the capacitor
// follows the pin's level (0 or Vdd) through the output's series resistance,
// with R still in place; while the pin is an input only R moves it. Each
// stretch is one exponential toward the Thevenin source the capacitor sees:
//   v(t) = vs + (v0 - vs) * exp(-(t - t0) / (rth * C)).
// Pure arithmetic (no simulator): times in seconds.
#include <limits>

namespace chipsim {

class TRcNetwork {
public:
    struct TParts {
        double r = 10e3;    // Ohm
        double c = 100e-9;  // Farad
        bool toVdd = false; // R from the pin to Vdd instead of to ground
        double rs = 50;     // the chip's output in series when it drives, Ohm
        double vdd = 5.0;   // Volt
        double v0 = 0;      // the capacitor at the start, Volt
    };

    explicit TRcNetwork(const TParts &parts);

    // The chip begins or stops driving the pin (high or low) at time t.
    void Change(double t, bool driven, bool high);
    double VoltsAt(double t) const;
    // The voltage the capacitor moves toward now, and the time constant (s).
    double Target() const;
    double Tau() const;
    // The first time from the last change on at which the voltage passes `volts`
    // on its way to the target; infinity when it never does (already past it, or
    // the target short of it).
    double CrossingAt(double volts) const;

    static constexpr double Never = std::numeric_limits<double>::infinity();

private:
    TParts m_p;
    double m_t0 = 0;
    double m_v0 = 0;
    bool m_driven = false;
    bool m_high = false;
    double m_target = 0;
    double m_tau = 0;
};

// "10k", "4.7k", "100n", "0.1u", "1M", "220": a positive value with an
// optional SI prefix (p n u m k M). False on anything else.
bool ParseSiValue(const char *text, double &value);

} // namespace chipsim
