#pragma once
// The outside circuit of a `chipsim --run`: what is put on the chip's pins
// (levels, voltages, pull-ups) and devices that answer the chip, such as a
// shift register clocked by the program or a bus slave. A device sees every
// level change of the pins it watches, with its cycle, and puts its answer on
// a pin at a cycle of its choosing (at the earliest the cycle after the change
// it answers: a real part needs its propagation time too).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace chipsim {

// A pin as a program names it: PORTB.1 (port letter, bit 0..7).
struct TPinName {
    char port = 'A';
    int bit = 0;
    std::string Text() const { return std::string("PORT") + port + '.' + char('0' + bit); }
    bool operator==(const TPinName &o) const { return port == o.port && bit == o.bit; }
    bool operator<(const TPinName &o) const { return port != o.port ? port < o.port : bit < o.bit; }
};

// "PORTB.1" (any case). False when the text names no port pin.
bool ParsePinName(const std::string &text, TPinName &pin);

// A simulated time: whole instruction cycles ("1500"), or "1500us", "2.5ms",
// "0.1s" rounded to the nearest cycle. False on a malformed or negative time.
bool ParseSimTime(const std::string &text, double cyclesPerSecond, uint64_t &cycles);

// What the outside circuit does to a pin. Float leaves the pin to the chip
// and to a pull-up given for it (an open-drain line let go).
enum class TPinDrive { Float, Low, High };

// A change the outside circuit makes to a pin at a cycle: a level, a release
// (Float) or an analog voltage (for the ADC).
struct TPinChange {
    TPinName pin;
    TPinDrive drive = TPinDrive::Float;
    bool analog = false;
    double volts = 0;
    uint64_t cycle = 0;
};

// "PORTB.0=1@1500us": 0, 1, Z (released) or a voltage "2.5V"; "@TIME" may be
// left out for cycle 0. False with a message on a malformed change.
bool ParsePinChange(const std::string &text, double cyclesPerSecond, TPinChange &change,
                    std::string &error);

// Asynchronous serial put on a pin bit by bit: start bit, data bits LSB
// first, an optional parity bit, one stop bit, frame after frame.
struct TSerialIn {
    TPinName pin;
    double baud = 9600;
    bool inverted = false; // idle low, a start bit high
    int dataBits = 8;
    char parity = 'N';  // N, E or O
    uint64_t cycle = 0; // the first start bit's edge
    std::string bytes;
};

// "PORTB.1:2400:T[7E][@TIME]:TEXT": pin, baud (a fraction allowed, to skew
// a rate), polarity T (true: idle high) or N (inverted), optionally the data
// bits (7 or 8) with parity N/E/O, and when it starts (default 10 ms). TEXT
// is handed back raw in bytes for the caller to unescape.
bool ParseSerialIn(const std::string &text, double cyclesPerSecond, TSerialIn &serial,
                   std::string &error);

class TPinDevice;

// The run as a device sees it.
class TPinBus {
public:
    virtual ~TPinBus() = default;
    virtual uint64_t Now() const = 0;
    virtual double CyclesPerSecond() const = 0;
    // Puts a drive on a pin from the cycle on (a cycle already past: the next).
    virtual void Drive(const TPinName &pin, TPinDrive drive, uint64_t cycle) = 0;
    // The level the chip reads on a pin now.
    virtual bool Level(const TPinName &pin) const = 0;
    // A stiff voltage on a pin from the cycle on (an analog part such as a
    // capacitor); Drive with Float takes it off again.
    virtual void DriveVolts(const TPinName &pin, double volts, uint64_t cycle) = 0;
    // Whether the chip drives the pin as an output now, and at which level.
    virtual bool ChipDrives(const TPinName &pin, bool &high) const = 0;
    // The voltages at which the pin's input reads a fall (below low) and a rise
    // (above high): the simulator's own thresholds for that pin.
    virtual void Thresholds(const TPinName &pin, double &low, double &high) const = 0;
    // Calls the device's OnWake at the cycle (a cycle already past: the next).
    virtual void WakeAt(TPinDevice &device, uint64_t cycle) = 0;
};

class TPinDevice {
public:
    virtual ~TPinDevice() = default;
    // The pins whose level changes OnLevel receives.
    virtual std::vector<TPinName> Watched() const = 0;
    // The pins the device may drive (they are wired to it before the chip runs).
    virtual std::vector<TPinName> Driven() const = 0;
    // Before the first cycle: the device puts its idle levels on its pins.
    virtual void Start(TPinBus &bus) = 0;
    // A watched pin changed level at the cycle.
    virtual void OnLevel(TPinBus &bus, uint64_t cycle, const TPinName &pin, bool level) = 0;
    // The chip began or stopped driving one of the Driven() pins, or changed the
    // level it drives, at the cycle. What the device puts on that pin at this
    // cycle counts at once (the chip reads it in the same instruction).
    virtual void OnChipDrive(TPinBus &, uint64_t, const TPinName &, bool /*driving*/,
                             bool /*high*/) {}
    // A wake asked for with WakeAt.
    virtual void OnWake(TPinBus &, uint64_t) {}
};

// The ARGS of `--attach KIND:ARGS`: key=value pairs split by commas. Each
// accessor takes its key out; Rest names what no accessor took (a misspelt key
// is an error, not a silent default).
class TDeviceArgs {
public:
    bool Parse(const std::string &text, std::string &error);
    bool Has(const std::string &key) const { return m_values.count(key) != 0; }
    bool Text(const std::string &key, std::string &value, std::string &error, bool required);
    bool Pin(const std::string &key, TPinName &pin, std::string &error);
    bool Time(const std::string &key, double cyclesPerSecond, uint64_t &cycles, std::string &error);
    // Keys left over, "" when none.
    std::string Rest() const;

private:
    std::map<std::string, std::string> m_values;
};

struct TPinDeviceKind {
    const char *name;
    const char *help; // one line for `chipsim --run --help`
    std::function<std::unique_ptr<TPinDevice>(TDeviceArgs &args, double cyclesPerSecond,
                                              std::string &error)>
        make;
};

// Every kind `--attach` knows.
const std::vector<TPinDeviceKind> &PinDeviceKinds();

// A device from "KIND:ARGS"; null with a message when the kind or its
// arguments are wrong.
std::unique_ptr<TPinDevice> MakePinDevice(const std::string &request, double cyclesPerSecond,
                                          std::string &error);

// Devices of their own files.
std::unique_ptr<TPinDevice> MakeShiftSource(TDeviceArgs &args, double cyclesPerSecond,
                                            std::string &error);
// A 1-wire slave shaped like a DS18B20 (cOneWireDevice.cpp).
std::unique_ptr<TPinDevice> MakeOneWireSlave(TDeviceArgs &args, double cyclesPerSecond,
                                             std::string &error);
// A 24LC-style I2C EEPROM (cI2cDevice.cpp).
std::unique_ptr<TPinDevice> MakeI2cEeprom(TDeviceArgs &args, double cyclesPerSecond,
                                          std::string &error);
// A capacitor and a resistor on a pin, POT's and RCTIME's circuit (cRcDevice.cpp).
std::unique_ptr<TPinDevice> MakeRcNetwork(TDeviceArgs &args, double cyclesPerSecond,
                                          std::string &error);

} // namespace chipsim
