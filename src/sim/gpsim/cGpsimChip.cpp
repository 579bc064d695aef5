#include "cGpsimChip.h"
#include "cGpsimFiles.h"
#include "cSimPty.h"

#include <gpsim/16bit-processors.h>
#include <gpsim/breakpoints.h>
#include <gpsim/eeprom.h>
#include <gpsim/gpsim_time.h>
#include <gpsim/interface.h>
#include <gpsim/pic-processor.h>
#include <gpsim/sim_context.h>
#include <gpsim/stimuli.h>
#include <gpsim/trigger.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

namespace chipsim {

namespace {

bool s_coreReady = false;
bool s_loaded = false;

uint64_t Now() {
    return get_cycles().get();
}

// Halts the run loop at the end of a slice.
struct TSliceEnd : TriggerObject {
    void callback() override { get_bp().halt(); }
};

// Releases MCLR. It must run inside the cycle count: an idle processor only
// leaves its idle phase when a callback there tells it to.
struct TResetEnd : TriggerObject {
    Processor *cpu = nullptr;
    void callback() override { cpu->reset(EXIT_RESET); }
};

// Frames queued bytes onto the chip's RX pin: start bit, 8 data bits LSB
// first, stop bit, each edge on the cycle the host's rate puts it.
struct TRxFramer : TriggerObject {
    IOPIN *pin = nullptr;
    // The next byte and the bit time (cycles) of the rate it was sent at.
    std::function<bool(uint8_t &, double &)> next;
    bool busy = false;
    uint64_t start = 0;
    double bit = 0;
    int index = 0;
    unsigned frame = 0;

    void drive(bool level) { pin->forceDrivenState(level ? '1' : '0'); }
    void schedule() {
        const uint64_t at = start + uint64_t(std::llround((index + 1) * bit));
        get_cycles().set_break(std::max(at, Now() + 1), this);
    }
    // Starts the next frame if one is queued and the line is idle.
    void Kick() {
        if (busy)
            return;
        uint8_t b = 0;
        if (!next(b, bit))
            return;
        busy = true;
        frame = (1u << 9) | (unsigned(b) << 1); // start 0, data, stop 1
        start = Now();
        index = 0;
        drive(false);
        schedule();
    }
    void callback() override {
        ++index;
        if (index < 10) {
            drive((frame >> index) & 1u);
            schedule();
            return;
        }
        busy = false; // the stop bit has been on the line for a whole bit
        Kick();
    }
};

// Decodes what the chip puts on its TX pin, sampling each bit in its middle.
struct TTxDecoder : SignalSink, TriggerObject {
    std::function<void(uint8_t)> out;
    std::function<double()> bitCycles;
    enum { Idle, Receiving, WaitHigh } state = Idle;
    bool level = true;
    uint64_t start = 0;
    double bit = 0;
    int index = 0;
    unsigned value = 0;

