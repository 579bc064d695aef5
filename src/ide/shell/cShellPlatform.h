#pragma once
// The few questions the shell asks the operating system itself; each platform
// answers in its own unit (cShellPlatform_posix.cpp, cShellPlatform_win.cpp).
#include <QString>

namespace quillpad {

// The path names a character device (a serial line, a pseudo-terminal); a
// plain file or folder is none. Always false where ports are not paths.
bool IsCharacterDevice(const QString &path);

// The user and the display (desktop session) this process runs in, as a key:
// equal for two programs of one user on one display, different otherwise.
QString DesktopSessionKey();

// The name to give a local socket for name (absolute, or relative to the
// temporary folder). Where the full path would not fit a socket address, the
// socket lives in a short folder of this user's (made private) under a name
// derived from the whole path, so two names still never meet. Empty when no
// such folder can be had.
QString LocalSocketName(const QString &name);

} // namespace quillpad
