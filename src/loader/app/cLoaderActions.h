#pragma once
// Small actions of the main window and the console front end built on the
// engine's public surface.
#include "cLoaderEngine.h"

#include <QString>
#include <QStringList>

namespace vxloader {

// The port is listed, or (POSIX) is a device path that exists.
bool PortUsable(const QString &port, const QStringList &ports);

// The baud drop-down's choices.
enum class TBaudChoice { Baud19200, Baud115200, AutoDetect };
// Stores the choice in the options (a rate also turns AutoDetect off) and sends
// RUN; nothing is sent when the port cannot be opened.
void ChooseBaud(TLoaderEngine &engine, TBaudChoice choice);

} // namespace vxloader
