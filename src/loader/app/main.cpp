// vxloader: the serial bootloader host. A window, a one-shot command-line tool
// started by the IDE, or (with --console) a tool without any window.
#include "UnitMain.h"
#include "cCommandLine.h"
#include "cConsoleMode.h"
#include "cVersionOption.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

using namespace vxloader;

int main(int argc, char **argv) {
    if (velmar::PrintVersionIfAsked(argc, argv, "vxloader"))
        return 0;
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    for (const QString &a : args) {
        const QString t = a.trimmed();
        if (t == QLatin1String("-h") || t == QLatin1String("--help")) {
            std::fputs(UsageText().toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    const TCommandLine cmd = TCommandLine::Parse(args);
    if (const QString refusal = cmd.Refusal(); !refusal.isEmpty()) {
        // Before any window or port: a typo never runs an operation.
        std::fprintf(stderr, "vxloader: %s\n%s\n", qPrintable(refusal), qPrintable(UsageLine()));
        return EXIT_USAGE;
    }
    if (cmd.console) {
        // No display needed: nothing of the window is created.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("vxloader"));
        QCoreApplication::setApplicationVersion(QStringLiteral(VELMAR_VERSION));
        return RunConsole(cmd);
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vxloader"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMAR_VERSION));
    // The window decides when the process ends (after a command-line operation
    // or when it is closed), not the last dialog that closes.
    app.setQuitOnLastWindowClosed(false);
    TFormMain w(cmd);
    QObject::connect(&w, &TFormMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (w.ShowAtStart())
        w.show();
    app.exec();
    // The exit code tells success from failure as console mode's does: the
    // IDE reports a programmer's success only on 0.
    return w.ExitCode();
}
