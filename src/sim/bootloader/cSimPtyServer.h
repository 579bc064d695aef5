#pragma once
// Runs a simulated bootloader chip behind a pseudo-terminal: the host opens the
// slave path like any serial port. The chip lives on a worker thread; every
// access from another thread goes through WithChip (one mutex).
#include "cSimBootloader.h"
#include "cSimPty.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace chipsim {

// What crossed the paced wire since the last ResetWireStats.
struct TSimWireStats {
    long long bytesToChip = 0;
    long long bytesFromChip = 0;
    double wireSeconds = 0;    // every byte's time on the wire at the rate it went at
    long long replies = 0;     // turnarounds: requests the chip answered
    double hostSeconds = 0;    // from each reply's hand-over to the host's next byte
    double lateSeconds = 0;    // replies handed over after their due time (this side's own lag)
    double hostMaxSeconds = 0; // the longest of the host's answer times
    double lateMaxSeconds = 0; // the longest lag of one reply
    // The first byte heard and the last reply handed over (steady clock; the
    // epoch when none). Before and after them the host runs alone.
    std::chrono::steady_clock::time_point firstHeard{};
    std::chrono::steady_clock::time_point lastHandedOver{};
    bool realtime = false; // both serving threads got real-time scheduling
};

// One request and the reply it got, as the paced line saw them: what a host
// that does nothing but write and read would have to repeat.
struct TSimTurn {
    std::string request;   // the bytes heard since the previous reply
    size_t replyBytes = 0; // 0 for bytes no reply followed
    unsigned baud = 0;     // the rate the host had set when they came
};

class TSimPtyServer {
public:
    explicit TSimPtyServer(const TSimChipConfig &config);
    ~TSimPtyServer();
    TSimPtyServer(const TSimPtyServer &) = delete;
    TSimPtyServer &operator=(const TSimPtyServer &) = delete;

    // Pacing, set before Start: each byte takes its wire time (10 bits at the
    // rate the host set on the port) and each reply reaches the host
    // latencyUs after its last bit, like a USB serial adapter's latency timer.
    // A reply is written to the pseudo-terminal at that absolute due time
    // (never before it); the serving threads ask for real-time scheduling so
    // that a busy machine does not make them late.
    void SetPacing(bool on, int latencyUs = 0) {
        m_pace = on;
        m_latencyUs = latencyUs;
    }
    TSimWireStats WireStats();
    void ResetWireStats();
    // Paced only: keeps every turn from now on (ResetWireStats starts anew).
    void SetRecording(bool on) { m_recording = on; }
    std::vector<TSimTurn> Transcript();

    // Opens the pseudo-terminal pair (raw mode) and starts serving. False on failure.
    bool Start();
    void Stop();
    const std::string &SlavePath() const { return m_pty.SlavePath(); }

    // The reset request of the control interface.
    void Reset();
    void WithChip(const std::function<void(TSimBootloader &)> &f);
    std::string Dump();

private:
    using Clock = std::chrono::steady_clock;
    void receivePaced(const uint8_t *in, size_t n);
    void deliver();

    TSimBootloader m_chip;
    std::mutex m_lock;
    TSimPty m_pty;

    bool m_pace = false;
    int m_latencyUs = 0;
    // Paced state, owned by the serving thread except where m_outLock says.
    Clock::time_point m_inFree{};  // the host-to-chip line is busy until then
    Clock::time_point m_outFree{}; // the chip-to-host line is busy until then
    std::mutex m_statsLock;
    TSimWireStats m_stats;
    std::mutex m_outLock;
    std::condition_variable m_outWake;
    std::deque<std::pair<Clock::time_point, uint8_t>> m_out;
    std::thread m_deliverer;
    Clock::time_point m_handedOver{}; // the last reply reached the host (under m_outLock)
    Clock::time_point m_lastHeard{};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_delivererPrompted{false};
    std::atomic<bool> m_recording{false};
    std::vector<TSimTurn> m_turns; // under m_statsLock
    std::string m_request;         // under m_statsLock
};

} // namespace chipsim
