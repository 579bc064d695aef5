/*
 * Runs one loader operation without any window and turns its outcome into an exit code.
 * TConsoleView stands in for the window: it draws a progress bar and prints dialogs on standard
 * error, and counts the dialogs it shows. RunConsole loads the settings, handles -ioptions and the
 * hex file, picks the port, then starts the engine or, for Program and Information, the external
 * loader. While the engine works it calls back into the view, and ProcessMessages is where a
 * Ctrl+C flag set through InterruptGuard, or an expired reset wait, becomes a Cancel on the
 * engine. The early returns for -ioptions, a bad file, -iwindow and a missing port do not save the
 * settings; a run that gets past the port choice does.
 */
#include "cConsoleMode.h"

#include "cExternalLoader.h"
#include "cInterruptWatch.h"
#include "cLoaderActions.h"
#include "cMainSettings.h"
#include "cSerialDevice.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <csignal>

using namespace velmar;

namespace vxloader {

using namespace LoaderCodes;

// Static so that the capture-less lambda in InterruptGuard can set it; ProcessMessages consumes it
// with exchange(false), so one interrupt cancels once.
std::atomic<bool> TConsoleView::s_interrupt{false};

namespace {
// Writes the text in the local 8-bit encoding as raw bytes, adding no newline and no flush;
// callers add both where needed.
void put(std::FILE *f, const QString &s) {
    const QByteArray b = s.toLocal8Bit();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), f);
}
} // namespace

// Starts a status phase: the percent goes back to -1 so the next StatusProgress, even with 0,
// counts as a change and draws the bar.
void TConsoleView::StatusShow(int, const QString &caption) {
    m_caption = caption;
    m_percent = -1;
}

// A new caption is drawn at once only when a bar is already on the line; otherwise it appears with
// the next progress value.
void TConsoleView::StatusCaption(const QString &caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    if (m_barDrawn)
        drawBar();
}

// Redraws only when the percent changes, so repeated equal values write nothing to the terminal.
void TConsoleView::StatusProgress(int percent) {
    if (percent == m_percent)
        return;
    m_percent = percent;
    drawBar();
}

// Overwrites the current line through the leading carriage return. Example: 37 % gives filled =
// 37*40/100 = 14, so 14 '#' and 26 '.'; the caption is left-aligned in 16 characters (negative
// field width) and the percent right-aligned in 3. The -1 start value and anything above 100 are
// clamped first.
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

// Ends the bar's line so following text starts on a fresh line; without a drawn bar it does
// nothing, so repeated calls are harmless.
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

// Closes any bar first so the message does not land on the bar's line, then prints the heading,
// the text when present, and each detail as its two parts joined by a blank.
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
    // Counted because RunConsole treats any dialog shown as a failed run.
    ++m_dialogs;
    PrintDialog(d);
    // Nobody is there to choose: take the cancelling link.
    const int cancel = d.links.indexOf(QStringLiteral("Cancel"));
    // indexOf gives -1 when the dialog has no "Cancel" link, and that -1 is what the engine
    // receives as the answer.
    return cancel;
}

// Not counted in m_dialogs, so the reset prompt alone does not fail a run. The wait is shown in
// whole seconds by integer division (2500 ms prints 2), and the clock started here is checked in
// ProcessMessages.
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

// Called by the engine while it works: pumps Qt events so the interrupt watch can deliver its
// signal, then turns a pending interrupt or an expired reset wait into Cancel on the engine.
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
    // Only counts while the reset dialog is open; m_inReset is cleared first so the message and
    // the Cancel happen once.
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
// Ctrl+C and SIGTERM: the operation stops at its next check between blocks.
struct InterruptGuard {
    TInterruptWatch watch;
    // Clears any flag left from an earlier run before connecting, so a stale interrupt cannot
    // cancel this one; the watch lives as long as the guard, which RunConsole holds for the whole
    // run.
    InterruptGuard() {
        TConsoleView::s_interrupt = false;
        QObject::connect(&watch, &TInterruptWatch::Interrupted,
                         [](int) { TConsoleView::s_interrupt = true; });
    }
};

// Builds the whole text first and writes it once: the code listing, then a blank line and the data
// listing only when there is data.
void printListings(std::FILE *out, TLoaderEngine &engine) {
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

} // namespace

