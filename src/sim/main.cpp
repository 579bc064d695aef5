// chipsim: a SIMULATED PIC target on a pseudo-terminal, for tests and demos.
// The target is picked by a switch; each target lives in its own folder.
#include "bootloader/BootloaderMain.h"
#include "monitor/cSimMonitorPty.h"
#ifdef VELMAR_HAVE_GPSIM
#include "gpsim/GpsimBootloaderMain.h"
#include "gpsim/GpsimMonitorMain.h"
#include "gpsim/GpsimRunMain.h"
#endif

#include <QStringList>

#include <cstdio>
#include <cstring>
#include <vector>

namespace chipsim {
namespace {
// Prints the summary of targets; main reaches it only when --help or -h is the very first
// argument.
void help() {
    std::puts(
        "chipsim - SIMULATOR of a PIC target (bootloader and debug monitor) on a pseudo-terminal.\n"
        "It is not a real chip: it stands in for one so that the suite can be tried and tested.\n"
        "\n"
        "  chipsim --bootloader [switches]   the serial bootloader firmware (default target)\n"
        "  chipsim --bootloader --help       its switches\n"
        "  chipsim --bootloader --engine gpsim --device D\n"
        "                                    the shipped bootloader firmware on gpsim\n"
        "                                    (--bootloader --engine gpsim --help)\n"
        "  chipsim --monitor --help          the debug monitor target and its switches\n"
        "  chipsim --monitor --engine model  the debug monitor's behavioural model (default)\n"
        "  chipsim --monitor --engine gpsim  the debug build itself on gpsim (--engine gpsim "
        "--help)\n"
        "  chipsim --run --hex F --device D  a program run on gpsim in simulated time, its UART\n"
        "                                    output on standard output (--run --help)\n");
}
} // namespace
} // namespace chipsim

int main(int argc, char **argv) {
    // Only argv[1] is checked here, so a --help further on is left for the chosen target to
    // handle.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        chipsim::help();
        return 0;
    }
    // --run is looked for at any position, so it wins over --monitor and --bootloader, and
    // RunGpsimProgram gets the untouched argc and argv. Without gpsim this exits with 7, not the 2
    // of the other branches.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--run") == 0) {
#ifdef VELMAR_HAVE_GPSIM
            return chipsim::RunGpsimProgram(argc, argv);
#else
            std::fprintf(stderr, "chipsim: this build has no gpsim engine (gpsim was not found "
                                 "when it was built)\n");
            return 7;
#endif
        }
    // --monitor counts only as the first argument; anywhere else it falls through to the
    // bootloader branch.
    if (argc > 1 && std::strcmp(argv[1], "--monitor") == 0) {
        QStringList args;
        QString engine = QStringLiteral("model");
        for (int i = 1; i < argc; ++i) {
            // The --engine pair is taken out of args while every other switch, --monitor included,
            // is kept; a final --engine with no value stays in args as a plain switch.
            if (std::strcmp(argv[i], "--engine") == 0 && i + 1 < argc) {
                engine = QString::fromLocal8Bit(argv[++i]);
                continue;
            }
            args << QString::fromLocal8Bit(argv[i]);
        }
        if (engine == QLatin1String("model"))
            return chipsim::RunDebugMonitor(args);
        if (engine == QLatin1String("gpsim")) {
#ifdef VELMAR_HAVE_GPSIM
            return chipsim::RunGpsimMonitor(args);
#else
            std::fprintf(stderr, "chipsim: this build has no gpsim engine (gpsim was not found "
                                 "when it was built)\n");
            return 2;
#endif
        }
        std::fprintf(stderr, "chipsim: unknown engine %s (model or gpsim)\n", qPrintable(engine));
        return 2;
    }
    // The bootloader: the behavioural model (default) or the shipped firmware on gpsim.
    std::vector<char *> rest;
    // Every remaining command line, including an empty one, runs the bootloader, with the model
    // engine unless --engine says otherwise.
    const char *engine = "model";
    for (int i = 0; i < argc; ++i) {
        // i starts at 0 so the program name stays first in rest, as argv[0] for RunBootloaderSim;
        // the i > 0 test keeps it from being read as a switch.
        if (i > 0 && std::strcmp(argv[i], "--engine") == 0 && i + 1 < argc) {
            engine = argv[++i];
            continue;
        }
        rest.push_back(argv[i]);
    }
    if (std::strcmp(engine, "gpsim") == 0) {
#ifdef VELMAR_HAVE_GPSIM
        // The gpsim bootloader receives the original argv with the --engine pair still in it,
        // while the model gets the filtered rest.
        return chipsim::RunGpsimBootloader(argc, argv);
#else
        std::fprintf(
            stderr,
            "chipsim: this build has no gpsim engine (gpsim was not found when it was built)\n");
        return 2;
#endif
    }
    if (std::strcmp(engine, "model") != 0) {
        std::fprintf(stderr, "chipsim: unknown engine %s (model or gpsim)\n", engine);
        return 2;
    }
    return chipsim::RunBootloaderSim(static_cast<int>(rest.size()), rest.data());
}
