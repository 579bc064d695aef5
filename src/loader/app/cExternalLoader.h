#pragma once
// The external USB loader that takes over programming for targets running a
// different firmware: UVX/UVXLoader beside vxloader (UVXLoader.exe on Windows).
#include <QString>
#include <QStringList>
#include <functional>

namespace vxloader {

namespace ExternalLoader {

// Path of the external loader in the given folder (default: vxloader's folder).
// Elsewhere than on Windows: the native UVX/UVXLoader when present, else the
// Windows UVX/UVXLoader.exe, which runs through wine.
QString Path(const QString &appFolder = {});
// The native loader, or the Windows one with wine installed.
bool Available(const QString &appFolder = {});
// The loader is a Windows program that needs wine here.
bool NeedsWine(const QString &program);
// wine's path from PATH; empty when it is not installed.
QString WineProgram();
// A path or port as the Windows program sees it under wine: files on drive Z:
// ("/p/a.hex" -> "Z:\p\a.hex"), /dev/ttyS<n> as COM<n+1>.
QString WineFilePath(const QString &path);
QString WinePort(const QString &port);

// Arguments for programming: the hex file, "-c" + port, "-dtr=on"/"-dtr=off".
// The file is one argument (no shell parses it, so it carries no quotes).
// windows: the loader is the Windows program (file and port in its terms).
QStringList ProgramArguments(const QString &hexFile, const QString &port, bool softwareReset,
                             bool windows = false);
// Arguments for the information command: "-i", "-c" + port, "-dtr=...".
QStringList InformationArguments(const QString &port, bool softwareReset, bool windows = false);
// "-c" followed by the port: "-cCOM4" on Windows, "-c/dev/ttyUSB0" here.
QString PortArgument(const QString &port);

// Starts the loader (a Windows loader through wine) and waits in 100 ms slices, calling pump
// between slices, until it ends. The exit code, or -1 when it is missing or could not start.
int Run(const QString &program, const QStringList &arguments, const std::function<void()> &pump);

// The line of the about box: "UVX " + the four-part version where the file
// carries one; empty when the loader is missing.
QString AboutLine(const QString &appFolder = {});

} // namespace ExternalLoader

} // namespace vxloader
