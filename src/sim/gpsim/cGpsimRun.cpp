#include "cGpsimRun.h"

#include <gpsim/breakpoints.h>
#include <gpsim/gpsim_time.h>
#include <gpsim/pic-instructions.h>
#include <gpsim/pic-processor.h>
#include <gpsim/processor.h>
#include <gpsim/stimuli.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace chipsim {

namespace {

uint64_t Now() {
    return get_cycles().get();
}

// Whether gpsim's watchdog runs now, a protected member reached the one way
// C++ allows: through a pointer to member taken in a derived class.
struct TWatchdogEnable : WDT {
    static bool WDT::*Member() { return &TWatchdogEnable::wdte; }
};

// Decodes the TX pin: a falling edge on an idle line starts a frame, each
// data bit is sampled in its middle, the stop bit must be high.
struct TFrameDecoder : SignalSink, TriggerObject {
    std::function<void(uint8_t)> out;
    std::function<void(uint64_t)> frameError;
    double bit = 104;
    enum { Idle, Receiving, WaitHigh } state = Idle;
    bool level = true;
    uint64_t start = 0;
    uint64_t lastEdge = 0;
    int index = 0;
    unsigned value = 0;
    unsigned errors = 0;
    // In SLEEP a chip's oscillator stops and its TX line stays where it was;
    // gpsim's UART shifts on. While frozen, gpsim's edges are not the chip's.
    bool frozen = false;
    unsigned frozenEdges = 0;

    void sampleAt(double bits) {
        const uint64_t at = start + uint64_t(std::llround(bits * bit));
        get_cycles().set_break(std::max(at, Now() + 1), this);
    }
    void setSinkState(char c) override {
        const bool high = !(c == '0' || c == 'w');
        if (frozen) {
            frozenEdges += high != level;
            return;
        }
        if (high == level)
            return;
        level = high;
        lastEdge = Now();
        if (!high && state == Idle) {
            state = Receiving;
            start = Now();
            index = 0;
            value = 0;
            sampleAt(1.5);
        } else if (high && state == WaitHigh) {
            state = Idle;
        }
    }
    void release() override {}
    void callback() override {
        if (state != Receiving)
            return;
        if (index < 8) {
            value |= unsigned(level) << index;
            ++index;
            sampleAt(1.5 + index);
            return;
        }
        if (level) {
            state = Idle;
            if (out)
                out(uint8_t(value));
            return;
        }
        // A low stop bit: no byte, and no new frame until the line is high.
        ++errors;
        state = WaitHigh;
        if (frameError)
            frameError(start);
    }
    // Nothing more to come on the line: idle for over a frame, or held by
    // SLEEP with no frame left to sample.
    bool Quiet(uint64_t now) const {
        if (frozen)
            return state != Receiving;
        return state == Idle && level && now - lastEdge > uint64_t(12 * bit);
    }
};

// Stands in front of a SLEEP instruction to note the cycle it runs at.
struct TSleepWatch : AliasedInstruction {
    std::function<void()> hook;
    explicit TSleepWatch(instruction *sleep) : AliasedInstruction(sleep) {}
    void execute() override {
        hook();
        getReplaced()->execute();
    }
};

struct TPort;

// A level as gpsim's pin state letter gives it: driven or pulled high. A
// floating pin reads low.
bool High(char c) {
    return c == '1' || c == 'W';
}

// One pin of a port: keeps its level (what the port reads) and tells its port
// when it changes.
struct TPinSink : SignalSink {
    TPort *port = nullptr;
    bool level = false;
    const bool *held = nullptr; // the TX pin: held while SLEEP has stopped the UART
    void setSinkState(char c) override;
    void release() override {}
};

struct TPort {
    char letter = 'A';
    IOPIN *pins[8] = {};
    TPinSink sinks[8];
    unsigned logged = 0; // the value last reported
    std::function<void(TPort &)> changed;

