/*
 * Keeps breakpoints in memory in a two-level map, first by the decimal text of the line and then
 * by the lower-cased file path, so a file matches whatever its case; Reached decides from the pass
 * count whether a run stops.
 */
#include "cICDBreakpoint.h"

using namespace velmar;

namespace quillpad {

TBreakpointItem *TICDBreakpoint::Find(const QString &file, int line) {
    const auto l = m_table.find(QString::number(line));
    if (l == m_table.end())
        return nullptr;
    const auto f = l->second.find(file.toLower());
    return f == l->second.end() ? nullptr : f->second.get();
}

bool TICDBreakpoint::Add(const QString &file, int line) {
    if (Find(file, line))
        return false;
    auto item = std::make_unique<TBreakpointItem>();
    item->line = line;
    item->file = file.toLower();
    m_table[QString::number(line)][item->file] = std::move(item);
    return true;
}

bool TICDBreakpoint::Remove(const QString &file, int line) {
    const auto l = m_table.find(QString::number(line));
    if (l == m_table.end())
        return false;
    if (l->second.erase(file.toLower()) == 0)
        return false;
    // A line whose last file was erased is dropped, so Count and ForEach only walk lines that
    // still hold breakpoints.
    if (l->second.empty())
        m_table.erase(l);
    return true;
}

void TICDBreakpoint::InvalidateAll() {
    ForEach([](TBreakpointItem &b) { b.valid = false; });
}

int TICDBreakpoint::Count() const {
    int n = 0;
    for (const auto &l : m_table)
        n += int(l.second.size());
    return n;
}

void TICDBreakpoint::ForEach(const std::function<void(TBreakpointItem &)> &f) {
    for (auto &l : m_table)
        for (auto &b : l.second)
            f(*b.second);
}

// With passCount 3, the first two reaches return false and the third stops. With countAgain the
// counter resets and the sixth reach stops again; without it, every later reach clamps the counter
// to 4 and stops.
bool TICDBreakpoint::Reached(TBreakpointItem &b) {
    if (b.passCount == 0) {
        b.hit = true;
        return true;
    }
    ++b.hitCounter;
    if (b.hitCounter == b.passCount) {
        if (b.countAgain)
            b.hitCounter = 0;
        b.hit = true;
        return true;
    }
    if (b.hitCounter > b.passCount) {
        b.hitCounter = b.passCount + 1;
        b.hit = true;
        return true;
    }
    return false;
}

} // namespace quillpad
