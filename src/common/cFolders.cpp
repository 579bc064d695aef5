/*
 * Works out the suite's standard folders: the executable's folder, the user's documents and data
 * folders, and the TEMP folder. It also copies the shipped sample trees into the documents folder
 * without overwriting anything, and creates owner-only scratch folders. CopySampleTrees finds each
 * source and target folder by name, ignoring letter case, and hands each pair to copyTree, which
 * mirrors the relative layout of the matching files.
 */
#include "cFolders.h"
#include "cPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace velmar {

QString ApplicationFolder() {
    return StripTrailingBackslashes(QCoreApplication::applicationDirPath());
}

QString QuillpadDocumentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/ZIZID");
}

QString QuillpadUserDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tenbury/ZIZID");
}

QString QuillpadSharedDataFolder() {
    // The shipped samples live beside the program in the installed tree.
    return ApplicationFolder();
}

// A missing source folder copies nothing and returns 0.
static int copyTree(const QString &from, const QString &to) {
    int copied = 0;
    if (!QFileInfo(from).isDir())
        return 0;
    QDirIterator it(from, {QStringLiteral("*.bas"), QStringLiteral("*.BAS")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        // The relative path keeps the subfolder layout: from/games/a.bas is copied to
        // to/games/a.bas.
        const QString rel = QDir(from).relativeFilePath(src);
        const QString dst = to + QLatin1Char('/') + rel;
        if (QFileInfo::exists(dst))
            continue; // never overwrite what the user may have changed
        // Missing parent folders are created before the copy. A copy that fails is skipped and not
        // counted.
        QDir().mkpath(QFileInfo(dst).absolutePath());
        if (QFile::copy(src, dst))
            ++copied;
    }
    return copied;
}

int CopySampleTrees(const QString &sharedData, const QString &documents) {
    // An existing child folder is reused whatever its letter case, so a "samples" folder is filled
    // instead of a second "Samples" being created beside it. When no child matches, parent/name is
    // returned as written, and copyTree creates it once it copies a file.
    const auto folderIn = [](const QString &parent, const QString &name) {
        // Folder names are compared without regard to case.
        const QDir dir(parent);
        for (const QString &e : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (e.compare(name, Qt::CaseInsensitive) == 0)
                return dir.filePath(e);
        return dir.filePath(name);
    };
    int n = 0;
    const QString samples = folderIn(documents, QStringLiteral("Samples"));
    const QString icdSamples = folderIn(documents, QStringLiteral("ICDSamples"));
    n += copyTree(folderIn(sharedData, QStringLiteral("samples")), samples);
    n += copyTree(folderIn(sharedData, QStringLiteral("icdsamples")), icdSamples);
    return n;
}

QString TempFolder() {
    const QString env = qEnvironmentVariable("TEMP");
    // The TEMP environment variable wins; when it is unset or empty, Qt's own temp path is used.
    const QString t = env.isEmpty() ? QDir::tempPath() : env;
    return StripTrailingBackslashes(t);
}

QString MakePrivateTempFolder(const QString &prefix) {
    // QTemporaryDir replaces the trailing XXXXXX with random characters to get a new, unique
    // folder name.
    QTemporaryDir dir(TempFolder() + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX"));
    if (!dir.isValid())
        return QString();
    dir.setAutoRemove(false); // the caller owns and removes it
    // Only the owner can read, write or enter the folder.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir.path();
}

} // namespace velmar
