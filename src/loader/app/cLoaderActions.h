#pragma once
// Small actions of the main window and the console front end built on the
// engine's public surface.
#include "UnitProgram.h"

#include <QString>
#include <QStringList>

// The port is listed, or (POSIX) is a device path that exists.
bool PortUsable(const QString &port, const QStringList &ports);

// After the Baudrate or AutoDetect option changed: open the link at the current
// speed, send RUN so the target leaves the bootloader and comes back at the new
// speed on its next reset, and close. Nothing is sent when the port cannot be
// opened. Returns whether RUN was sent.
bool SendRunAfterBaudChange(TFormProgram &engine);

// The baud drop-down's choices.
enum class TBaudChoice { Baud19200, Baud115200, AutoDetect };
// Stores the choice in the options (a rate also turns AutoDetect off) and sends RUN.
bool ChooseBaud(TFormProgram &engine, TBaudChoice choice);
