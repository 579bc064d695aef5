#pragma once
// Serves a simulated debug monitor behind a pseudo-terminal: the host opens the
// slave path like any serial port. The monitor runs on its own thread; Access
// runs a function on it under the lock (tests read its RAM that way).
#include "cSimMonitor.h"
#include "cSimPty.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace chipsim {

class TSimMonitorPty {
public:
    explicit TSimMonitorPty(const TSimMonitorConfig &config);
    ~TSimMonitorPty();
    TSimMonitorPty(const TSimMonitorPty &) = delete;
    TSimMonitorPty &operator=(const TSimMonitorPty &) = delete;

    bool Load(QString &error);
    bool Start();
    void Stop();
    const std::string &SlavePath() const { return m_pty.SlavePath(); }
    // Milliseconds the chip takes for every "s" (a slow program).
    void SetStepDelay(int ms) { m_stepDelay = ms; }
    void Access(const std::function<void(TSimMonitor &)> &f);

private:
    void Serve(const uint8_t *in, size_t n);
    TSimMonitor m_monitor;
    std::mutex m_lock;
    std::atomic<int> m_stepDelay{0};
    TSimPty m_pty; // last: its worker stops before the monitor goes
};

// chipsim --monitor: the debug monitor target.
int RunDebugMonitor(const QStringList &args);

} // namespace chipsim
