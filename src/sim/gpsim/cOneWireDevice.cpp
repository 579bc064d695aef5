// A 1-wire slave at standard speed, shaped like a DS18B20 temperature sensor:
// presence after a reset, a 64-bit ROM code and a 9-byte scratchpad, answering
// READ ROM (0x33), SKIP ROM (0xCC), READ SCRATCHPAD (0xBE) and WRITE SCRATCHPAD
// (0x4E). It times everything from the line's falling edges, as the part does:
// a low of 480 us or more is a reset, answered 30 us after the line rises by a
// 120 us presence pulse; a write slot is read 30 us after its falling edge (the
// data sheet's 15..60 us window); in a read slot a 0 is sent by holding the line
// low for the 15 us the data sheet promises (to the cycle after), a 1 by leaving
// it alone, so a master that samples late reads a 1.
#include "cPinDevice.h"

#include <cctype>
#include <cmath>

namespace chipsim {

namespace {

class TOneWireSlave : public TPinDevice {
public:
    TPinName pin;
    std::vector<uint8_t> rom;     // in the order it goes out (family code first)
    std::vector<uint8_t> scratch; // 9 bytes, byte 8 as given (no CRC computed)
    double cyclesPerUs = 1;

    std::vector<TPinName> Watched() const override { return {pin}; }
    std::vector<TPinName> Driven() const override { return {pin}; }
    void Start(TPinBus &) override {}

    void OnLevel(TPinBus &bus, uint64_t cycle, const TPinName &, bool level) override {
        // Our own pulses (presence, read-0 holds) are not the master's.
        if (cycle >= m_ownFrom && cycle < m_ownTo)
            return;
        if (cycle == m_ownTo && level) {
            m_low = false;
            return;
        }
        if (!level) {
            m_low = true;
            m_fall = cycle;
            if (m_state == TState::Send)
                SendSlot(bus, cycle);
            return;
        }
        if (!m_low)
            return;
        m_low = false;
        const double lowUs = double(cycle - m_fall) / cyclesPerUs;
        if (lowUs >= 480) {
            // Reset: presence 30 us after the rise, for 120 us.
            const uint64_t from = cycle + Us(30), to = from + Us(120);
            bus.Drive(pin, TPinDrive::Low, from);
            bus.Drive(pin, TPinDrive::Float, to);
            m_ownFrom = from;
            m_ownTo = to;
            m_state = TState::RomCommand;
            m_bits = 0;
            m_value = 0;
            return;
        }
        if (m_state == TState::RomCommand || m_state == TState::Function ||
            m_state == TState::Receive) {
            // The level 30 us after the fall: high if the line rose before.
            const bool one = lowUs < 30;
            m_value |= unsigned(one) << m_bits;
            if (++m_bits == 8) {
                Byte(uint8_t(m_value));
                m_bits = 0;
                m_value = 0;
            }
        }
    }

private:
    enum class TState { Idle, RomCommand, Function, Send, Receive };

    uint64_t Us(double us) const { return uint64_t(std::llround(us * cyclesPerUs)); }

    void SendSlot(TPinBus &bus, uint64_t fall) {
        if (m_sendBit >= m_send.size() * 8) {
            m_state = m_after;
            return; // all sent: the line is left high (1s)
        }
        const bool one = (m_send[m_sendBit / 8] >> (m_sendBit % 8)) & 1;
        ++m_sendBit;
        if (!one) {
            const uint64_t from = fall + 1, to = fall + Us(15) + 1;
            bus.Drive(pin, TPinDrive::Low, from);
            bus.Drive(pin, TPinDrive::Float, to);
            m_ownFrom = from;
            m_ownTo = to;
        }
        if (m_sendBit == m_send.size() * 8)
            m_state = m_after;
    }
    void Send(std::vector<uint8_t> bytes, TState after) {
        m_send = std::move(bytes);
        m_sendBit = 0;
        m_after = after;
        m_state = TState::Send;
    }
    void Byte(uint8_t b) {
        switch (m_state) {
        case TState::RomCommand:
            if (b == 0x33)
                Send(rom, TState::Function);
            else if (b == 0xCC)
                m_state = TState::Function;
            else
                m_state = TState::Idle;
            return;
        case TState::Function:
            if (b == 0xBE) {
                Send(scratch, TState::Idle);
            } else if (b == 0x4E) {
                m_received = 0;
                m_state = TState::Receive;
            } else {
                m_state = TState::Idle;
            }
            return;
        case TState::Receive:
            // TH, TL and the configuration register.
            scratch[size_t(2 + m_received)] = b;
            if (++m_received == 3)
                m_state = TState::Idle;
            return;
        default:
            return;
        }
    }

    TState m_state = TState::Idle;
    TState m_after = TState::Idle;
    bool m_low = false;
    uint64_t m_fall = 0;
    uint64_t m_ownFrom = ~uint64_t(0), m_ownTo = ~uint64_t(0);
    int m_bits = 0;
    unsigned m_value = 0;
    int m_received = 0;
    std::vector<uint8_t> m_send;
    size_t m_sendBit = 0;
};

bool HexBytes(const std::string &text, size_t count, std::vector<uint8_t> &out) {
    if (text.size() != 2 * count)
        return false;
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        const std::string two = text.substr(2 * i, 2);
        if (!std::isxdigit(static_cast<unsigned char>(two[0])) ||
            !std::isxdigit(static_cast<unsigned char>(two[1])))
            return false;
        out.push_back(uint8_t(std::stoul(two, nullptr, 16)));
    }
    return true;
}

} // namespace

std::unique_ptr<TPinDevice> MakeOneWireSlave(TDeviceArgs &args, double cyclesPerSecond,
                                             std::string &error) {
    auto d = std::make_unique<TOneWireSlave>();
    d->cyclesPerUs = cyclesPerSecond / 1e6;
    std::string rom = "28AA000000000055", scratch = "50054B467FFF0C101C";
    if (!args.Pin("pin", d->pin, error) || !args.Text("rom", rom, error, false) ||
        !args.Text("scratch", scratch, error, false))
        return nullptr;
    if (!HexBytes(rom, 8, d->rom)) {
        error = "rom=" + rom + " is not 8 bytes in hex (16 digits, sent first byte first)";
        return nullptr;
    }
    if (!HexBytes(scratch, 9, d->scratch)) {
        error = "scratch=" + scratch + " is not 9 bytes in hex (18 digits)";
        return nullptr;
    }
    return d;
}

} // namespace chipsim
