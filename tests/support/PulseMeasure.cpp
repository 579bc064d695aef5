/*
 * Reduces one pin's port-log entries to edges and measures the intervals between them; PinEdges
 * feeds EdgesBetween and MeasurePulses.
 */
#include "PulseMeasure.h"

namespace chiprun {

std::vector<TEdge> PinEdges(const std::vector<TPortChange> &log, char port, int bit, bool initial) {
    std::vector<TEdge> out;
    // Because the first line is compared against initial, a first line already at that level
    // yields no edge.
    bool level = initial;
    for (const TPortChange &c : log) {
        if (c.Port != port)
            continue;
        const bool now = ((c.Value >> bit) & 1) != 0;
        if (now != level) {
            out.push_back({c.Cycle, now});
            level = now;
        }
    }
    return out;
}

std::vector<TEdge> EdgesBetween(const std::vector<TEdge> &edges, uint64_t from, uint64_t to) {
    std::vector<TEdge> out;
    for (const TEdge &e : edges)
        if (e.Cycle >= from && e.Cycle < to)
            out.push_back(e);
    return out;
}

TPulses MeasurePulses(const std::vector<TEdge> &edges) {
    TPulses p;
    bool haveRise = false;
    uint64_t lastRise = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        const TEdge &e = edges[i];
        if (e.Level) {
            ++p.Rises;
            if (haveRise)
                p.Periods.push_back(e.Cycle - lastRise);
            haveRise = true;
            lastRise = e.Cycle;
        } else {
            ++p.Falls;
        }
        // A rise closes a low interval and a fall closes a high one. Edges rise@10, fall@14,
        // rise@30 give High {4}, Low {16}, Periods {20}. Two edges in a row with the same level
        // record no interval.
        if (i > 0 && edges[i - 1].Level != e.Level)
            (e.Level ? p.Low : p.High).push_back(e.Cycle - edges[i - 1].Cycle);
    }
    return p;
}

} // namespace chiprun
