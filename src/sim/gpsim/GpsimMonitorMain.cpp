/*
 * Runs a debug build on gpsim with its UART bridged to a pseudo-terminal at 9600, for a host
 * debugger to open. RunGpsimMonitor parses the switches and takes the program from --hex/--cod, or
 * derives a .hex beside --listing. It picks the oscillator from --osc, then from DEFINE OSC in
 * --source, then falls back to 4 MHz. After diverting standard output it starts the chip, writes
 * the slave path to the kept handle, and drains standard input until that closes or a signal sets
 * g_quit.
 */
#include "GpsimMonitorMain.h"

#include "cGpsimChip.h"
#include "cGpsimPty.h"
#include "cSimControl.h"
#include "cSimPty.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace chipsim {

namespace {
std::atomic<bool> g_quit{false};
void onSignal(int) {
    g_quit = true;
}

void usage() {
    std::puts(
        "chipsim --monitor --engine gpsim - the debug build run on gpsim's instruction-level model "
        "of the\n"
        "device (a SIMULATED chip), its UART bridged to a pseudo-terminal at the rate the host "
        "sets there.\n"
        "It prints the slave path on the first line of standard output and serves until standard "
        "input\n"
        "closes or it is interrupted.\n"
        "\n"
        "  --hex FILE | --cod FILE   the build (default: the listing's name with .hex)\n"
        "  --device NAME             the processor, e.g. 16F628A, 18F452 (required)\n"
        "  --listing FILE --sym FILE --source FILE --id CODE --width N\n"
        "                            taken as the behavioural engine takes them; --source gives "
        "DEFINE OSC\n"
        "  --osc MHZ                 the oscillator (default: DEFINE OSC of --source, else 4)\n"
        "  --fast                    run unthrottled instead of in real time\n");
}

// DEFINE OSC of the program source (the compiler's default is 4 MHz).
double OscFromSource(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Static, so the pattern is compiled once. It is anchored at the line start and
    // case-insensitive, so "  define osc 20" yields 20.
    static const QRegularExpression re(QStringLiteral("^\\s*DEFINE\\s+OSC\\s+(\\d+(?:\\.\\d+)?)"),
                                       QRegularExpression::CaseInsensitiveOption);
    double osc = 0;
    // Each matching line overwrites osc, so the last DEFINE OSC wins. The guard caps the scan at a
    // million lines.
    for (int guard = 0; guard < 1000000 && !f.atEnd(); ++guard) {
        // fromLatin1 accepts any bytes, and the newline kept by readLine does not hinder the
        // anchored match.
        const QString line = QString::fromLatin1(f.readLine());
        const auto m = re.match(line);
        if (m.hasMatch())
            osc = m.captured(1).toDouble();
    }
    // 0 when the file cannot be opened or nothing matches; the caller then falls back to 4 MHz.
    return osc;
}
} // namespace

int RunGpsimMonitor(const QStringList &args) {
    QString program, device, source, listing;
    double oscMHz = 0;
    bool fast = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        // The next argument is looked at for every switch, but i moves past it only in the
        // branches that take a value.
        const bool hasValue = i + 1 < args.size();
        const QString v = hasValue ? args[i + 1] : QString();
        auto needValue = [&] {
            if (!hasValue)
                std::fprintf(stderr, "chipsim: %s needs a value\n", qPrintable(a));
            return hasValue;
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage();
            return 0;
        } else if (a == QLatin1String("--monitor")) {
            continue;
        } else if (a == QLatin1String("--fast")) {
            fast = true;
        } else if (a == QLatin1String("--hex") || a == QLatin1String("--cod")) {
            if (!needValue())
                return 2;
            program = v, ++i;
        } else if (a == QLatin1String("--device")) {
            if (!needValue())
                return 2;
            device = v, ++i;
        } else if (a == QLatin1String("--source")) {
            if (!needValue())
                return 2;
            source = v, ++i;
        } else if (a == QLatin1String("--listing")) {
            if (!needValue())
                return 2;
            listing = v, ++i;
        } else if (a == QLatin1String("--osc")) {
            if (!needValue())
                return 2;
            oscMHz = v.toDouble(), ++i;
            if (!(oscMHz > 0)) {
                std::fprintf(stderr, "chipsim: --osc takes the oscillator in MHz, not %s\n",
                             qPrintable(v));
                return 2;
            }
        } else if (a == QLatin1String("--sym") || a == QLatin1String("--id") ||
                   a == QLatin1String("--width") || a == QLatin1String("--eeprom")) {
            // The real build answers for itself; these describe it to the behavioural engine.
            if (!needValue())
                return 2;
            // Only the value is skipped, so command lines written for the behavioural engine run
            // here unchanged.
            ++i;
        } else if (a == QLatin1String("--fault") || a == QLatin1String("--fault-after") ||
                   a == QLatin1String("--step-delay")) {
            std::fprintf(stderr, "chipsim: %s belongs to the behavioural engine (--engine model)\n",
                         qPrintable(a));
            return 2;
        } else {
            std::fprintf(stderr, "chipsim: unknown switch %s\n", qPrintable(a));
            return 2;
        }
    }
    if (program.isEmpty() && !listing.isEmpty()) {
        const QFileInfo li(listing);
        // For example, --listing dir/prog.lst gives dir/prog.hex. completeBaseName keeps inner
        // dots, so a.b.lst gives a.b.hex.
        program = li.path() + QLatin1Char('/') + li.completeBaseName() + QStringLiteral(".hex");
    }
    if (program.isEmpty() || device.isEmpty()) {
        std::fprintf(
            stderr,
            "chipsim: the gpsim engine needs --hex (or --cod) and --device (see --monitor --engine "
            "gpsim --help)\n");
        return 2;
    }
    // An explicit --osc wins over the source file, whatever the order of the switches.
    if (oscMHz <= 0 && !source.isEmpty())
        oscMHz = OscFromSource(source);
    if (oscMHz <= 0)
        oscMHz = 4;

    // gpsim talks on standard output; the first line there belongs to the path.
    const int out = DivertStandardOutput();

    TGpsimChipConfig cfg;
    cfg.device = device.toStdString();
    cfg.program = QFile::encodeName(program).toStdString();
    cfg.oscHz = oscMHz * 1e6;
    cfg.realTime = !fast;
    TGpsimChip chip;
    TSimPty pty;
    // The board is switched on once the debugger has opened and set the port.
    if (!StartGpsimOnPty(chip, cfg, pty, 9600, true))
        return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Sent on the kept handle, because standard output now leads to standard error.
    const std::string line = pty.SlavePath() + "\n";
    // Without the path nobody can find the pty, so the chip is stopped and the run fails.
    if (!WriteToHandle(out, line)) {
        chip.Stop();
        return 1;
    }
    std::fprintf(stderr, "chipsim: %s on gpsim (%s, %g MHz%s) on %s\n", qPrintable(program),
                 chip.ProcessorType().c_str(), oscMHz, fast ? ", unthrottled" : "",
                 pty.SlavePath().c_str());
    // Returns when standard input closes or a signal sets g_quit. Either way the chip is stopped
    // before the pty.
    DrainControlInput(g_quit);
    chip.Stop();
    pty.Stop();
    return 0;
}

} // namespace chipsim