QString UsageText() {
    return QStringLiteral(
        "Usage: vxloader FILE.hex [options]\n"
        "Programs a PIC microcontroller that runs the serial bootloader.\n"
        "The first argument is always the hex file; where an operation needs none, give \"\"\n"
        "(vxloader \"\" -ioptions --console). Without options the window opens with the file.\n"
        "\n"
        "Options (case does not matter):\n"
        "  -comN, -com/dev/PATH  serial port: COM number (N=1 is /dev/ttyS0) or device path.\n"
        "                        A port given here that cannot be used is an error;\n"
        "                        without it the saved port, else the first port, is used.\n"
        "  -dDEVICE              target name (informative; the chip identifies itself)\n"
        "  -iprogram             program FILE.hex (the default operation)\n"
        "  -iverify              compare the chip with FILE.hex\n"
        "  -iread                read the chip (console: listings on standard output)\n"
        "  -ierase               erase the user area\n"
        "  -irun                 start the user program\n"
        "  -iinformation         show the firmware version and the chip\n"
        "  -ioptions             the options dialog (console: print the options)\n"
        "  -iwindow              load FILE.hex and keep the window open\n"
        "  -winshow, -winhide    show or hide the main window during the operation\n"
        "  --console             run without any window: progress and messages on\n"
        "                        standard error, results on standard output\n"
        "  -h, --help            this text\n"
        "  --version             the version\n"
        "Any other argument, and any other word after -i or -win, is refused (exit code 5)\n"
        "before a port is opened.\n"
        "\n"
        "Console exit codes:\n"
        "  0  success (one summary line on standard error)\n"
        "  1  the operation failed or a message ended it\n"
        "  2  interrupted (Ctrl+C, SIGTERM) or the bootloader never answered\n"
        "  3  no usable serial port\n"
        "  4  the hex file is missing or not a hex file\n"
        "  5  an unknown option or operation (in every mode; nothing was done)\n"
        "The window and command mode exit with the same codes, for the last\n"
        "operation run: 0 only when it completed without any message.\n");
}

QString PartialProgramText() {
    return QStringLiteral(
        "Interrupted: the chip holds a partial program and must be programmed again.");
}

// ms becomes seconds with two decimals, e.g. 1234 ms gives "1.23"; the word counts come from the
// engine's loaded image.
QString SummaryLine(TCmdOperation op, const TLoaderEngine &engine, bool external, qint64 ms) {
    const QString took = QString::number(static_cast<double>(ms) / 1000.0, 'f', 2);
    const TLoaderOptions &o = engine.Options();
    const long long code = engine.CodeWordCount(), data = engine.DataWordCount();
    switch (op) {
    case TCmdOperation::Program: {
        if (external)
            return QStringLiteral("Handed to the external loader; it ended after %1 s.").arg(took);
        // Only parts enabled for programming count as written. A part counts as verified when it
        // is programmed and checked either during programming or by the verify after programming
        // with that part's verify flag on. Example: ProgramCode and ProgramVerifyCode on,
        // ProgramData off, 500 code words: 500 written and 500 verified.
        const long long written = (o.ProgramCode ? code : 0) + (o.ProgramData ? data : 0);
        const bool codeChecked = o.ProgramVerifyCode || (o.VerifyAfterProgram && o.VerifyCode);
        const bool dataChecked = o.ProgramVerifyData || (o.VerifyAfterProgram && o.VerifyData);
        const long long verified =
            (o.ProgramCode && codeChecked ? code : 0) + (o.ProgramData && dataChecked ? data : 0);
        return QStringLiteral("Programmed: %1 words written and %2 verified in %3 s.")
            .arg(written)
            .arg(verified)
            .arg(took);
    }
    // Counts only the parts selected by VerifyCode and VerifyData.
    case TCmdOperation::Verify:
        return QStringLiteral("Verified: %1 words in %2 s.")
            .arg((o.VerifyCode ? code : 0) + (o.VerifyData ? data : 0))
            .arg(took);
    case TCmdOperation::Read:
        // Counts code and data together whatever the options say.
        return QStringLiteral("Read: %1 words in %2 s.").arg(code + data).arg(took);
    case TCmdOperation::Erase:
        return QStringLiteral("Erased in %1 s.").arg(took);
    case TCmdOperation::Run:
        return QStringLiteral("User program started in %1 s.").arg(took);
    case TCmdOperation::Information:
        return QStringLiteral("Information read in %1 s.").arg(took);
    // Window and Options reach here only if called directly; RunConsole returns for both before
    // any summary.
    default:
        return QStringLiteral("Done in %1 s.").arg(took);
    }
}

