#pragma once
// What the file system says about a serial port's name, asked of the
// platform (cPortCheck_posix.cpp, cPortCheck_win.cpp).
#include <QString>

namespace vxloader {

// A path that names a character device (a serial port, a pseudo-terminal):
// only such a path is ever taken or saved as a port. Always false on Windows,
// where a port is COMn.
bool IsDevicePath(const QString &path);

// The port exists but this user may not read and write it (POSIX: not in the
// group that owns serial devices). Always false on Windows.
bool PortPermissionDenied(const QString &port);

} // namespace vxloader
