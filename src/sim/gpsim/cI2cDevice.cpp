// A serial EEPROM of the 24LC family on an I2C bus: slave address 0x50 | A2..A0,
// a one- or two-byte word address (high byte first), writes going on at the next
// address, reads (current address, random, sequential) from the address
// pointer. It takes SDA at SCL's rising edges, puts its ACK and data bits on SDA
// the cycle after SCL falls and lets go after the ninth clock; optionally it
// holds SCL low for a while after each byte (clock stretching). Pages and the
// write cycle time of the real part are not modelled: a byte is stored at once.
#include "cPinDevice.h"

#include <cctype>
#include <cmath>

namespace chipsim {

namespace {

class TI2cEeprom : public TPinDevice {
public:
    TPinName sda, scl;
    unsigned address = 0x50;
    int addressBytes = 2;
    std::vector<uint8_t> memory;
    uint64_t stretch = 0; // cycles SCL is held low after each byte's ninth clock

    std::vector<TPinName> Watched() const override { return {sda, scl}; }
    std::vector<TPinName> Driven() const override {
        if (stretch)
            return {sda, scl};
        return {sda};
    }
    void Start(TPinBus &bus) override {
        m_sda = bus.Level(sda);
        m_scl = bus.Level(scl);
    }

    void OnLevel(TPinBus &bus, uint64_t cycle, const TPinName &pin, bool level) override {
        if (pin == sda) {
            m_sda = level;
            if (m_scl) {
                if (!level)
                    StartCondition(bus, cycle);
                else
                    StopCondition(bus, cycle);
            }
            return;
        }
        m_scl = level;
        if (level)
            Rise();
        else
            Fall(bus, cycle);
    }

private:
    enum class TPhase { Idle, Control, Receive, Transmit };

    // Only changes are put on the line: a device that was not addressed never
    // drives SDA, so several can share the bus.
    void Put(TPinBus &bus, bool low, uint64_t cycle) {
        if (low == m_driving)
            return;
        m_driving = low;
        bus.Drive(sda, low ? TPinDrive::Low : TPinDrive::Float, cycle);
    }
    void StartCondition(TPinBus &bus, uint64_t cycle) {
        if (m_driving)
            Put(bus, false, cycle + 1);
        m_phase = TPhase::Control;
        m_bit = 0;
        m_value = 0;
        m_received = 0;
        m_acking = false;
    }
    void StopCondition(TPinBus &bus, uint64_t cycle) {
        if (m_phase == TPhase::Idle)
            return;
        if (m_driving)
            Put(bus, false, cycle + 1);
        m_phase = TPhase::Idle;
    }
    // SCL rises: the receiver takes SDA.
    void Rise() {
        if (m_phase == TPhase::Idle)
            return;
        if (m_bit < 8) {
            if (m_phase != TPhase::Transmit)
                m_value = (m_value << 1) | unsigned(m_sda);
            ++m_bit;
        } else if (m_bit == 8) {
            m_bit = 9;
            if (!m_acking)
                m_masterAck = !m_sda;
        }
    }
    // SCL falls: the sender puts its next bit on SDA.
    void Fall(TPinBus &bus, uint64_t cycle) {
        if (m_phase == TPhase::Idle)
            return;
        const uint64_t at = cycle + 1;
        if (m_bit == 8) {
            if (m_phase == TPhase::Transmit) {
                Put(bus, false, at); // the master's ACK bit
                return;
            }
            const bool ack = Byte(uint8_t(m_value));
            Put(bus, ack, at);
            m_acking = ack;
            if (!ack)
                m_phase = TPhase::Idle;
            return;
        }
        if (m_bit == 9) {
            m_bit = 0;
            m_value = 0;
            if (stretch) {
                bus.Drive(scl, TPinDrive::Low, at);
                bus.Drive(scl, TPinDrive::Float, at + stretch);
            }
            if (m_acking) {
                m_acking = false;
                // After a read's control byte its first data bit goes out.
                Put(bus, m_phase == TPhase::Transmit && !(m_out & 0x80), at);
                return;
            }
            if (m_phase == TPhase::Transmit) {
                if (!m_masterAck) {
                    Put(bus, false, at);
                    m_phase = TPhase::Idle; // NAK: the master ends the read
                    return;
                }
                m_out = memory[m_pointer];
                m_pointer = (m_pointer + 1) % memory.size();
                Put(bus, !(m_out & 0x80), at);
                return;
            }
            Put(bus, false, at);
            return;
        }
        if (m_phase == TPhase::Transmit && m_bit < 8)
            Put(bus, !((m_out >> (7 - m_bit)) & 1), at);
    }
    // A byte the master sent: true to acknowledge it.
    bool Byte(uint8_t b) {
        if (m_phase == TPhase::Control) {
            if ((b >> 1) != address)
                return false;
            if (b & 1) {
                m_phase = TPhase::Transmit;
                m_out = memory[m_pointer];
                m_pointer = (m_pointer + 1) % memory.size();
            } else {
                m_phase = TPhase::Receive;
                m_received = 0;
            }
            return true;
        }
        if (m_received < addressBytes) {
            m_newPointer = m_received == 0 ? b : (m_newPointer << 8) | b;
            if (++m_received == addressBytes)
                m_pointer = m_newPointer % memory.size();
            return true;
        }
        memory[m_pointer] = b;
        m_pointer = (m_pointer + 1) % memory.size();
        return true;
    }

