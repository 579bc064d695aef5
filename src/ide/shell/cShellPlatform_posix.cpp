#include "cShellPlatform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

QString LocalSocketName(const QString &name) {
    const QString full =
        QDir::isAbsolutePath(name) ? name : QDir::tempPath() + QLatin1Char('/') + name;
    // The address holds the path and its closing zero.
    if (QFile::encodeName(full).size() < qsizetype(sizeof(sockaddr_un{}.sun_path)))
        return full;
    // A long temporary folder (a deep home, a CI runner) must not stop the
    // socket: /tmp itself is short and always there. The folder is ours alone:
    // made 0700 and refused if somebody else owns it or it is a link.
    const QByteArray folder = "/tmp/velmar-" + QByteArray::number(::getuid());
    ::mkdir(folder.constData(), 0700);
    struct stat st {};
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash(full.toUtf8(), QCryptographicHash::Sha1).toHex().left(24));
    return QFile::decodeName(folder) + QStringLiteral("/s-") + id;
}

} // namespace quillpad
