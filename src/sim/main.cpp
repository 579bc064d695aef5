// chipsim: a SIMULATED PIC target on a pseudo-terminal, for tests and demos.
// The target is picked by a switch; each target lives in its own folder.
#include "bootloader/BootloaderMain.h"
#include "monitor/cSimMonitorPty.h"

#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {
void help() {
    std::puts("chipsim - SIMULATOR of a PIC target (bootloader and debug monitor) on a pseudo-terminal.\n"
              "It is not a real chip: it stands in for one so that the suite can be tried and tested.\n"
              "\n"
              "  chipsim --bootloader [switches]   the serial bootloader firmware (default target)\n"
              "  chipsim --bootloader --help       its switches\n"
              "  chipsim --monitor --help          the debug monitor target and its switches\n");
}
} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        help();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--monitor") == 0) {
        QStringList args;
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return RunDebugMonitor(args);
    }
    return RunBootloaderSim(argc, argv);
}
