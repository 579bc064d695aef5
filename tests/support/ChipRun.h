#pragma once
// Runs a program's hex file on gpsim through `chipsim --run` and hands back
// what the chip did: the bytes it sent on its UART, the log of its port pin
// changes with their cycle numbers, why the run stopped. For the tests of
// programs built by the suite's compiler.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace chiprun {

// One line of the port log: the port's eight pin levels from this cycle on.
struct TPortChange {
    uint64_t Cycle = 0;
    char Port = 'A';
    uint8_t Value = 0;
};

enum class TStop {
    Slept,  // the chip executed SLEEP with the watchdog off (an END)
    Limit,  // the cycle limit was reached
    Failed, // chipsim did not run the program (see Errors)
};

struct TChipRun {
    int ExitCode = -1; // chipsim's; -1 when it did not start or finish
    TStop Stop = TStop::Failed;
    QString StopReason;     // chipsim's stop line, without "chipsim: stopped: "
    uint64_t StopCycle = 0; // the cycle of the final SLEEP, or where the limit stopped it
    QByteArray Uart;        // the bytes decoded from the TX pin, as sent
    std::vector<TPortChange> Ports;
    QString Errors; // chipsim's standard error
    unsigned FrameErrors = 0;
    // The UART was still sending at the final SLEEP: a chip stops there with
    // its TX line as it was, and Uart holds what a receiver makes of that.
    bool UartBusyAtSleep = false;

    // The changes of one port in which a pin of mask changed level.
    std::vector<TPortChange> Changes(char port, uint8_t mask = 0xFF) const;
    // Cycles from the from-th to the to-th of those changes (0 = the first);
    // empty when the log has too few.
    std::optional<uint64_t> CyclesBetween(char port, uint8_t mask, size_t from, size_t to) const;
};

struct TChipRunRequest {
    QString Hex;
    QString Device; // "16F628A", "PIC18F452"
    double OscMHz = 4;
    unsigned Baud = 9600;
    QByteArray Input; // framed onto RX after InputDelayMs of chip time
    double InputDelayMs = 10;
    uint64_t LimitCycles = 0; // 0: chipsim's default (2 s of chip time)
    bool LogPorts = true;
    int TimeoutMs = 120000; // wall clock, for a chipsim that hangs
    // More switches for chipsim: the outside circuit (--drive, --pullup,
    // --serial-in, --attach).
    QStringList Extra;
};

// chipsim in the build's out folder.
QString ChipsimPath();

TChipRun RunOnChip(const TChipRunRequest &request);
TChipRun RunOnChip(const QString &hexPath, const QString &device, double oscMHz, unsigned baud,
                   const QByteArray &input, uint64_t limitCycles);

// Parses the port log chipsim writes ("<cycle> PORTB 0x05" a line). False on a
// malformed line.
bool ParsePortLog(const QByteArray &text, std::vector<TPortChange> &out);

} // namespace chiprun
