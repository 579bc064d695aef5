#pragma once
// Runs a simulated bootloader chip behind a pseudo-terminal: the host opens the
// slave path like any serial port. The chip lives on a worker thread; every
// access from another thread goes through WithChip (one mutex).
#include "cSimBootloader.h"
#include "cSimPty.h"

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
    const std::string &SlavePath() const { return m_pty.SlavePath(); }

    // The reset request of the control interface.
    void Reset();
    void WithChip(const std::function<void(TSimBootloader &)> &f);
    std::string Dump();

private:
    TSimBootloader m_chip;
    std::mutex m_lock;
    TSimPty m_pty;
};