    void setSinkState(char c) override {
        const bool high = !(c == '0' || c == 'w');
        if (high == level)
            return;
        level = high;
        if (!high && state == Idle) {
            state = Receiving;
            start = Now();
            bit = bitCycles();
            index = 0;
            value = 0;
            get_cycles().set_break(start + uint64_t(std::llround(1.5 * bit)), this);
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
            const uint64_t at = start + uint64_t(std::llround((1.5 + index) * bit));
            get_cycles().set_break(std::max(at, Now() + 1), this);
            return;
        }
        // The stop bit: low there is a frame error, which a serial port hands
        // on as a NUL byte; a new frame starts only after the line is high.
        if (out)
            out(level ? uint8_t(value) : uint8_t(0));
        state = level ? Idle : WaitHigh;
    }
};

// gpsim's erase block size, a protected member, reached the one way C++
// allows: through a pointer to member taken in a derived class.
struct TEraseBlockSize : EEPROM_EXTND {
    static int EEPROM_EXTND::*Member() { return &TEraseBlockSize::erase_block_size; }
};

// PIC18 self-programming as the data sheet has it, where gpsim differs. In
// front of EECON1: gpsim finishes a program-memory write or erase inside the
// instruction that sets WR, sets WR again from the value that instruction
// wrote, and keeps it set for good (and with it every EEPROM read: RD is
// ignored while WR is set); its erase writes 0000 where a chip reads FFFF,
// as new instruction objects, each of which costs gpsim a search of its
// symbol table when it is replaced (tens of milliseconds per block near the
// top of a 64 KB part). gpsim's own erase is switched off (erase block size
// 0); after the instruction that sets WR this clears WR and, for an erase,
// returns the 64-byte block to gpsim's unprogrammed word, which reads FFFF
// as on a chip (see Load). The firmware's next instruction sees what a chip
// shows.
struct TFlashControl : BreakpointRegister {
    EEPROM *ee;
    // Instruction objects taken out of erased words; never deleted (see put):
    // a few megabytes for a whole chip programmed many times over.
    std::vector<instruction *> retired;
    TFlashControl(Processor *cpu, EEPROM *e)
        : BreakpointRegister(cpu, nullptr, int(e->get_reg_eecon1()->address), 0), ee(e) {}
    ~TFlashControl() override { clear(); }
    void put(unsigned int v) override {
        EECON2 *con2 = ee->get_reg_eecon2();
        const bool wasWriting = con2->is_writing();
        getReplaced()->put(v);
        EECON1 *con1 = ee->get_reg_eecon1();
        const unsigned now = con1->value.get();
        if (wasWriting || con2->is_writing() || !(now & EECON1::WR) || !(now & EECON1::EEPGD))
            return; // nothing started, or an EEPROM write that ends by itself
        con1->value.put(now & ~unsigned(EECON1::WR));
        if (now & EECON1::FREE) {
            Processor *cpu = get_cpu();
            const unsigned ptr = (cpu->registers[0xFF8]->get_value() << 16) |
                                 (cpu->registers[0xFF7]->get_value() << 8) |
                                 cpu->registers[0xFF6]->get_value();
            for (unsigned a = ptr & ~63u; a < (ptr & ~63u) + 64; a += 2) {
                // gpsim deletes an instruction object at the cost of a search
                // through its symbol table (tens of milliseconds a block on a
                // programmed chip, more than the host's reply time on a busy
                // machine): the object is retired instead and the word becomes
                // gpsim's unprogrammed one, which reads FFFF (see Load).
                const unsigned index = cpu->map_pm_address2index(int(a));
                if (index < cpu->program_memory_size()) {
                    instruction *&slot = cpu->program_memory[index];
                    if (slot && slot != &cpu->bad_instruction) {
                        retired.emplace_back(slot);
                        slot = &cpu->bad_instruction;
                    }
                }
                // gpsim keeps a word that does not decode; it is written over.
                if (cpu->get_program_memory_at_address(a) != 0xFFFF)
                    cpu->init_program_memory(a, 0xFFFF);
            }
        }
    }
    void put_value(unsigned int v) override { getReplaced()->put_value(v); }
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The UART pins by package pin name. Most parts put the UART on RC6/RC7.
void UartPins(const std::string &type, std::string &rx, std::string &tx) {
    static const std::set<std::string> portB12 = {"p16f627", "p16f628", "p16f627a", "p16f628a",
                                                  "p16f648a"};
    static const std::set<std::string> portB25 = {"p16f87", "p16f88"};
    // 14-pin enhanced parts: RC5/RC4 while APFCON keeps its reset value.
    static const std::set<std::string> portC54 = {"p16f1823", "p16f1825"};
    if (portB12.count(type)) {
        rx = "portb1", tx = "portb2";
    } else if (portB25.count(type)) {
        rx = "portb2", tx = "portb5";
    } else if (portC54.count(type)) {
        rx = "portc5", tx = "portc4";
    } else {
        rx = "portc7", tx = "portc6";
    }
}

// An Intel HEX file as a byte map. False with a message on a malformed file.
bool ReadHex(const std::string &path, std::map<uint32_t, uint8_t> &bytes, std::string &error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "the build " + path + " cannot be read";
        return false;
    }
    std::string line;
    uint32_t upper = 0;
    int number = 0;
    bool ended = false;
    auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    while (!ended && number < 2000000 && std::getline(f, line)) {
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty())
            continue;
        std::vector<uint8_t> rec;
        bool ok = line[0] == ':' && line.size() % 2 == 1 && line.size() >= 11;
        for (size_t i = 1; ok && i + 1 < line.size(); i += 2) {
            const int hi = digit(line[i]), lo = digit(line[i + 1]);
            ok = hi >= 0 && lo >= 0;
            rec.push_back(uint8_t(hi * 16 + lo));
        }
        uint8_t sum = 0;
        for (uint8_t b : rec)
            sum = uint8_t(sum + b);
        if (!ok || rec.size() != size_t(rec[0]) + 5 || sum != 0) {
            error = path + " is not a valid Intel HEX file (line " + std::to_string(number) + ")";
            return false;
        }
        const uint32_t addr = (uint32_t(rec[1]) << 8) | rec[2];
        switch (rec[3]) {
        case 0:
            for (size_t i = 0; i < rec[0]; ++i)
                bytes[upper + addr + uint32_t(i)] = rec[4 + i];
            break;
        case 1:
            ended = true;
            break;
        case 2:
            upper = rec[0] == 2 ? ((uint32_t(rec[4]) << 8) | rec[5]) << 4 : upper;
            break;
        case 4:
            upper = rec[0] == 2 ? ((uint32_t(rec[4]) << 8) | rec[5]) << 16 : upper;
            break;
        default:
            break;
        }
    }
    return true;
}

// gpsim's reader takes every record as starting on a whole program word, so a
// record at an odd byte address (gpasm's PIC18 configuration bytes) lands one
// byte early. Written back word by word, the half a build leaves out erased.
bool WriteWordHex(const std::map<uint32_t, uint8_t> &bytes, const std::string &path) {
    std::map<uint32_t, uint8_t> words;
    for (const auto &[a, b] : bytes) {
        const uint32_t even = a & ~1u;
        if (!words.count(even)) {
            words[even] = 0xFF;
            words[even + 1] = 0xFF;
        }
        words[a] = b;
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    char buf[80];
    uint32_t upper = 0xFFFFFFFFu;
    for (auto it = words.begin(); it != words.end();) {
        const uint32_t start = it->first;
        if ((start >> 16) != upper) {
            upper = start >> 16;
            const uint8_t sum = uint8_t(-(2 + 4 + (upper >> 8) + (upper & 0xFF)));
            std::snprintf(buf, sizeof buf, ":02000004%04X%02X\n", unsigned(upper), unsigned(sum));
            f << buf;
        }
        std::vector<uint8_t> data;
        uint32_t next = start;
        while (it != words.end() && it->first == next && data.size() < 16 &&
               (next >> 16) == upper) {
            data.push_back(it->second);
            ++it, ++next;
        }
        uint8_t sum = uint8_t(data.size() + ((start >> 8) & 0xFF) + (start & 0xFF));
        std::string rec;
        std::snprintf(buf, sizeof buf, ":%02X%04X00", unsigned(data.size()),
                      unsigned(start & 0xFFFF));
        rec = buf;
        for (uint8_t b : data) {
            std::snprintf(buf, sizeof buf, "%02X", b);
            rec += buf;
            sum = uint8_t(sum + b);
        }
        std::snprintf(buf, sizeof buf, "%02X\n", unsigned(uint8_t(-sum)));
        f << rec << buf;
    }
    f << ":00000001FF\n";
    return bool(f);
}

} // namespace

struct TGpsimChip::TImpl {
    Processor *cpu = nullptr;
    std::unique_ptr<TFlashControl> flashControl; // PIC18: watches EECON1
    IOPIN *rx = nullptr;
    IOPIN *tx = nullptr;
    TSliceEnd sliceEnd;
    TResetEnd resetEnd;
    TRxFramer framer;
    TTxDecoder decoder;
    double fosc = 4e6;
    std::mutex outLock;
    TOutput out;
};

TGpsimChip::TGpsimChip() : m_impl(std::make_unique<TImpl>()) {}

TGpsimChip::~TGpsimChip() {
    Stop();
}

std::string TGpsimChip::ProcessorName(const std::string &device) {
    std::string n = Lower(device);
    n.erase(std::remove_if(n.begin(), n.end(), [](unsigned char c) { return std::isspace(c); }),
            n.end());
    if (n.rfind("pic", 0) == 0)
        n = n.substr(3);
    if (!n.empty() && n[0] != 'p')
        n = "p" + n;
    return n;
}

bool TGpsimChip::Load(const TGpsimChipConfig &config, std::string &error) {
    if (s_loaded) {
        error = "one simulated chip per process";
        return false;
    }
    std::error_code noFile;
    if (!std::filesystem::is_regular_file(config.program, noFile)) {
        error = "the build " + config.program + " cannot be read";
        return false;
    }
    if (!(config.oscHz > 0)) {
        error = "the oscillator frequency must be above zero";
        return false;
    }
    if (!s_coreReady) {
        initialize_gpsim_core();
        initialization_is_complete();
        s_coreReady = true;
    }
    m_processorType = ProcessorName(config.device);
    const bool pic18 = m_processorType.rfind("p18", 0) == 0;
    const std::string lower = Lower(config.program);
    const bool isHex = lower.size() > 4 && lower.substr(lower.size() - 4) == ".hex";
    std::map<uint32_t, uint8_t> image;
    std::string loadPath = config.program;
    std::string aligned;
    if (isHex) {
        if (!ReadHex(config.program, image, error))
            return false;
        const char *tmp = std::getenv("TMPDIR");
        const std::string tmpDir = tmp && *tmp ? tmp : "/tmp";
        aligned = CreateTempFile(tmpDir, "chipsim-", ".hex");
        if (aligned.empty()) {
            error = "cannot write a temporary file in " + tmpDir;
            return false;
        }
        if (!WriteWordHex(image, aligned)) {
            std::remove(aligned.c_str());
            error = "cannot write the temporary file " + aligned;
            return false;
        }
        loadPath = aligned;
    }
    Processor *cpu = nullptr;
    const int ok = CSimulationContext::GetContext()->LoadProgram(loadPath.c_str(),
                                                                 m_processorType.c_str(), &cpu);
    if (!aligned.empty())
        std::remove(aligned.c_str());
    if (!ok || !cpu) {
        error = "gpsim cannot load " + config.program + " for the device " + config.device + " (" +
                m_processorType + ")";
        return false;
    }
    s_loaded = true;
    m_impl->cpu = cpu;
    m_impl->fosc = config.oscHz;
    if (pic18)
        if (auto *pic = dynamic_cast<pic_processor *>(cpu))
            if (auto *ee = dynamic_cast<EEPROM_EXTND *>(pic->get_eeprom());
                ee && ee->get_reg_eecon1() && ee->get_reg_eecon2()) {
                // An unprogrammed word reads FFFF on a chip (and runs as a NOP,
                // as gpsim runs its unprogrammed word); gpsim's reads 3FFF.
                cpu->bad_instruction.decode(cpu, 0xFFFF);
                ee->*TEraseBlockSize::Member() = 0;
                m_impl->flashControl = std::make_unique<TFlashControl>(cpu, ee);
            }
    cpu->set_frequency(config.oscHz);

    std::string rxName, txName;
    UartPins(m_processorType, rxName, txName);
    for (int i = 1; i <= cpu->get_pin_count(); ++i) {
        IOPIN *pin = cpu->get_pin(unsigned(i));
        if (!pin)
            continue;
        if (pin->name() == rxName)
            m_impl->rx = pin;
        else if (pin->name() == txName)
            m_impl->tx = pin;
    }
    if (!m_impl->rx || !m_impl->tx || !m_impl->tx->getMonitor()) {
        error = "the device " + config.device + " has no UART pins gpsim can reach";
        return false;
    }

    // An erased EEPROM cell reads 0xFF on a chip; gpsim starts its cells at 0.
    if (auto *pic = dynamic_cast<pic_processor *>(cpu)) {
        if (EEPROM *ee = pic->get_eeprom()) {
            // EEPROM data sits at 0xF00000 in a PIC18 file, at word 0xF000 in an
            // enhanced 14-bit one and at word 0x2100 in an older 14-bit one.
            // gpsim reads an enhanced part's from 0x2100 too: its bytes are put
            // in from where the data sheet and every programmer take them.
            const bool enhanced = pic->base_isa() == _14BIT_E_PROCESSOR_;
            const uint32_t base = pic18 ? 0xF00000u : enhanced ? 0x1E000u : 0x4200u;
            for (unsigned i = 0; i < ee->get_rom_size(); ++i) {
                const auto at = image.find(base + (pic18 ? i : 2 * i));
                if (isHex && enhanced && at != image.end())
                    ee->change_rom(i, at->second);
                else if (isHex ? at == image.end() : ee->get_rom()[i]->get_value() == 0)
                    ee->change_rom(i, unsigned(config.eepromFill) & 0xFFu);
            }
        }
    }

    // gpsim's 16F87/88 leave EEPGD out of EECON1, so their program memory
    // can be neither read nor written by the program; the data sheet has it.
    if (m_processorType == "p16f87" || m_processorType == "p16f88")
        if (auto *pic = dynamic_cast<pic_processor *>(cpu))
            if (EEPROM *ee = pic->get_eeprom())
                ee->get_reg_eecon1()->set_bits(EECON1::EEPGD);

    // gpsim's 16F1825 leaves general purpose RAM out of banks 6, 7 and 12
    // (0x330-0x36F, 0x3A0-0x3EF, 0x620-0x64F): writes there are lost and reads
    // give 0, directly and through FSR's linear view alike. The data sheet's
    // 1024 bytes have them, and gputils places variables there.
    if (m_processorType == "p16f1825") {
        cpu->add_file_registers(0x330, 0x36F, 0);
        cpu->add_file_registers(0x3A0, 0x3EF, 0);
        cpu->add_file_registers(0x620, 0x64F, 0);
    }

    // gpsim's 18F242/252/442/452 add CCP2's registers and hand CCP2 to Timer2, but
    // never link it to CCPR2, its interrupt flag and a pin: the first Timer2
    // match in PWM mode reads CCPR2L through a null pointer and the run dies. The
    // data sheet's CCP2 is on RC1 (CCP2MX set, as an erased configuration has it);
    // the RB3 choice is not modelled.
    if (m_processorType == "p18f242" || m_processorType == "p18f252" ||
        m_processorType == "p18f442" || m_processorType == "p18f452")
        if (auto *p16 = dynamic_cast<_16bit_processor *>(cpu);
            p16 && p16->HasCCP2() && !p16->ccpr2l.ccprh && p16->pir2 && p16->m_portc) {
            p16->ccp2con.setCrosslinks(&p16->ccpr2l, p16->pir2, PIR2v2::CCP2IF, &p16->tmr2);
            p16->ccp2con.setIOpin(&(*p16->m_portc)[1]);
            p16->ccpr2l.ccprh = &p16->ccpr2h;
            p16->ccpr2l.tmrl = &p16->tmr1l;
            p16->ccpr2h.ccprl = &p16->ccpr2l;
        }

    auto bitCycles = [this] {
        unsigned baud = m_baudSource ? m_baudSource() : m_baud.load();
        if (baud == 0)
            baud = m_baud;
        return (m_impl->fosc / 4.0) / double(baud);
    };
    m_impl->framer.pin = m_impl->rx;
    m_impl->framer.next = [this](uint8_t &b, double &bit) {
        std::lock_guard g(m_inLock);
        if (m_in.empty())
            return false;
        b = m_in.front().first;
        bit = (m_impl->fosc / 4.0) / double(m_in.front().second);
        m_in.pop_front();
        return true;
    };
    m_impl->framer.drive(true); // an idle line is high
    m_impl->decoder.bitCycles = bitCycles;
    m_impl->decoder.out = [this](uint8_t b) {
        std::lock_guard g(m_impl->outLock);
        if (m_impl->out)
            m_impl->out(b);
    };
    m_impl->tx->getMonitor()->addSink(&m_impl->decoder);
    m_realTime = config.realTime;
    return true;
}

void TGpsimChip::SetOutput(TOutput out) {
    std::lock_guard g(m_impl->outLock);
    m_impl->out = std::move(out);
}

void TGpsimChip::Send(const uint8_t *data, size_t len) {
    // Each byte keeps the rate it was sent at: a host that writes a byte and
    // then changes the rate (as at a speed switch, where closing the port
    // drains it first) still had that byte on the wire at the old rate.
    unsigned baud = m_baudSource ? m_baudSource() : m_baud.load();
    if (baud == 0)
        baud = m_baud;
    {
        std::lock_guard g(m_inLock);
        for (size_t i = 0; i < len; ++i)
            m_in.emplace_back(data[i], baud);
        m_woken = true;
    }
    m_hostSpoke = true;
    m_wake.notify_one(); // a paced chip starts framing at once, not after its nap
}

Processor *TGpsimChip::GpsimProcessor() const {
    return m_impl->cpu;
}

IOPIN *TGpsimChip::RxPin() const {
    return m_impl->rx;
}

IOPIN *TGpsimChip::TxPin() const {
    return m_impl->tx;
}

bool TGpsimChip::ReadHexImage(const std::string &path, std::map<uint32_t, uint8_t> &bytes,
                              std::string &error) {
    return ReadHex(path, bytes, error);
}

uint64_t TGpsimChip::Cycles() const {
    return s_loaded ? Now() : 0;
}

double TGpsimChip::InstructionsPerSecond() const {
    return m_impl->fosc / 4.0;
}

TGpsimChip::TMemory TGpsimChip::ReadMemory() {
    TMemory m;
    auto read = [this, &m] {
        Processor *cpu = m_impl->cpu;
        if (!cpu)
            return;
        const unsigned words = cpu->program_memory_size();
        m.program.resize(words);
        for (unsigned i = 0; i < words; ++i)
            m.program[i] = uint16_t(
                cpu->get_program_memory_at_address(unsigned(cpu->map_pm_index2address(int(i)))));
        if (auto *pic = dynamic_cast<pic_processor *>(cpu))
            if (EEPROM *ee = pic->get_eeprom()) {
                m.eeprom.resize(ee->get_rom_size());
                for (unsigned i = 0; i < ee->get_rom_size(); ++i)
                    m.eeprom[i] = uint8_t(ee->get_rom()[i]->get_value());
            }
    };
    std::unique_lock lock(m_inLock);
    if (!m_thread.joinable()) {
        lock.unlock();
        read();
        return m;
    }
    m_task = read;
    m_taskDone = false;
    m_woken = true;
    m_wake.notify_one();
    // The simulation thread runs it after its current slice; bounded in case it stopped.
    for (int i = 0; i < 200 && !m_taskDone && !m_stop; ++i)
        m_taskDoneWake.wait_for(lock, std::chrono::milliseconds(50));
    if (!m_taskDone)
        m_task = nullptr; // not read: the caller sees empty memory
    return m;
}

void TGpsimChip::runSlice(uint64_t cycles) {
    if (!m_impl->cpu || cycles == 0)
        return;
    if (m_resetRequest.exchange(false)) {
        // MCLR held low for 100 us, as a DTR pulse through the reset circuit does.
        m_impl->resetEnd.cpu = m_impl->cpu;
        m_impl->cpu->reset(MCLR_RESET);
        get_cycles().set_break(Now() + std::max<uint64_t>(1, uint64_t(m_impl->fosc / 4.0 * 1e-4)),
                               &m_impl->resetEnd);
    }
    m_impl->framer.Kick();
    get_cycles().set_break(Now() + cycles, &m_impl->sliceEnd);
    m_impl->cpu->run(false);
}

void TGpsimChip::RunCycles(uint64_t cycles) {
    const uint64_t end = Cycles() + cycles;
    for (int guard = 0; guard < 100000000 && Cycles() < end; ++guard)
        runSlice(std::min<uint64_t>(end - Cycles(), 2000));
}

void TGpsimChip::Start() {
    if (!m_impl->cpu || m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] { serve(); });
}

