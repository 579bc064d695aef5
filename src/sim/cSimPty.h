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

namespace chipsim {

class TSimPty {
public:
    using THandler = std::function<void(const uint8_t *data, size_t len)>;

    TSimPty() = default;
    ~TSimPty() { Stop(); }
    TSimPty(const TSimPty &) = delete;
    TSimPty &operator=(const TSimPty &) = delete;

    // Set before Start: the serving thread asks for real-time scheduling (see
    // PromptThread), so that it hears the host's bytes as soon as they arrive.
    void SetPrompt(bool on) { m_prompt = on; }
    // True once the serving thread got the real-time scheduling it asked for.
    bool Prompted() const { return m_prompted; }
    // Opens the pair at the given line rate (bits per second, one the host
    // could set too) and starts serving. False on failure.
    bool Start(unsigned baud, THandler handler);
    void Stop();
    bool Stopping() const { return m_stop; }
    const std::string &SlavePath() const { return m_slavePath; }
    // The line rate the host has set on its side (bits per second; 0 if unknown).
    unsigned HostBaud() const;
    // Sends bytes to the host; gives up after about a second of a full queue.
    bool WriteAll(const uint8_t *data, size_t len);
    // Sends what fits now, without waiting: a line nobody reads loses bytes
    // instead of stopping the sender. The count sent.
    size_t WriteNow(const uint8_t *data, size_t len);

    // Puts the calling thread on real-time scheduling where the system allows
    // it (timed runs on a busy machine: a thread that only ever sleeps until a
    // due time or a byte must then run at once, not after someone's compile
    // slice). Its timer slack becomes the least. False when refused; the
    // thread then keeps its ordinary scheduling.
    static bool PromptThread();
    // Back to ordinary scheduling (a prompted thread that turned out to need
    // a whole core must not take it from everyone else).
    static void DemoteThread();

private:
    void serve();

    THandler m_handler;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_prompt = false;
    std::atomic<bool> m_prompted{false};
    int m_master = -1;
    int m_slave = -1; // kept open so the master never sees a hang-up between host opens
    std::string m_slavePath;
};

} // namespace chipsim
