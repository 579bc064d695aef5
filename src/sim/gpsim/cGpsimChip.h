#pragma once
// A PIC running a real build on gpsim's instruction-level model, with its
// hardware UART bridged to a byte stream at the host's line rate: bytes sent
// in are framed bit by bit onto the chip's RX pin, and the TX pin is sampled
// and decoded at the same rate, so a chip whose UART runs at another rate
// produces garbage, as a real one does. Frame errors come out as NUL bytes,
// as a Linux serial port delivers them by default.
//
// gpsim keeps its simulation in process-wide state: one chip per process.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class IOPIN;
class Processor;

namespace chipsim {

struct TGpsimChipConfig {
    std::string device;    // as the IDE names it: "16F628A", "PIC18F452"
    std::string program;   // the build: Intel HEX (.hex) or gpasm's .cod
    double oscHz = 4e6;    // the oscillator the build was compiled for
    bool realTime = true;  // simulated time follows the wall clock
    int eepromFill = 0xFF; // an erased EEPROM cell, where the build sets none
};

class TGpsimChip {
public:
    using TOutput = std::function<void(uint8_t)>;

    TGpsimChip();
    ~TGpsimChip();
    TGpsimChip(const TGpsimChip &) = delete;
    TGpsimChip &operator=(const TGpsimChip &) = delete;

    // Creates the device and loads the build. False with a message on failure.
    bool Load(const TGpsimChipConfig &config, std::string &error);
    // gpsim's name of the processor for a device name ("16F628A" -> "p16f628a").
    static std::string ProcessorName(const std::string &device);

    // Where decoded TX bytes go (called on the simulation thread).
    void SetOutput(TOutput out);
    // The host's line rate; taken for every byte when it is sent.
    void SetBaud(unsigned baud) { m_baud = baud ? baud : 9600; }
    unsigned Baud() const { return m_baud; }
    // Or ask for the rate at every Send (the port the host has set up). Set before Start.
    void SetBaudSource(std::function<unsigned()> source) { m_baudSource = std::move(source); }
    // Queues bytes to be framed onto RX.
    void Send(const uint8_t *data, size_t len);
    // A reset pulse on MCLR (the host's DTR line on a real board).
    void PulseReset() { m_resetRequest = true; }
    void SetRealTime(bool on) { m_realTime = on; }

    // Runs the simulation on its own thread until Stop.
    void Start();
    void Stop();
    // Without the thread: runs this many instruction cycles (UART included).
    void RunCycles(uint64_t cycles);

    // Program memory and EEPROM as the chip holds them now, read between two
    // slices of the simulation (so never in the middle of an instruction).
    // Program words are counted by index: word addresses on 14-bit parts,
    // byte address / 2 on the PIC18.
    struct TMemory {
        std::vector<uint16_t> program;
        std::vector<uint8_t> eeprom;
    };
    TMemory ReadMemory();

    uint64_t Cycles() const;
    double InstructionsPerSecond() const; // the real chip's: Fosc/4

    // gpsim's own objects, for hosts that watch the chip themselves (the run
    // mode). Valid after a successful Load, on the thread that runs the chip.
    Processor *GpsimProcessor() const;
    IOPIN *RxPin() const;
    IOPIN *TxPin() const;
    // An Intel HEX file as a byte map, checksums checked. False with a message.
    static bool ReadHexImage(const std::string &path, std::map<uint32_t, uint8_t> &bytes,
                             std::string &error);
    const std::string &ProcessorType() const { return m_processorType; }

private:
    struct TImpl;
    void runSlice(uint64_t cycles);
    void serve();

    std::unique_ptr<TImpl> m_impl;
    std::string m_processorType;
    std::atomic<unsigned> m_baud{9600};
    std::function<unsigned()> m_baudSource;
    std::atomic<bool> m_resetRequest{false};
    std::atomic<bool> m_realTime{true};
    std::atomic<bool> m_stop{false};
    std::mutex m_inLock;
    std::condition_variable m_wake;
    bool m_woken = false;                          // under m_inLock
    std::deque<std::pair<uint8_t, unsigned>> m_in; // byte, rate it was sent at
    std::thread m_thread;
    // A task the simulation thread runs between slices (under m_inLock).
    std::function<void()> m_task;
    bool m_taskDone = false;
    std::condition_variable m_taskDoneWake;
};

} // namespace chipsim
