/*
 * Connects the simulated monitor to a pseudo-terminal and provides the command-line entry that
 * builds it. Bytes arriving on the pty go to Serve, which feeds them one at a time into the
 * TSimMonitor under m_lock and writes each byte's reply before it takes the next. Access takes the
 * same lock, so other threads see the monitor only between bytes. RunDebugMonitor parses the
 * switches into a TSimMonitorConfig and works out the identification code when only source and
 * device are given. It then calls Load, SetStepDelay and Start in that order, prints the slave
 * path and waits on the quit flag before it calls Stop.
 */
#include "cSimMonitorPty.h"

#include "cICDModel.h"
#include "cSimControl.h"

#include <QFileInfo>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

using namespace velmar;

namespace chipsim {

TSimMonitorPty::TSimMonitorPty(const TSimMonitorConfig &config) : m_monitor(config) {}
// Stopping the pty here ends the worker that calls Serve while the monitor is still alive.
TSimMonitorPty::~TSimMonitorPty() {
    Stop();
}

bool TSimMonitorPty::Load(QString &error) {
    return m_monitor.Load(error);
}

// The pty is opened at 9600 baud, and its reader passes each received chunk to Serve on its own
// thread. RunDebugMonitor calls Load before this, so the first byte already reaches a loaded
// monitor.
bool TSimMonitorPty::Start() {
    return m_pty.Start(9600, [this](const uint8_t *in, size_t n) { Serve(in, n); });
}

void TSimMonitorPty::Stop() {
    m_pty.Stop();
}

// Runs f with m_lock held. f must not call Access again, because std::mutex is not recursive, and
// a long f holds up Serve, which waits on the same lock.
void TSimMonitorPty::Access(const std::function<void(TSimMonitor &)> &f) {
    std::lock_guard g(m_lock);
    f(m_monitor);
}

// Bytes are handled one at a time, so the reply to one byte is written before the next byte is
// fed. Once the pty reports that it is stopping, the rest of the chunk is dropped.
void TSimMonitorPty::Serve(const uint8_t *in, size_t n) {
    for (size_t i = 0; i < n && !m_pty.Stopping(); ++i) {
        QByteArray out;
        // The delay is read from the atomic once per byte, so a SetStepDelay from another thread
        // takes effect at the next byte.
        const int delay = m_stepDelay;
        if (delay > 0) {
            // A step takes its time; one that reads input takes it for each byte read.
            bool waiting = false;
            // The input state is read under the lock, but the sleep below runs outside it, so
            // Access callers are not held up during the delay.
            Access([&](TSimMonitor &m) { waiting = m.WaitingForInput(); });
            // The delay is slept in 5 ms slices, checking Stopping between them, so Stop cuts it
            // short within about 5 ms. Example: a delay of 23 gives t = 0, 5, 10, 15 and 20, which
            // is five sleeps and 25 ms in all, rounded up to a multiple of 5.
            if (waiting || in[i] == 's')
                for (int t = 0; t < delay && !m_pty.Stopping(); t += 5)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        {
            std::lock_guard g(m_lock);
            // out is new for each byte, so only this byte's reply is written below.
            m_monitor.Feed(in[i], out);
        }
        // The write happens after the lock is released, so a slow write does not block Access.
        m_pty.WriteAll(reinterpret_cast<const uint8_t *>(out.constData()), size_t(out.size()));
    }
}

// ---------------------------------------------------------------------------

namespace {
// Set only by the signal handler; the atomic lets the waiting code see the change.
std::atomic<bool> g_quit{false};
void onSignal(int) {
    g_quit = true;
}

void usage() {
    std::puts(
        "chipsim --monitor - SIMULATED PIC debug monitor on a pseudo-terminal (not a real chip).\n"
        "It interprets a program built for debugging, from the build's listing and symbol file,\n"
        "and answers the debugger's commands. It prints the slave path on the first line of\n"
        "standard output and serves until standard input closes or it is interrupted.\n"
        "\n"
        "  --listing FILE      the build's assembler listing (required)\n"
        "  --sym FILE          the build's symbol file (default: the listing's symbol table)\n"
        "  --id CODE           the identification code of the build (six characters)\n"
        "  --source FILE --device NAME\n"
        "                      instead of --id: the code worked out from the program source\n"
        "                      and the processor, as the IDE does (e.g. serial.bas, 16F628A)\n"
        "  --width 2|3         address bytes (3 for devices with more than 64K of program memory)\n"
        "  --eeprom N          EEPROM bytes (default 256)\n"
        "  --step-delay MS     time every step takes\n"
        "  --fault KIND        wrong-id, garbled, silent, silent-first, missing-position\n"
        "  --fault-after N     missing-position: the step after which the position goes missing\n");
}
} // namespace

// Returns 0 on a normal finish or --help, 2 for a bad command line or unreadable source, and 1
// when loading or opening the pty fails.
int RunDebugMonitor(const QStringList &args) {
    TSimMonitorConfig cfg;
    int delay = 0;
    QString source, device;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        // v is empty when the switch comes last, and toInt on it gives 0, so a bare "--eeprom"
        // becomes 1 and a bare "--width" becomes 2.
        const QString v = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage();
            return 0;
        } else if (a == QLatin1String("--monitor")) {
            // Accepted and ignored, so the argument list may still contain the mode switch.
            continue;
        } else if (a == QLatin1String("--listing")) {
            cfg.listingPath = v, ++i;
        } else if (a == QLatin1String("--sym")) {
            cfg.symPath = v, ++i;
        } else if (a == QLatin1String("--id")) {
            cfg.idCode = v, ++i;
        } else if (a == QLatin1String("--source")) {
            source = v, ++i;
        } else if (a == QLatin1String("--device")) {
            device = v, ++i;
            // The device goes into the config for the UART pins, and it is also kept for working
            // out the id code below.
            cfg.device = device;
        } else if (a == QLatin1String("--width")) {
            // Any value other than 3, including text that is not a number, gives 2 address bytes.
            cfg.width = v.toInt() == 3 ? 3 : 2, ++i;
        } else if (a == QLatin1String("--eeprom")) {
            // Clamped to at least one byte: "--eeprom 0" or "--eeprom -5" gives 1.
            cfg.eepromSize = std::max(1, v.toInt()), ++i;
        } else if (a == QLatin1String("--step-delay")) {
            delay = std::max(0, v.toInt()), ++i;
        } else if (a == QLatin1String("--fault-after")) {
            cfg.faultAfter = std::max(0, v.toInt()), ++i;
        } else if (a == QLatin1String("--fault")) {
            using F = TSimMonitorConfig::TFault;
            // An unknown fault kind stops the program with exit code 2 instead of running without
            // a fault.
            if (v == QLatin1String("wrong-id"))
                cfg.fault = F::WrongId;
            else if (v == QLatin1String("garbled"))
                cfg.fault = F::Garbled;
            else if (v == QLatin1String("silent"))
                cfg.fault = F::Silent;
            else if (v == QLatin1String("silent-first"))
                cfg.fault = F::SilentFirst;
            else if (v == QLatin1String("missing-position"))
                cfg.fault = F::MissingPosition;
            else {
                std::fprintf(stderr, "chipsim: unknown fault %s\n", qPrintable(v));
                return 2;
            }
            // The value is consumed here, once, for every recognised kind; the error path has
            // already returned.
            ++i;
        } else {
            std::fprintf(stderr, "chipsim: unknown switch %s\n", qPrintable(a));
            return 2;
        }
    }
    // An explicit --id takes precedence. Source and device are used only when no id was given and
    // both are set.
    if (cfg.idCode.isEmpty() && !source.isEmpty() && !device.isEmpty()) {
        // The code depends on the source file's size in bytes. A missing path, a directory or an
        // empty file all give 0 and are rejected.
        const qint64 size = QFileInfo(source).isFile() ? QFileInfo(source).size() : 0;
        if (size <= 0) {
            std::fprintf(stderr, "chipsim: the program source %s cannot be read\n",
                         qPrintable(source));
            return 2;
        }
        // The processor as the IDE names it, with or without the "PIC" prefix.
        QString name = device.trimmed().toUpper();
        // Example: "pic18f452" and "18F452" both become "18F452".
        if (name.startsWith(QLatin1String("PIC")))
            name = name.mid(3);
        cfg.idCode = ICDIdentificationCode(name, size);
    }
    // This check runs after the code is worked out, so a derived code of the wrong length is
    // rejected here too.
    if (cfg.listingPath.isEmpty() || cfg.idCode.size() != 6) {
        std::fprintf(
            stderr,
            "chipsim: --listing and a six-character --id (or --source and --device) are required "
            "(see --monitor --help)\n");
        return 2;
    }
    TSimMonitorPty server(cfg);
    QString error;
    if (!server.Load(error)) {
        std::fprintf(stderr, "chipsim: %s\n", qPrintable(error));
        return 1;
    }
    // The delay is set before Start, so the first byte served already uses it.
    server.SetStepDelay(delay);
    if (!server.Start()) {
        std::fprintf(stderr, "chipsim: cannot open a pseudo-terminal\n");
        return 1;
    }
    // The handlers only set g_quit, and that flag is what DrainControlInput is given.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The slave path goes alone on the first line of stdout and is flushed at once, so a reader of
    // the pipe gets it straight away. The human-readable notice goes to stderr.
    std::printf("%s\n", server.SlavePath().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "chipsim: simulated debug monitor on %s\n", server.SlavePath().c_str());
    DrainControlInput(g_quit);
    server.Stop();
    return 0;
}

} // namespace chipsim