namespace {
// One Name=value line per option, flags as on or off, on the given stream so scripts can read
// them.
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

// A null port makes the serial device port. The guard, view and engine are locals, so the
// interrupt connection and the view's engine pointer end with the call.
int RunConsole(const TCommandLine &cmd, std::FILE *out, std::FILE *err,
               std::unique_ptr<TLinkPort> port) {
    InterruptGuard interrupt;
    QElapsedTimer clock;
    clock.start();
    TConsoleView view(out, err);
    TLoaderEngine engine(&view, port ? std::move(port) : MakeSerialDevicePort());
    view.SetEngine(&engine);
    // Loaded before anything reads Options, so -ioptions prints the saved values.
    engine.LoadSettings();
    TMainSettings settings;
    settings.Load();
    // The external loader is used only when the settings ask for it and it is available, and only
    // for Program and Information.
    const bool external = settings.UVX && ExternalLoader::Available();

    const TCmdOperation op = cmd.operation;
    // Needs neither file nor port, so it returns before either is checked.
    if (op == TCmdOperation::Options) {
        printOptions(out, engine.Options());
        return EXIT_OK;
    }

    // Window is included because it prints the listings of the loaded file.
    const bool needsFile =
        op == TCmdOperation::Program || op == TCmdOperation::Verify || op == TCmdOperation::Window;
    if (needsFile) {
        // A file that is missing or does not parse is never programmed or compared.
        const TLoadResult r = QFileInfo(cmd.hexFile).isFile() ? engine.LoadFile(cmd.hexFile, false)
                                                              : TLoadResult::NoFile;
        if (r != TLoadResult::Ok) {
            view.PrintDialog(TLoaderEngine::FileErrorDialog());
            put(err, QStringLiteral("File: %1\n").arg(cmd.hexFile));
            // Adds the reason when the file was read but held no data record.
            if (engine.Image().LastLoadHadNoCode())
                put(err, QStringLiteral("No code: the file holds no data record.\n"));
            return EXIT_NO_FILE;
        }
    }
    // In console mode -iwindow only prints the loaded file's listings; no port is touched.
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
    // Passed to the external loader so Qt events keep being processed while it runs.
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
                                        engine.Options().Com, engine.Options().SoftwareReset,
                                        ExternalLoader::NeedsWine(ExternalLoader::Path())),
                                    pump);
            // Success is the external loader's exit status 0.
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
        // Listings go to standard output only when the read succeeded and no message was shown.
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
                                         engine.Options().Com, engine.Options().SoftwareReset,
                                         ExternalLoader::NeedsWine(ExternalLoader::Path())),
                                     pump) == 0;
        } else {
            ok = engine.Start(OP_INFORMATION);
            if (ok) {
                // The information text goes to standard output, the result stream, not to the
                // progress stream.
                const TLoaderDialog d = engine.InformationDialog();
                put(out, d.text + QLatin1Char('\n'));
                std::fflush(out);
            }
        }
        break;
    default:
        break;
    }
    // An interrupt or a reset timeout decides the code first; otherwise success needs both a true
    // result and no dialog shown, since any message means the run did not go as asked.
    if (view.Interrupted() || view.ResetTimedOut())
        code = EXIT_CANCELLED;
    else if (ok && view.DialogsShown() == 0)
        code = EXIT_OK;
    else
        code = EXIT_FAILED;
    // The generic line appears only when nothing else has explained the failure: no dialog, no
    // interrupt and no timeout.
    if (code != EXIT_OK && view.DialogsShown() == 0 && !view.Interrupted() && !view.ResetTimedOut())
        put(err, QStringLiteral("The operation did not complete.\n"));
    // An interrupt after the engine has written to the chip leaves a partial program, so the user
    // is told to program again.
    if (view.Interrupted() && engine.ChipWritten())
        put(err, PartialProgramText() + QLatin1Char('\n'));
    // The summary is printed only on success, with the time since the run started.
    if (code == EXIT_OK)
        put(err, SummaryLine(op, engine, external, clock.elapsed()) + QLatin1Char('\n'));
    std::fflush(err);
    // Options live for the whole run and are saved at its end, as the window does.
    engine.SaveSettings();
    return code;
}

} // namespace vxloader