    unsigned Value() const {
        unsigned v = 0;
        for (int i = 0; i < 8; ++i)
            if (pins[i] && sinks[i].level)
                v |= 1u << i;
        return v;
    }
};

void TPinSink::setSinkState(char c) {
    if ((held && *held) || High(c) == level)
        return;
    level = High(c);
    port->changed(*port);
}

// What the outside circuit puts on one pin, as gpsim's node sees it: a
// Thevenin source. A driven level or voltage is stiff (it wins over the chip's
// own output, 150 Ohm in gpsim, as a contention would go either way); the
// pull-up is 10 kOhm to 5 V; nothing at all is a near-open circuit.
struct TWireSource : stimulus {
    TPinDrive drive = TPinDrive::Float;
    bool analog = false;
    double volts = 0;
    bool pullup = false;
    bool pulldown = false;
    // Called before each look at the source: the node is being settled again,
    // perhaps because the chip changed its pin's direction or level.
    std::function<void()> onRefresh;

    explicit TWireSource(const std::string &name) : stimulus(name.c_str(), 0.0, 1e12) {}
    void getThevenin(double &v, double &z, double &c) override {
        if (onRefresh)
            onRefresh();
        double g = 0, i = 0;
        auto add = [&](double sv, double sz) {
            g += 1.0 / sz;
            i += sv / sz;
        };
        if (analog)
            add(volts, 10);
        else if (drive == TPinDrive::Low)
            add(0, 50);
        else if (drive == TPinDrive::High)
            add(5.0, 50);
        if (pullup)
            add(5.0, 10e3);
        if (pulldown)
            add(0.0, 10e3);
        c = 0;
        if (g == 0) {
            v = 0;
            z = 1e12;
            return;
        }
        v = i / g;
        z = 1.0 / g;
    }
};

// A pin wired to the outside circuit: the pin and our source on one node.
struct TWire {
    IOPIN *pin = nullptr;
    Stimulus_Node *node = nullptr;
    std::unique_ptr<TWireSource> source;
    // Devices that drive the pin, told when the chip's own drive changes.
    std::vector<TPinDevice *> devices;
    bool chipDriving = false;
    bool chipHigh = false;
};

// One watched pin: the level it had, and the devices told of each change.
struct TLevelSink : SignalSink {
    TPinName name;
    bool level = false;
    std::vector<TPinDevice *> devices;
    TPinBus *bus = nullptr;
    void setSinkState(char c) override {
        if (High(c) == level)
            return;
        level = High(c);
        for (TPinDevice *d : devices)
            d->OnLevel(*bus, Now(), name, level);
    }
    void release() override {}
};

} // namespace

struct TGpsimRun::TImpl : TPinBus, TriggerObject {
    pic_processor *pic = nullptr;
    double cyclesPerSecond = 1e6;
    std::map<TPinName, IOPIN *> pinsByName;
    std::map<TPinName, TWire> wires;
    std::vector<std::unique_ptr<TLevelSink>> levelSinks;
    // Pin changes to come, in cycle order (insertion order within a cycle);
    // one cycle break at a time stands for the earliest.
    std::multimap<uint64_t, TPinChange> agenda;
    // Devices' wakes to come, in cycle order.
    std::multimap<uint64_t, TPinDevice *> wakes;
    uint64_t armed = 0;
    bool running = false;
    // A node is being settled: a change for this cycle only sets the source,
    // the node reads it right after.
    bool inRefresh = false;
    // A device's wake is being handled: its changes for this cycle go on at once.
    bool inWake = false;

