#pragma once
#include <QStringList>

// chipsim --monitor --engine gpsim: the debug build itself, run on gpsim.
int RunGpsimMonitor(const QStringList &args);
