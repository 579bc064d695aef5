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

} // namespace quillpad
