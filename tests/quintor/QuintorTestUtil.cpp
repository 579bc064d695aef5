/*
 * Gives the generator tests whole-file writes and reads, owner-executable /bin/sh scripts built on
 * the same write, and a process run whose TEMP and TMPDIR point at a chosen folder. Writes create
 * missing parent folders first, and a short write returns false.
 */
#include "QuintorTestUtil.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

bool WriteText(const QString &fileName, const QByteArray &text) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(text) == text.size();
}

QByteArray ReadAll(const QString &fileName) {
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteScript(const QString &fileName, const QByteArray &body) {
    if (!WriteText(fileName, "#!/bin/sh\n" + body))
        return false;
    return QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
}

bool RunWithTemp(const QString &program, const QString &tempFolder) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), tempFolder);
    env.insert(QStringLiteral("TMPDIR"), tempFolder);
    p.setProcessEnvironment(env);
    p.start(program, {});
    // A program that exits normally with a nonzero code still returns true; only a timeout or a
    // crash gives false.
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit;
}

QString QuintorOutFolder() {
    return QStringLiteral(VELMAR_OUT_DIR "/Quintor");
}
