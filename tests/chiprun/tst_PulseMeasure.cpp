// The pulse measurement on hand-made port logs: each log is written out write by
// write, with the edges of the pin and the widths counted from the cycle numbers.
#include "PulseMeasure.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using chiprun::EdgesBetween;
using chiprun::MeasurePulses;
using chiprun::PinEdges;
using chiprun::TEdge;
using chiprun::TPortChange;

// RB2 rises at 10, falls at 25 (high 15), rises at 40 (low 15, period 30), falls
// at 48 (high 8), rises at 100 (low 52, period 60). Writes of RB0 and of port A
// in between, and a write of RB2 at its own level (30), are no edges of RB2.
const std::vector<TPortChange> Log = {
    {0, 'B', 0x00},  {5, 'B', 0x01},  {10, 'B', 0x05}, {20, 'A', 0x04}, {25, 'B', 0x01},
    {30, 'B', 0x00}, {40, 'B', 0x04}, {48, 'B', 0x00}, {60, 'C', 0xFF}, {100, 'B', 0x04},
};

TEST(PulseMeasure, EdgesOfOnePin) {
    struct TRow {
        const char *Name;
        char Port;
        int Bit;
        bool Initial;
        std::vector<TEdge> Edges;
    };
    const TRow rows[] = {
        {"RB2", 'B', 2, false, {{10, true}, {25, false}, {40, true}, {48, false}, {100, true}}},
        {"RB0", 'B', 0, false, {{5, true}, {30, false}}},
        // A pin high before the log: the first write that shows it low is an edge.
        {"RB0 high at first", 'B', 0, true, {{0, false}, {5, true}, {30, false}}},
        {"RA2", 'A', 2, false, {{20, true}}},
        {"RB7, never high", 'B', 7, false, {}},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(PinEdges(Log, r.Port, r.Bit, r.Initial), r.Edges);
    }
}

TEST(PulseMeasure, WidthsAndPeriods) {
    const auto p = MeasurePulses(PinEdges(Log, 'B', 2));
    EXPECT_EQ(p.High, (std::vector<uint64_t>{15, 8}));
    EXPECT_EQ(p.Low, (std::vector<uint64_t>{15, 52}));
    EXPECT_EQ(p.Periods, (std::vector<uint64_t>{30, 60}));
    EXPECT_EQ(p.Rises, 3u);
    EXPECT_EQ(p.Falls, 2u);
    // Starting at a fall: the level before it has no length.
    const auto q = MeasurePulses({{5, false}, {9, true}, {12, false}});
    EXPECT_EQ(q.High, (std::vector<uint64_t>{3}));
    EXPECT_EQ(q.Low, (std::vector<uint64_t>{4}));
    EXPECT_TRUE(q.Periods.empty());
    const auto none = MeasurePulses({});
    EXPECT_TRUE(none.High.empty() && none.Low.empty() && none.Periods.empty());
}

TEST(PulseMeasure, EdgesInAWindow) {
    const auto edges = PinEdges(Log, 'B', 2);
    EXPECT_EQ(EdgesBetween(edges, 25, 100),
              (std::vector<TEdge>{{25, false}, {40, true}, {48, false}}));
    EXPECT_TRUE(EdgesBetween(edges, 49, 100).empty());
}

} // namespace