    TPhase m_phase = TPhase::Idle;
    bool m_sda = true, m_scl = true;
    bool m_driving = false;
    int m_bit = 0;
    unsigned m_value = 0;
    int m_received = 0;
    size_t m_pointer = 0, m_newPointer = 0;
    uint8_t m_out = 0xFF;
    bool m_masterAck = false;
    bool m_acking = false; // our ACK is on SDA for the ninth clock
};

} // namespace

std::unique_ptr<TPinDevice> MakeI2cEeprom(TDeviceArgs &args, double cyclesPerSecond,
                                          std::string &error) {
    auto d = std::make_unique<TI2cEeprom>();
    std::string a = "0", bytes = "2", size = "32768", data;
    if (!args.Pin("sda", d->sda, error) || !args.Pin("scl", d->scl, error) ||
        !args.Text("a", a, error, false) || !args.Text("abytes", bytes, error, false) ||
        !args.Text("size", size, error, false) || !args.Text("data", data, error, false) ||
        !args.Time("stretch", cyclesPerSecond, d->stretch, error))
        return nullptr;
    if (d->sda == d->scl) {
        error = "sda and scl are the same pin";
        return nullptr;
    }
    if (a.size() != 1 || a[0] < '0' || a[0] > '7') {
        error = "a=" + a + " is not A2..A0 as 0 to 7";
        return nullptr;
    }
    d->address = 0x50 | unsigned(a[0] - '0');
    if (bytes != "1" && bytes != "2") {
        error = "abytes is 1 or 2 (word address bytes)";
        return nullptr;
    }
    d->addressBytes = bytes[0] - '0';
    char *end = nullptr;
    const unsigned long n = std::strtoul(size.c_str(), &end, 10);
    if (*end || size.empty() || n < 1 || n > 65536) {
        error = "size=" + size + " is not 1 to 65536 bytes";
        return nullptr;
    }
    d->memory.assign(n, 0xFF);
    if (data.size() % 2 || data.size() / 2 > n ||
        data.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        error = "data=" + data + " is not bytes in hex from address 0 within size";
        return nullptr;
    }
    for (size_t i = 0; i < data.size() / 2; ++i)
        d->memory[i] = uint8_t(std::stoul(data.substr(2 * i, 2), nullptr, 16));
    return d;
}

} // namespace chipsim
