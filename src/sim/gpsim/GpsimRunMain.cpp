/*
 * Runs a hex file on gpsim in simulated time without a pty, and writes the bytes decoded from the
 * UART TX pin to standard output. RunGpsimProgram parses every switch into a TGpsimRunConfig, but
 * keeps the --drive, --serial-in and --attach texts and converts them only afterwards, because
 * their times may carry units that need the final oscillator. It then diverts standard output,
 * wires the OnByte, OnFrameError and OnPort callbacks, loads and runs. Finally it reports why the
 * run stopped on standard error and maps the outcome to an exit code.
 */
#include "GpsimRunMain.h"

#include "cGpsimRun.h"
#include "cSimControl.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace chipsim {

namespace {

// Exit codes of the run mode.
enum {
    // Returned by RunGpsimProgram. 0 and 3 are the normal outcomes (slept versus limit), and
    // --help also returns 0.
    ExitSlept = 0,
    ExitUsage = 2,
    ExitLimit = 3,
    ExitFrameError = 4,
    ExitBadHex = 5,
    ExitUnknownDevice = 6,
    ExitGpsim = 7,
};

void usage() {
    std::string kinds;
    // One indented help line per attachable device kind, spliced into the usage text at its %s.
    for (const TPinDeviceKind &k : PinDeviceKinds())
        kinds += std::string("    ") + k.help + "\n";
    std::printf(
        "chipsim --run - runs a program's hex file on gpsim in SIMULATED time (as fast as gpsim\n"
        "goes, no pseudo-terminal) and writes the bytes the chip sends on its UART TX pin to\n"
        "standard output, raw.\n"
        "\n"
        "  --hex FILE           the program (Intel HEX), required\n"
        "  --device NAME        the processor, e.g. 16F628A, PIC18F452, required\n"
        "  --osc MHZ            the oscillator (default 4)\n"
        "  --baud N             the line rate TX is decoded and RX framed at, 8N1 (default 9600)\n"
        "  --cycles N           stop after N instruction cycles (Fosc/4)\n"
        "  --seconds S          stop after S seconds of simulated time (default 2)\n"
        "  --input TEXT         bytes framed onto RX; escapes \\r \\n \\t \\\\ \\xHH\n"
        "  --input-file FILE    bytes framed onto RX, taken from a file as they are\n"
        "  --input-delay MS     simulated idle time before the first input byte (default 10)\n"
        "  --ports              log every change of a port's pin levels on standard error\n"
        "  --ports-file FILE    the same log into FILE\n"
        "\n"
        "The outside circuit (pins are named PORTB.1; times are instruction cycles since reset,\n"
        "or with a unit: 1500us, 2.5ms, 0.1s; each switch may be given more than once):\n"
        "  --drive \"CHANGE;CHANGE;...\"  pin changes, each PIN=LEVEL@TIME (@TIME left out: at\n"
        "                       reset); LEVEL is 0 or 1 (driven, 50 Ohm), Z (let go) or a\n"
        "                       voltage such as 2.5V (for the ADC, 0V to 5.5V)\n"
        "  --drive-file FILE    the same, one change a line; blank lines and # comments skipped\n"
        "  --pullup PIN         a 10 kOhm pull-up to 5 V: the pin reads high whenever nothing\n"
        "                       drives it (open-drain lines; a drive of Z lets it go back)\n"
        "  --pulldown PIN       the same to 0 V (open-source lines); with --pullup on one pin\n"
        "                       the two divide the supply (2.5 V)\n"
        "  --serial-in PIN:BAUD:FORMAT:TEXT\n"
        "                       TEXT (escapes as --input) sent bit by bit onto PIN, frame\n"
        "                       after frame, LSB first, one stop bit; BAUD may have a fraction\n"
        "                       (2448 is 2400 baud 2 %% fast); FORMAT is T (true: idle high,\n"
        "                       start bit low) or N (inverted), then optionally 7 or 8 data\n"
        "                       bits and parity N, E or O (T7E), then optionally @TIME of the\n"
        "                       first start bit (default 10ms); the line idles from reset on\n"
        "  --attach KIND:ARGS   an answering device on the pins; the kinds:\n"
        "%s"
        "A device sees the levels of the pins it watches and answers at the earliest one\n"
        "cycle after the change it answers (rc, a passive part, follows the chip's drive of\n"
        "its pin in the same cycle). Two sources driving one pin at once: the last\n"
        "change wins. A stimulus on the UART's RX pin and --input do not go together.\n"
        "\n"
        "Port log: one line per port and cycle whose pin levels changed, \"<cycle> PORTB 0x05\"\n"
        "(decimal instruction cycle since reset, the port's eight pin levels as PORTx reads "
        "them).\n"
        "The run also stops when the chip executes SLEEP with the watchdog off and nothing is\n"
        "left to wake it (an END). SLEEP stops a chip's oscillator, so from there on the TX\n"
        "line is decoded as SLEEP left it (what the UART had not sent never leaves; a warning\n"
        "says so). One line on standard error says why it stopped:\n"
        "\"chipsim: stopped: slept at cycle N ...\" or \"chipsim: stopped: limit at cycle N "
        "...\".\n"
        "Exit codes: 0 the chip slept, 3 the limit was reached, 4 framing errors on TX (a stop\n"
        "bit was low; each is reported on standard error), 2 bad command line, 5 missing or\n"
        "invalid hex file, 6 device unknown to gpsim (or its UART out of reach), 7 gpsim failed.\n",
        kinds.c_str());
}

// C-style escapes of --input. False with a message on a malformed one.
bool Unescape(const std::string &text, std::string &out, std::string &error) {
    // The value of one hexadecimal digit, or -1 for any other character.
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Moves onto the escape letter. A text that ends in a backslash is an error, not a literal
        // backslash.
        if (++i == text.size()) {
            error = "ends in a lone backslash";
            return false;
        }
        switch (text[i]) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x': {
            // Each digit position is range-checked before it is read, so "\x4" at the end fails
            // instead of reading past the text.
            const int hi = i + 1 < text.size() ? hex(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hex(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                error = "\\x takes two hexadecimal digits";
                return false;
            }
            // For example, "\x41" gives 4*16+1 = 65. i += 2 lands on the second digit, and the
            // loop's ++i steps past it.
            out += char(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            error = std::string("unknown escape \\") + text[i];
            return false;
        }
    }
    return true;
}

bool ParseNumber(const char *s, double &v) {
    char *end = nullptr;
    errno = 0;
    // errno is cleared first so that a leftover value cannot fail the test; strtod sets ERANGE on
    // overflow.
    v = std::strtod(s, &end);
    // Requires the whole text, at least one character consumed, and a value above 0 and below
    // 1e18. "2.5" passes, while "0", "2.5s" and "" fail; NaN fails v > 0.
    return errno == 0 && end != s && *end == '\0' && v > 0 && v < 1e18;
}

bool ParseCount(const char *s, uint64_t &v) {
    // A minus sign is rejected up front, because strtoull accepts one and wraps the value.
    if (!*s || *s == '-')
        return false;
    char *end = nullptr;
    errno = 0;
    v = std::strtoull(s, &end, 10);
    // Zero is refused as well, so "0" fails just like "x".
    return errno == 0 && *end == '\0' && v > 0;
}

} // namespace