    uint64_t Now() const override { return chipsim::Now(); }
    double CyclesPerSecond() const override { return cyclesPerSecond; }
    bool Level(const TPinName &pin) const override {
        const auto it = pinsByName.find(pin);
        return it != pinsByName.end() && High(it->second->getBitChar());
    }
    void Drive(const TPinName &pin, TPinDrive drive, uint64_t cycle) override {
        TPinChange c;
        c.pin = pin;
        c.drive = drive;
        c.cycle = cycle;
        Schedule(c);
    }
    void DriveVolts(const TPinName &pin, double volts, uint64_t cycle) override {
        TPinChange c;
        c.pin = pin;
        c.analog = true;
        c.volts = volts;
        c.cycle = cycle;
        Schedule(c);
    }
    bool ChipDrives(const TPinName &pin, bool &high) const override {
        const auto it = pinsByName.find(pin);
        if (it == pinsByName.end())
            return false;
        high = it->second->getDrivingState();
        return it->second->getDriving();
    }
    void Thresholds(const TPinName &pin, double &low, double &high) const override {
        const auto it = pinsByName.find(pin);
        if (it == pinsByName.end())
            return;
        low = it->second->get_h2l_threshold();
        high = it->second->get_l2h_threshold();
    }
    void WakeAt(TPinDevice &device, uint64_t cycle) override {
        wakes.emplace(std::max(cycle, Now() + 1), &device);
        Arm();
    }
    void Schedule(const TPinChange &c) {
        if (inRefresh && c.cycle <= Now()) {
            Set(c);
            return;
        }
        if ((!running || inWake) && c.cycle <= Now()) {
            Apply(c);
            return;
        }
        agenda.emplace(std::max(c.cycle, Now() + 1), c);
        Arm();
    }
    // Tells the devices on a pin when the chip's own drive of it changed (from
    // the node's settling, which gpsim starts at each such change).
    void ChipSync(const TPinName &name) {
        const auto it = wires.find(name);
        if (inRefresh || it == wires.end() || it->second.devices.empty())
            return;
        TWire &w = it->second;
        const bool driving = w.pin->getDriving();
        const bool high = w.pin->getDrivingState();
        if (driving == w.chipDriving && high == w.chipHigh)
            return;
        w.chipDriving = driving;
        w.chipHigh = high;
        inRefresh = true;
        for (TPinDevice *d : w.devices)
            d->OnChipDrive(*this, Now(), name, driving, high);
        inRefresh = false;
    }
    void Arm() {
        if (agenda.empty() && wakes.empty())
            return;
        uint64_t first = UINT64_MAX;
        if (!agenda.empty())
            first = agenda.begin()->first;
        if (!wakes.empty())
            first = std::min(first, wakes.begin()->first);
        // Inside the callback, entries of this cycle not yet handled are due now.
        first = std::max(first, Now() + 1);
        if (armed && armed <= first)
            return;
        if (armed)
            get_cycles().reassign_break(armed, first, this);
        else
            get_cycles().set_break(first, this);
        armed = first;
    }
    void callback() override {
        armed = 0;
        const uint64_t now = Now();
        while (!agenda.empty() && agenda.begin()->first <= now) {
            const TPinChange c = agenda.begin()->second;
            agenda.erase(agenda.begin());
            Apply(c);
        }
        // All wakes of this cycle are taken out first: a device's answer asks for
        // the next break, which must not see the others as still to come.
        std::vector<TPinDevice *> due;
        while (!wakes.empty() && wakes.begin()->first <= now) {
            due.push_back(wakes.begin()->second);
            wakes.erase(wakes.begin());
        }
        inWake = true;
        for (TPinDevice *d : due)
            d->OnWake(*this, now);
        inWake = false;
        Arm();
    }
    bool Set(const TPinChange &c) {
        const auto it = wires.find(c.pin);
        if (it == wires.end())
            return false; // every pin of a change was wired at Load
        TWireSource &s = *it->second.source;
        s.analog = c.analog;
        s.volts = c.volts;
        s.drive = c.drive;
        return true;
    }
    void Apply(const TPinChange &c) {
        if (Set(c))
            wires.find(c.pin)->second.node->update();
    }
    // Puts a pin on a node with a source of ours; false if the chip has no such pin.
    TWire *Wire(const TPinName &name) {
        const auto w = wires.find(name);
        if (w != wires.end())
            return &w->second;
        const auto p = pinsByName.find(name);
        if (p == pinsByName.end())
            return nullptr;
        TWire &wire = wires[name];
        std::string id = name.Text();
        for (char &ch : id)
            ch = ch == '.' ? '_' : char(std::tolower(static_cast<unsigned char>(ch)));
        wire.pin = p->second;
        wire.source = std::make_unique<TWireSource>("chipsim_src_" + id);
        wire.node = new Stimulus_Node(("chipsim_net_" + id).c_str());
        wire.node->attach_stimulus(wire.pin);
        wire.node->attach_stimulus(wire.source.get());
        wire.chipDriving = wire.pin->getDriving();
        wire.chipHigh = wire.pin->getDrivingState();
        wire.source->onRefresh = [this, name] { ChipSync(name); };
        wire.node->update();
        return &wire;
    }
    void Unwire() {
        for (auto &[name, wire] : wires)
            wire.source->onRefresh = nullptr;
        wakes.clear();
        for (auto &[name, wire] : wires) {
            wire.node->detach_stimulus(wire.source.get());
            wire.node->detach_stimulus(wire.pin);
            delete wire.node;
        }
        wires.clear();
        for (auto &sink : levelSinks) {
            const auto p = pinsByName.find(sink->name);
            if (p != pinsByName.end() && p->second->getMonitor())
                p->second->getMonitor()->removeSink(sink.get());
        }
        levelSinks.clear();
        if (armed)
            get_cycles().clear_break(this);
        armed = 0;
    }

