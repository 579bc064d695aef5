// Loader figures, as ratios measured in one run:
//  - end to end: the vxloader program (console mode, a process of its own)
//    programs and verifies a whole chip through a pseudo-terminal whose other
//    end paces every byte at the rate vxloader set (10 bits per byte) and
//    delivers each reply a turnaround latency later, like a USB serial
//    adapter. Its wall time (process start to exit) is divided by the least
//    time that exchange can take:
//        least = wire + replies x latency
//    where wire is the time on the line of every byte that crossed, in both
//    directions, each at the rate it crossed at (10 bits / rate: the 19200
//    baud of the connect as well as the 115200 after it), and replies counts
//    the requests the chip answered (every command's ACK, every echo group,
//    every read reply). The protocol is half-duplex: the host may not send
//    before it has a reply, so none of those latencies can overlap and no
//    byte can cross faster. Both terms are counted by the simulated line
//    itself, not taken from the protocol's description. Nothing is allowed
//    for starting the process, reading the hex file, the pseudo-terminal's
//    own transport or the host's computing: all of that is the excess.
//    The simulated chip hands a reply over at an absolute due time (the last
//    bit of the request in, the reply's bits out, plus the latency) and never
//    before; what it is late beyond that is counted (late_s) and shown taken
//    out in wall_less_lag_over_least. Goal for wall_over_least: at most 1.05.
//    Further counters split the excess: start_s (process start to its first
//    byte), end_s (last reply to exit), host_cpu_s (vxloader's processor
//    time), extra_us_per_turnaround (what is left, per reply) and pty_rtt_us
//    (a bare pseudo-terminal's round trip on this machine right before the
//    run: the transport part of each turnaround that no host can avoid).
//    The floor is measured too: the exchange vxloader had with the chip
//    (every request and the size of its reply, as the line saw them) is
//    replayed on a fresh paced chip by a host that does nothing but write each
//    request in one call and read its reply, switching rates where vxloader
//    did. Its wall time (floor_s) is the least this exchange takes on this
//    instrument, pseudo-terminal transport and wake-ups included;
//    wall_over_floor is what vxloader adds to it, floor_over_least what the
//    instrument adds to the computed least.
//  - host overhead: program + verify through the in-process simulated chip,
//    unpaced, against the time the same bytes need on a 115200-baud wire.
//  - the shipped firmware: vxloader programs and verifies the whole user area
//    of a PIC16F877A (7680 words) running our bootloader firmware on chipsim's
//    gpsim engine in real time, against the wire time of the protocol's bytes
//    at 115200 baud (informational: gpsim's pacing and the pseudo-terminal's
//    turnarounds are in the wall time).
//  - hex loading: a 1 MB hex file through LoadFile against
//    `objcopy -I ihex -O binary` converting the same file.
#include "cLoaderEngine.h"
#include "cSimLinkPort.h"
#include "cSimPty.h"
#include "cSimPtyServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace chipsim;
using namespace vxloader;

