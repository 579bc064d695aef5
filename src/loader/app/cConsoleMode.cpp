#include "cConsoleMode.h"

#include "cExternalLoader.h"
#include "cLoaderActions.h"
#include "cMainSettings.h"
#include "cSerialDevice.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <csignal>

using namespace LoaderCodes;

std::atomic<bool> TConsoleView::s_interrupt{false};

namespace {
void onInterrupt(int) {
    TConsoleView::s_interrupt = true;
}

void put(std::FILE *f, const QString &s) {
    const QByteArray b = s.toLocal8Bit();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), f);
}
} // namespace

void TConsoleView::StatusShow(int, const QString &caption) {
    m_caption = caption;
    m_percent = -1;
}

void TConsoleView::StatusCaption(const QString &caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    if (m_barDrawn)
        drawBar();
}

void TConsoleView::StatusProgress(int percent) {
    if (percent == m_percent)
        return;
    m_percent = percent;
    drawBar();
}

void TConsoleView::drawBar() {
    constexpr int kWidth = 40;
    const int p = std::clamp(m_percent, 0, 100);
    const int filled = p * kWidth / 100;
    const QString bar =
        QString(filled, QLatin1Char('#')) + QString(kWidth - filled, QLatin1Char('.'));
    put(m_err, QStringLiteral("\r%1 [%2] %3%").arg(m_caption, -16).arg(bar).arg(p, 3));
    std::fflush(m_err);
    m_barDrawn = true;
}

void TConsoleView::endBar() {
    if (m_barDrawn) {
        put(m_err, QStringLiteral("\n"));
        std::fflush(m_err);
        m_barDrawn = false;
    }
}

void TConsoleView::StatusClose() {
    endBar();
}

void TConsoleView::PrintDialog(const TLoaderDialog &d) {
    endBar();
    QString s = d.heading + QLatin1Char('\n');
    if (!d.text.isEmpty())
        s += d.text + QLatin1Char('\n');
    for (const auto &line : d.details)
        s += line.first + QLatin1Char(' ') + line.second + QLatin1Char('\n');
    put(m_err, s);
    std::fflush(m_err);
}

int TConsoleView::ShowDialog(const TLoaderDialog &d) {
    ++m_dialogs;
    PrintDialog(d);
    // Nobody is there to choose: take the cancelling link.
    const int cancel = d.links.indexOf(QStringLiteral("Cancel"));
    return cancel;
}

void TConsoleView::ResetDialogShow(const TLoaderDialog &d) {
    PrintDialog(d);
    put(m_err, QStringLiteral("(waiting up to %1 s for the bootloader; Ctrl+C cancels)\n")
                   .arg(m_resetTimeoutMs / 1000));
    std::fflush(m_err);
    m_inReset = true;
    m_resetClock.start();
}

void TConsoleView::ResetDialogClose() {
    m_inReset = false;
}

void TConsoleView::ProcessMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    if (s_interrupt.exchange(false)) {
        m_interrupted = true;
        endBar();
        put(m_err, QStringLiteral("Cancelled.\n"));
        if (m_engine)
            m_engine->Cancel();
    }
    if (m_inReset && m_resetClock.elapsed() >= m_resetTimeoutMs) {
        m_inReset = false;
        m_resetTimedOut = true;
        put(m_err, QStringLiteral("The bootloader did not answer.\n"));
        if (m_engine)
            m_engine->Cancel();
    }
}

// ------------------------------------------------------------------ the run

namespace {
struct SigintGuard {
    struct sigaction old {};
    SigintGuard() {
        TConsoleView::s_interrupt = false;
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old);
    }
    ~SigintGuard() { sigaction(SIGINT, &old, nullptr); }
};

void printListings(std::FILE *out, TFormProgram &engine) {
    QStringList code, data;
    engine.CodeListing(code);
    engine.DataListing(data);
    QString s;
    for (const QString &l : code)
        s += l + QLatin1Char('\n');
    if (!data.isEmpty()) {
        s += QLatin1Char('\n');
        for (const QString &l : data)
            s += l + QLatin1Char('\n');
    }
    put(out, s);
    std::fflush(out);
}

void printOptions(std::FILE *out, const TLoaderOptions &o) {
    auto b = [](bool v) { return v ? QStringLiteral("on") : QStringLiteral("off"); };
    QString s;
    s += QStringLiteral("Com=%1\nBaudrate=%2\nAutoDetect=%3\n")
             .arg(o.Com)
             .arg(o.Baudrate)
             .arg(b(o.AutoDetect));
    s += QStringLiteral("ProgramCode=%1\nProgramData=%2\n").arg(b(o.ProgramCode), b(o.ProgramData));
    s += QStringLiteral("VerifyCode=%1\nVerifyData=%2\n").arg(b(o.VerifyCode), b(o.VerifyData));
    s += QStringLiteral("ProgramVerifyCode=%1\nProgramVerifyData=%2\n")
             .arg(b(o.ProgramVerifyCode), b(o.ProgramVerifyData));
    s += QStringLiteral("RunAfterProgram=%1\nVerifyAfterProgram=%2\n")
             .arg(b(o.RunAfterProgram), b(o.VerifyAfterProgram));
    s += QStringLiteral("LoadBeforeProgram=%1\nSoftwareReset=%2\nFullEraseBefore=%3\n")
             .arg(b(o.LoadBeforeProgram), b(o.SoftwareReset), b(o.FullEraseBefore));
    put(out, s);
    std::fflush(out);
}
} // namespace

