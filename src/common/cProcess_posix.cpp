// Process state and close requests on POSIX systems.
#include "cProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmar {

namespace {
constexpr int kStillActive = 259;

pid_t pidOf(const TProcess &p) {
    return static_cast<pid_t>(p.ProcessId ? p.ProcessId : p.ProcessHandle);
}

bool alive(pid_t pid) {
    if (pid <= 0)
        return false;
    // Reap it if it happens to be our child, so a finished child is not a zombie.
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
        return false;
    return kill(pid, 0) == 0 || errno == EPERM;
}

// Up to 25 checks 100 ms apart, as long as the process still runs.
bool waitGone(pid_t pid) {
    for (int i = 0; i < 25; ++i) {
        if (!alive(pid))
            return true;
        QThread::msleep(100);
    }
    return !alive(pid);
}
} // namespace

bool IsProcessRunning(const TProcess &process) {
    if (process.Owned)
        return process_detail::OwnedRunning(process);
    return alive(pidOf(process));
}

int CloseProcess(TProcess &process) {
    if (process.Owned)
        return process_detail::CloseOwned(process);
    const pid_t pid = pidOf(process);
    if (!alive(pid)) {
        process = TProcess();
        return 0;
    }
    kill(pid, SIGTERM); // the close request
    bool gone = waitGone(pid);
    if (!gone) {
        kill(pid, SIGKILL); // the last resort once the request was ignored
        gone = waitGone(pid);
    }
    if (gone) {
        process = TProcess();
        return 0;
    }
    return kStillActive;
}

void UseOwnProcessGroup(QProcess &process) {
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([] { setpgid(0, 0); });
}

void EndProcessTree(QProcess &process) {
    const qint64 pid = process.processId();
    if (pid > 0)
        kill(-static_cast<pid_t>(pid), SIGKILL); // the child and all it started
    process.kill();
}

bool process_detail::OpenWithDesktop(const QFileInfo &file, const QString &, qint64 &pid) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() || !file.exists())
        return false;
    return QProcess::startDetached(opener, {file.absoluteFilePath()}, QDir::currentPath(), &pid);
}

} // namespace velmar