    TFrameDecoder decoder;
    // SLEEP instructions watched: program memory index, gpsim's instruction.
    std::vector<std::pair<unsigned, instruction *>> sleeps;
    std::vector<std::unique_ptr<TSleepWatch>> watches;
    uint64_t sleepCycle = 0;
    IOPIN *tx = nullptr;
    TPinSink *txSink = nullptr;

    // Thaws the TX line once the chip is awake, taking up its level now.
    void Wake() {
        if (!decoder.frozen || pic->is_sleeping())
            return;
        decoder.frozen = false;
        decoder.setSinkState(tx->getBitChar());
        if (txSink)
            txSink->setSinkState(tx->getBitChar());
    }
    std::vector<std::unique_ptr<TPort>> ports;
    // Changes of the current cycle, one per port, reported once the cycle is over
    // so that pins written by one instruction make one line.
    struct TPending {
        uint64_t cycle;
        TPort *port;
        unsigned value;
    };
    std::vector<TPending> pending;
    std::function<void(uint64_t, char, unsigned)> onPort;

    void Flush(uint64_t before) {
        size_t n = 0;
        for (; n < pending.size() && pending[n].cycle < before; ++n) {
            TPending &p = pending[n];
            if (p.value != p.port->logged) {
                p.port->logged = p.value;
                if (onPort)
                    onPort(p.cycle, p.port->letter, p.value);
            }
        }
        pending.erase(pending.begin(), pending.begin() + long(n));
    }
    void Changed(TPort &port) {
        const uint64_t now = Now();
        Flush(now);
        const unsigned v = port.Value();
        for (TPending &p : pending)
            if (p.port == &port) {
                p.value = v;
                return;
            }
        pending.push_back({now, &port, v});
    }
    void Detach(IOPIN *tx) {
        Unwire();
        for (auto &p : ports)
            for (int i = 0; i < 8; ++i)
                if (p->pins[i] && p->pins[i]->getMonitor())
                    p->pins[i]->getMonitor()->removeSink(&p->sinks[i]);
        if (tx && tx->getMonitor())
            tx->getMonitor()->removeSink(&decoder);
        for (const auto &[index, original] : sleeps)
            pic->program_memory[index] = original;
        sleeps.clear();
    }
};

TGpsimRun::TGpsimRun() : m_impl(std::make_unique<TImpl>()) {}

TGpsimRun::~TGpsimRun() {
    if (m_impl->pic)
        m_impl->Detach(m_chip.TxPin());
}

uint64_t TGpsimRun::Cycles() const {
    return m_chip.Cycles();
}

unsigned TGpsimRun::FrameErrors() const {
    return m_impl->decoder.errors;
}

uint64_t TGpsimRun::SleepCycle() const {
    return m_impl->sleepCycle;
}

