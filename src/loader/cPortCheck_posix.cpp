/*
 * POSIX answers via stat and access: only an absolute path can be a character device, and a port
 * counts as refused when it exists yet read-write access fails with EACCES.
 */
#include "cPortCheck.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vxloader {

bool IsDevicePath(const QString &path) {
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool PortPermissionDenied(const QString &port) {
    if (port.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(port);
    return ::access(path.constData(), F_OK) == 0 && ::access(path.constData(), R_OK | W_OK) != 0 &&
           errno == EACCES;
}

} // namespace vxloader
