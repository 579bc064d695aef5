#include "ShiftDecode.h"

namespace chiprun {

QString TShiftDecode::Text() const {
    QString s;
    for (int b : Bits)
        s += b ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

TShiftDecode DecodeShift(const std::vector<TPortChange> &log, const TShiftLine &line) {
    TShiftDecode out;
    bool clock = line.ClockIdleHigh;
    bool data = false;
    bool haveEdge = false;
    uint64_t lastEdge = 0;
    // The log is in cycle order; several writes may share a cycle number only
    // across ports, so the data level "before this cycle" is the one held when
    // the first write of a cycle is reached.
    uint64_t cycle = 0;
    bool dataBeforeCycle = false;
    bool started = false;
    for (const TPortChange &c : log) {
        if (!started || c.Cycle != cycle) {
            cycle = c.Cycle;
            dataBeforeCycle = data;
            started = true;
        }
        if (c.Port == line.ClockPort) {
            const bool level = (c.Value >> line.ClockBit) & 1;
            if (level != clock) {
                if (haveEdge) {
                    const uint64_t len = c.Cycle - lastEdge;
                    uint64_t &min = clock ? out.MinHighCycles : out.MinLowCycles;
                    if (min == 0 || len < min)
                        min = len;
                }
                if (level == line.SampleOnRise) {
                    out.Bits.push_back(dataBeforeCycle ? 1 : 0);
                    out.SampleCycles.push_back(c.Cycle);
                }
                clock = level;
                haveEdge = true;
                lastEdge = c.Cycle;
            }
        }
        if (c.Port == line.DataPort)
            data = (c.Value >> line.DataBit) & 1;
    }
    return out;
}

} // namespace chiprun
