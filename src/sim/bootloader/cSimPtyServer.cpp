#include "cSimPtyServer.h"

#include <algorithm>
#include <vector>

namespace chipsim {

TSimPtyServer::TSimPtyServer(const TSimChipConfig &config) : m_chip(config) {}

TSimPtyServer::~TSimPtyServer() {
    Stop();
}

bool TSimPtyServer::Start() {
    if (m_pace) {
        m_stopping = false;
        m_pty.SetPrompt(true);
        m_deliverer = std::thread([this] { deliver(); });
        const bool ok =
            m_pty.Start(19200, [this](const uint8_t *in, size_t n) { receivePaced(in, n); });
        if (!ok)
            Stop();
        return ok;
    }
    return m_pty.Start(19200, [this](const uint8_t *in, size_t n) {
        std::string out;
        {
            std::lock_guard<std::mutex> g(m_lock);
            // The pty carries bytes whatever rate the host set: baud 0 = always heard.
            for (size_t i = 0; i < n; ++i)
                m_chip.Receive(in[i], 0, out);
        }
        m_pty.WriteAll(reinterpret_cast<const uint8_t *>(out.data()), out.size());
    });
}

void TSimPtyServer::receivePaced(const uint8_t *in, size_t n) {
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard<std::mutex> g(m_outLock);
        if (m_handedOver > m_lastHeard) {
            std::lock_guard<std::mutex> sg(m_statsLock);
            const double answer = std::chrono::duration<double>(now - m_handedOver).count();
            m_stats.hostSeconds += answer;
            m_stats.hostMaxSeconds = std::max(m_stats.hostMaxSeconds, answer);
        }
    }
    m_lastHeard = now;
    {
        std::lock_guard<std::mutex> sg(m_statsLock);
        if (m_stats.firstHeard == Clock::time_point{})
            m_stats.firstHeard = now;
    }
    const unsigned baud = m_pty.HostBaud();
    const auto byteTime = std::chrono::nanoseconds(baud ? 10'000'000'000LL / baud : 0);
    const double byteSeconds = baud ? 10.0 / baud : 0.0;
    std::string out;
    std::vector<std::pair<Clock::time_point, uint8_t>> timed;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (size_t i = 0; i < n; ++i) {
            // The chip hears the byte once its last bit is in; it answers from then on.
            const Clock::time_point arrived = std::max(now, m_inFree) + byteTime;
            m_inFree = arrived;
            out.clear();
            m_chip.Receive(in[i], 0, out);
            {
                std::lock_guard<std::mutex> sg(m_statsLock);
                ++m_stats.bytesToChip;
                m_stats.wireSeconds += byteSeconds;
                if (m_recording)
                    m_request += static_cast<char>(in[i]);
                if (!out.empty() && m_recording) {
                    m_turns.push_back({m_request, out.size(), baud});
                    m_request.clear();
                }
                if (!out.empty()) {
                    m_stats.bytesFromChip += static_cast<long long>(out.size());
                    m_stats.wireSeconds += byteSeconds * static_cast<double>(out.size());
                    // Every reply completes a request the host must see answered
                    // before it goes on (ACK, echoes, read data).
                    ++m_stats.replies;
                }
            }
            if (out.empty())
                continue;
            // The reply's last bit leaves after every byte before it; the host can
            // do nothing with a reply before it has all of it, so the reply is
            // handed over whole, one latency after that last bit.
            const Clock::time_point last =
                std::max(arrived, m_outFree) + byteTime * static_cast<long long>(out.size());
            m_outFree = last;
            for (char c : out)
                timed.push_back(
                    {last + std::chrono::microseconds(m_latencyUs), static_cast<uint8_t>(c)});
        }
    }
    if (timed.empty())
        return;
    {
        std::lock_guard<std::mutex> g(m_outLock);
        m_out.insert(m_out.end(), timed.begin(), timed.end());
    }
    m_outWake.notify_one();
}

void TSimPtyServer::deliver() {
    // A reply is due at an absolute time fixed when its request was heard.
    // Sleep (absolute deadline) until shortly before it, then watch the clock
    // for the rest: waking from a sleep takes tens of microseconds here, and a
    // reply handed over late would charge this side's lag to the host.
    constexpr auto kWatch = std::chrono::microseconds(100);
    m_delivererPrompted = TSimPty::PromptThread();
    std::unique_lock<std::mutex> g(m_outLock);
    while (!m_stopping) {
        if (m_out.empty()) {
            m_outWake.wait_for(g, std::chrono::milliseconds(50));
            continue;
        }
        // Due times only grow (each reply leaves after the one before it), so
        // the front stays first while the lock is released.
        const Clock::time_point due = m_out.front().first;
        if (Clock::now() + kWatch < due) {
            m_outWake.wait_until(g, due - kWatch);
            continue;
        }
        g.unlock();
        while (Clock::now() < due && !m_stopping) {
        }
        g.lock();
        std::string batch;
        const Clock::time_point now = Clock::now();
        while (!m_out.empty() && m_out.front().first <= now) {
            batch += static_cast<char>(m_out.front().second);
            m_out.pop_front();
        }
        if (batch.empty())
            continue;
        g.unlock();
        m_pty.WriteAll(reinterpret_cast<const uint8_t *>(batch.data()), batch.size());
        const Clock::time_point done = Clock::now();
        {
            std::lock_guard<std::mutex> sg(m_statsLock);
            const double lag = std::chrono::duration<double>(now - due).count();
            m_stats.lateSeconds += lag;
            m_stats.lateMaxSeconds = std::max(m_stats.lateMaxSeconds, lag);
            m_stats.lastHandedOver = done;
        }
        g.lock();
        m_handedOver = done;
    }
}

TSimWireStats TSimPtyServer::WireStats() {
    std::lock_guard<std::mutex> g(m_statsLock);
    TSimWireStats st = m_stats;
    st.realtime = m_pty.Prompted() && m_delivererPrompted;
    return st;
}

void TSimPtyServer::ResetWireStats() {
    std::lock_guard<std::mutex> g(m_statsLock);
    m_stats = {};
    m_turns.clear();
    m_request.clear();
}

std::vector<TSimTurn> TSimPtyServer::Transcript() {
    std::lock_guard<std::mutex> g(m_statsLock);
    std::vector<TSimTurn> turns = m_turns;
    if (!m_request.empty())
        turns.push_back({m_request, 0, m_pty.HostBaud()});
    return turns;
}

void TSimPtyServer::Stop() {
    m_pty.Stop();
    m_stopping = true;
    m_outWake.notify_all();
    if (m_deliverer.joinable())
        m_deliverer.join();
}

void TSimPtyServer::Reset() {
    std::lock_guard<std::mutex> g(m_lock);
    m_chip.Reset();
}

void TSimPtyServer::WithChip(const std::function<void(TSimBootloader &)> &f) {
    std::lock_guard<std::mutex> g(m_lock);
    f(m_chip);
}

std::string TSimPtyServer::Dump() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_chip.Dump();
}

} // namespace chipsim