namespace {
using Clock = std::chrono::steady_clock;

class TQuietView : public TProgramView {
public:
    void StatusShow(int, const QString &) override {}
    void StatusCaption(const QString &) override {}
    void StatusProgress(int) override {}
    void StatusClose() override {}
    int ShowDialog(const TLoaderDialog &d) override {
        failures.push_back(d.heading);
        return -1;
    }
    void ResetDialogShow(const TLoaderDialog &) override {}
    void ResetDialogClose() override {}
    void ProcessMessages() override {}
    QStringList failures;
};

void appendRecord(std::string &out, uint16_t address, uint8_t type, const uint8_t *data, int n) {
    static const char hex[] = "0123456789ABCDEF";
    unsigned sum = static_cast<unsigned>(n) + (address >> 8) + (address & 0xFF) + type;
    auto put = [&](uint8_t b) {
        out += hex[b >> 4];
        out += hex[b & 15];
    };
    out += ':';
    put(static_cast<uint8_t>(n));
    put(static_cast<uint8_t>(address >> 8));
    put(static_cast<uint8_t>(address & 0xFF));
    put(type);
    for (int i = 0; i < n; ++i) {
        put(data[i]);
        sum += data[i];
    }
    put(static_cast<uint8_t>(-sum & 0xFF));
    out += "\r\n";
}

// INHX32 text of `bytes` bytes of code from address 0, 16 bytes per record.
// pic16: words keep their high byte below 0x40 (a 14-bit image).
std::string makeHex(int bytes, bool pic16, uint32_t seed = 1) {
    std::string out;
    uint32_t x = seed;
    uint8_t rec[16];
    for (int a = 0; a < bytes; a += 16) {
        if (a % 65536 == 0) {
            const uint8_t ext[2] = {static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(a >> 16)};
            appendRecord(out, 0, 4, ext, 2);
        }
        const int n = std::min(16, bytes - a);
        for (int i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            rec[i] = static_cast<uint8_t>(x >> 24);
            if (pic16 && (i & 1))
                rec[i] &= 0x3F;
        }
        appendRecord(out, static_cast<uint16_t>(a & 0xFFFF), 0, rec, n);
    }
    appendRecord(out, 0, 1, nullptr, 0);
    return out;
}

void runOverhead(benchmark::State &state, const char *device, uint8_t version, int block,
                 bool pic16) {
    TSimChipConfig cfg;
    cfg.device = device;
    cfg.version = version;
    cfg.blockSize = block;
    double hostSeconds = 0, wireSeconds = 0;
    long long wireBytes = 0;
    bool ok = true;
    for (auto _ : state) {
        TSimBootloader chip(cfg);
        const int userBytes = chip.Is18() ? chip.UserCodeLimit() : chip.UserWords() * 2;
        const std::string hex = makeHex(userBytes, pic16);
        auto port = std::make_unique<TSimLinkPort>(chip);
        TSimLinkPort *sim = port.get();
        TQuietView view;
        TLoaderEngine engine(&view, std::move(port));
        engine.Options().Com = QStringLiteral("sim");
        engine.Options().RunAfterProgram = false;
        engine.Options().VerifyAfterProgram = true;
        engine.Image().LoadText(hex);
        const auto t0 = Clock::now();
        ok = engine.Program() && ok;
        const auto t1 = Clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        hostSeconds += s;
        wireBytes = sim->BytesToChip() + sim->BytesFromChip();
        wireSeconds += static_cast<double>(wireBytes) * 10.0 / 115200.0;
        ok = ok && view.failures.isEmpty();
    }
    if (!ok)
        state.SkipWithError("program + verify did not succeed");
    state.counters["wire_bytes"] = static_cast<double>(wireBytes);
    state.counters["wire_s_115200"] = wireSeconds / static_cast<double>(state.iterations());
    state.counters["host_over_wire_pct"] = 100.0 * hostSeconds / wireSeconds;
}

void BM_ProgramVerify_PIC18_32K(benchmark::State &state) {
    runOverhead(state, "PIC18F452", 0x15, 8, false);
}
void BM_ProgramVerify_PIC16_8Kwords(benchmark::State &state) {
    runOverhead(state, "PIC16F877", 0x15, 8, true);
}
BENCHMARK(BM_ProgramVerify_PIC18_32K)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_ProgramVerify_PIC16_8Kwords)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median round trip of one byte through a bare pseudo-terminal, microseconds:
// the far end answers from a thread scheduled like the simulated chip's, the
// near end waits like vxloader. 0 when no pseudo-terminal can be had.
double ptyRoundTripUs() {
    int master = -1, slave = -1;
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0)
        return 0;
    std::thread echo([master] {
        TSimPty::PromptThread();
        uint8_t b = 0;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0 || read(master, &b, 1) != 1 || b == 0xFF ||
                write(master, &b, 1) != 1)
                return;
        }
    });
    std::vector<double> rtt;
    for (int i = 0; i < 300; ++i) {
        uint8_t b = 1;
        const auto t0 = Clock::now();
        if (write(slave, &b, 1) != 1)
            break;
        pollfd p{slave, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0 || read(slave, &b, 1) != 1)
            break;
        rtt.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        usleep(300); // like the chip's latency: the far end goes back to sleep
    }
    const uint8_t stop = 0xFF;
    [[maybe_unused]] const ssize_t w = write(slave, &stop, 1);
    echo.join();
    close(master);
    close(slave);
    return rtt.empty() ? 0 : median(rtt);
}

speed_t speedOf(unsigned baud) {
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return 0;
    }
}

