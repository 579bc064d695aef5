/*
 * Locates, describes and runs the external loader, translating paths and ports for it. Path picks
 * the program, NeedsWine and WineProgram decide whether it must go through wine, and
 * ProgramArguments or InformationArguments build its command line in either the native or the
 * Windows form. Run starts it with this process's terminal and keeps the caller's event pump going
 * while it works.
 */
#include "cExternalLoader.h"

#include "cFolders.h"
#include "cPlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace velmar;

namespace vxloader {

namespace ExternalLoader {

namespace {
// The suffix of a Windows program: a fact of the program's own platform, not
// of ours, since off Windows such a program is run through wine.
const QString kWindowsProgramSuffix = QStringLiteral(".exe");
} // namespace

// Off Windows the native file wins when it is an executable file. Otherwise the .exe wins if it
// exists, and failing both the native path comes back anyway, so Available reports it missing.
QString Path(const QString &appFolder) {
    const QString folder = appFolder.isEmpty() ? ApplicationFolder() : appFolder;
    const QString base = folder + QStringLiteral("/UVX/UVXLoader");
    const QString native = velmar::ExecutableName(base);
    if (velmar::kWindows)
        return native;
    const QString windows = base + kWindowsProgramSuffix;
    const QFileInfo n(native);
    if (!(n.isFile() && n.isExecutable()) && QFileInfo(windows).isFile())
        return windows;
    return native;
}

// Only off Windows, and only for a name ending in ".exe" in any case, e.g. "UVXLoader.EXE".
bool NeedsWine(const QString &program) {
    return !velmar::kWindows && program.endsWith(kWindowsProgramSuffix, Qt::CaseInsensitive);
}

QString WineProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

bool Available(const QString &appFolder) {
    const QString path = Path(appFolder);
    const QFileInfo fi(path);
    if (NeedsWine(path))
        return fi.isFile() && !WineProgram().isEmpty();
    return fi.isFile() && fi.isExecutable();
}

// Relative paths pass unchanged; an absolute one gets drive Z: and backslashes: "/p/a.hex" becomes
// "Z:\p\a.hex".
QString WineFilePath(const QString &path) {
    if (!path.startsWith(QLatin1Char('/')))
        return path;
    return QStringLiteral("Z:") + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// "/dev/ttyS3" gives n = 3, so "COM4". "/dev/ttyUSB0" or a bare "/dev/ttyS" (toInt fails) come
// back trimmed but otherwise unchanged.
QString WinePort(const QString &port) {
    const QString p = port.trimmed();
    static const QString tty = QStringLiteral("/dev/ttyS");
    bool ok = false;
    const int n = p.startsWith(tty) ? p.mid(tty.size()).toInt(&ok) : -1;
    return ok && n >= 0 ? QStringLiteral("COM%1").arg(n + 1) : p;
}

// On Windows "4" gives "-cCOM4" and "com4" gives "-ccom4"; elsewhere the port follows "-c" as
// given.
QString PortArgument(const QString &port) {
    const QString p = port.trimmed();
    // A bare number still means COMn on Windows.
    if (velmar::kWindows && !p.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return QStringLiteral("-cCOM") + p;
    return QStringLiteral("-c") + p;
}

static QString dtr(bool on) {
    return on ? QStringLiteral("-dtr=on") : QStringLiteral("-dtr=off");
}

QStringList ProgramArguments(const QString &hexFile, const QString &port, bool softwareReset,
                             bool windows) {
    // Under wine the file and port must be in Windows terms, so the POSIX forms are converted
    // first.
    if (windows)
        return {WineFilePath(hexFile), QStringLiteral("-c") + WinePort(port), dtr(softwareReset)};
    return {hexFile, PortArgument(port), dtr(softwareReset)};
}

QStringList InformationArguments(const QString &port, bool softwareReset, bool windows) {
    if (windows)
        return {QStringLiteral("-i"), QStringLiteral("-c") + WinePort(port), dtr(softwareReset)};
    return {QStringLiteral("-i"), PortArgument(port), dtr(softwareReset)};
}

// A missing program, a missing wine or a start that takes over 5 s all give -1 without waiting
// further.
int Run(const QString &program, const QStringList &arguments, const std::function<void()> &pump) {
    if (!QFileInfo(program).isFile())
        return -1;
    QProcess p;
    // Its window and messages are its own business: let it use our terminal.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setInputChannelMode(QProcess::ForwardedInputChannel);
    if (NeedsWine(program)) {
        const QString wine = WineProgram();
        if (wine.isEmpty())
            return -1;
        p.start(wine, QStringList{program} + arguments);
    } else {
        p.start(program, arguments);
    }
    if (!p.waitForStarted(5000))
        return -1;
    // waitForFinished also returns false at once when the process is not running, so the state
    // check keeps the loop from spinning.
    while (!p.waitForFinished(100)) {
        if (p.state() == QProcess::NotRunning)
            break;
        if (pump)
            pump();
    }
    // A crash gives -1, so it cannot be mistaken for a loader exit code.
    if (p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

QString AboutLine(const QString &appFolder) {
    if (!Available(appFolder))
        return {};
    // Executables here carry no version resource to read.
    return QStringLiteral("UVX (no version information)");
}

} // namespace ExternalLoader

} // namespace vxloader
