/*
 * Turns command-line text into pin names, cycle counts, pin changes, serial input and devices, and
 * holds the table of device kinds that `--attach` knows. MakePinDevice splits "KIND:ARGS", finds
 * the kind in PinDeviceKinds, and fills a TDeviceArgs map from ARGS. It then calls that kind's
 * make function, which takes its keys out through Text, Pin and Time. Any key no accessor took
 * makes the request fail. TShiftSource puts a bit string on a data pin, one bit per chosen clock
 * edge. Every failure comes back as false or null with a message in the error string.
 */
#include "cPinDevice.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace chipsim {

// Works on an upper-cased copy, so "portc.5" gives port 'C', bit 5. It accepts only PORT, a letter
// A..K, a dot and a digit 0..7, and writes pin only after every check has passed.
bool ParsePinName(const std::string &text, TPinName &pin) {
    std::string t;
    for (char c : text)
        t += char(std::toupper(static_cast<unsigned char>(c)));
    if (t.size() != 7 || t.compare(0, 4, "PORT") != 0 || t[4] < 'A' || t[4] > 'K' || t[5] != '.' ||
        t[6] < '0' || t[6] > '7')
        return false;
    pin.port = t[4];
    pin.bit = t[6] - '0';
    return true;
}

// Signs are rejected before strtod, which would accept them. The unit is whatever follows the
// number and must match exactly, so "1500 us" with a space fails.
bool ParseSimTime(const std::string &text, double cyclesPerSecond, uint64_t &cycles) {
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // NaN fails !(v >= 0), and anything above 1e15, infinity included, is refused.
    if (errno != 0 || end == text.c_str() || !(v >= 0) || v > 1e15)
        return false;
    const std::string unit(end);
    double c = 0;
    if (unit.empty()) {
        // Cycles are whole.
        if (v != std::floor(v))
            return false;
        c = v;
    } else if (unit == "us") {
        c = v * 1e-6 * cyclesPerSecond;
    } else if (unit == "ms") {
        c = v * 1e-3 * cyclesPerSecond;
    } else if (unit == "s") {
        c = v * cyclesPerSecond;
    } else {
        return false;
    }
    // Rounds to the nearest cycle, halves away from zero: at 1e6 cycles per second, "2.5ms" gives
    // 2500 and "0.5us" gives 1.
    cycles = uint64_t(std::llround(c));
    return true;
}

bool ParsePinChange(const std::string &text, double cyclesPerSecond, TPinChange &change,
                    std::string &error) {
    const size_t eq = text.find('=');
    const size_t at = text.find('@');
    // A '@' before the '=' (as in "PORTB.0@5=1") is refused here instead of giving a pin name that
    // contains '@'.
    if (eq == std::string::npos || (at != std::string::npos && at < eq)) {
        error = "\"" + text + "\" is not PIN=LEVEL@TIME (PORTB.0=1@1500us)";
        return false;
    }
    if (!ParsePinName(text.substr(0, eq), change.pin)) {
        error = "\"" + text.substr(0, eq) + "\" is not a pin (PORTB.0)";
        return false;
    }
    // The level is the text between '=' and '@', or everything after '=' when there is no '@'.
    const std::string level =
        text.substr(eq + 1, at == std::string::npos ? std::string::npos : at - eq - 1);
    change.analog = false;
    if (level == "0") {
        change.drive = TPinDrive::Low;
    } else if (level == "1") {
        change.drive = TPinDrive::High;
    } else if (level == "Z" || level == "z") {
        change.drive = TPinDrive::Float;
    } else if (level.size() > 1 && (level.back() == 'V' || level.back() == 'v')) {
        const std::string number = level.substr(0, level.size() - 1);
        char *end = nullptr;
        errno = 0;
        const double v = std::strtod(number.c_str(), &end);
        if (errno || *end || !(v >= 0 && v <= 5.5)) {
            error = "\"" + level + "\" is not a voltage from 0V to 5.5V";
            return false;
        }
        change.analog = true;
        change.volts = v;
    } else {
        error = "\"" + level + "\" is not a level (0, 1, Z or a voltage such as 2.5V)";
        return false;
    }
    // Without "@TIME" the change happens at cycle 0.
    change.cycle = 0;
    if (at != std::string::npos &&
        !ParseSimTime(text.substr(at + 1), cyclesPerSecond, change.cycle)) {
        error = "\"" + text.substr(at + 1) + "\" is not a time (cycles, or with us, ms, s)";
        return false;
    }
    return true;
}

