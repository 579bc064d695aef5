/*
 * Path and string helpers, most of them pure text work, plus a few that touch the file system:
 * existence checks, a case-correcting walk of a path, a whole-file read and an atomic write. Both
 * "\" and "/" count as separators on every platform, so Windows-style paths split the same
 * everywhere. The separator added when joining is the platform's own.
 */
#include "cPaths.h"
#include "cPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velmar {

namespace {
bool isSep(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}
int lastSep(const QString &p) {
    for (int i = p.size() - 1; i >= 0; --i)
        if (isSep(p[i]))
            return i;
    return -1;
}
} // namespace

QString StripExtension(const QString &path) {
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.left(dot);
}

QString StripTrailingBackslashes(const QString &path) {
    QString p = path;
    // Keeps the first character, so "/" stays the root: "C:\tools\\" becomes "C:\tools", and "\\"
    // becomes "\", which is cleared below.
    while (p.size() > 1 && isSep(p.back()))
        p.chop(1);
    // A lone "\" has no meaning as a folder name; a lone "/" is the root.
    if (p == QLatin1String("\\"))
        p.clear();
    return p;
}

QString ChangeExtension(const QString &path, const QString &extWithDot) {
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int sep = lastSep(path);
    // A dot before the last separator belongs to a folder: "dir.v1/file" has its dot at 3 and its
    // separator at 6, so it becomes "dir.v1/file.hex".
    if (dot < 0 || dot < sep)
        return path + extWithDot;
    return path.left(dot) + extWithDot;
}

QString IncludeTrailingSeparator(const QString &folder) {
    // An empty folder stays empty, so joining with it leaves a bare name relative to the current
    // folder.
    if (folder.isEmpty() || isSep(folder.back()))
        return folder;
    return folder + velmar::NativeSeparator();
}

QString FindInFolderList(const QString &name, const QString &folderList) {
    const QStringList folders = folderList.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &f : folders) {
        const QString folder = f.trimmed();
        // Entries are trimmed first. The first existing folder wins whether or not name is inside
        // it, and trailing separators collapse to exactly one.
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return IncludeTrailingSeparator(StripTrailingBackslashes(folder)) + name;
    }
    return QString();
}

QString UniqueFileName(const QString &folder, const QString &name) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    const QString dir = IncludeTrailingSeparator(folder);
    QString candidate = name;
    // Bounded: a folder cannot hold this many candidates.
    for (int i = 0; i < 4096 && QFileInfo::exists(dir + candidate); ++i) {
        base += QLatin1Char('1');
        candidate = base + ext;
    }
    return candidate;
}

QString TrueCasePath(const QString &path) {
    if (path.isEmpty())
        return path;
    const QString native = QDir::fromNativeSeparators(path);
    QStringList parts = native.split(QLatin1Char('/'));
    QString result;
    int start = 0;
    if (native.startsWith(QLatin1Char('/'))) {
        result = QStringLiteral("/");
        start = 1;
    } else if (parts.size() > 0 && parts[0].size() == 2 && parts[0][1] == QLatin1Char(':')) {
        result = parts[0].toUpper() + QLatin1Char('/');
        start = 1;
    }
    for (int i = start; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part.isEmpty())
            continue;
        QString actual = part;
        const QDir dir(result.isEmpty() ? QStringLiteral(".") : result);
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // An exact match wins over a case-blind one where entries differ only in case. A part with
        // no match is kept as written, and the parts after it then match nothing either.
        if (!entries.contains(part)) {
            for (const QString &e : entries)
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    actual = e;
                    break;
                }
        }
        if (!result.isEmpty() && !result.endsWith(QLatin1Char('/')))
            result += QLatin1Char('/');
        result += actual;
    }
    // Any backslash in the input means the result comes back with backslashes, on every platform.
    return path.contains(QLatin1Char('\\')) ? QDir::toNativeSeparators(result).replace('/', '\\')
                                            : result;
}

qint64 FileSizeOf(const QString &path) {
    const QFileInfo fi(path);
    return fi.exists() && fi.isFile() ? fi.size() : 0;
}

QString IntToBin(quint64 value, int digits) {
    QString s = QString::number(value, 2);
    // Only pads and never cuts: (5, 8) gives "00000101", and (5, 2) gives "101".
    if (s.size() < digits)
        s = QString(digits - s.size(), QLatin1Char('0')) + s;
    return s;
}

QString BinToHex(const QString &bin) {
    const QString b = bin.trimmed();
    // At most 64 digits fit a quint64, so the shifts never drop a bit: "1010" gives "A", and
    // "0001" gives "1".
    if (b.isEmpty() || b.size() > 64)
        return QString();
    quint64 v = 0;
    for (QChar c : b) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return QString();
        v = (v << 1) | (c == QLatin1Char('1') ? 1u : 0u);
    }
    return QString::number(v, 16).toUpper();
}

QString ReplaceNonPrintable(const QString &text, QChar with) {
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() < 32 || c.unicode() > 127)
            c = with;
    return out;
}

QString ExtractFilePath(const QString &path) {
    const int s = lastSep(path);
    return s < 0 ? QString() : path.left(s + 1);
}

QString ExtractFileName(const QString &path) {
    return path.mid(lastSep(path) + 1);
}

QString ExtractFileExt(const QString &path) {
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot inside a folder name is no extension: "a.b\c" gives "".
    return dot < 0 || dot < lastSep(path) ? QString() : path.mid(dot);
}

bool ReadFileBytes(const QString &fileName, QByteArray &bytes, QString *error) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    bytes = f.readAll();
    // readAll signals no failure itself, so the device error tells a read error from an empty
    // file.
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

bool WriteBytesAtomic(const QString &fileName, const QByteArray &bytes, QString &error) {
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        error = f.errorString();
        return false;
    }
    if (f.write(bytes) != bytes.size()) {
        error = f.errorString();
        // Discards the temporary file, so a short write never replaces the target.
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        error = f.errorString();
        return false;
    }
    return true;
}

} // namespace velmar
