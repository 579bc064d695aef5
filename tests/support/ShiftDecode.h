#pragma once
// Rebuilds the bits of a synchronous (clocked) shift from the log of port writes
// chipsim gives: the data pin's level at each active clock edge, and the
// shortest time the clock stayed high and low, so that a test can hold the bit
// order and the clock's pace against what the program asked for.
#include "ChipRun.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace chiprun {

struct TShiftLine {
    char ClockPort = 'B';
    int ClockBit = 0;
    char DataPort = 'B';
    int DataBit = 1;
    bool ClockIdleHigh = false; // the clock's level before the log's first write
    bool SampleOnRise = true;   // the receiver takes the data at the rising edge
};

struct TShiftDecode {
    std::vector<int> Bits;              // the data level at each active edge, in order
    std::vector<uint64_t> SampleCycles; // the cycle of each active edge
    // Shortest clock high and low times in cycles, between two clock edges (the
    // levels before the first and after the last edge are not counted); 0 when
    // there was no such interval.
    uint64_t MinHighCycles = 0;
    uint64_t MinLowCycles = 0;

    // The bits as "10100101".
    QString Text() const;
};

// The data level at an edge is the one written before the edge's cycle: data
// written together with the clock edge (one port write) has had no set-up time
// and counts with its old level. Before the data port's first write the data
// line reads 0.
TShiftDecode DecodeShift(const std::vector<TPortChange> &log, const TShiftLine &line);

} // namespace chiprun