bool ParseSerialIn(const std::string &text, double cyclesPerSecond, TSerialIn &serial,
                   std::string &error) {
    // Only the first three colons split the fields, so TEXT may hold colons:
    // "PORTB.1:2400:T7E@5ms:a:b" gives baud 2400, format T7E, a start at 5 ms and bytes "a:b".
    size_t c1 = text.find(':');
    size_t c2 = c1 == std::string::npos ? c1 : text.find(':', c1 + 1);
    size_t c3 = c2 == std::string::npos ? c2 : text.find(':', c2 + 1);
    if (c3 == std::string::npos) {
        error = "\"" + text + "\" is not PIN:BAUD:POLARITY:TEXT (PORTB.1:2400:T:hello)";
        return false;
    }
    if (!ParsePinName(text.substr(0, c1), serial.pin)) {
        error = "\"" + text.substr(0, c1) + "\" is not a pin (PORTB.1)";
        return false;
    }
    const std::string baud = text.substr(c1 + 1, c2 - c1 - 1);
    char *end = nullptr;
    errno = 0;
    serial.baud = std::strtod(baud.c_str(), &end);
    // A fractional baud such as 2400.5 passes. The empty check stops "" from slipping through,
    // since strtod consumes nothing there and *end is already the terminator.
    if (errno || baud.empty() || *end || !(serial.baud >= 10 && serial.baud <= 1e7)) {
        error = "\"" + baud + "\" is not a baud rate (10 to 10000000)";
        return false;
    }
    std::string format = text.substr(c2 + 1, c3 - c2 - 1);
    // The 10 ms default, for example 10000 cycles at 1e6 cycles per second, is set first so that
    // an "@TIME" in the format replaces it.
    serial.cycle = uint64_t(std::llround(0.01 * cyclesPerSecond));
    const size_t at = format.find('@');
    if (at != std::string::npos) {
        if (!ParseSimTime(format.substr(at + 1), cyclesPerSecond, serial.cycle)) {
            error = "\"" + format.substr(at + 1) + "\" is not a time (cycles, or with us, ms, s)";
            return false;
        }
        // The start time is cut off so that only the polarity and framing letters are checked
        // below.
        format.erase(at);
    }
    // The size test comes first, so an empty format never reads format[0].
    const bool ok =
        (format.size() == 1 || format.size() == 3) && (format[0] == 'T' || format[0] == 'N') &&
        (format.size() == 1 || ((format[1] == '7' || format[1] == '8') &&
                                (format[2] == 'N' || format[2] == 'E' || format[2] == 'O')));
    if (!ok) {
        error = "\"" + format +
                "\" is not a line format (T or N, then 7 or 8 data bits with "
                "parity N, E or O: T, N, T7E, N8O)";
        return false;
    }
    serial.inverted = format[0] == 'N';
    // The one-letter form T or N means 8 data bits and no parity.
    serial.dataBits = format.size() == 3 ? format[1] - '0' : 8;
    serial.parity = format.size() == 3 ? format[2] : 'N';
    serial.bytes = text.substr(c3 + 1);
    return true;
}

bool TDeviceArgs::Parse(const std::string &text, std::string &error) {
    m_values.clear();
    size_t at = 0;
    // Using <= lets the item after the last comma be handled. Empty items from ",,", a trailing
    // comma or empty text are skipped.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string item = text.substr(at, comma - at);
        at = comma + 1;
        if (item.empty())
            continue;
        // Only the first '=' splits, so a value may contain '=' or be empty ("rom=").
        const size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "\"" + item + "\" is not key=value";
            return false;
        }
        std::string key = item.substr(0, eq);
        // Keys are lower-cased and values kept as typed, so "Pin=..,pin=.." fails as "pin is given
        // twice".
        for (char &c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!m_values.emplace(key, item.substr(eq + 1)).second) {
            error = key + " is given twice";
            return false;
        }
    }
    return true;
}

// A key that is found is erased, so Rest later names only keys that nothing read. A missing
// optional key returns true and leaves value holding the caller's default.
bool TDeviceArgs::Text(const std::string &key, std::string &value, std::string &error,
                       bool required) {
    const auto it = m_values.find(key);
    if (it == m_values.end()) {
        if (required)
            error = "it needs " + key + "=";
        return !required;
    }
    value = it->second;
    m_values.erase(it);
    return true;
}

bool TDeviceArgs::Pin(const std::string &key, TPinName &pin, std::string &error) {
    std::string text;
    if (!Text(key, text, error, true))
        return false;
    if (!ParsePinName(text, pin)) {
        error = key + "=" + text + " is not a pin (PORTB.1)";
        return false;
    }
    return true;
}

