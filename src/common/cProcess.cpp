#include "cProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

QStringList SplitCommandLine(const QString &line) { return QProcess::splitCommand(line); }

bool ResolveExecutable(const QString &executable, QString &program, QStringList &prefixArgs) {
    prefixArgs.clear();
    program = executable.trimmed();
    if (program.isEmpty())
        return false;
#ifndef Q_OS_WIN
    if (program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        // Windows programs run through wine where it is installed.
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        if (wine.isEmpty())
            return false;
        prefixArgs << program;
        program = wine;
        return true;
    }
#endif
    if (program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\')))
        return QFileInfo(program).isFile() && QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

TProcess StartProcess(const QString &executable, const QStringList &arguments) {
    TProcess p;
    QString program;
    QStringList prefix;
    if (!ResolveExecutable(executable, program, prefix))
        return p;
    qint64 pid = 0;
    if (!QProcess::startDetached(program, prefix + arguments, QDir::currentPath(), &pid) || pid <= 0)
        return p;
    p.ProcessHandle = pid;
    p.ProcessId = static_cast<quint32>(pid);
    p.Executable = executable.trimmed().toLower();
    return p;
}

TProcess ShellStartProcess(const QString &file, const QStringList &arguments) {
    TProcess p;
    const QFileInfo fi(file.trimmed());
    qint64 pid = 0;
    bool ok;
    if (fi.isFile() && fi.isExecutable()) {
        ok = QProcess::startDetached(fi.absoluteFilePath(), arguments, QDir::currentPath(), &pid);
    } else {
#ifdef Q_OS_WIN
        ok = QProcess::startDetached(QStringLiteral("cmd"), {"/c", "start", "", file}, {}, &pid);
#else
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty() || !fi.exists())
            return p;
        ok = QProcess::startDetached(opener, {fi.absoluteFilePath()}, QDir::currentPath(), &pid);
#endif
    }
    if (!ok || pid <= 0)
        return p;
    p.ProcessHandle = pid;
    p.InstanceHandle = 1;
    p.Executable = file.trimmed().toLower();
    return p;
}
