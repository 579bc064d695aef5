#pragma once
// A program run on gpsim in simulated time, as fast as gpsim goes: what the
// chip sends on its UART decoded from the TX pin, bytes framed onto RX, the
// level of every port pin logged when it changes, and a stop at a cycle
// limit or when the chip sleeps for good (SLEEP with the watchdog off).
//
// The decoder and the framer take their bit time from the cycle count: one
// bit lasts (Fosc/4)/baud instruction cycles, 8N1, LSB first, idle high.
#include "cGpsimChip.h"
#include "cPinDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chipsim {

struct TGpsimRunConfig {
    std::string device; // as the IDE names it: "16F628A", "PIC18F452"
    std::string hex;    // Intel HEX
    double oscHz = 4e6;
    unsigned baud = 9600;
    uint64_t limitCycles = 0;         // 0: limitSeconds of simulated time
    double limitSeconds = 2.0;        // simulated
    std::string input;                // framed onto RX, 8N1 at baud
    double inputDelaySeconds = 0.01;  // simulated idle time before the first byte
    uint64_t sleepCheckCycles = 2000; // how often a sleeping chip is looked for
    // The outside circuit: pin changes at cycles, pull-ups (to 5 V through
    // 10 kOhm) and pull-downs (to 0 V), serial lines and answering devices (see
    // cPinDevice.h).
    std::vector<TPinChange> changes;
    std::vector<TPinName> pullups;
    std::vector<TPinName> pulldowns;
    std::vector<TSerialIn> serialIns;
    std::vector<std::shared_ptr<TPinDevice>> devices;
};

// Why a run ended.
enum class TRunStop {
    Slept, // SLEEP with the watchdog off and nothing left to wake the chip
    Limit, // the cycle limit was reached
};

// What went wrong before the chip ran.
enum class TRunFailure {
    None,
    BadHex,        // missing, unreadable or malformed hex file
    UnknownDevice, // gpsim has no such processor, or cannot reach its UART
    Gpsim,         // gpsim refused the program
    BadPin,        // a stimulus names a pin the device does not have
};

class TGpsimRun {
public:
    // A decoded byte; a frame whose stop bit was low (cycle of its start bit).
    std::function<void(uint8_t)> OnByte;
    std::function<void(uint64_t)> OnFrameError;
    // A port's pin levels changed: one call per port and cycle, in cycle order.
    // Set before Load to have the pins watched at all.
    std::function<void(uint64_t cycle, char port, unsigned value)> OnPort;

    TGpsimRun();
    ~TGpsimRun();
    TGpsimRun(const TGpsimRun &) = delete;
    TGpsimRun &operator=(const TGpsimRun &) = delete;

    TRunFailure Load(const TGpsimRunConfig &config, std::string &error);
    TRunStop Run();

    uint64_t Cycles() const;
    uint64_t LimitCycles() const { return m_limit; }
    double CyclesPerSecond() const { return m_oscHz / 4.0; } // of the real chip
    double WallSeconds() const { return m_wallSeconds; }     // the last Run's
    unsigned FrameErrors() const;
    // The cycle the last SLEEP ran at (0: none ran).
    uint64_t SleepCycle() const;
    // Whether the UART was still sending at the final SLEEP. SLEEP stops a
    // chip's oscillator and leaves its TX line where it was; gpsim shifts on.
    // The decoder reads the line as the chip leaves it (the rest is not sent).
    bool UartBusyAtSleep() const { return m_uartBusyAtSleep; }

private:
    bool WireOutside(const TGpsimRunConfig &config, std::string &error);
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
    TGpsimChip m_chip;
    TGpsimRunConfig m_config;
    double m_oscHz = 4e6;
    uint64_t m_limit = 0;
    double m_wallSeconds = 0;
    bool m_uartBusyAtSleep = false;
};

} // namespace chipsim