// When the key is missing or empty, cycles keeps its default. The result is then whether error is
// empty, since an optional Text lookup never writes it.
bool TDeviceArgs::Time(const std::string &key, double cyclesPerSecond, uint64_t &cycles,
                       std::string &error) {
    std::string text;
    if (!Text(key, text, error, false) || text.empty())
        return error.empty();
    if (!ParseSimTime(text, cyclesPerSecond, cycles)) {
        error = key + "=" + text + " is not a time (cycles, or with us, ms, s)";
        return false;
    }
    return true;
}

// The map is ordered, so leftover keys come out sorted and joined by ", ", for example "foo,
// speed".
std::string TDeviceArgs::Rest() const {
    std::string rest;
    for (const auto &[key, value] : m_values)
        rest += (rest.empty() ? "" : ", ") + key;
    return rest;
}

const std::vector<TPinDeviceKind> &PinDeviceKinds() {
    // Built once on first use. MakePinDevice compares each name exactly, in this order.
    static const std::vector<TPinDeviceKind> kinds{
        {"shift",
         "shift:clock=PIN,data=PIN,bits=0110...|value=N[,count=8][,order=msb|lsb]"
         "[,edge=rise|fall][,first=start|edge][,after=0|1][,delay=CYCLES]\n"
         "      a clocked shift source (SHIFTIN's partner): puts bit after bit on data, the\n"
         "      next one on each clock edge (default rise); first=start puts the first bit\n"
         "      on at once, first=edge on the first edge; after the last bit, data stays at\n"
         "      after (default 0); delay is its reaction time (default 1 cycle)",
         MakeShiftSource},
        {"onewire",
         "onewire:pin=PIN[,rom=16 HEX DIGITS][,scratch=18 HEX DIGITS]\n"
         "      a 1-wire slave like a DS18B20 (needs --pullup on its pin): presence after a\n"
         "      reset, READ ROM 33, SKIP ROM CC, READ SCRATCHPAD BE, WRITE SCRATCHPAD 4E;\n"
         "      rom in the order sent (family code first), scratch its 9 bytes",
         MakeOneWireSlave},
        {"i2ceeprom",
         "i2ceeprom:sda=PIN,scl=PIN[,a=0..7][,abytes=1|2][,size=N][,data=HEX][,stretch=TIME]\n"
         "      a 24LC-style I2C EEPROM (needs --pullup on sda and scl): address 0x50|a,\n"
         "      abytes word address bytes (default 2), size bytes (default 32768, 0xFF),\n"
         "      data its first bytes; stretch holds SCL low that long after each byte",
         MakeI2cEeprom},
        {"rc",
         "rc:pin=PIN,r=OHM,c=FARAD[,to=gnd|vdd][,rs=OHM][,v0=VOLTS]\n"
         "      a capacitor c from the pin to ground and a resistor r across it (to=gnd,\n"
         "      POT's circuit) or from the pin to 5 V (to=vdd); values such as 10k, 100n,\n"
         "      0.1u. While the chip drives the pin the capacitor follows it through rs\n"
         "      (default 50 Ohm); while the pin is an input it charges or discharges\n"
         "      through r (tau = r x c); the pin reads low below the pin's input\n"
         "      threshold in gpsim (1.0 V), high above its other one (2.0 V); v0 is the\n"
         "      capacitor's voltage at reset (default 0)",
         MakeRcNetwork},
    };
    return kinds;
}

std::unique_ptr<TPinDevice> MakePinDevice(const std::string &request, double cyclesPerSecond,
                                          std::string &error) {
    // A request without a colon is all kind and has empty arguments.
    const size_t colon = request.find(':');
    const std::string kind = request.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : request.substr(colon + 1);
    for (const TPinDeviceKind &k : PinDeviceKinds()) {
        if (kind != k.name)
            continue;
        TDeviceArgs args;
        std::unique_ptr<TPinDevice> device;
        if (args.Parse(rest, error))
            device = k.make(args, cyclesPerSecond, error);
        // Leftover keys are checked only once the device has been built, so
        // "shift:clock=PORTB.0,data=PORTB.1,bits=01,speed=2" fails with "unknown setting(s)
        // speed".
        if (device && !args.Rest().empty()) {
            error = "unknown setting(s) " + args.Rest();
            device.reset();
        }
        // Every failure from a known kind gets the request as its prefix.
        if (!device)
            error = "--attach " + request + ": " + error;
        return device;
    }
    error =
        "--attach " + request + ": no device of the kind \"" + kind + "\" (chipsim --run --help)";
    return nullptr;
}

