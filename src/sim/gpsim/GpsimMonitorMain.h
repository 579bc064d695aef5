#pragma once
#include <QStringList>

namespace chipsim {

// chipsim --monitor --engine gpsim: the debug build itself, run on gpsim.
int RunGpsimMonitor(const QStringList &args);

} // namespace chipsim