int RunConsole(const TCommandLine &cmd, std::FILE *out, std::FILE *err,
               std::unique_ptr<TLinkPort> port) {
    SigintGuard sigint;
    TConsoleView view(out, err);
    TFormProgram engine(&view, port ? std::move(port) : MakeSerialDevicePort());
    view.SetEngine(&engine);
    engine.LoadSettings();
    TMainSettings settings;
    settings.Load();
    const bool external = settings.UVX && ExternalLoader::Available();

    const TCmdOperation op = cmd.operation;
    if (op == TCmdOperation::Options) {
        printOptions(out, engine.Options());
        return EXIT_OK;
    }

    const bool needsFile =
        op == TCmdOperation::Program || op == TCmdOperation::Verify || op == TCmdOperation::Window;
    if (needsFile) {
        // A file that is missing or does not parse is never programmed or compared.
        const int r =
            QFileInfo(cmd.hexFile).isFile() ? engine.LoadFile(cmd.hexFile, false) : LOAD_NO_FILE;
        if (r != LOAD_OK) {
            view.PrintDialog(TFormProgram::FileErrorDialog());
            put(err, QStringLiteral("File: %1\n").arg(cmd.hexFile));
            return EXIT_NO_FILE;
        }
    }
    if (op == TCmdOperation::Window) {
        printListings(out, engine);
        return EXIT_OK;
    }

    // The port: the one named with "-com" must be usable (a production line must
    // never program a different chip than it asked for); otherwise the saved one,
    // else the first listed port.
    QStringList ports;
    GetSerialPorts(ports);
    if (CommandLineNamesPort(cmd)) {
        const QString p = CommandLinePort(cmd, ports);
        if (p.isEmpty()) {
            put(err, QStringLiteral("Port Access Error\nThe serial port %1 does not exist.\n")
                         .arg(cmd.portName));
            return EXIT_NO_PORT;
        }
        engine.Options().Com = p;
    } else if (!PortUsable(engine.Options().Com, ports)) {
        if (ports.isEmpty()) {
            put(err,
                QStringLiteral("Port Access Error\nNo serial port found; name one with -com.\n"));
            return EXIT_NO_PORT;
        }
        engine.Options().Com = ports.first();
    }

    int code = EXIT_FAILED;
    bool ok = false;
    auto pump = [] {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    };
    switch (op) {
    case TCmdOperation::Program:
        if (external) {
            const int rc =
                ExternalLoader::Run(ExternalLoader::Path(),
                                    ExternalLoader::ProgramArguments(
                                        QFileInfo(cmd.hexFile).absoluteFilePath(),
                                        engine.Options().Com, engine.Options().SoftwareReset),
                                    pump);
            ok = rc == 0;
        } else {
            ok = engine.Start(OP_PROGRAM);
        }
        break;
    case TCmdOperation::Verify:
        ok = engine.Start(OP_VERIFY);
        break;
    case TCmdOperation::Erase:
        ok = engine.Start(OP_ERASE);
        break;
    case TCmdOperation::Read:
        ok = engine.Start(OP_READ);
        if (ok && view.DialogsShown() == 0)
            printListings(out, engine);
        break;
    case TCmdOperation::Run:
        ok = engine.Start(OP_RUN);
        break;
    case TCmdOperation::Information:
        if (external) {
            ok = ExternalLoader::Run(ExternalLoader::Path(),
                                     ExternalLoader::InformationArguments(
                                         engine.Options().Com, engine.Options().SoftwareReset),
                                     pump) == 0;
        } else {
            ok = engine.Start(OP_INFORMATION);
            if (ok) {
                const TLoaderDialog d = engine.InformationDialog();
                put(out, d.text + QLatin1Char('\n'));
                std::fflush(out);
            }
        }
        break;
    default:
        break;
    }
    if (view.Interrupted() || view.ResetTimedOut())
        code = EXIT_CANCELLED;
    else if (ok && view.DialogsShown() == 0)
        code = EXIT_OK;
    else
        code = EXIT_FAILED;
    if (code != EXIT_OK && view.DialogsShown() == 0 && !view.Interrupted() && !view.ResetTimedOut())
        put(err, QStringLiteral("The operation did not complete.\n"));
    // Options live for the whole run and are saved at its end, as the window does.
    engine.SaveSettings();
    return code;
}
