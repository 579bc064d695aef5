// The synchronous shift decoder on hand-made port logs: each log below is written
// out write by write, with the bits a receiver takes at the active edges and the
// clock's high and low times counted from the cycle numbers.
#include "ShiftDecode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using chiprun::DecodeShift;
using chiprun::TPortChange;
using chiprun::TShiftLine;

struct TRow {
    const char *Name;
    std::vector<TPortChange> Log;
    TShiftLine Line;
    const char *Bits;
    std::vector<uint64_t> SampleCycles;
    uint64_t MinHigh, MinLow;
};

// Clock RB0 idle low, data RB1, taken at the rising edge. Bits 1, 0, 1:
// data 1 at 10, rise 20 (1), fall 25 (high 5), data 0 at 30, rise 40 (0, low 15),
// fall 46 (high 6), data 1 at 50, rise 57 (1, low 11), fall 62 (high 5).
// A write of port A in between changes nothing.
const std::vector<TPortChange> IdleLow = {
    {0, 'B', 0x00},  {10, 'B', 0x02}, {20, 'B', 0x03}, {25, 'B', 0x02},
    {30, 'B', 0x00}, {40, 'B', 0x01}, {46, 'B', 0x00}, {50, 'B', 0x02},
    {57, 'B', 0x03}, {62, 'B', 0x02}, {70, 'A', 0xFF},
};

// Clock RA0 idle high, data RC2, taken at the falling edge. The first write
// leaves the clock at idle (no edge). Data 1 at 3, fall 10 (1), rise 18 (low 8),
// data 0 at 20, fall 30 (0, high 12), RA1 set at 35 with the clock still low,
// rise 39 (low 9), data 1 at 45 with no edge after it.
const std::vector<TPortChange> IdleHigh = {
    {0, 'A', 0x01},  {3, 'C', 0x04},  {10, 'A', 0x00}, {18, 'A', 0x01}, {20, 'C', 0x00},
    {30, 'A', 0x00}, {35, 'A', 0x02}, {39, 'A', 0x03}, {45, 'C', 0x04},
};

// Data written in the same port write as the rising edge has no set-up time:
// the receiver takes the old level. At 10 data 1 and clock rise together (0),
// fall 15 (high 5), at 20 data 0 and clock rise together (1: the level of 10).
const std::vector<TPortChange> NoSetup = {
    {0, 'B', 0x00},
    {10, 'B', 0x03},
    {15, 'B', 0x02},
    {20, 'B', 0x01},
};

const TRow Rows[] = {
    {"idle low, rising edge", IdleLow, {'B', 0, 'B', 1, false, true}, "101", {20, 40, 57}, 5, 11},
    {"idle high, falling edge", IdleHigh, {'A', 0, 'C', 2, true, false}, "10", {10, 30}, 12, 8},
    {"no set-up time", NoSetup, {'B', 0, 'B', 1, false, true}, "01", {10, 20}, 5, 5},
    {"empty log", {}, {'B', 0, 'B', 1, false, true}, "", {}, 0, 0},
};

TEST(ShiftDecode, HandMadeLogs) {
    for (const TRow &r : Rows) {
        SCOPED_TRACE(r.Name);
        const auto d = DecodeShift(r.Log, r.Line);
        EXPECT_EQ(d.Text().toStdString(), r.Bits);
        EXPECT_EQ(d.SampleCycles, r.SampleCycles);
        EXPECT_EQ(d.MinHighCycles, r.MinHigh);
        EXPECT_EQ(d.MinLowCycles, r.MinLow);
    }
}

// Taking the wrong edge or the wrong idle level shows in the bits: the idle-low
// log read at its falling edges gives the data held there (1, 0, 1 held through
// each high time), read with the clock idling high its first write is an edge.
TEST(ShiftDecode, EdgeAndIdleMatter) {
    const auto falling = DecodeShift(IdleLow, {'B', 0, 'B', 1, false, false});
    EXPECT_EQ(falling.SampleCycles, (std::vector<uint64_t>{25, 46, 62}));
    const auto idleHigh = DecodeShift(IdleLow, {'B', 0, 'B', 1, true, true});
    EXPECT_EQ(idleHigh.SampleCycles, (std::vector<uint64_t>{20, 40, 57}));
    EXPECT_EQ(idleHigh.MinLowCycles, 11u); // 0..20 is now a low time of 20
    const auto risingFirst = DecodeShift(IdleLow, {'B', 0, 'B', 1, true, false});
    EXPECT_EQ(risingFirst.SampleCycles, (std::vector<uint64_t>{0, 25, 46, 62}));
    EXPECT_EQ(risingFirst.Text().toStdString(), "0101");
}

} // namespace
