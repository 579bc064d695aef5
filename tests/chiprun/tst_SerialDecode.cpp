// The bit-banged serial decoder on hand-made port logs: each log below is written
// out edge by edge from the frame's bits (start, 8 data bits LSB first, stop).
#include "SerialDecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using chiprun::DecodeSerial;
using chiprun::TPortChange;
using chiprun::TSerialPin;

struct TRow {
    const char *Name;
    std::vector<TPortChange> Log;
    TSerialPin Pin;
    QByteArray Bytes;
    unsigned FrameErrors;
    double MinWorstPercent, MaxWorstPercent;
};

// 4 MHz, 9600 baud: 104.17 cycles a bit. 'A' = 0x41: bits 1,0,0,0,0,0,1,0.
// True mode, start edge at 1000: 1000 low (start), 1104 high (bit 0), 1208 low
// (bits 1..5), 1729 high (bit 6), 1833 low (bit 7), 1937 high (stop).
// Bit 3 of the port changes on its own in between: no edge of the pin.
// A glitch of 20 cycles at 500 (a start bit over before its middle) is no frame.
const std::vector<TPortChange> GoodA = {
    {10, 'B', 0x01},   {500, 'B', 0x00},  {520, 'B', 0x01},  {1000, 'B', 0x00},
    {1104, 'B', 0x01}, {1208, 'B', 0x00}, {1400, 'B', 0x08}, {1729, 'B', 0x09},
    {1833, 'B', 0x08}, {1937, 'B', 0x09}, {1990, 'A', 0x00},
};

// The same frame inverted (idle low) on RA2, then 0x00 inverted: start high at
// 3000, bits 0..7 high until the stop bit's low at 3000 + 9 x 104.17 = 3938.
const std::vector<TPortChange> InvertedA0 = {
    {5, 'A', 0x00},    {1000, 'A', 0x04}, {1104, 'A', 0x00}, {1208, 'A', 0x04}, {1729, 'A', 0x00},
    {1833, 'A', 0x04}, {1937, 'A', 0x00}, {3000, 'A', 0x04}, {3938, 'A', 0x00},
};

// 0x00 whose line stays low through the stop bit (a break until 3000), then
// 'U' = 0x55 (bits 1,0,1,0,1,0,1,0) from 4000: every bit one edge (rounded to
// whole cycles: the run 4208..4313 is 105 cycles, 0.8 % long).
const std::vector<TPortChange> BadStop = {
    {0, 'B', 0x01},    {1000, 'B', 0x00}, {3000, 'B', 0x01}, {4000, 'B', 0x00}, {4104, 'B', 0x01},
    {4208, 'B', 0x00}, {4313, 'B', 0x01}, {4417, 'B', 0x00}, {4521, 'B', 0x01}, {4625, 'B', 0x00},
    {4729, 'B', 0x01}, {4833, 'B', 0x00}, {4938, 'B', 0x01},
};

// 'A' with 108 cycles a bit (3.7 % long): 1000, 1108, 1216, 1756, 1864, 1972.
// The byte still reads right (the stop bit's middle, 1989.6, is high); the bit
// time does not.
const std::vector<TPortChange> SlowA = {
    {0, 'B', 0x01},    {1000, 'B', 0x00}, {1108, 'B', 0x01}, {1216, 'B', 0x00},
    {1756, 'B', 0x01}, {1864, 'B', 0x00}, {1972, 'B', 0x01},
};

// One long run 5 % short inside an otherwise exact frame: 'A' with bit 6's edge
// at 1703 instead of 1729 (the run of bits 1..5 is 495 cycles, 99 a bit); the
// later edges keep their 104 cycles from there.
const std::vector<TPortChange> ShortRun = {
    {0, 'B', 0x01},    {1000, 'B', 0x00}, {1104, 'B', 0x01}, {1208, 'B', 0x00},
    {1703, 'B', 0x01}, {1807, 'B', 0x00}, {1911, 'B', 0x01},
};

TEST(SerialDecode, RebuildsBytesAndMeasuresBitTimes) {
    const TSerialPin trueB0{'B', 0, 4, 9600, false};
    const std::vector<TRow> rows = {
        {"good frame", GoodA, trueB0, "A", 0, 0, 0.5},
        {"inverted", InvertedA0, {'A', 2, 4, 9600, true}, QByteArray("A\0", 2), 0, 0, 0.5},
        {"bad stop bit", BadStop, trueB0, QByteArray("\0U", 2), 1, 0, 1.0},
        {"slow bits", SlowA, trueB0, "A", 0, 3.5, 3.9},
        {"short run", ShortRun, trueB0, "A", 0, 4.8, 5.2},
        {"quiet pin", GoodA, {'B', 2, 4, 9600, true}, "", 0, 0, 0},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Name);
        const auto d = DecodeSerial(r.Log, r.Pin);
        EXPECT_EQ(d.Bytes.toHex().toStdString(), r.Bytes.toHex().toStdString());
        EXPECT_EQ(d.FrameErrors, r.FrameErrors);
        EXPECT_NEAR(d.IdealBitCycles, 104.1667, 0.001);
        EXPECT_GE(d.WorstBitErrorPercent, r.MinWorstPercent);
        EXPECT_LE(d.WorstBitErrorPercent, r.MaxWorstPercent);
    }
}

TEST(SerialDecode, FramesKeepTheirStartsAndStopBits) {
    const auto d = DecodeSerial(BadStop, {'B', 0, 4, 9600, false});
    ASSERT_EQ(d.Frames.size(), 2u);
    EXPECT_EQ(d.Frames[0].StartCycle, 1000u);
    EXPECT_FALSE(d.Frames[0].StopOk);
    EXPECT_EQ(d.Frames[1].StartCycle, 4000u);
    EXPECT_TRUE(d.Frames[1].StopOk);
    // 'U': eight runs of one bit each and the edge into the stop bit.
    EXPECT_GE(d.Frames[1].BitCycles.size(), 9u);
}

TEST(SerialDecode, LogStartingWithTheStartBit) {
    // A pin made an output at the active level: the first write is the start edge
    // of 'A' (the idle level came only with the direction, which the log lacks).
    const std::vector<TPortChange> log = {{1000, 'B', 0x00}, {1104, 'B', 0x01}, {1208, 'B', 0x00},
                                          {1729, 'B', 0x01}, {1833, 'B', 0x00}, {1937, 'B', 0x01}};
    const auto d = DecodeSerial(log, {'B', 0, 4, 9600, false});
    EXPECT_EQ(d.Bytes, QByteArray("A"));
    // A line held at the active level from the start: one frame, its stop bit bad.
    const std::vector<TPortChange> stuck = {{0, 'B', 0x00}, {5000, 'B', 0x00}};
    const auto s = DecodeSerial(stuck, {'B', 0, 4, 9600, false});
    EXPECT_EQ(s.Bytes, QByteArray("\0", 1));
    EXPECT_EQ(s.FrameErrors, 1u);
}

} // namespace