TRunFailure TGpsimRun::Load(const TGpsimRunConfig &config, std::string &error) {
    m_config = config;
    std::error_code noFile;
    if (!std::filesystem::is_regular_file(config.hex, noFile)) {
        error = "the hex file " + config.hex + " does not exist or is not a file";
        return TRunFailure::BadHex;
    }
    std::map<uint32_t, uint8_t> image;
    if (!TGpsimChip::ReadHexImage(config.hex, image, error))
        return TRunFailure::BadHex;
    if (image.empty()) {
        error = config.hex + " holds no program (no data records)";
        return TRunFailure::BadHex;
    }
    {
        // A file cut short loses its end record; what is left cannot be trusted.
        std::ifstream f(config.hex, std::ios::binary);
        std::string line, last;
        while (std::getline(f, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            if (!line.empty())
                last = line;
            if (last.size() >= 9 && last.compare(7, 2, "01") == 0)
                break;
        }
        if (last.size() < 9 || last.compare(7, 2, "01") != 0) {
            error = config.hex + " is not a valid Intel HEX file (no end-of-file record)";
            return TRunFailure::BadHex;
        }
    }
    if (!(config.oscHz > 0) || config.baud == 0) {
        error = "the oscillator and the baud rate must be above zero";
        return TRunFailure::Gpsim;
    }
    TGpsimChipConfig chip;
    chip.device = config.device;
    chip.program = config.hex;
    chip.oscHz = config.oscHz;
    chip.realTime = false;
    if (!m_chip.Load(chip, error)) {
        if (!ProcessorConstructorList::findByType(m_chip.ProcessorType().c_str())) {
            error = "gpsim does not know the device " + config.device + " (" +
                    m_chip.ProcessorType() + ")";
            return TRunFailure::UnknownDevice;
        }
        return error.find("UART") != std::string::npos ? TRunFailure::UnknownDevice
                                                       : TRunFailure::Gpsim;
    }
    m_chip.SetBaud(config.baud);
    m_oscHz = config.oscHz;
    m_impl->pic = dynamic_cast<pic_processor *>(m_chip.GpsimProcessor());
    if (!m_impl->pic) {
        error = "gpsim's " + m_chip.ProcessorType() + " is not a PIC";
        return TRunFailure::Gpsim;
    }
    const double cyclesPerSecond = config.oscHz / 4.0;
    m_limit = config.limitCycles ? config.limitCycles
                                 : uint64_t(std::llround(config.limitSeconds * cyclesPerSecond));

    TFrameDecoder &d = m_impl->decoder;
    d.bit = cyclesPerSecond / double(config.baud);
    d.level = m_chip.TxPin()->getState();
    d.out = [this](uint8_t b) {
        if (OnByte)
            OnByte(b);
    };
    m_impl->tx = m_chip.TxPin();
    d.frameError = [this](uint64_t at) {
        if (OnFrameError)
            OnFrameError(at);
    };
    m_chip.TxPin()->getMonitor()->addSink(&d);

    // SLEEP is 0x0063 on the 14-bit cores, 0x0003 on the PIC18.
    const unsigned sleepOpcode = m_chip.ProcessorType().rfind("p18", 0) == 0 ? 0x0003 : 0x0063;
    pic_processor *pic = m_impl->pic;
    for (unsigned i = 0; i < pic->program_memory_size(); ++i) {
        instruction *ins = pic->program_memory[i];
        if (!ins || ins->get_opcode() != sleepOpcode)
            continue;
        auto watch = std::make_unique<TSleepWatch>(ins);
        // SLEEP with IDLEN (OSCCON bit 7, PIC18) is Idle mode: the peripherals
        // keep their clock, and the UART goes on sending.
        const bool pic18 = sleepOpcode == 0x0003;
        watch->hook = [this, pic18] {
            m_impl->sleepCycle = Now();
            Register *osccon = pic18 ? m_impl->pic->registers[0xFD3] : nullptr;
            if (osccon && (osccon->get_value() & 0x80))
                return;
            m_impl->decoder.frozen = true;
            m_impl->decoder.frozenEdges = 0;
        };
        pic->program_memory[i] = watch.get();
        m_impl->sleeps.emplace_back(i, ins);
        m_impl->watches.push_back(std::move(watch));
    }

    if (OnPort) {
        m_impl->onPort = OnPort;
        Processor *cpu = m_chip.GpsimProcessor();
        std::map<char, TPort *> byLetter;
        for (int i = 1; i <= cpu->get_pin_count(); ++i) {
            IOPIN *pin = cpu->get_pin(unsigned(i));
            if (!pin || !pin->getMonitor())
                continue;
            const std::string &n = pin->name();
            if (n.size() != 6 || n.compare(0, 4, "port") != 0 || n[4] < 'a' || n[4] > 'k' ||
                n[5] < '0' || n[5] > '7')
                continue;
            const char letter = char(n[4] - 'a' + 'A');
            TPort *&port = byLetter[letter];
            if (!port) {
                m_impl->ports.push_back(std::make_unique<TPort>());
                port = m_impl->ports.back().get();
                port->letter = letter;
                port->changed = [this](TPort &p) { m_impl->Changed(p); };
            }
            const int bit = n[5] - '0';
            port->pins[bit] = pin;
            port->sinks[bit].port = port;
            if (pin == m_impl->tx) {
                port->sinks[bit].held = &m_impl->decoder.frozen;
                m_impl->txSink = &port->sinks[bit];
            }
        }
        for (auto &p : m_impl->ports) {
            for (int i = 0; i < 8; ++i)
                if (p->pins[i]) {
                    p->sinks[i].level = High(p->pins[i]->getBitChar());
                    p->pins[i]->getMonitor()->addSink(&p->sinks[i]);
                }
            p->logged = p->Value();
        }
    }
    return WireOutside(config, error) ? TRunFailure::None : TRunFailure::BadPin;
}

bool TGpsimRun::WireOutside(const TGpsimRunConfig &config, std::string &error) {
    TImpl &m = *m_impl;
    m.cyclesPerSecond = config.oscHz / 4.0;
    Processor *cpu = m_chip.GpsimProcessor();
    for (int i = 1; i <= cpu->get_pin_count(); ++i) {
        IOPIN *pin = cpu->get_pin(unsigned(i));
        if (!pin)
            continue;
        const std::string &n = pin->name();
        if (n.size() == 6 && n.compare(0, 4, "port") == 0 && n[4] >= 'a' && n[4] <= 'k' &&
            n[5] >= '0' && n[5] <= '7')
            m.pinsByName[TPinName{char(n[4] - 'a' + 'A'), n[5] - '0'}] = pin;
    }
    auto wire = [&](const TPinName &name) -> TWire * {
        if (TWire *w = m.Wire(name)) {
            if (w->pin == m_chip.RxPin() && !config.input.empty()) {
                error =
                    name.Text() + " is the UART's RX pin, which --input frames; give one of them";
                return nullptr;
            }
            return w;
        }
        error = "the device " + config.device + " has no pin " + name.Text();
        return nullptr;
    };
    for (const TPinName &p : config.pullups) {
        TWire *w = wire(p);
        if (!w)
            return false;
        w->source->pullup = true;
        w->node->update();
    }
    for (const TPinName &p : config.pulldowns) {
        TWire *w = wire(p);
        if (!w)
            return false;
        w->source->pulldown = true;
        w->node->update();
    }
    std::vector<TPinChange> changes = config.changes;
    for (const TSerialIn &line : config.serialIns) {
        // Levels of a frame, LSB first: start 0, data, parity, stop 1.
        const double bit = m.cyclesPerSecond / line.baud;
        const int frameBits = 2 + line.dataBits + (line.parity == 'N' ? 0 : 1);
        auto level = [&](bool one, uint64_t at) {
            TPinChange c;
            c.pin = line.pin;
            c.drive = one != line.inverted ? TPinDrive::High : TPinDrive::Low;
            c.cycle = at;
            changes.push_back(c);
        };
        level(true, 0); // idle from reset on
        for (size_t k = 0; k < line.bytes.size(); ++k) {
            const unsigned b = uint8_t(line.bytes[k]) & ((1u << line.dataBits) - 1);
            unsigned ones = 0;
            for (int i = 0; i < line.dataBits; ++i)
                ones += (b >> i) & 1u;
            std::vector<bool> frame{false};
            for (int i = 0; i < line.dataBits; ++i)
                frame.push_back((b >> i) & 1u);
            if (line.parity != 'N')
                frame.push_back(line.parity == 'E' ? (ones & 1u) : !(ones & 1u));
            frame.push_back(true);
            const double start = double(line.cycle) + double(k) * frameBits * bit;
            for (size_t i = 0; i < frame.size(); ++i)
                level(frame[i], uint64_t(std::llround(start + double(i) * bit)));
        }
    }
    for (const TPinChange &c : changes)
        if (!wire(c.pin))
            return false;
    for (const auto &device : config.devices) {
        for (const TPinName &p : device->Driven()) {
            TWire *w = wire(p);
            if (!w)
                return false;
            w->devices.push_back(device.get());
        }
        for (const TPinName &p : device->Watched()) {
            const auto it = m.pinsByName.find(p);
            if (it == m.pinsByName.end() || !it->second->getMonitor()) {
                error = "the device " + config.device + " has no pin " + p.Text();
                return false;
            }
            TLevelSink *sink = nullptr;
            for (auto &s : m.levelSinks)
                if (s->name == p)
                    sink = s.get();
            if (!sink) {
                m.levelSinks.push_back(std::make_unique<TLevelSink>());
                sink = m.levelSinks.back().get();
                sink->name = p;
                sink->bus = &m;
                sink->level = High(it->second->getBitChar());
                it->second->getMonitor()->addSink(sink);
            }
            sink->devices.push_back(device.get());
        }
    }
    // Changes of one cycle keep the order they were given in.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const TPinChange &a, const TPinChange &b) { return a.cycle < b.cycle; });
    for (const TPinChange &c : changes)
        m.Schedule(c);
    for (const auto &device : config.devices)
        device->Start(m);
    return true;
}

TRunStop TGpsimRun::Run() {
    const auto wallStart = std::chrono::steady_clock::now();
    const double bit = m_impl->decoder.bit;
    const bool hasInput = !m_config.input.empty();
    const uint64_t inputAt =
        uint64_t(std::llround(m_config.inputDelaySeconds * m_oscHz / 4.0)) + Cycles();
    // The framer sends byte after byte; one bit time more for the last stop bit.
    const uint64_t inputEnd =
        inputAt + uint64_t(std::ceil((10.0 * double(m_config.input.size()) + 1) * bit));
    bool inputSent = false;
    const uint64_t slice = std::max<uint64_t>(1, m_config.sleepCheckCycles);
    TRunStop stop = TRunStop::Limit;
    m_impl->running = true;
    for (;;) {
        const uint64_t now = Cycles();
        if (hasInput && !inputSent && now >= inputAt) {
            m_chip.Send(reinterpret_cast<const uint8_t *>(m_config.input.data()),
                        m_config.input.size());
            inputSent = true;
        }
        const bool wdt = m_impl->pic->wdt.*TWatchdogEnable::Member();
        // Asleep with no watchdog, no byte left to come and the line quiet: a
        // chip in that state never wakes.
        if (m_impl->pic->is_sleeping() && !wdt && (!hasInput || (inputSent && now >= inputEnd)) &&
            m_impl->decoder.Quiet(now)) {
            stop = TRunStop::Slept;
            break;
        }
        if (now >= m_limit)
            break;
        uint64_t next = std::min(m_limit, now + slice);
        if (hasInput && !inputSent)
            next = std::min(next, inputAt);
        m_chip.RunCycles(next - now);
        m_impl->Flush(Cycles());
        m_impl->Wake();
    }
    m_impl->running = false;
    m_impl->Flush(UINT64_MAX);
    m_uartBusyAtSleep = stop == TRunStop::Slept && m_impl->decoder.frozenEdges > 0;
    m_wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return stop;
}

} // namespace chipsim
