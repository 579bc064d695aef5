#pragma once
// Moving a generated project from the staging folder into the user's project
// folder without destroying the user's edits. A record beside the project keeps
// a hash of every file the generators wrote; a file that now differs from both
// that record and the new output has been changed by the user.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace quintor {

// The record's name inside the project folder.
QString GeneratedRecordName();

enum class TConflictAnswer {
    Overwrite, // replace the user's file, keeping a backup beside it
    KeepMine,  // leave the user's file, write the new one beside it
    Cancel     // write nothing
};

// Relative path ('/' separated) -> hex SHA-256 of what was written there.
using TGeneratedRecord = QHash<QString, QByteArray>;
TGeneratedRecord ReadGeneratedRecord(const QString &projectFolder);

// Every regular file below folder, relative paths, sorted.
QStringList FilesBelow(const QString &folder);

// Files of stagedProject whose counterpart in projectFolder exists, differs from
// the new file and from what the generators wrote last time.
QStringList FindConflicts(const QString &stagedProject, const QString &projectFolder);

// A name beside fileName that does not exist yet: "<base><tag><n>.<ext>"-like.
// Empty when none is free.
QString FreeNameBeside(const QString &fileName, const QString &tag);

struct TInstallResult {
    bool Ok = false;
    QString Error;             // names the file that could not be written
    QStringList Backups;       // user files saved before being overwritten
    QStringList WrittenBeside; // new files written next to kept user files
};

// Copies every staged file into projectFolder (created when missing), resolving
// conflicts by answer (Cancel writes nothing), then updates the record.
TInstallResult InstallProject(const QString &stagedProject, const QString &projectFolder,
                              TConflictAnswer answer);

} // namespace quintor
