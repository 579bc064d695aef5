/*
 * Starts outside programs in one of three ways: detached, through the desktop handler, or as a
 * watched child whose QProcess the returned TProcess keeps alive in Owned. ResolveExecutable
 * decides what actually runs, and StartFailureReason turns a refused start into words for the
 * user. A watched child buffers its merged output and reports its own end through onEnd.
 * CloseOwned cuts that report off before ending the child.
 */
#include "cProcess.h"
#include "cPlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace velmar {

QStringList SplitCommandLine(const QString &line) {
    return QProcess::splitCommand(line);
}

bool ResolveExecutable(const QString &executable, QString &program, QStringList &prefixArgs) {
    prefixArgs.clear();
    program = executable.trimmed();
    if (program.isEmpty())
        return false;
    // Checked before the path tests, so a "*.exe" given with a folder is not tested here for being
    // an executable file; wine simply gets it as its first argument.
    if (!velmar::kWindows && velmar::IsWindowsProgramName(program)) {
        // Windows programs run through wine where it is installed.
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        if (wine.isEmpty())
            return false;
        prefixArgs << program;
        program = wine;
        return true;
    }
    // A name with a separator must be an executable file; a bare name must be found on the PATH.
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
    // A pid of 0 or less counts as a failed start, so the record stays empty.
    if (!QProcess::startDetached(program, prefix + arguments, QDir::currentPath(), &pid) ||
        pid <= 0)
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
    // Executable files start directly with their absolute path, and anything else goes to the
    // desktop handler. In both cases ProcessId stays 0, and InstanceHandle marks the shell start.
    if (fi.isFile() && fi.isExecutable()) {
        ok = QProcess::startDetached(fi.absoluteFilePath(), arguments, QDir::currentPath(), &pid);
    } else {
        ok = process_detail::OpenWithDesktop(fi, file, pid);
    }
    if (!ok || pid <= 0)
        return p;
    p.ProcessHandle = pid;
    p.InstanceHandle = 1;
    p.Executable = file.trimmed().toLower();
    return p;
}

QString StartFailureReason(const QString &executable) {
    const QString exe = executable.trimmed();
    if (exe.isEmpty())
        return QStringLiteral("no program is set");
    const bool hasFolder = exe.contains(QLatin1Char('/')) || exe.contains(QLatin1Char('\\'));
    const QFileInfo fi(exe);
    if (hasFolder && !fi.exists())
        return exe + QStringLiteral(" does not exist");
    if (hasFolder && !fi.isFile())
        return exe + QStringLiteral(" is not a file");
    // Existence and file checks come first. A Windows program reports nothing when wine is
    // present, skipping the executable-bit test, as ResolveExecutable does.
    if (!velmar::kWindows && velmar::IsWindowsProgramName(exe)) {
        if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty())
            return fi.fileName() +
                   QStringLiteral(" is a Windows program and needs wine, which is not installed. "
                                  "Install wine (Debian, Ubuntu: sudo apt install wine) or choose "
                                  "a Linux program.");
        return QString();
    }
    if (hasFolder && !fi.isExecutable())
        return exe + QStringLiteral(" is not executable (allow it with chmod +x)");
    if (!hasFolder && QStandardPaths::findExecutable(exe).isEmpty())
        return exe + QStringLiteral(" was not found on the PATH");
    return QString();
}

TProcess StartWatchedProcess(const QString &executable, const QStringList &arguments,
                             const QString &folder, std::function<void(const TProcessEnd &)> onEnd,
                             QString &failure) {
    TProcess p;
    failure.clear();
    QString program;
    QStringList prefix;
    if (!ResolveExecutable(executable, program, prefix)) {
        failure = StartFailureReason(executable);
        if (failure.isEmpty())
            failure = executable + QStringLiteral(" cannot be started");
        return p;
    }
    // The shared pointer ends up in the record. The lambdas capture only the raw pointer and the
    // shared buffer, and they use the process as connection context.
    auto process = std::make_shared<QProcess>();
    process->setProgram(program);
    process->setArguments(prefix + arguments);
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Merged channels put stderr into the same buffer. Taking stdin from the null device gives a
    // child that reads input an immediate end of file.
    process->setStandardInputFile(QProcess::nullDevice());
    auto output = std::make_shared<QByteArray>();
    QProcess *raw = process.get();
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, output] {
        *output += raw->readAllStandardOutput();
        // Keeps only the last 8192 bytes: 8000 held plus 500 read makes 8500, so the first 308 are
        // dropped.
        constexpr qsizetype keep = 8192;
        if (output->size() > keep)
            output->remove(0, output->size() - keep);
    });
    QObject::connect(raw, &QProcess::finished, raw,
                     [raw, output, onEnd](int code, QProcess::ExitStatus status) {
                         *output += raw->readAllStandardOutput();
                         if (!onEnd)
                             return;
                         TProcessEnd end;
                         end.ExitCode = code;
                         end.Crashed = status != QProcess::NormalExit;
                         end.Output = QString::fromLocal8Bit(*output);
                         onEnd(end);
                     });
    process->start(QIODevice::ReadOnly);
    // Blocks for up to 30 s. On failure every connection is cut, so the soon-destroyed QProcess
    // calls no handler.
    if (!process->waitForStarted(30000)) {
        failure = StartFailureReason(executable);
        if (failure.isEmpty())
            failure = executable + QStringLiteral(": ") + process->errorString();
        QObject::disconnect(raw, nullptr, nullptr, nullptr);
        return p;
    }
    p.ProcessHandle = process->processId();
    p.ProcessId = static_cast<quint32>(process->processId());
    p.Executable = executable.trimmed().toLower();
    p.Owned = std::move(process);
    return p;
}

namespace process_detail {
bool OwnedRunning(const TProcess &process) {
    // False for records without Owned, such as detached starts.
    return process.Owned && process.Owned->state() != QProcess::NotRunning;
}

int CloseOwned(TProcess &process) {
    QProcess *p = process.Owned.get();
    // Precondition: Owned is set, since it is dereferenced unchecked. A process that has already
    // ended goes straight to clearing the record.
    if (p->state() != QProcess::NotRunning) {
        // Asked to close: its end is no failure to report.
        QObject::disconnect(p, &QProcess::finished, nullptr, nullptr);
        p->terminate();
        // Terminate, then kill, each waited on for up to 2.5 s. If the process still runs, the
        // non-zero result leaves the record untouched.
        if (!p->waitForFinished(2500)) {
            p->kill();
            if (!p->waitForFinished(2500))
                return 259;
        }
    }
    // Resetting drops this record's share of the QProcess.
    process = TProcess();
    return 0;
}
} // namespace process_detail

} // namespace velmar
