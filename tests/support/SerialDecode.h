#pragma once
// Rebuilds asynchronous serial bytes (8 data bits LSB first, no parity, one stop
// bit) sent by bit-banging one port pin, from the port log chipsim writes, and
// measures each bit's length in instruction cycles so that a test can hold the
// bit time against the ideal (OSC/4 / baud).
#include "ChipRun.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace chiprun {

struct TSerialFrame {
    uint8_t Value = 0;
    uint64_t StartCycle = 0; // the start bit's leading edge
    bool StopOk = true;      // the stop bit was at the idle level
    // Measured bit lengths in cycles: for every level run inside the frame (from
    // the start edge to the edge into the stop bit) its length over its bits, and
    // for every edge its distance from the start edge over the bits between them.
    std::vector<double> BitCycles;
};

struct TSerialDecode {
    QByteArray Bytes; // every frame's byte, also those with a bad stop bit
    std::vector<TSerialFrame> Frames;
    unsigned FrameErrors = 0;
    double IdealBitCycles = 0;
    double WorstBitErrorPercent = 0; // largest |measured - ideal| / ideal over all frames
};

struct TSerialPin {
    char Port = 'B';
    int Bit = 0;
    double OscMHz = 4;
    double Baud = 9600;
    bool Inverted = false; // false: idle high, start bit low (true mode)
};

// Decodes the pin's level changes from the log of port writes. Before the log's
// first write of the port the line counts as idle; a start bit back at idle by
// its middle is no frame; after a frame with a bad stop bit decoding waits for
// the idle level again.
TSerialDecode DecodeSerial(const std::vector<TPortChange> &log, const TSerialPin &pin);

} // namespace chiprun
