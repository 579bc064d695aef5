#include "cShellPlatform.h"

namespace quillpad {

// Serial ports are "COMn" names there, never paths.
bool IsCharacterDevice(const QString &) {
    return false;
}

// One desktop per logon session there: the user and the session name tell it.
QString DesktopSessionKey() {
    return qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') +
           qEnvironmentVariable("USERNAME") + QLatin1Char('@') +
           qEnvironmentVariable("SESSIONNAME");
}

// Named pipes take long names.
QString LocalSocketName(const QString &name) {
    return name;
}

} // namespace quillpad
