#pragma once
// Runs a simulated bootloader chip behind a pseudo-terminal: the host opens the
// slave path like any serial port. The chip lives on a worker thread; every
// access from another thread goes through WithChip (one mutex).
#include "cSimBootloader.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TSimPtyServer {
public:
    explicit TSimPtyServer(const TSimChipConfig &config);
    ~TSimPtyServer();
    TSimPtyServer(const TSimPtyServer &) = delete;
    TSimPtyServer &operator=(const TSimPtyServer &) = delete;

    // Opens the pseudo-terminal pair (raw mode) and starts serving. False on failure.
    bool Start();
    void Stop();
    const std::string &SlavePath() const { return m_slavePath; }

    // The reset request of the control interface.
    void Reset();
    void WithChip(const std::function<void(TSimBootloader &)> &f);
    std::string Dump();

private:
    void serve();

    TSimBootloader m_chip;
    std::mutex m_lock;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int m_master = -1;
    int m_slave = -1; // kept open so the master never sees a hang-up between host opens
    std::string m_slavePath;
};