// The least time `turns` take on a fresh paced chip: each request written in
// one call, its reply read whole before the next. Seconds; negative (and
// `error` set) when the chip did not answer as it answered vxloader.
double replayFloor(const TSimChipConfig &cfg, int latencyMs, const std::vector<TSimTurn> &turns,
                   long long expectReplies, std::string &error) {
    TSimPtyServer server(cfg);
    server.SetPacing(true, latencyMs * 1000);
    if (!server.Start()) {
        error = "no pseudo-terminal";
        return -1;
    }
    const int fd = open(server.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        error = "the pseudo-terminal did not open";
        return -1;
    }
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    unsigned current = 0;
    std::vector<uint8_t> reply(256);
    server.ResetWireStats();
    const auto t0 = Clock::now();
    for (size_t i = 0; i < turns.size() && error.empty(); ++i) {
        const TSimTurn &t = turns[i];
        if (t.baud != current && speedOf(t.baud) != 0) {
            cfsetispeed(&tio, speedOf(t.baud));
            cfsetospeed(&tio, speedOf(t.baud));
            tcsetattr(fd, TCSADRAIN, &tio);
            current = t.baud;
        }
        if (write(fd, t.request.data(), t.request.size()) !=
            static_cast<ssize_t>(t.request.size())) {
            error = "write failed";
            break;
        }
        for (size_t got = 0; got < t.replyBytes;) {
            pollfd p{fd, POLLIN, 0};
            const ssize_t n = poll(&p, 1, 1000) > 0 ? read(fd, reply.data(), reply.size()) : -1;
            if (n <= 0) {
                error = "no reply to turn " + std::to_string(i);
                break;
            }
            got += static_cast<size_t>(n);
        }
    }
    const auto t1 = Clock::now();
    close(fd);
    const long long replies = server.WireStats().replies;
    server.Stop();
    if (error.empty() && replies != expectReplies)
        error = "the replay got " + std::to_string(replies) + " replies, vxloader " +
                std::to_string(expectReplies);
    return error.empty() ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

double cpuSeconds(const rusage &r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// One whole-chip program + verify by the vxloader program against a paced chip.
void runEndToEnd(benchmark::State &state, const char *device, uint8_t version, int block,
                 bool pic16, int latencyMs) {
    TSimChipConfig cfg;
    cfg.device = device;
    cfg.version = version;
    cfg.blockSize = block;
    cfg.speedClass = 1; // the chip offers 115200: vxloader switches after identifying it
    QTemporaryDir dir;
    double wall = 0, least = 0, wire = 0, host = 0, late = 0, start = 0, end = 0, cpu = 0, rtt = 0,
           floor = 0;
    double lateMax = 0, hostMax = 0;
    long long replies = 0, bytes = 0;
    bool ok = true, realtime = true;
    QString failure;
    for (auto _ : state) {
        rtt += ptyRoundTripUs();
        TSimPtyServer server(cfg);
        server.SetPacing(true, latencyMs * 1000);
        server.SetRecording(true);
        if (!server.Start()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        int userBytes = 0;
        server.WithChip([&](TSimBootloader &c) {
            userBytes = c.Is18() ? c.UserCodeLimit() : c.UserWords() * 2;
        });
        const std::string hex = makeHex(userBytes, pic16);
        const QString hexPath = dir.filePath(QStringLiteral("image.hex"));
        {
            QFile f(hexPath);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(hex.data(), static_cast<qint64>(hex.size()));
        }
        QProcess p;
        const QString port = QString::fromStdString(server.SlavePath());
        server.ResetWireStats();
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        const auto t0 = Clock::now();
        p.start(QStringLiteral(VELMAR_OUT_DIR "/VXLoader/vxloader"),
                {hexPath, QStringLiteral("-com") + port, QStringLiteral("--console")});
        const bool finished = p.waitForFinished(30 * 60 * 1000);
        const auto t1 = Clock::now();
        getrusage(RUSAGE_CHILDREN, &after);
        const TSimWireStats st = server.WireStats();
        const std::vector<TSimTurn> turns = server.Transcript();
        server.Stop();
        if (!finished || p.exitCode() != 0) {
            ok = false;
            // Which side stalled: a reply is given up after 100 ms.
            failure = QStringLiteral(
                          "after %1 replies, longest line lag %2 ms, longest host answer %3 ms: ")
                          .arg(st.replies)
                          .arg(1000 * st.lateMaxSeconds, 0, 'f', 2)
                          .arg(1000 * st.hostMaxSeconds, 0, 'f', 2) +
                      QString::fromLocal8Bit(p.readAllStandardError().right(300));
            break;
        }
        std::string replayError;
        const double f = replayFloor(cfg, latencyMs, turns, st.replies, replayError);
        if (f < 0) {
            ok = false;
            failure =
                QStringLiteral("the floor's replay failed: ") + QString::fromStdString(replayError);
            break;
        }
        floor += f;
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        wall += s;
        wire += st.wireSeconds;
        least += st.wireSeconds + static_cast<double>(st.replies) * latencyMs / 1000.0;
        replies = st.replies;
        host += st.hostSeconds;
        late += st.lateSeconds;
        start += std::chrono::duration<double>(st.firstHeard - t0).count();
        end += std::chrono::duration<double>(t1 - st.lastHandedOver).count();
        cpu += cpuSeconds(after) - cpuSeconds(before);
        realtime = realtime && st.realtime;
        lateMax = std::max(lateMax, st.lateMaxSeconds);
        hostMax = std::max(hostMax, st.hostMaxSeconds);
        bytes = st.bytesToChip + st.bytesFromChip;
    }
    if (!ok) {
        state.SkipWithError(
            ("vxloader did not program and verify: " + failure.toStdString()).c_str());
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["wall_s"] = wall / n;
    state.counters["least_s"] = least / n;
    state.counters["wire_s"] = wire / n;
    state.counters["replies"] = static_cast<double>(replies);
    state.counters["wire_bytes"] = static_cast<double>(bytes);
    state.counters["host_s"] =
        host / n; // from each reply's hand-over to vxloader's next byte heard
    state.counters["late_s"] = late / n; // the simulated line's own lag
    state.counters["late_max_ms"] = 1000 * lateMax;
    state.counters["host_max_ms"] = 1000 * hostMax;
    state.counters["start_s"] = start / n;
    state.counters["end_s"] = end / n;
    state.counters["host_cpu_s"] = cpu / n;
    state.counters["extra_us_per_turnaround"] =
        replies > 0 ? 1e6 * (wall - least - start - end) / n / static_cast<double>(replies) : 0;
    state.counters["pty_rtt_us"] = rtt / n;
    state.counters["sim_realtime"] =
        realtime ? 1 : 0; // the chip's threads ran on real-time scheduling
    state.counters["wall_over_least"] = wall / least;
    // The same without the simulated line's own lag (a real line is never late).
    state.counters["wall_less_lag_over_least"] = (wall - late) / least;
    state.counters["floor_s"] = floor / n;
    state.counters["wall_over_floor"] = wall / floor;
    state.counters["floor_over_least"] = floor / least;
}

// Settings the end-to-end runs use: verify after programming, do not start
// the user program (so each run finds the bootloader).
void writeBenchSettings() {
    TLoaderEngine engine(nullptr);
    engine.Options().VerifyAfterProgram = true;
    engine.Options().RunAfterProgram = false;
    engine.SaveSettings();
}

void BM_EndToEnd_PIC18_32K_1ms(benchmark::State &state) {
    runEndToEnd(state, "PIC18F452", 0x22, 64, false, 1);
}
void BM_EndToEnd_PIC18_32K_16ms(benchmark::State &state) {
    runEndToEnd(state, "PIC18F452", 0x22, 64, false, 16);
}
void BM_EndToEnd_PIC16_8Kwords_1ms(benchmark::State &state) {
    runEndToEnd(state, "PIC16F877A", 0x22, 8, true, 1);
}
void BM_EndToEnd_PIC16_8Kwords_16ms(benchmark::State &state) {
    runEndToEnd(state, "PIC16F877A", 0x22, 8, true, 16);
}
BENCHMARK(BM_EndToEnd_PIC18_32K_1ms)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_EndToEnd_PIC18_32K_16ms)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_EndToEnd_PIC16_8Kwords_1ms)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_EndToEnd_PIC16_8Kwords_16ms)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The shipped firmware on gpsim: chipsim --bootloader --engine gpsim.
void BM_Firmware_PIC16F877A_Gpsim(benchmark::State &state) {
    const int words = 0x1E00; // the firmware's user-code limit
    QTemporaryDir dir;
    const QString hexPath = dir.filePath(QStringLiteral("image.hex"));
    {
        const std::string hex = makeHex(words * 2, true);
        QFile f(hexPath);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(hex.data(), static_cast<qint64>(hex.size()));
    }
    // Four-word writes: command, ACK, address, 4 words, 4 echoes (20 bytes);
    // the verify reads word by word: command, ACK, address, word (6 bytes).
    const double bytes = words / 4.0 * 20.0 + words * 6.0;
    const double least = bytes * 10.0 / 115200.0;
    double wall = 0;
    for (auto _ : state) {
        QProcess chip;
        chip.start(QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim"),
                   {QStringLiteral("--bootloader"), QStringLiteral("--engine"),
                    QStringLiteral("gpsim"), QStringLiteral("--device"),
                    QStringLiteral("PIC16F877A")});
        chip.waitForStarted(10000);
        for (int i = 0; i < 300 && !chip.canReadLine() && chip.state() == QProcess::Running; ++i)
            chip.waitForReadyRead(100);
        const QString port = QString::fromLocal8Bit(chip.readLine()).trimmed();
        if (!port.startsWith(QLatin1String("/dev/"))) {
            state.SkipWithError("chipsim has no gpsim engine or no firmware");
            return;
        }
        QProcess p;
        const auto t0 = Clock::now();
        p.start(QStringLiteral(VELMAR_OUT_DIR "/VXLoader/vxloader"),
                {hexPath, QStringLiteral("-com") + port, QStringLiteral("--console")});
        const bool finished = p.waitForFinished(30 * 60 * 1000);
        const auto t1 = Clock::now();
        chip.write("quit\n");
        chip.waitForFinished(10000);
        if (!finished || p.exitCode() != 0) {
            state.SkipWithError(
                ("vxloader did not program and verify: " +
                 QString::fromLocal8Bit(p.readAllStandardError().right(400)).toStdString())
                    .c_str());
            return;
        }
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        wall += s;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["words"] = words;
    state.counters["wall_s"] = wall / n;
    state.counters["least_s"] = least;
    state.counters["wall_over_least"] = wall / n / least;
}
BENCHMARK(BM_Firmware_PIC16F877A_Gpsim)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The shipped firmware on gpsim in real time, as a board owner meets it:
//  - reset entry: the board has run the user's program for 2 s; vxloader
//    (console, -iinformation) asks for a reset and the reset comes at a random
//    moment of its wait (0 to 1.5 s, a fixed seed); the line has no latency or
//    a USB adapter's 16 ms (chipsim --latency 16). connected_ratio = sessions
//    that identified the chip over sessions; goal 1 (20 of 20).
//  - load: whole-chip programming runs of the PIC18F452 firmware (the user
//    area, 31744 bytes) while two other processes keep both cores busy.
//    passed_ratio = runs that programmed and verified over runs; goal 1.
class TFirmwareChip {
public:
    TFirmwareChip(const QString &device, const QStringList &more) {
        m_proc.setStandardErrorFile(QProcess::nullDevice());
        m_proc.start(QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim"),
                     QStringList{QStringLiteral("--bootloader"), QStringLiteral("--engine"),
                                 QStringLiteral("gpsim"), QStringLiteral("--device"), device} +
                         more);
        m_proc.waitForStarted(10000);
        for (int i = 0; i < 300 && !m_proc.canReadLine() && m_proc.state() == QProcess::Running;
             ++i)
            m_proc.waitForReadyRead(100);
        port = QString::fromLocal8Bit(m_proc.readLine()).trimmed();
    }
    ~TFirmwareChip() {
        m_proc.write("quit\n");
        if (!m_proc.waitForFinished(10000))
            m_proc.kill();
        m_proc.waitForFinished(5000);
    }
    bool Ok() const { return port.startsWith(QLatin1String("/dev/")); }
    bool Reset() {
        m_proc.write("reset\n");
        for (int i = 0; i < 100 && !m_proc.canReadLine(); ++i)
            m_proc.waitForReadyRead(100);
        return m_proc.readLine().trimmed() == "ok";
    }
    QString port;

private:
    QProcess m_proc;
};

// vxloader --console with its settings in home; a reset request is answered
// resetDelayMs later. The exit code, -1 when it did not end.
int RunConsoleLoader(TFirmwareChip &chip, QStringList args, const QString &home,
                     int resetDelayMs = 0) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELMAR_OUT_DIR "/VXLoader/vxloader"),
            args << QStringLiteral("-com") + chip.port << QStringLiteral("--console"));
    if (!p.waitForStarted(10000))
        return -1;
    QByteArray err;
    const auto t0 = Clock::now();
    auto resetAt = Clock::time_point::max();
    bool asked = false;
    while (!p.waitForFinished(20)) {
        err += p.readAllStandardError();
        if (!asked && err.contains("waiting up to")) {
            asked = true;
            resetAt = Clock::now() + std::chrono::milliseconds(resetDelayMs);
        }
        if (Clock::now() >= resetAt) {
            resetAt = Clock::time_point::max();
            chip.Reset();
        }
        if (Clock::now() - t0 > std::chrono::minutes(5)) {
            p.kill();
            p.waitForFinished(5000);
            return -1;
        }
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A user program that loops at its start: the first words jump there.
QString UserProgram(const QString &dir, bool pic18) {
    const QString asmPath = dir + QStringLiteral("/user.asm");
    QFile f(asmPath);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(pic18 ? "        list p=18f452\n        include \"p18f452.inc\"\n        org 0\n       "
                    " goto main\n        org 0x40\n"
                    "main    clrf TRISB\nloop    incf LATB, F\n        bra loop\n        end\n"
                  : "        list p=16f877a\n        include \"p16f877a.inc\"\n        org 0\n     "
                    "   movlw high main\n"
                    "        movwf PCLATH\n        goto main\n        org 0x20\n"
                    "main    bsf STATUS, RP0\n        clrf TRISB\n        bcf STATUS, RP0\n"
                    "loop    incf PORTB, F\n        goto loop\n        end\n");
    f.close();
    QProcess gpasm;
    gpasm.setWorkingDirectory(dir);
    gpasm.start(QStringLiteral("gpasm"),
                {QStringLiteral("-q"), QStringLiteral("-a"), QStringLiteral("inhx32"),
                 QStringLiteral("-o"), dir + QStringLiteral("/user.hex"), asmPath});
    return gpasm.waitForFinished(30000) && gpasm.exitCode() == 0 ? dir + QStringLiteral("/user.hex")
                                                                 : QString();
}

void BM_ResetEntry(benchmark::State &state, const char *device, int latencyMs) {
    constexpr int kSessions = 20;
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString hex = UserProgram(dir.path(), QByteArray(device).contains("18F"));
    if (hex.isEmpty()) {
        state.SkipWithError("gpasm could not assemble the user program");
        return;
    }
    std::mt19937 random(42);
    std::uniform_int_distribution<int> moment(0, 1500);
    int connected = 0;
    for (auto _ : state) {
        QStringList more;
        if (latencyMs > 0)
            more << QStringLiteral("--latency") << QString::number(latencyMs);
        TFirmwareChip chip(QString::fromLatin1(device), more);
        if (!chip.Ok() || RunConsoleLoader(chip, {hex}, home) != 0) {
            state.SkipWithError("the user program could not be put on the firmware");
            return;
        }
        for (int s = 0; s < kSessions; ++s) {
            std::this_thread::sleep_for(std::chrono::seconds(2)); // the program runs
            connected += RunConsoleLoader(chip, {QString(), QStringLiteral("-iinformation")}, home,
                                          moment(random)) == 0;
            RunConsoleLoader(chip, {QString(), QStringLiteral("-irun")}, home);
        }
    }
    state.counters["sessions"] = kSessions;
    state.counters["connected"] = connected;
    state.counters["connected_ratio"] = double(connected) / kSessions;
}
BENCHMARK_CAPTURE(BM_ResetEntry, PIC16F877A_0ms, "PIC16F877A", 0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ResetEntry, PIC16F877A_16ms, "PIC16F877A", 16)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ResetEntry, PIC18F452_0ms, "PIC18F452", 0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ResetEntry, PIC18F452_16ms, "PIC18F452", 16)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_FullChipUnderLoad_PIC18F452(benchmark::State &state) {
    constexpr int kRuns = 20;
    constexpr int kBytes = 0x7C00; // the firmware's user area
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString hexPath = dir.filePath(QStringLiteral("full.hex"));
    {
        // GOTO 0x40 at 0, BRA $ at 0x40 (the program started after each run
        // waits there), varied words everywhere else.
        std::vector<uint8_t> image(kBytes);
        std::mt19937 random(7);
        for (auto &b : image)
            b = uint8_t(random());
        const uint8_t head[] = {0x20, 0xEF, 0x00, 0xF0};
        std::copy(std::begin(head), std::end(head), image.begin());
        image[0x40] = 0xFF, image[0x41] = 0xD7;
        std::string text;
        char line[64];
        for (int a = 0; a < kBytes; a += 16) {
            int sum = 16 + (a >> 8) + (a & 0xFF);
            std::snprintf(line, sizeof line, ":10%04X00", unsigned(a));
            text += line;
            for (int i = 0; i < 16; ++i) {
                std::snprintf(line, sizeof line, "%02X", image[size_t(a + i)]);
                text += line;
                sum += image[size_t(a + i)];
            }
            std::snprintf(line, sizeof line, "%02X\n", unsigned(-sum & 0xFF));
            text += line;
        }
        text += ":00000001FF\n";
        QFile f(hexPath);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.data(), qint64(text.size()));
    }
    int passed = 0;
    double wall = 0;
    for (auto _ : state) {
        // Two processes that keep both cores busy for the whole measurement.
        std::vector<std::unique_ptr<QProcess>> busy;
        for (int i = 0; i < 2; ++i) {
            busy.push_back(std::make_unique<QProcess>());
            busy.back()->start(QStringLiteral("sh"),
                               {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        }
        TFirmwareChip chip(QStringLiteral("PIC18F452"), {});
        if (!chip.Ok()) {
            state.SkipWithError("chipsim has no gpsim engine or no firmware");
            return;
        }
        for (int r = 0; r < kRuns; ++r) {
            const auto t0 = Clock::now();
            passed += RunConsoleLoader(chip, {hexPath}, home) == 0;
            wall += std::chrono::duration<double>(Clock::now() - t0).count();
            chip.Reset(); // into the bootloader for the next run
        }
        for (auto &p : busy) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    state.counters["runs"] = kRuns;
    state.counters["passed"] = passed;
    state.counters["passed_ratio"] = double(passed) / kRuns;
    state.counters["wall_s_per_run"] = wall / kRuns;
}
BENCHMARK(BM_FullChipUnderLoad_PIC18F452)->Unit(benchmark::kSecond)->Iterations(1);

void BM_LoadHex_1MB_vs_objcopy(benchmark::State &state) {
    QTemporaryDir dir;
    const QString hexPath = dir.filePath(QStringLiteral("big.hex"));
    const QString binPath = dir.filePath(QStringLiteral("big.bin"));
    // 24000 records of 16 bytes: a little over 1 MB of text.
    const std::string text = makeHex(24000 * 16, false);
    {
        QFile f(hexPath);
        f.open(QIODevice::WriteOnly);
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    std::vector<double> ours, theirs;
    int lines = 0;
    for (auto _ : state) {
        THexImage img;
        const auto t0 = Clock::now();
        const LoaderCodes::TLoadResult r = img.LoadFile(hexPath, false);
        const auto t1 = Clock::now();
        if (r != LoaderCodes::TLoadResult::Ok) {
            state.SkipWithError("LoadFile failed");
            return;
        }
        lines = img.LineCount();
        ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        state.SetIterationTime(ours.back());

        QProcess p;
        const auto t2 = Clock::now();
        p.start(QStringLiteral("objcopy"),
                {QStringLiteral("-I"), QStringLiteral("ihex"), QStringLiteral("-O"),
                 QStringLiteral("binary"), hexPath, binPath});
        const bool done = p.waitForFinished(60000) && p.exitCode() == 0;
        const auto t3 = Clock::now();
        if (!done) {
            state.SkipWithError("objcopy did not run");
            return;
        }
        theirs.push_back(std::chrono::duration<double>(t3 - t2).count());
    }
    state.counters["hex_bytes"] = static_cast<double>(text.size());
    state.counters["records"] = lines;
    state.counters["ours_ms"] = 1000.0 * median(ours);
    state.counters["objcopy_ms"] = 1000.0 * median(theirs);
    state.counters["ours_over_objcopy"] = median(ours) / median(theirs);
}
BENCHMARK(BM_LoadHex_1MB_vs_objcopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
} // namespace

int main(int argc, char **argv) {
    // The vxloader runs read their settings from here; set before any settings use.
    QTemporaryDir settingsHome;
    qputenv("HOME", settingsHome.filePath(QStringLiteral("home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", settingsHome.filePath(QStringLiteral("home/config")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    writeBenchSettings();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
