#include "cShellPlatform.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace quillpad {

bool IsCharacterDevice(const QString &path) {
    struct stat st {};
    return path.startsWith(QLatin1Char('/')) &&
           ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

QString DesktopSessionKey() {
    // X11 and Wayland name their display in the environment; a bare console has neither.
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString x11 = qEnvironmentVariable("DISPLAY");
    if (!x11.isEmpty())
        display += QLatin1Char('|') + x11;
    return QString::number(::getuid()) + QLatin1Char('@') + display;
}

} // namespace quillpad
