// Folder lookups on systems without MPLAB's registry entries.
#include "cLocate.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace forgemark {

namespace {
// Trailing separators are stripped but a lone "/" is kept, so the root stays usable; the result is
// the path only when a folder exists there, else an empty string.
QString ExistingFolder(QString p) {
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return !p.isEmpty() && QFileInfo(p).isDir() ? p : QString();
}
} // namespace

QString MPLABAssemblerFolder() {
    return QString();
}
QString MPLABDeviceFolder() {
    return QString();
}

QString LocateMPASMFolder() {
    QString f = ExistingFolder(MPLABAssemblerFolder());
    if (!f.isEmpty())
        return f;
    const QString env =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("GPUTILS_HEADER_PATH"));
    // GPUTILS_HEADER_PATH is colon-separated; empty entries are skipped and the first entry naming
    // an existing folder wins.
    for (const QString &p : env.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        f = ExistingFolder(p);
        if (!f.isEmpty())
            return f;
    }
    const QString gpasm = QStandardPaths::findExecutable(QStringLiteral("gpasm"));
    if (!gpasm.isEmpty()) {
        // Symbolic links are resolved where possible so the prefix is the installation's own:
        // /usr/local/bin/gpasm gives /usr/local and so /usr/local/share/gputils/header. When the
        // canonical path is empty, the folder of the path as found is used.
        QDir prefix = QFileInfo(gpasm).canonicalFilePath().isEmpty()
                          ? QFileInfo(gpasm).dir()
                          : QFileInfo(QFileInfo(gpasm).canonicalFilePath()).dir();
        if (prefix.cdUp()) {
            f = ExistingFolder(prefix.filePath(QStringLiteral("share/gputils/header")));
            if (!f.isEmpty())
                return f;
        }
    }
    return ExistingFolder(QStringLiteral("/usr/share/gputils/header"));
}

QString LocateDeviceFolder(const QString &applicationFolder) {
    const QString f = ExistingFolder(MPLABDeviceFolder());
    if (!f.isEmpty())
        return f;
    return ExistingFolder(applicationFolder + QStringLiteral("/Device"));
}

} // namespace forgemark
