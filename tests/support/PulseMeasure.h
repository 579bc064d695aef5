#pragma once
// Pulse and edge measurement on one pin, from the log of port writes chipsim gives:
// the pin's level changes with their cycles, and from them the lengths of its high
// pulses, low gaps and periods, so that a test can hold a pulse's width or a tone's
// frequency against what the program asked for.
#include "ChipRun.h"

#include <cstdint>
#include <vector>

namespace chiprun {

struct TEdge {
    uint64_t Cycle = 0;
    bool Level = false; // the level from this cycle on
    bool operator==(const TEdge &o) const { return Cycle == o.Cycle && Level == o.Level; }
};

// The changes of one pin, in log order. `initial` is the pin's level before the
// log's first line; writes that leave the pin's level as it was are no edges.
std::vector<TEdge> PinEdges(const std::vector<TPortChange> &log, char port, int bit,
                            bool initial = false);

// The edges from `from` (inclusive) to `to` (exclusive) cycles.
std::vector<TEdge> EdgesBetween(const std::vector<TEdge> &edges, uint64_t from, uint64_t to);

struct TPulses {
    std::vector<uint64_t> High;    // rise to the next fall, in cycles
    std::vector<uint64_t> Low;     // fall to the next rise
    std::vector<uint64_t> Periods; // rise to the next rise
    size_t Rises = 0;
    size_t Falls = 0;
};

// Only whole intervals count: the level before the first edge and after the last
// one has no length.
TPulses MeasurePulses(const std::vector<TEdge> &edges);

} // namespace chiprun