int RunGpsimProgram(int argc, char **argv) {
    TGpsimRunConfig cfg;
    bool logPorts = false, haveInput = false, haveLimit = false;
    std::string portsFile;
    std::vector<std::pair<std::string, std::string>> drives; // a change, where it was given
    std::vector<std::string> serialIns, attaches;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Looked at for every switch. need() reports a missing value, and the shared ++i below
        // consumes it.
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto need = [&] {
            if (!v)
                std::fprintf(stderr, "chipsim: %s needs a value\n", a.c_str());
            return v != nullptr;
        };
        auto bad = [&] {
            std::fprintf(stderr, "chipsim: %s does not take %s\n", a.c_str(), v);
            return ExitUsage;
        };
        // Only --help, --run and --ports take no value. Every other switch, an unknown one
        // included, passes need() first, so an unknown switch given last is reported as needing a
        // value.
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a == "--run") {
            continue;
        } else if (a == "--ports") {
            logPorts = true;
            continue;
        }
        if (!need())
            return ExitUsage;
        ++i;
        double d = 0;
        uint64_t n = 0;
        if (a == "--hex") {
            cfg.hex = v;
        } else if (a == "--device") {
            cfg.device = v;
        } else if (a == "--osc") {
            // Values above 1000 MHz are refused. For example, --osc 20 gives 20e6 Hz.
            if (!ParseNumber(v, d) || d > 1000)
                return bad();
            cfg.oscHz = d * 1e6;
        } else if (a == "--baud") {
            // A whole decimal count from 1 to 10,000,000 bits per second.
            if (!ParseCount(v, n) || n > 10000000)
                return bad();
            cfg.baud = unsigned(n);
        } else if (a == "--cycles" || a == "--seconds") {
            if (haveLimit) {
                std::fprintf(stderr, "chipsim: give one of --cycles and --seconds\n");
                return ExitUsage;
            }
            haveLimit = true;
            // Only one parser runs. --cycles 5000 sets limitCycles to 5000 and leaves limitSeconds
            // at its default, while --seconds 0.5 sets limitSeconds to 0.5 and limitCycles to 0.
            if (a == "--cycles" ? !ParseCount(v, n) : !ParseNumber(v, d))
                return bad();
            cfg.limitCycles = n;
            cfg.limitSeconds = a == "--seconds" ? d : cfg.limitSeconds;
        } else if (a == "--input" || a == "--input-file") {
            if (haveInput) {
                std::fprintf(stderr, "chipsim: give one of --input and --input-file\n");
                return ExitUsage;
            }
            haveInput = true;
            std::string error;
            if (a == "--input") {
                if (!Unescape(v, cfg.input, error)) {
                    std::fprintf(stderr, "chipsim: --input: %s\n", error.c_str());
                    return ExitUsage;
                }
            } else {
                // Read in binary, so the bytes pass unchanged, CR and NUL included. An empty file
                // gives no input bytes.
                std::ifstream f(v, std::ios::binary);
                if (!f) {
                    std::fprintf(stderr, "chipsim: the input file %s cannot be read\n", v);
                    return ExitUsage;
                }
                cfg.input.assign(std::istreambuf_iterator<char>(f),
                                 std::istreambuf_iterator<char>());
            }
        } else if (a == "--input-delay") {
            // ParseNumber refuses 0, so "0" is let through separately and d stays 0. For example,
            // --input-delay 10 gives 0.01 s.
            if (!(ParseNumber(v, d) || std::strcmp(v, "0") == 0))
                return bad();
            cfg.inputDelaySeconds = d / 1000.0;
        } else if (a == "--drive") {
            size_t at = 0;
            const std::string list = v;
            // The <= lets the last item, even an empty one after a trailing ';', be visited; empty
            // and blank items are dropped. For example, "PORTB.0=1; PORTB.0=0@2ms" gives two
            // changes.
            while (at <= list.size()) {
                size_t end = list.find(';', at);
                if (end == std::string::npos)
                    end = list.size();
                std::string item = list.substr(at, end - at);
                at = end + 1;
                item.erase(0, item.find_first_not_of(" \t"));
                // For an all-blank item the first erase already cleared it. find_last_not_of then
                // gives npos, and npos+1 wraps to 0, so the item stays empty.
                item.erase(item.find_last_not_of(" \t") + 1);
                if (!item.empty())
                    drives.emplace_back(item, "--drive");
            }
        } else if (a == "--drive-file") {
            std::ifstream f(v, std::ios::binary);
            if (!f) {
                std::fprintf(stderr, "chipsim: the drive file %s cannot be read\n", v);
                return ExitUsage;
            }
            std::string line;
            for (int n = 1; std::getline(f, line); ++n) {
                // Everything from the first '#' is dropped, so a comment may follow a change on
                // the same line.
                const size_t hash = line.find('#');
                if (hash != std::string::npos)
                    line.erase(hash);
                // \r is trimmed too, so files with CRLF line ends parse the same.
                line.erase(0, line.find_first_not_of(" \t\r"));
                line.erase(line.find_last_not_of(" \t\r") + 1);
                if (!line.empty())
                    drives.emplace_back(line, std::string(v) + " line " + std::to_string(n));
            }
        } else if (a == "--pullup" || a == "--pulldown") {
            TPinName pin;
            if (!ParsePinName(v, pin))
                return bad();
            (a == "--pullup" ? cfg.pullups : cfg.pulldowns).push_back(pin);
        } else if (a == "--serial-in") {
            // Stored only; parsed after the loop, once the oscillator is final, like --attach.
            serialIns.emplace_back(v);
        } else if (a == "--attach") {
            attaches.emplace_back(v);
        } else if (a == "--ports-file") {
            // --ports-file implies --ports.
            portsFile = v;
            logPorts = true;
        } else {
            std::fprintf(stderr, "chipsim: unknown switch %s (chipsim --run --help)\n", a.c_str());
            return ExitUsage;
        }
    }
    if (cfg.hex.empty() || cfg.device.empty()) {
        std::fprintf(stderr, "chipsim: --run needs --hex and --device (chipsim --run --help)\n");
        return ExitUsage;
    }
    // Times in microseconds need the oscillator, known once every switch is read.
    const double cyclesPerSecond = cfg.oscHz / 4.0;
    // For example, --osc 20 gives 5e6 cycles per second. The parsers get this to turn times with a
    // unit into cycles.
    for (const auto &[item, where] : drives) {
        TPinChange c;
        std::string error;
        if (!ParsePinChange(item, cyclesPerSecond, c, error)) {
            std::fprintf(stderr, "chipsim: %s: %s\n", where.c_str(), error.c_str());
            return ExitUsage;
        }
        cfg.changes.push_back(c);
    }
    for (const std::string &given : serialIns) {
        TSerialIn line;
        std::string error, text;
        // The TEXT field is unescaped only after ParseSerialIn has split the switch, with the same
        // escapes as --input.
        if (!ParseSerialIn(given, cyclesPerSecond, line, error) ||
            !Unescape(line.bytes, text, error)) {
            std::fprintf(stderr, "chipsim: --serial-in %s: %s\n", given.c_str(), error.c_str());
            return ExitUsage;
        }
        line.bytes = text;
        cfg.serialIns.push_back(line);
    }
    for (const std::string &given : attaches) {
        std::string error;
        std::shared_ptr<TPinDevice> device = MakePinDevice(given, cyclesPerSecond, error);
        if (!device) {
            std::fprintf(stderr, "chipsim: %s\n", error.c_str());
            return ExitUsage;
        }
        cfg.devices.push_back(device);
    }

    std::unique_ptr<std::ofstream> portsOut;
    if (!portsFile.empty()) {
        // Opened before gpsim loads, so a bad path fails as a usage error before any simulation.
        portsOut = std::make_unique<std::ofstream>(portsFile, std::ios::binary | std::ios::trunc);
        if (!*portsOut) {
            std::fprintf(stderr, "chipsim: cannot write the port log %s\n", portsFile.c_str());
            return ExitUsage;
        }
    }

    // gpsim prints on standard output; that belongs to the chip's bytes.
    const int out = DivertStandardOutput();
    // Without a separate handle the chip's bytes would mix with gpsim's prints, so the run is
    // refused.
    if (out < 0) {
        std::fprintf(stderr, "chipsim: cannot keep standard output apart from gpsim's\n");
        return ExitGpsim;
    }
    TGpsimRun run;
    bool writeFailed = false;
    // One write per byte, so bytes leave as they are decoded. After the first failure the rest are
    // dropped, and the failure is reported after the run.
    run.OnByte = [&](uint8_t b) {
        if (!writeFailed && !WriteToHandle(out, std::string(1, char(b))))
            writeFailed = true;
    };
    unsigned shownErrors = 0;
    run.OnFrameError = [&](uint64_t at) {
        // Only the first 20 are printed; the total comes from run.FrameErrors() after the run.
        if (++shownErrors <= 20)
            std::fprintf(stderr,
                         "chipsim: framing error on TX: the frame that started at cycle %llu has "
                         "a low stop bit at %u baud\n",
                         static_cast<unsigned long long>(at), cfg.baud);
    };
    if (logPorts)
        run.OnPort = [&](uint64_t cycle, char port, unsigned value) {
            char line[64];
            // For example, cycle 1234, port 'B' and value 5 give "1234 PORTB 0x05". 64 bytes hold
            // even a 20-digit cycle number.
            const int len = std::snprintf(line, sizeof line, "%llu PORT%c 0x%02X\n",
                                          static_cast<unsigned long long>(cycle), port, value);
            if (portsOut)
                portsOut->write(line, len);
            else
                std::fwrite(line, 1, size_t(len), stderr);
        };
    std::string error;
    // Each load failure has its own exit code; a bad pin counts as a command-line error.
    switch (run.Load(cfg, error)) {
    case TRunFailure::None:
        break;
    case TRunFailure::BadHex:
        std::fprintf(stderr, "chipsim: %s\n", error.c_str());
        return ExitBadHex;
    case TRunFailure::UnknownDevice:
        std::fprintf(stderr, "chipsim: %s\n", error.c_str());
        return ExitUnknownDevice;
    case TRunFailure::Gpsim:
        std::fprintf(stderr, "chipsim: %s\n", error.c_str());
        return ExitGpsim;
    case TRunFailure::BadPin:
        std::fprintf(stderr, "chipsim: %s\n", error.c_str());
        return ExitUsage;
    }
    const TRunStop stop = run.Run();
    // The port log is checked only after the run, so a write error during it shows up here as exit
    // 7.
    if (portsOut) {
        portsOut->flush();
        if (!*portsOut) {
            std::fprintf(stderr, "chipsim: writing the port log %s failed\n", portsFile.c_str());
            return ExitGpsim;
        }
    }
    // For example, 10,000,000 cycles at 5e6 per second is 2 s simulated. The rate is 0 when no
    // wall time was measured.
    const double simulated = double(run.Cycles()) / run.CyclesPerSecond();
    const double rate = run.WallSeconds() > 0 ? double(run.Cycles()) / run.WallSeconds() : 0;
    if (run.UartBusyAtSleep())
        std::fprintf(stderr,
                     "chipsim: warning: the UART was still sending at SLEEP; a chip stops its "
                     "oscillator there and its TX line stays as SLEEP left it, so the rest is not "
                     "sent\n");
    // The stop line is printed before the write and framing checks, so it appears even when those
    // decide the exit code.
    if (stop == TRunStop::Slept)
        std::fprintf(stderr,
                     "chipsim: stopped: slept at cycle %llu (SLEEP with the watchdog off); "
                     "%.6g s simulated in %.3g s, %.3g cycles/s\n",
                     static_cast<unsigned long long>(run.SleepCycle()), simulated,
                     run.WallSeconds(), rate);
    else
        std::fprintf(stderr,
                     "chipsim: stopped: limit at cycle %llu (the limit of %llu cycles); %.6g s "
                     "simulated in %.3g s, %.3g cycles/s\n",
                     static_cast<unsigned long long>(run.Cycles()),
                     static_cast<unsigned long long>(run.LimitCycles()), simulated,
                     run.WallSeconds(), rate);
    // The exit code is chosen in order: a failed output write, then framing errors, then slept
    // versus limit.
    if (writeFailed) {
        std::fprintf(stderr, "chipsim: writing the UART bytes to standard output failed\n");
        return ExitGpsim;
    }
    if (run.FrameErrors()) {
        std::fprintf(stderr, "chipsim: %u framing error(s) on TX\n", run.FrameErrors());
        return ExitFrameError;
    }
    return stop == TRunStop::Slept ? ExitSlept : ExitLimit;
}

} // namespace chipsim
