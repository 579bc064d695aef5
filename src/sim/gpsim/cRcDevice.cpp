// The RC network of POT and RCTIME on a pin (`--attach rc:...`). The capacitor's
// voltage is worked out exactly (cRcNetwork); the pin is put on it as a stiff
// source whenever the chip does not drive the pin, and brought up to date at
// the first cycle past each input threshold and every 50 mV in between (for
// an ADC that converts the pin). While the chip drives the pin the device
// lets go of it: the pin is the chip's, and the capacitor follows in the model.
#include "cPinDevice.h"
#include "cRcNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace chipsim {

namespace {

// Voltage steps between two updates of the pin while it settles.
constexpr double StepVolts = 0.05;

class TRcDevice : public TPinDevice {
public:
    TRcDevice(const TPinName &pin, const TRcNetwork::TParts &parts, double cyclesPerSecond)
        : m_pin(pin), m_net(parts), m_cps(cyclesPerSecond) {}

    std::vector<TPinName> Watched() const override { return {}; }
    std::vector<TPinName> Driven() const override { return {m_pin}; }
    void Start(TPinBus &bus) override {
        bool high = false;
        const bool driving = bus.ChipDrives(m_pin, high);
        Follow(bus, bus.Now(), driving, high);
    }
    void OnLevel(TPinBus &, uint64_t, const TPinName &, bool) override {}
    void OnChipDrive(TPinBus &bus, uint64_t cycle, const TPinName &, bool driving,
                     bool high) override {
        if (driving == m_driving && (!driving || high == m_high))
            return;
        Follow(bus, cycle, driving, high);
    }
    void OnWake(TPinBus &bus, uint64_t cycle) override {
        if (cycle != m_next || m_driving)
            return; // a wake from before the last change
        Update(bus, cycle);
    }

private:
    void Follow(TPinBus &bus, uint64_t cycle, bool driving, bool high) {
        m_driving = driving;
        m_high = high;
        m_net.Change(Seconds(cycle), driving, high);
        m_next = 0;
        if (driving)
            bus.Drive(m_pin, TPinDrive::Float, cycle);
        else
            Update(bus, cycle);
    }
    // Puts the voltage of this cycle on the pin and asks to be woken at the next
    // threshold crossing or voltage step, whichever comes first.
    void Update(TPinBus &bus, uint64_t cycle) {
        const double t = Seconds(cycle);
        const double v = m_net.VoltsAt(t);
        bus.DriveVolts(m_pin, v, cycle);
        double low = 1.0, high = 2.0;
        bus.Thresholds(m_pin, low, high);
        const double target = m_net.Target();
        double next = TRcNetwork::Never;
        for (double at : {low, high}) {
            const double crossing = m_net.CrossingAt(at);
            if (crossing > t)
                next = std::min(next, crossing);
        }
        if (std::fabs(v - target) > StepVolts) {
            const double step = m_net.CrossingAt(v + (target > v ? StepVolts : -StepVolts));
            if (step > t)
                next = std::min(next, step);
        }
        if (next == TRcNetwork::Never)
            return;
        // The first whole cycle past the crossing, so that the pin reads the
        // voltage beyond the threshold there.
        const double c = next * m_cps;
        m_next = uint64_t(std::floor(c)) + 1;
        if (m_next <= cycle)
            m_next = cycle + 1;
        bus.WakeAt(*this, m_next);
    }
    double Seconds(uint64_t cycle) const { return double(cycle) / m_cps; }

    TPinName m_pin;
    TRcNetwork m_net;
    double m_cps;
    bool m_driving = false;
    bool m_high = false;
    uint64_t m_next = 0;
};

bool SiArg(TDeviceArgs &args, const char *key, bool required, double &value, const char *unit,
           std::string &error) {
    std::string text;
    if (!args.Text(key, text, error, required))
        return false;
    if (text.empty() && !required)
        return true;
    if (!ParseSiValue(text.c_str(), value)) {
        error = std::string(key) + "=" + text + " is not a value in " + unit +
                " above zero (10k, 4.7k, 100n, 0.1u)";
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<TPinDevice> MakeRcNetwork(TDeviceArgs &args, double cyclesPerSecond,
                                          std::string &error) {
    TPinName pin;
    if (!args.Pin("pin", pin, error))
        return nullptr;
    TRcNetwork::TParts parts;
    if (!SiArg(args, "r", true, parts.r, "Ohm", error) ||
        !SiArg(args, "c", true, parts.c, "Farad", error) ||
        !SiArg(args, "rs", false, parts.rs, "Ohm", error))
        return nullptr;
    std::string to = "gnd", v0;
    if (!args.Text("to", to, error, false) || !args.Text("v0", v0, error, false))
        return nullptr;
    if (to != "gnd" && to != "vdd") {
        error = "to is gnd or vdd";
        return nullptr;
    }
    parts.toVdd = to == "vdd";
    if (!v0.empty()) {
        char *end = nullptr;
        parts.v0 = std::strtod(v0.c_str(), &end);
        if (end == v0.c_str() || (*end && std::string(end) != "V") || !(parts.v0 >= 0) ||
            parts.v0 > parts.vdd) {
            error = "v0=" + v0 + " is not a voltage from 0V to 5V";
            return nullptr;
        }
    }
    return std::make_unique<TRcDevice>(pin, parts, cyclesPerSecond);
}

} // namespace chipsim
