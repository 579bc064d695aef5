#pragma once
// TICDBreakpoint: the breakpoints, kept in memory, keyed by line number and
// then by the lower-cased full path of the source file.
#include "cICDTypes.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace quillpad {

class TICDBreakpoint {
public:
    velmar::TBreakpointItem *Find(const QString &file, int line);
    bool Add(const QString &file, int line);
    bool Remove(const QString &file, int line);
    void InvalidateAll();
    void Clear() { m_table.clear(); }
    int Count() const;
    void ForEach(const std::function<void(velmar::TBreakpointItem &)> &f);

    // What a breakpoint does when the target reaches its line; true when the
    // run must stop there (the item is then marked hit).
    static bool Reached(velmar::TBreakpointItem &item);

private:
    // decimal text of the line -> lower-cased path -> item
    std::map<QString, std::map<QString, std::unique_ptr<velmar::TBreakpointItem>>> m_table;
};

} // namespace quillpad
