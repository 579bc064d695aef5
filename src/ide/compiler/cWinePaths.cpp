/*
 * Turns the Windows drive paths that a compiler run under wine prints into Linux paths, using
 * wine's dosdevices link for each drive letter. WinePathToLocal builds on WineDriveFolder.
 * MapWindowsPathsInLine rewrites each drive path in an output line whose mapped path is an
 * existing file.
 */
#include "cWinePaths.h"
#include "cPaths.h"
#include "cPlatform.h"
#include <QDir>
#include <QFileInfo>

using namespace velmar;

namespace quillpad {

QString WineDriveFolder(QChar letter) {
    // Only ASCII letters name a drive. The link is looked up under the lower-case letter, e.g. D
    // under ~/.wine gives ~/.wine/dosdevices/d:.
    if (!letter.isLetter() || letter.unicode() > 127)
        return QString();
    QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty())
        prefix = QDir::homePath() + QStringLiteral("/.wine");
    const QFileInfo link(prefix + QStringLiteral("/dosdevices/") + letter.toLower() +
                         QLatin1Char(':'));
    if (link.exists()) {
        // canonicalFilePath resolves the link, and it is empty when the link's target is missing.
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty() && QFileInfo(target).isDir())
            return target;
    }
    // Without a usable z: link, Z: still maps to the root folder.
    if (letter.toLower() == QLatin1Char('z'))
        return QStringLiteral("/");
    return QString();
}

QString WinePathToLocal(const QString &windowsPath) {
    const QString p = windowsPath.trimmed();
    // After trimming, the text needs a letter, a colon and a separator of either kind, so "C:"
    // alone or "C:file" gives "".
    if (p.size() < 3 || !p[0].isLetter() || p[1] != QLatin1Char(':') ||
        (p[2] != QLatin1Char('\\') && p[2] != QLatin1Char('/')))
        return QString();
    const QString root = WineDriveFolder(p[0]);
    if (root.isEmpty())
        return QString();
    QString rest = p.mid(3);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Example: "D:\proj\lib.bas", with d: linked to "/mnt/d", gives "/mnt/d/proj/lib.bas".
    return QDir::cleanPath(root + QLatin1Char('/') + rest);
}

QString MapWindowsPathsInLine(const QString &line) {
    // On Windows the compiler's paths are already the local ones.
    if (velmar::kWindows || !line.contains(QLatin1String(":\\")))
        return line;
    QString out;
    int i = 0;
    const int n = int(line.size());
    while (i < n) {
        // A drive letter that starts a word, a colon and a backslash.
        const bool start = i + 2 < n && line[i].isLetter() && line[i].unicode() < 128 &&
                           line[i + 1] == QLatin1Char(':') && line[i + 2] == QLatin1Char('\\') &&
                           (i == 0 || !line[i - 1].isLetterOrNumber());
        if (start) {
            // The path runs up to the first "(" after the drive letter. A drive path with no later
            // "(" is copied unchanged, one character at a time.
            const int paren = int(line.indexOf(QLatin1Char('('), i));
            if (paren > i) {
                const QString win = line.mid(i, paren - i);
                QString local = WinePathToLocal(win.trimmed());
                // When the mapped path is not a file, the result of TrueCasePath is tried, and it
                // is kept only if it names an existing file.
                if (!local.isEmpty() && !QFileInfo(local).isFile()) {
                    // Wine's file names ignore letter case; the compiler may change it.
                    const QString onDisk = TrueCasePath(local);
                    local = QFileInfo(onDisk).isFile() ? onDisk : QString();
                }
                if (!local.isEmpty() && QFileInfo(local).isFile()) {
                    out += local;
                    // Scanning resumes at the "(", so everything from there on, e.g. "(12)
                    // ERROR...", is copied as printed. Any blanks just before the "(" are dropped
                    // together with the path.
                    i = paren;
                    continue;
                }
            }
        }
        out += line[i];
        ++i;
    }
    return out;
}

} // namespace quillpad
