#pragma once
// A gpsim chip behind a pseudo-terminal, as both chipsim targets serve it.
#include "cGpsimChip.h"
#include "cSimPty.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace chipsim {

// The host end of a USB serial adapter: what the chip sends reaches the host
// one latency after the adapter received it (its latency timer), handed over
// in batches. Bytes are put on the simulation thread and written by a thread
// of its own.
class TLatencyLine {
public:
    TLatencyLine(TSimPty &pty, int latencyUs);
    ~TLatencyLine();
    TLatencyLine(const TLatencyLine &) = delete;
    TLatencyLine &operator=(const TLatencyLine &) = delete;
    void Put(uint8_t b);

private:
    using Clock = std::chrono::steady_clock;
    void deliver();

    TSimPty &m_pty;
    const std::chrono::microseconds m_latency;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::pair<Clock::time_point, uint8_t>> m_out; // under m_lock
    bool m_stop = false;                                     // under m_lock
    std::thread m_thread;
};

// Loads the build, opens the pseudo-terminal at `baud` (bits per second) and bridges the chip's
// UART to it at the rate the host sets there, then starts the chip. False
// (with the reason on standard error) when either cannot be done.
// waitForHost: the chip is switched on only once the host has set the port's
// rate (or sent a byte); baud is then only the rate assumed while unset.
// latency: what the chip sends goes through it (nullptr: straight to the host).
bool StartGpsimOnPty(TGpsimChip &chip, const TGpsimChipConfig &config, TSimPty &pty, unsigned baud,
                     bool waitForHost = false, TLatencyLine *latency = nullptr);

} // namespace chipsim
