/*
 * Runs a device's bootloader firmware on gpsim, with its UART bridged to a pseudo-terminal, and
 * serves the control interface on standard input until quit. RunGpsimBootloader parses the
 * switches, resolves the firmware layout, hex path and oscillator, and diverts standard output so
 * that gpsim's prints go to standard error. It then starts the chip on the pty and announces the
 * slave path as the first reply line. Commands reset the chip or dump its memory through
 * writeDump. On exit it writes the final dump, then stops the chip, the latency line and the pty
 * in that order.
 */
#include "GpsimBootloaderMain.h"

#include "cFirmwareLayout.h"
#include "cGpsimChip.h"
#include "cGpsimPty.h"
#include "cSimControl.h"
#include "cSimPty.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace chipsim {

namespace {
// Set by SIGINT/SIGTERM, by "quit" and by a failed reply. ServeControlInput checks it at least
// every 100 ms.
std::atomic<bool> g_quit{false};
void onSignal(int) {
    g_quit = true;
}

// The control interface's answers go to the saved standard output; gpsim
// prints on the process's own.
int g_out = -1;
void reply(const std::string &line) {
    const std::string s = line + "\n";
    // While g_out is -1 the line is dropped silently. A failed write sets g_quit, so the serve
    // loop ends at its next check.
    if (g_out >= 0 && !WriteToHandle(g_out, s))
        g_quit = true; // nobody reads the answers any more
}

bool writeDump(TGpsimChip &chip, const TFirmwareLayout &layout, const std::string &file) {
    const TGpsimChip::TMemory m = chip.ReadMemory();
    // An empty program image counts as a failed read and leads to the error answer.
    if (m.program.empty())
        return false;
    const std::string text = FirmwareDump(layout, m.program, m.eeprom);
    if (file.empty() || file == "-") {
        // With no file or "-", the dump goes out as one reply, with the text's last character cut
        // off because reply appends its own newline.
        reply(text.substr(0, text.empty() ? 0 : text.size() - 1));
        return true;
    }
    return WriteFileAtomic(file, text);
}

// The firmware built beside this program: <tree>/VXLoader/Firmware/<device>.hex.
QString defaultFirmware(const TFirmwareLayout &layout) {
    // Resolved against the executable's directory rather than the working directory, so the
    // default holds wherever chipsim is started from.
    const QDir bin(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(bin.filePath(
        QStringLiteral("../VXLoader/Firmware/%1.hex").arg(QLatin1String(layout.device))));
}
} // namespace

void PrintGpsimBootloaderHelp() {
    std::string devices;
    // A comma-separated list of every known device name, for the --device line of the help.
    for (const TFirmwareLayout &l : FirmwareLayouts())
        devices += std::string(devices.empty() ? "" : ", ") + l.device;
    std::printf(
        "chipsim --bootloader --engine gpsim - the shipped bootloader firmware run on gpsim's\n"
        "instruction-level model of the device (a SIMULATED chip), its UART bridged to a\n"
        "pseudo-terminal at the rate the host sets there. It prints the slave path on the first\n"
        "line of standard output. Standard input is the control interface: 'reset' (a pulse on\n"
        "MCLR), 'dump' or 'dump FILE' (memory dump in the behavioural engine's form), 'quit'.\n"
        "Each command is answered with 'ok' (or 'error: ...'). It ends on 'quit', when standard\n"
        "input closes, or on SIGINT/SIGTERM.\n"
        "\n"
        "  --device NAME   the chip (required): %s\n"
        "  --hex FILE      the firmware (default: VXLoader/Firmware/<device>.hex of this tree)\n"
        "  --osc MHZ       the oscillator the firmware was built for (default: the shipped\n"
        "                  build's, 20; PIC18F4550 48)\n"
        "  --latency MS    hand what the chip sends to the host MS (1 to 16) milliseconds\n"
        "                  late, as a USB serial adapter's latency timer does\n"
        "  --fast          unthrottled while the host's bytes are on the line (a whole\n"
        "                  programming run takes about the wire time alone); between them\n"
        "                  the chip runs in real time, so the firmware's own time-outs (the\n"
        "                  second it listens at reset, the quarter second between a\n"
        "                  command's bytes) keep their length in the host's time\n"
        "  --dump FILE     write the memory dump there on exit and on 'dump'\n",
        devices.c_str());
}

int RunGpsimBootloader(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString hex;
    std::string device, dumpFile;
    double oscMHz = 0; // the shipped build's unless given
    bool fast = false;
    int latencyMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument. A switch given last with no value ends the process with
        // status 2 at once.
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "chipsim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // Accepted and ignored. Of --engine, only the value gpsim passes the check below.
        if (a == "--bootloader") {
        } else if (a == "--engine") {
            if (std::string(value()) != "gpsim") {
                std::fprintf(stderr, "chipsim: this is the gpsim engine\n");
                return 2;
            }
        } else if (a == "--help" || a == "-h") {
            PrintGpsimBootloaderHelp();
            return 0;
        } else if (a == "--device") {
            device = value();
        } else if (a == "--hex") {
            hex = QFile::decodeName(value());
        } else if (a == "--osc") {
            const char *t = value();
            char *end = nullptr;
            oscMHz = std::strtod(t, &end);
            // strtod must consume the whole text and give a positive number: "20" passes, while
            // "20MHz", "0" and "-5" fail. NaN fails the > 0 test too.
            if (!end || *end || !(oscMHz > 0)) {
                std::fprintf(stderr, "chipsim: --osc takes the oscillator in MHz, not %s\n", t);
                return 2;
            }
        } else if (a == "--fast") {
            fast = true;
        } else if (a == "--latency") {
            const char *t = value();
            char *end = nullptr;
            const long ms = std::strtol(t, &end, 10);
            // The whole text in base 10, from 1 to 16. For example, "8" becomes 8000 µs below,
            // while "0", "17" and "8ms" are refused.
            if (!end || *end || ms < 1 || ms > 16) {
                std::fprintf(stderr, "chipsim: --latency wants 1 to 16 (ms), not %s\n", t);
                return 2;
            }
            latencyMs = int(ms);
        } else if (a == "--dump") {
            dumpFile = value();
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(
                stderr,
                "chipsim: %s is not a switch of the gpsim engine (the firmware answers for itself; "
                "the behavioural engine's switches need --engine model)\n",
                a.c_str());
            return 2;
        } else {
            std::fprintf(stderr, "chipsim: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (device.empty()) {
        std::fprintf(
            stderr,
            "chipsim: the gpsim engine needs --device (see --bootloader --engine gpsim --help)\n");
        return 2;
    }
    const TFirmwareLayout *layout = FindFirmwareLayout(device);
    if (!layout) {
        std::fprintf(stderr, "chipsim: no bootloader firmware is built for %s (see --help)\n",
                     device.c_str());
        return 2;
    }
    // Defaults are applied only after every switch is read, since both depend on --device wherever
    // it appears.
    if (hex.isEmpty())
        hex = defaultFirmware(*layout);
    if (oscMHz <= 0)
        oscMHz = layout->oscMHz;
    if (!QFileInfo(hex).isFile()) {
        std::fprintf(stderr, "chipsim: the firmware %s does not exist\n",
                     qPrintable(QDir::toNativeSeparators(hex)));
        return 2;
    }

    // gpsim talks on standard output; the first line there belongs to the path.
    g_out = DivertStandardOutput();

    TGpsimChipConfig cfg;
    cfg.device = layout->device;
    cfg.program = QFile::encodeName(hex).toStdString();
    cfg.oscHz = oscMHz * 1e6;
    // For example, --osc 20 gives 20e6 Hz. realTime and SetPaceWhileIdle are both driven by
    // --fast, in opposite senses.
    cfg.realTime = !fast;
    TGpsimChip chip;
    chip.SetPaceWhileIdle(fast);
    TSimPty pty;
    std::unique_ptr<TLatencyLine> latency;
    // The latency line is built over the pty before the chip starts and is released before
    // pty.Stop. For example, --latency 5 passes 5000.
    if (latencyMs > 0)
        latency = std::make_unique<TLatencyLine>(pty, latencyMs * 1000);
    // Exit status 1 when the chip cannot be started on the pty.
    if (!StartGpsimOnPty(chip, cfg, pty, 19200, false, latency.get()))
        return 1;
    // Handlers are installed only once the chip runs, so a signal before that has its default
    // effect.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The slave path is the first line on the kept standard output, ahead of every command answer.
    reply(pty.SlavePath());
    std::fprintf(stderr, "chipsim: bootloader firmware %s on gpsim (%s, %g MHz%s) on %s\n",
                 qPrintable(QDir::toNativeSeparators(hex)), chip.ProcessorType().c_str(), oscMHz,
                 fast ? ", unthrottled" : "", pty.SlavePath().c_str());

    ServeControlInput(
        g_quit,
        [&](const std::string &cmd) -> std::string {
            bool ok = true;
            // An unknown command gets an error reply and serving goes on. A known one answers "ok"
            // unless its dump failed.
            if (cmd == "reset")
                chip.PulseReset();
            else if (cmd == "dump")
                ok = writeDump(chip, *layout, dumpFile);
            else if (cmd.rfind("dump ", 0) == 0)
                ok = writeDump(chip, *layout, cmd.substr(5));
            else if (cmd == "quit")
                g_quit = true;
            else
                return "error: unknown command " + cmd;
            return ok ? "ok" : "error: the dump could not be written";
        },
        reply);
    // The exit dump is taken before chip.Stop. With no --dump it counts as done and the exit
    // status is 0.
    const bool dumped = dumpFile.empty() || writeDump(chip, *layout, dumpFile);
    chip.Stop();
    // The chip stops first, then the latency line that writes into the pty, then the pty itself.
    latency.reset();
    pty.Stop();
    return dumped ? 0 : 1;
}

} // namespace chipsim
