/*
 * Runs a simulated bootloader chip as a command-line program: switches fill a TSimChipConfig, and
 * a TSimPtyServer serves the chip on a pseudo-terminal. The slave path is printed as the first
 * line of standard output so that a driving process can open it before anything else. Control
 * commands from standard input reach the server through a callback that returns one answer line,
 * and a second callback prints and flushes that line. SIGINT, SIGTERM and 'quit' all set one
 * atomic flag that is handed to the control loop. After the loop returns, the server is stopped
 * and the --dump file, if one was given, is written.
 */
#include "BootloaderMain.h"

#include "cSimControl.h"
#include "cSimPtyServer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace chipsim {

namespace {
std::atomic<bool> g_quit{false};
// Only stores to the atomic flag, which is what a signal handler may do; the loop that watches the
// flag does the rest.
void onSignal(int) {
    g_quit = true;
}

// Accepts "X.Y" with both parts from 0 to 15 and packs them into nibbles: "2.2" gives 0x22 and
// "3.10" gives 0x3A, while "16.0" or a bare "2" is refused.
bool parseVersion(const char *text, uint8_t &out) {
    int major = 0, minor = 0;
    if (std::sscanf(text, "%d.%d", &major, &minor) != 2 || major < 0 || major > 15 || minor < 0 ||
        minor > 15)
        return false;
    out = static_cast<uint8_t>(major << 4 | minor);
    return true;
}

// An empty name or "-" sends the dump to standard output, flushed so that it stays in order with
// the answer lines; otherwise the text goes through WriteFileAtomic and its result is returned.
bool writeDump(TSimPtyServer &server, const std::string &file) {
    const std::string text = server.Dump();
    if (file.empty() || file == "-") {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        return true;
    }
    return WriteFileAtomic(file, text);
}
} // namespace

void PrintBootloaderHelp() {
    std::puts(
        "chipsim --bootloader: SIMULATED PIC running the serial bootloader firmware (not a real "
        "chip).\n"
        "It opens a pseudo-terminal pair, prints the slave path on the first line of standard\n"
        "output and answers the bootloader protocol there. Standard input is the control\n"
        "interface: 'reset' (the reset button), 'user' (jump to the user program),\n"
        "'dump' or 'dump FILE' (memory dump), 'quit'. Each command is answered with 'ok'.\n"
        "It ends on 'quit', when standard input closes, or on SIGINT/SIGTERM.\n"
        "\n"
        "  --engine model|gpsim   this behavioural model (default), or the shipped firmware\n"
        "                         on gpsim (--bootloader --engine gpsim --help)\n"
        "  --device NAME|CODE     chip (default PIC16F877); see --list-devices\n"
        "  --firmware X.Y         firmware version (default 2.2)\n"
        "  --speed-class N        high nibble of the device byte (default 0)\n"
        "  --block N              PIC18 bytes per block, reported by 2.2 and later (default 8)\n"
        "  --boot-size N          2.0 and later: reported bootloader size\n"
        "  --name TEXT            3.0 and later: reported device name\n"
        "  --report-code N        identify with device code N instead of the chip's own\n"
        "  --no-extended          below 2.0: do not send the extended-code byte\n"
        "  --user-mode            start in the user program: silent until 'reset'\n"
        "  --drop-ack N           no ACK for the N-th memory command (PING/IDENTIFY/SPEED not "
        "counted)\n"
        "  --corrupt-echo N       corrupt the N-th echo once\n"
        "  --corrupt-echo-always N  corrupt the N-th echo and every later one\n"
        "  --fail-write N         the N-th word/byte write does not land (once)\n"
        "  --stuck-word A         writes to user word address A never land\n"
        "  --mute-after N         stop answering after N reply bytes\n"
        "  --garble               replace every reply byte with noise\n"
        "  --dump FILE            write the memory dump there on exit and on 'dump'\n"
        "  --pace                 each byte takes its wire time at the rate the host set\n"
        "                         (10 bits per byte), as on a real serial line\n"
        "  --latency MS           with --pace: replies reach the host MS ms late, like a\n"
        "                         USB serial adapter's latency timer (1 to 16; default 1)\n"
        "  --list-devices         print the chips and exit");
}

