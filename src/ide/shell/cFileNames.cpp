/*
 * Turns full file names into tab captions, and finds the files that compiler messages name by
 * searching the document's folder and then the compiler folder.
 */
#include "cFileNames.h"

#include "cPlatform.h"

#include <QDir>
#include <QFileInfo>

using namespace velmar;

namespace quillpad {

QString NameUpToFirstDot(const QString &fileName) {
    const int dot = int(fileName.indexOf(QLatin1Char('.')));
    // For example, "main.inc.bas" gives "main"; a name without a dot is returned whole.
    return dot < 0 ? fileName : fileName.left(dot);
}

QString CaptionOnOpen(const QString &fullName) {
    return NameUpToFirstDot(QFileInfo(fullName).fileName());
}

QString CaptionAfterSaveAs(const QString &fullName) {
    const QString name = QFileInfo(fullName).fileName();
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // Cuts at the last dot instead, so "main.inc.bas" gives "main.inc".
    return dot < 0 ? name : name.left(dot);
}

QString FindNearFile(const QString &name, const QString &documentFolder,
                     const QString &compilerFolder) {
    QString given = name.trimmed();
    // A name written on Windows ("lib\sub.bas") names the same file here.
    if (!velmar::kWindows)
        given.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (given.isEmpty())
        return QString();
    auto isFile = [](const QString &p) { return QFileInfo(p).isFile(); };
    // An absolute name is checked only as given and never searched for in the two folders.
    if (QFileInfo(given).isAbsolute())
        return isFile(given) ? QDir::cleanPath(given) : QString();
    const QString bare = QFileInfo(given).fileName();
    // The search order is: the name with its sub-folders in the document folder, then in the
    // compiler folder, then the bare name in both. An empty folder is skipped.
    for (const QString &n : {given, bare})
        for (const QString &folder : {documentFolder, compilerFolder})
            if (!folder.isEmpty() && isFile(QDir(folder).filePath(n)))
                return QDir::cleanPath(QDir(folder).filePath(n));
    return QString();
}

} // namespace quillpad
