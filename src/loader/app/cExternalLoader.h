#pragma once
// The external USB loader that takes over programming for targets running a
// different firmware: UVX/UVXLoader beside vxloader (UVXLoader.exe on Windows).
#include <QString>
#include <QStringList>
#include <functional>

namespace ExternalLoader {

// Path of the external loader in the given folder (default: vxloader's folder).
QString Path(const QString &appFolder = {});
bool Available(const QString &appFolder = {});

// Arguments for programming: the hex file, "-c" + port, "-dtr=on"/"-dtr=off".
// The file is one argument (no shell parses it, so it carries no quotes).
QStringList ProgramArguments(const QString &hexFile, const QString &port, bool softwareReset);
// Arguments for the information command: "-i", "-c" + port, "-dtr=...".
QStringList InformationArguments(const QString &port, bool softwareReset);
// "-c" followed by the port: "-cCOM4" on Windows, "-c/dev/ttyUSB0" here.
QString PortArgument(const QString &port);

// Starts the loader and waits in 100 ms slices, calling pump between slices,
// until it ends. The exit code, or -1 when it is missing or could not start.
int Run(const QString &program, const QStringList &arguments, const std::function<void()> &pump);

// The line of the about box: "UVX " + the four-part version where the file
// carries one; empty when the loader is missing.
QString AboutLine(const QString &appFolder = {});

} // namespace ExternalLoader
