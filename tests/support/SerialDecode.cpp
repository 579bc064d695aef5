#include "SerialDecode.h"

#include <algorithm>
#include <cmath>

namespace chiprun {

namespace {

struct TEdge {
    uint64_t Cycle;
    bool High;
};

// The pin's level changes (a write that leaves the pin as it was is no edge).
std::vector<TEdge> Edges(const std::vector<TPortChange> &log, char port, int bit) {
    std::vector<TEdge> out;
    for (const TPortChange &c : log) {
        if (c.Port != port)
            continue;
        const bool high = (c.Value >> bit) & 1;
        if (out.empty() || out.back().High != high)
            out.push_back({c.Cycle, high});
    }
    return out;
}

// The level at cycle t: that of the last edge at or before it.
bool LevelAt(const std::vector<TEdge> &edges, double t) {
    auto it = std::upper_bound(edges.begin(), edges.end(), t,
                               [](double v, const TEdge &e) { return v < double(e.Cycle); });
    return it == edges.begin() ? edges.front().High : std::prev(it)->High;
}

} // namespace

TSerialDecode DecodeSerial(const std::vector<TPortChange> &log, const TSerialPin &pin) {
    TSerialDecode out;
    out.IdealBitCycles = pin.OscMHz * 1e6 / 4.0 / pin.Baud;
    const double bit = out.IdealBitCycles;
    std::vector<TEdge> edges = Edges(log, pin.Port, pin.Bit);
    const bool idle = !pin.Inverted;
    // The log has the writes of the port, not its direction: before the first
    // one the line is at its idle level (a receiver's pull-up or pull-down), so a
    // frame may start with the log's first write.
    if (!edges.empty() && edges.front().High != idle)
        edges.insert(edges.begin(), TEdge{edges.front().Cycle, idle});
    size_t i = 0;
    while (i < edges.size()) {
        // edges[i] is at the idle level; the next edge starts a frame.
        if (++i >= edges.size())
            break;
        const double t0 = double(edges[i].Cycle);
        // As a UART does: a start bit that is over before its middle is a glitch
        // (a pin made an output, a latch written before its direction).
        if (LevelAt(edges, t0 + 0.5 * bit) == idle) {
            while (i < edges.size() && edges[i].High != idle)
                ++i;
            continue;
        }
        TSerialFrame f;
        f.StartCycle = edges[i].Cycle;
        for (int b = 0; b < 8; ++b)
            if (LevelAt(edges, t0 + (b + 1.5) * bit) == idle)
                f.Value |= uint8_t(1u << b);
        f.StopOk = LevelAt(edges, t0 + 9.5 * bit) == idle;
        // The edges inside the frame, up to the one into the stop bit.
        const double end = t0 + 9.5 * bit;
        double last = t0;
        size_t j = i + 1;
        for (; j < edges.size() && double(edges[j].Cycle) < end; ++j) {
            const double t = double(edges[j].Cycle);
            const long runBits = std::max(1L, std::lround((t - last) / bit));
            const long fromStart = std::max(1L, std::lround((t - t0) / bit));
            f.BitCycles.push_back((t - last) / double(runBits));
            if (fromStart != runBits)
                f.BitCycles.push_back((t - t0) / double(fromStart));
            last = t;
        }
        for (double c : f.BitCycles)
            out.WorstBitErrorPercent =
                std::max(out.WorstBitErrorPercent, std::abs(c - bit) / bit * 100.0);
        if (!f.StopOk)
            ++out.FrameErrors;
        out.Bytes.append(char(f.Value));
        out.Frames.push_back(f);
        // Go on from the last edge at the idle level at or before the stop bit's
        // middle; after a bad stop bit, from the line's next return to idle.
        i = j - 1;
        if (edges[i].High != idle) {
            ++i;
            while (i < edges.size() && edges[i].High != idle)
                ++i;
        }
    }
    return out;
}

} // namespace chiprun
