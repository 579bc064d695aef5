// Process state and close requests on Windows.
#include "cProcess.h"

#include <QFileInfo>
#include <QProcess>
#include <windows.h>

namespace velmar {

namespace {
// Equal to the code GetExitCodeProcess gives while a process has not ended, so every check below
// compares exit codes against it.
constexpr DWORD kStillActive = 259;

// EnumWindows callback: posts WM_CLOSE to each top-level window owned by the process id passed in,
// and returns TRUE so the walk goes on through all windows.
BOOL CALLBACK postClose(HWND wnd, LPARAM pid) {
    DWORD owner = 0;
    GetWindowThreadProcessId(wnd, &owner);
    if (owner == static_cast<DWORD>(pid))
        PostMessageW(wnd, WM_CLOSE, 0, 0);
    return TRUE;
}

DWORD exitCodeOf(HANDLE h) {
    DWORD code = 0;
    // A failed query yields 0, which callers take as ended.
    return GetExitCodeProcess(h, &code) ? code : 0;
}

// Waits up to 25 rounds of 100 ms (about 2.5 s) while the code still reads as active, and returns
// the last code seen.
DWORD waitGone(HANDLE h) {
    DWORD code = exitCodeOf(h);
    for (int i = 0; i < 25 && code == kStillActive; ++i) {
        WaitForSingleObject(h, 100);
        code = exitCodeOf(h);
    }
    return code;
}
} // namespace

bool IsProcessRunning(const TProcess &process) {
    if (process.Owned)
        return process_detail::OwnedRunning(process);
    if (!process.ProcessId)
        return false;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.ProcessId);
    if (!h)
        return false;
    const bool running = exitCodeOf(h) == kStillActive;
    CloseHandle(h);
    return running;
}

int CloseProcess(TProcess &process) {
    if (process.Owned)
        return process_detail::CloseOwned(process);
    if (!IsProcessRunning(process)) {
        process = TProcess();
        return 0;
    }
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE,
                           FALSE, process.ProcessId);
    // Without a handle nothing can be asked or ended, so the still-active code comes back and
    // process stays as it was.
    if (!h)
        return static_cast<int>(kStillActive);
    // The windows are asked to close first; TerminateProcess follows only after that wait runs
    // out.
    EnumWindows(postClose, static_cast<LPARAM>(process.ProcessId));
    DWORD code = waitGone(h);
    if (code == kStillActive) {
        TerminateProcess(h, 0);
        code = waitGone(h);
    }
    CloseHandle(h);
    if (code != kStillActive) {
        process = TProcess();
        return 0;
    }
    return static_cast<int>(code);
}

// Children of the compiler end with it only when they share its console; a job
// object would be the complete form.
void UseOwnProcessGroup(QProcess &) {}

void EndProcessTree(QProcess &process) {
    process.kill();
}

bool process_detail::OpenWithDesktop(const QFileInfo &, const QString &given, qint64 &pid) {
    return QProcess::startDetached(QStringLiteral("cmd"), {"/c", "start", "", given}, {}, &pid);
}

} // namespace velmar