int RunBootloaderSim(int argc, char **argv) {
    TSimChipConfig cfg;
    std::string dumpFile;
    bool pace = false;
    int latencyMs = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // next exits the whole program with code 2 when a switch is the last argument and has no
        // value; otherwise it consumes the following argument.
        auto next = [&](const char *what) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "chipsim: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        // number parses in base 0, so "16", "0x10" and "020" all give 16; any trailing character
        // exits with code 2.
        auto number = [&](const char *what) -> long long {
            const char *t = next(what);
            char *end = nullptr;
            const long long v = std::strtoll(t, &end, 0);
            if (!end || *end) {
                std::fprintf(stderr, "chipsim: %s: not a number: %s\n", what, t);
                std::exit(2);
            }
            return v;
        };
        // --bootloader is accepted here and changes nothing.
        if (a == "--bootloader") {
        } else if (a == "--help" || a == "-h") {
            PrintBootloaderHelp();
            return 0;
        } else if (a == "--list-devices") {
            // Lists each device as its code and then its name, e.g. "  5 PIC16F877".
            for (const TSimDevice &d : SimDevices())
                std::printf("%3d %s\n", d.code, d.name);
            return 0;
        } else if (a == "--device") {
            cfg.device = next("--device");
            // An unknown name or code stops the run at once rather than falling back to a default
            // chip.
            if (!FindSimDevice(cfg.device)) {
                std::fprintf(stderr, "chipsim: unknown device %s\n", cfg.device.c_str());
                return 2;
            }
        } else if (a == "--firmware") {
            if (!parseVersion(next("--firmware"), cfg.version)) {
                std::fprintf(stderr, "chipsim: --firmware wants X.Y with X and Y from 0 to 15\n");
                return 2;
            }
        } else if (a == "--speed-class") {
            // Only the low nibble is kept, because it fills the high nibble of the device byte: 17
            // becomes 1.
            cfg.speedClass = static_cast<int>(number("--speed-class")) & 15;
        } else if (a == "--block") {
            cfg.blockSize = static_cast<int>(number("--block"));
        } else if (a == "--boot-size") {
            cfg.bootSize = static_cast<int>(number("--boot-size"));
        } else if (a == "--name") {
            cfg.reportedName = next("--name");
        } else if (a == "--report-code") {
            cfg.reportCode = static_cast<int>(number("--report-code"));
        } else if (a == "--no-extended") {
            cfg.sendExtended = false;
        } else if (a == "--user-mode") {
            cfg.startInUserMode = true;
        } else if (a == "--drop-ack") {
            cfg.dropAckOf = static_cast<int>(number("--drop-ack"));
        } else if (a == "--corrupt-echo") {
            cfg.corruptEcho = static_cast<int>(number("--corrupt-echo"));
        } else if (a == "--corrupt-echo-always") {
            // The "always" form shares corruptEcho with the once-only form, so whichever of the
            // two comes later sets the echo number, and corruptAlways stays set once it has been
            // given.
            cfg.corruptEcho = static_cast<int>(number("--corrupt-echo-always"));
            cfg.corruptAlways = true;
        } else if (a == "--fail-write") {
            cfg.failWrite = static_cast<int>(number("--fail-write"));
        } else if (a == "--stuck-word") {
            cfg.stuckWord = static_cast<int>(number("--stuck-word"));
        } else if (a == "--mute-after") {
            cfg.muteAfter = number("--mute-after");
        } else if (a == "--garble") {
            cfg.garble = true;
        } else if (a == "--pace") {
            pace = true;
        } else if (a == "--latency") {
            // The latency is range-checked here but only reaches the server when --pace is also
            // given.
            latencyMs = static_cast<int>(number("--latency"));
            if (latencyMs < 1 || latencyMs > 16) {
                std::fprintf(stderr, "chipsim: --latency wants 1 to 16 (ms)\n");
                return 2;
            }
        } else if (a == "--dump") {
            dumpFile = next("--dump");
        } else {
            std::fprintf(stderr, "chipsim: unknown switch %s (see --help)\n", a.c_str());
            return 2;
        }
    }

    // The server is built only after every switch has been read, because it takes the finished
    // configuration; the latency is passed on multiplied by 1000.
    TSimPtyServer server(cfg);
    if (pace)
        server.SetPacing(true, latencyMs * 1000);
    if (!server.Start()) {
        std::fprintf(stderr, "chipsim: cannot open a pseudo-terminal\n");
        return 1;
    }
    // The handlers are installed only once the pseudo-terminal is open, so a failed start exits
    // with the default signal behaviour still in place.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The slave path goes to standard output and is flushed at once, because the reading process
    // waits for that line; the human-readable note goes to standard error so that it cannot be
    // mistaken for the path.
    std::printf("%s\n", server.SlavePath().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "chipsim: simulated bootloader chip on %s\n", server.SlavePath().c_str());

    ServeControlInput(
        g_quit,
        [&](const std::string &cmd) -> std::string {
            bool ok = true;
            if (cmd == "reset")
                server.Reset();
            else if (cmd == "user")
                server.WithChip([](TSimBootloader &c) { c.EnterUserMode(); });
            else if (cmd == "dump")
                ok = writeDump(server, dumpFile);
            else if (cmd.rfind("dump ", 0) == 0)
                ok = writeDump(server, cmd.substr(5));
            else if (cmd == "quit")
                g_quit = true;
            else
                return "error: unknown command " + cmd;
            // quit is also answered with "ok"; setting the flag is what ends the control loop.
            return ok ? "ok" : "error: the dump could not be written";
        },
        [](const std::string &answer) {
            std::printf("%s\n", answer.c_str());
            std::fflush(stdout);
        });
    // The server is stopped before the final dump, and that dump is only written when --dump was
    // given.
    server.Stop();
    // A dump asked for and not written is a failed run, as with the gpsim engine.
    return dumpFile.empty() || writeDump(server, dumpFile) ? 0 : 1;
}

} // namespace chipsim
