#pragma once
// vxloader without a window: progress as a text bar on stderr, every dialog as
// its heading and text on stderr answered with its cancelling link, results on
// stdout, and an exit code that tells success from failure.
#include "cCommandLine.h"
#include "cLoaderEngine.h"

#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <cstdio>
#include <memory>

namespace vxloader {

// Exit codes of console mode.
enum TConsoleExit : int {
    EXIT_OK = 0,
    EXIT_FAILED = 1,    // the operation failed or a dialog ended it
    EXIT_CANCELLED = 2, // Ctrl+C, or the bootloader never answered the reset request
    EXIT_NO_PORT = 3,   // no usable serial port
    EXIT_NO_FILE = 4,   // the hex file is missing or not a hex file
    EXIT_USAGE = 5,     // an unknown option or operation: nothing was done
};

class TConsoleView : public TProgramView {
public:
    TConsoleView(std::FILE *out, std::FILE *err) : m_out(out), m_err(err) {}
    void SetEngine(TLoaderEngine *engine) { m_engine = engine; }
    // Milliseconds the reset request waits for the bootloader before giving up (30 s).
    void SetResetTimeout(int ms) { m_resetTimeoutMs = ms; }

    void StatusShow(int operation, const QString &caption) override;
    void StatusCaption(const QString &caption) override;
    void StatusProgress(int percent) override;
    void StatusClose() override;
    int ShowDialog(const TLoaderDialog &dialog) override;
    void ResetDialogShow(const TLoaderDialog &dialog) override;
    void ResetDialogClose() override;
    void ProcessMessages() override;

    // Prints a dialog (heading, text, details) on stderr.
    void PrintDialog(const TLoaderDialog &dialog);
    int DialogsShown() const { return m_dialogs; }
    bool Interrupted() const { return m_interrupted; }
    bool ResetTimedOut() const { return m_resetTimedOut; }

    // Set from the SIGINT handler.
    static std::atomic<bool> s_interrupt;

private:
    void endBar();
    void drawBar();

    std::FILE *m_out;
    std::FILE *m_err;
    TLoaderEngine *m_engine = nullptr;
    QString m_caption;
    int m_percent = -1;
    bool m_barDrawn = false;
    int m_dialogs = 0;
    bool m_inReset = false;
    bool m_interrupted = false;
    bool m_resetTimedOut = false;
    int m_resetTimeoutMs = 30000;
    QElapsedTimer m_resetClock;
};

// The usage text of -h / --help: every option and exit code.
QString UsageText();
// Said when an interruption left the chip part-written.
QString PartialProgramText();
// The one line a successful console run prints on stderr.
QString SummaryLine(TCmdOperation op, const TLoaderEngine &engine, bool external, qint64 ms);

// Runs the one operation of the command line without a window; the exit code.
// port: the link endpoint (tests may pass their own); nullptr = the serial device.
int RunConsole(const TCommandLine &cmd, std::FILE *out = stdout, std::FILE *err = stderr,
               std::unique_ptr<TLinkPort> port = nullptr);

} // namespace vxloader
