#include "cGpsimPty.h"

#include <cstdio>
#include <string>

namespace chipsim {

namespace {
// The rate the pair starts at when the chip waits for the host: no host sets
// it, so any setting the host makes shows as a change.
constexpr unsigned kUnsetBaud = 50;
} // namespace

TLatencyLine::TLatencyLine(TSimPty &pty, int latencyUs)
    : m_pty(pty), m_latency(latencyUs), m_thread([this] { deliver(); }) {}

TLatencyLine::~TLatencyLine() {
    {
        std::lock_guard g(m_lock);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void TLatencyLine::Put(uint8_t b) {
    {
        std::lock_guard g(m_lock);
        m_out.emplace_back(Clock::now() + m_latency, b);
    }
    m_wake.notify_one();
}

void TLatencyLine::deliver() {
    // Due times only grow, so the front is always the next to go.
    std::unique_lock lock(m_lock);
    while (!m_stop) {
        if (m_out.empty()) {
            m_wake.wait(lock, [this] { return m_stop || !m_out.empty(); });
            continue;
        }
        const Clock::time_point due = m_out.front().first;
        if (Clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        std::string batch;
        const Clock::time_point now = Clock::now();
        while (!m_out.empty() && m_out.front().first <= now) {
            batch += char(m_out.front().second);
            m_out.pop_front();
        }
        lock.unlock();
        // As on the wire: what the host does not read in time is lost.
        m_pty.WriteNow(reinterpret_cast<const uint8_t *>(batch.data()), batch.size());
        lock.lock();
    }
}

bool StartGpsimOnPty(TGpsimChip &chip, const TGpsimChipConfig &config, TSimPty &pty, unsigned baud,
                     bool waitForHost, TLatencyLine *latency) {
    std::string error;
    if (!chip.Load(config, error)) {
        std::fprintf(stderr, "chipsim: %s\n", error.c_str());
        return false;
    }
    chip.SetBaud(baud);
    chip.SetBaudSource([&pty] {
        const unsigned b = pty.HostBaud();
        return b == kUnsetBaud ? 0u : b; // not set: the chip's default
    });
    // In real time both threads between the host and the chip run as soon as
    // they are due (where the system allows it): on a busy machine a reader
    // or a chip held back for a scheduler slice eats the host's reply time.
    pty.SetPrompt(config.realTime);
    chip.SetPrompt(config.realTime);
    if (waitForHost)
        chip.SetStartGate([&pty] { return pty.HostBaud() != kUnsetBaud; });
    // What the chip sends while nobody reads is lost, as on a wire.
    if (latency)
        chip.SetOutput([latency](uint8_t b) { latency->Put(b); });
    else
        chip.SetOutput([&pty](uint8_t b) { pty.WriteNow(&b, 1); });
    if (!pty.Start(waitForHost ? kUnsetBaud : baud,
                   [&chip](const uint8_t *in, size_t n) { chip.Send(in, n); })) {
        std::fprintf(stderr, "chipsim: cannot open a pseudo-terminal\n");
        return false;
    }
    chip.Start();
    return true;
}

} // namespace chipsim
