#pragma once
// Outside programs started beside the suite (programmers, the other tools).
// Programs and arguments are always passed as lists: no shell parses them.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QFileInfo;
class QProcess;

namespace velmar {

struct TProcess {
    qint64 ProcessHandle = 0; // the pid while we hold the process, else 0
    qint64 ThreadHandle = 0;  // unused off Windows
    quint32 ProcessId = 0;    // 0 when started through the desktop handler
    quint32 ThreadId = 0;
    qint64 InstanceHandle = 0; // non-zero after a successful ShellStartProcess
    QString Executable;        // lower-cased, trimmed
    // Set for a watched start: the program is our own child, so its end and
    // exit code are known. Shared so that the record stays a plain value.
    std::shared_ptr<QProcess> Owned;
    bool IsEmpty() const { return ProcessHandle == 0 && ProcessId == 0 && InstanceHandle == 0; }
};

// Starts the executable with its arguments in the current folder.
// An executable given as "*.exe" on Linux runs through wine when wine is installed.
TProcess StartProcess(const QString &executable, const QStringList &arguments);
// Opens a file with the desktop's handler (documents, help, URLs), or starts it
// when it is itself a program.
TProcess ShellStartProcess(const QString &file, const QStringList &arguments);
bool IsProcessRunning(const TProcess &process);
// Close request (SIGTERM / WM_CLOSE), up to 25 x 100 ms wait, then a forced end.
// 0 when closed or not running (the record is then cleared); non-zero when it
// still runs.
int CloseProcess(TProcess &process);

// Splits a Windows-style parameter line into arguments (double quotes group,
// quotes removed), for programmer parameter lines built as text.
QStringList SplitCommandLine(const QString &line);
// The program to run for an executable name: itself, or wine for "*.exe" on Linux
// (arguments get the exe prepended). false when it cannot be run here.
bool ResolveExecutable(const QString &executable, QString &program, QStringList &prefixArgs);

// Why the executable cannot be started here, in words for the user (missing,
// not executable, a Windows program without wine); "" when nothing stands in
// the way.
QString StartFailureReason(const QString &executable);

// What a watched program left when it ended by itself: its exit code, whether
// it crashed, and the last part (8 KB at most) of its merged output.
struct TProcessEnd {
    int ExitCode = 0;
    bool Crashed = false;
    QString Output;
};
// Starts the executable in folder like StartProcess, but as our child: onEnd is
// called from the calling thread's event loop when it ends by itself (never
// after CloseProcess asked it to). On failure the record is empty and failure
// holds the reason.
TProcess StartWatchedProcess(const QString &executable, const QStringList &arguments,
                             const QString &folder, std::function<void(const TProcessEnd &)> onEnd,
                             QString &failure);

// A child started through process gets a process group of its own (POSIX), so
// that EndProcessTree ends it together with everything it started.
void UseOwnProcessGroup(QProcess &process);
void EndProcessTree(QProcess &process);

namespace process_detail {
// The watched form of IsProcessRunning and CloseProcess (shared by the platforms).
bool OwnedRunning(const TProcess &process);
int CloseOwned(TProcess &process);
// Opens a file that is no program with the desktop's handler for its type
// (per platform); false when there is none or it did not start.
bool OpenWithDesktop(const QFileInfo &file, const QString &given, qint64 &pid);
} // namespace process_detail

} // namespace velmar
