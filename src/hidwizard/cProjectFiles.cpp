/*
 * Installs a staged generated project into the user's project folder while keeping the user's own
 * edits. A hidden record file holds one line per generated file: the hex SHA-256 of what was last
 * written, a tab and the relative path. FindConflicts compares each existing target with both the
 * staged file and that hash. InstallProject then writes every staged file, backing up or writing
 * beside each conflict according to the answer, and rewrites the record last.
 */
#include "cProjectFiles.h"

#include "cPaths.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace velmar;

namespace quintor {

QString GeneratedRecordName() {
    return QStringLiteral(".quintor-generated");
}

static QByteArray hashOf(const QByteArray &data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

static bool readFile(const QString &fileName, QByteArray &data) {
    return ReadFileBytes(fileName, data);
}

static bool writeFile(const QString &fileName, const QByteArray &data) {
    QString ignored; // the callers name the file in their own message
    return WriteBytesAtomic(fileName, data, ignored);
}

TGeneratedRecord ReadGeneratedRecord(const QString &projectFolder) {
    TGeneratedRecord record;
    QByteArray text;
    if (!readFile(QDir(projectFolder).filePath(GeneratedRecordName()), text))
        return record;
    // A missing or unreadable record yields an empty one. Lines whose first tab does not follow a
    // 64-character hash are skipped, including the empty piece after the final newline, and a path
    // listed twice keeps its last hash.
    for (const QByteArray &line : text.split('\n')) {
        const int tab = line.indexOf('\t');
        if (tab == 64) // a SHA-256 in hex, then the path
            record.insert(QString::fromUtf8(line.mid(tab + 1)), line.left(tab));
    }
    return record;
}

QStringList FilesBelow(const QString &folder) {
    QStringList files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    files.sort();
    return files;
}

QStringList FindConflicts(const QString &stagedProject, const QString &projectFolder) {
    QStringList conflicts;
    const TGeneratedRecord record = ReadGeneratedRecord(projectFolder);
    for (const QString &rel : FilesBelow(stagedProject)) {
        const QString target = QDir(projectFolder).filePath(rel);
        if (!QFileInfo::exists(target))
            continue;
        QByteArray mine, fresh;
        if (!readFile(target, mine) || !readFile(QDir(stagedProject).filePath(rel), fresh)) {
            conflicts << rel; // unreadable: never replace it unasked
            continue;
        }
        if (mine == fresh)
            continue;
        // Example: the last run recorded hash H for "src/main.c"; if the project copy still hashes
        // to H the user has not touched it, so it is not a conflict and is replaced without asking
        // even though the new output differs.
        const auto last = record.constFind(rel);
        if (last != record.constEnd() && *last == hashOf(mine))
            continue; // still what we wrote last time
        conflicts << rel;
    }
    return conflicts;
}

QString FreeNameBeside(const QString &fileName, const QString &tag) {
    const QFileInfo fi(fileName);
    const QString dir = fi.path();
    const QString base = fi.completeBaseName();
    // For "src/main.c" and tag "bak" this tries "src/main.bak.c", then "src/main.bak2.c", up to
    // 999; "Makefile" gives "Makefile.bak".
    const QString ext = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    for (int n = 1; n <= 999; ++n) {
        const QString number = n == 1 ? QString() : QString::number(n);
        const QString candidate = QDir(dir).filePath(base + QLatin1Char('.') + tag + number + ext);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

TInstallResult InstallProject(const QString &stagedProject, const QString &projectFolder,
                              TConflictAnswer answer) {
    TInstallResult result;
    if (answer == TConflictAnswer::Cancel) {
        result.Error = QStringLiteral("Generation cancelled: no files were written");
        return result;
    }
    // Conflicts are found before anything is written, so files replaced during the loop cannot
    // change the verdict for the others.
    const QStringList conflicts = FindConflicts(stagedProject, projectFolder);
    TGeneratedRecord record = ReadGeneratedRecord(projectFolder);
    const QDir out(projectFolder);
    for (const QString &rel : FilesBelow(stagedProject)) {
        QByteArray fresh;
        const QString source = QDir(stagedProject).filePath(rel);
        // Any failure returns at once: files already written stay in place and the record is not
        // rewritten.
        if (!readFile(source, fresh)) {
            result.Error =
                QStringLiteral("Unable to read generated file ") + QDir::toNativeSeparators(source);
            return result;
        }
        const QString target = out.filePath(rel);
        if (!QDir().mkpath(QFileInfo(target).path())) {
            result.Error = QStringLiteral("Unable to create folder ") +
                           QDir::toNativeSeparators(QFileInfo(target).path());
            return result;
        }
        QString writeTo = target;
        if (conflicts.contains(rel)) {
            if (answer == TConflictAnswer::Overwrite) {
                const QString backup = FreeNameBeside(target, QStringLiteral("bak"));
                // QFile::copy refuses an existing destination, which FreeNameBeside has ruled out;
                // the user's file is copied away before it is overwritten below.
                if (backup.isEmpty() || !QFile::copy(target, backup)) {
                    result.Error =
                        QStringLiteral("Unable to back up ") + QDir::toNativeSeparators(target);
                    return result;
                }
                result.Backups << backup;
            } else {
                writeTo = FreeNameBeside(target, QStringLiteral("new"));
                if (writeTo.isEmpty()) {
                    result.Error = QStringLiteral("Unable to write a file beside ") +
                                   QDir::toNativeSeparators(target);
                    return result;
                }
                result.WrittenBeside << writeTo;
            }
        }
        if (!writeFile(writeTo, fresh)) {
            result.Error = QStringLiteral("Unable to write ") + QDir::toNativeSeparators(writeTo);
            return result;
        }
        // The record takes the new output's hash even when that output went to a ".new" file
        // beside the user's kept file.
        record.insert(rel, hashOf(fresh));
    }
    QByteArray text;
    // Entries for files not staged this time stay in the record, and sorting the keys keeps the
    // record's content stable from run to run.
    QStringList keys = record.keys();
    keys.sort();
    for (const QString &k : keys)
        text += record.value(k) + '\t' + k.toUtf8() + '\n';
    if (!writeFile(out.filePath(GeneratedRecordName()), text)) {
        result.Error = QStringLiteral("Unable to write ") +
                       QDir::toNativeSeparators(out.filePath(GeneratedRecordName()));
        return result;
    }
    result.Ok = true;
    return result;
}

} // namespace quintor
