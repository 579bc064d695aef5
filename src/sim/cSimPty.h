#pragma once
// A pseudo-terminal pair in raw mode with a worker thread that hands every chunk
// the host sends to a handler. The simulated chips sit behind it; the host opens
// the slave path like any serial port.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

class TSimPty {
public:
    using THandler = std::function<void(const uint8_t *data, size_t len)>;

    TSimPty() = default;
    ~TSimPty() { Stop(); }
    TSimPty(const TSimPty &) = delete;
    TSimPty &operator=(const TSimPty &) = delete;

    // Opens the pair at the given termios speed and starts serving. False on failure.
    bool Start(unsigned speed, THandler handler);
    void Stop();
    bool Stopping() const { return m_stop; }
    const std::string &SlavePath() const { return m_slavePath; }
    // Sends bytes to the host; gives up after about a second of a full queue.
    bool WriteAll(const uint8_t *data, size_t len);
    // The bit rate the host set on its end (termios of the pair), 0 if unknown.
    unsigned HostBaud() const;

private:
    void serve();

    THandler m_handler;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int m_master = -1;
    int m_slave = -1; // kept open so the master never sees a hang-up between host opens
    std::string m_slavePath;
};
