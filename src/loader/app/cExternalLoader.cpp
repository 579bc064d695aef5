#include "cExternalLoader.h"

#include "cFolders.h"

#include <QFileInfo>
#include <QProcess>

namespace ExternalLoader {

QString Path(const QString &appFolder) {
    const QString folder = appFolder.isEmpty() ? ApplicationFolder() : appFolder;
#ifdef Q_OS_WIN
    return folder + QStringLiteral("/UVX/UVXLoader.exe");
#else
    return folder + QStringLiteral("/UVX/UVXLoader");
#endif
}

bool Available(const QString &appFolder) {
    const QFileInfo fi(Path(appFolder));
    return fi.isFile() && fi.isExecutable();
}

QString PortArgument(const QString &port) {
    const QString p = port.trimmed();
#ifdef Q_OS_WIN
    if (!p.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return QStringLiteral("-cCOM") + p;
#endif
    return QStringLiteral("-c") + p;
}

static QString dtr(bool on) {
    return on ? QStringLiteral("-dtr=on") : QStringLiteral("-dtr=off");
}

QStringList ProgramArguments(const QString &hexFile, const QString &port, bool softwareReset) {
    return {hexFile, PortArgument(port), dtr(softwareReset)};
}

QStringList InformationArguments(const QString &port, bool softwareReset) {
    return {QStringLiteral("-i"), PortArgument(port), dtr(softwareReset)};
}

int Run(const QString &program, const QStringList &arguments, const std::function<void()> &pump) {
    if (!QFileInfo(program).isFile())
        return -1;
    QProcess p;
    // Its window and messages are its own business: let it use our terminal.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setInputChannelMode(QProcess::ForwardedInputChannel);
    p.start(program, arguments);
    if (!p.waitForStarted(5000))
        return -1;
    while (!p.waitForFinished(100)) {
        if (p.state() == QProcess::NotRunning)
            break;
        if (pump)
            pump();
    }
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