void TGpsimChip::Stop() {
    {
        std::lock_guard g(m_inLock);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void TGpsimChip::serve() {
    using Clock = std::chrono::steady_clock;
    while (m_startGate && !m_stop) {
        std::unique_lock lock(m_inLock);
        if (!m_in.empty())
            break; // the host spoke: its port is open and set
        lock.unlock();
        if (m_startGate())
            break;
        lock.lock();
        m_wake.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_woken || m_stop; });
        m_woken = false;
    }
    bool prompted = m_prompt && m_realTime && TSimPty::PromptThread();
    const double cps = m_impl->fosc / 4.0;
    // A quarter millisecond of chip time per slice: how far a paced chip runs
    // ahead of the wall clock.
    const uint64_t slice = std::max<uint64_t>(1, uint64_t(cps / 4000.0));
    auto anchor = Clock::now();
    uint64_t anchorCycles = Cycles();
    bool wasRealTime = m_realTime;
    while (!m_stop) {
        if (m_hostSpoke.exchange(false) && wasRealTime &&
            std::chrono::duration<double>(Clock::now() - anchor).count() >
                double(Cycles() - anchorCycles) / cps) {
            // The host's bytes go onto the line now, not once the chip has made
            // up what it fell behind (a busy machine, a late wake-up): a lag
            // would delay the reply by as much and eat the host's reply time.
            // The chip's own time then runs slow by the lag, never fast.
            anchor = Clock::now();
            anchorCycles = Cycles();
        }
        runSlice(slice);
        {
            std::lock_guard g(m_inLock);
            if (m_task) {
                m_task();
                m_task = nullptr;
                m_taskDone = true;
                m_taskDoneWake.notify_all();
            }
        }
        bool rt = m_realTime;
        if (!rt && m_paceWhileIdle) {
            std::lock_guard g(m_inLock);
            rt = m_in.empty() && !m_impl->framer.busy; // waiting for the host
        }
        if (rt != wasRealTime) {
            anchor = Clock::now();
            anchorCycles = Cycles();
            wasRealTime = rt;
        }
        if (!rt)
            continue;
        const double simulated = double(Cycles() - anchorCycles) / cps;
        const double wall = std::chrono::duration<double>(Clock::now() - anchor).count();
        if (simulated > wall) {
            std::unique_lock lock(m_inLock);
            m_wake.wait_for(lock, std::chrono::duration<double>(std::min(simulated - wall, 0.05)),
                            [this] { return m_woken || m_stop; });
            m_woken = false;
        } else if (wall - simulated > 0.2) {
            // Behind (a slow machine): carry on from here rather than race.
            anchor = Clock::now();
            anchorCycles = Cycles();
            if (prompted) {
                // Nothing preempts a prompted thread: it is behind because
                // the chip is slower than real time here, and would hold a
                // whole core for good.
                TSimPty::DemoteThread();
                prompted = false;
            }
        }
    }
}

} // namespace chipsim