namespace {

// Bit after bit onto a data pin, advanced by a clock the chip drives: the
// partner of SHIFTIN (a 74HC165 or a sensor's data output).
class TShiftSource : public TPinDevice {
public:
    TPinName clock, data;
    std::string bits; // '0'/'1', in the order they go out
    bool rising = true;
    bool firstAtStart = true;
    bool after = false;
    uint64_t delay = 1;
    // The index of the next bit in bits to put out. It stops at bits.size(), after which every
    // edge gives the after level.
    size_t next = 0;

    std::vector<TPinName> Watched() const override { return {clock}; }
    std::vector<TPinName> Driven() const override { return {data}; }
    void Start(TPinBus &bus) override {
        // With first=start the first bit is on the pin at cycle 0. Otherwise the pin holds the
        // after level until the first edge.
        if (firstAtStart)
            PutNext(bus, 0);
        else
            bus.Drive(data, after ? TPinDrive::High : TPinDrive::Low, 0);
    }
    void OnLevel(TPinBus &bus, uint64_t cycle, const TPinName &, bool level) override {
        // When rising is true a high level marks the edge; when false, a low one does. Each such
        // edge puts the next bit on delay cycles later.
        if (level == rising)
            PutNext(bus, cycle + delay);
    }

private:
    void PutNext(TPinBus &bus, uint64_t at) {
        const bool one = next < bits.size() ? bits[next] == '1' : after;
        if (next < bits.size())
            ++next;
        bus.Drive(data, one ? TPinDrive::High : TPinDrive::Low, at);
    }
};

} // namespace

std::unique_ptr<TPinDevice> MakeShiftSource(TDeviceArgs &args, double cyclesPerSecond,
                                            std::string &error) {
    auto d = std::make_unique<TShiftSource>();
    // Both pins are required, unlike the keys below.
    if (!args.Pin("clock", d->clock, error) || !args.Pin("data", d->data, error))
        return nullptr;
    if (d->clock == d->data) {
        error = "clock and data are the same pin";
        return nullptr;
    }
    // These defaults stand for keys that are not given. Text overwrites them only when a key is
    // present.
    std::string bits, value, count = "8", order = "msb", edge = "rise", first = "start",
                             after = "0";
    if (!args.Text("bits", bits, error, false) || !args.Text("value", value, error, false) ||
        !args.Text("count", count, error, false) || !args.Text("order", order, error, false) ||
        !args.Text("edge", edge, error, false) || !args.Text("first", first, error, false) ||
        !args.Text("after", after, error, false) ||
        !args.Time("delay", cyclesPerSecond, d->delay, error))
        return nullptr;
    // Exactly one of the two must be given. "bits=" with nothing after it counts as not given.
    if (bits.empty() == value.empty()) {
        error = "give one of bits= and value=";
        return nullptr;
    }
    if (!bits.empty()) {
        if (bits.find_first_not_of("01") != std::string::npos) {
            error = "bits=" + bits + " takes only 0 and 1";
            return nullptr;
        }
        d->bits = bits;
    } else {
        char *end = nullptr;
        errno = 0;
        // Base 0 accepts hex with 0x and octal with a leading 0 as well as decimal. The '-' test
        // is needed because strtoull accepts a minus sign and wraps the value.
        const unsigned long long v = std::strtoull(value.c_str(), &end, 0);
        char *cend = nullptr;
        const unsigned long n = std::strtoul(count.c_str(), &cend, 10);
        if (errno || *end || value[0] == '-' || *cend || n < 1 || n > 64 ||
            (n < 64 && (v >> n) != 0)) {
            error = "value=" + value + " does not fit count=" + count + " bits (1..64)";
            return nullptr;
        }
        if (order != "msb" && order != "lsb") {
            error = "order is msb or lsb";
            return nullptr;
        }
        // With value=1 and count=4, msb gives "0001" and lsb gives "1000". Order is checked only
        // on this path; with bits= it is still read and so not reported as left over.
        for (unsigned long i = 0; i < n; ++i) {
            const unsigned long b = order == "msb" ? n - 1 - i : i;
            d->bits += ((v >> b) & 1u) ? '1' : '0';
        }
    }
    if ((edge != "rise" && edge != "fall") || (first != "start" && first != "edge") ||
        (after != "0" && after != "1")) {
        error = "edge is rise or fall, first is start or edge, after is 0 or 1";
        return nullptr;
    }
    d->rising = edge == "rise";
    d->firstAtStart = first == "start";
    d->after = after == "1";
    // A delay of 0 becomes 1 cycle, so an answer never lands in the same cycle as its clock edge.
    d->delay = std::max<uint64_t>(1, d->delay);
    return d;
}

} // namespace chipsim
