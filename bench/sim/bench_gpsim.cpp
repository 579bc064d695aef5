// chipsim's gpsim engine, as ratios measured in one run:
//  - simulated speed: a program busy-waits a known number of instruction
//    cycles between two bytes it sends; unthrottled (--fast), the chip time of
//    those cycles (cycles / (Fosc/4)) over the wall time between the bytes
//    is the engine's instruction rate over the real chip's (goal >= 1). A
//    4 MHz PIC16F628A and a 20 MHz PIC18F452.
//  - ICD step round trip: the shipped monitor in a debug build, in real time
//    at 9600 baud; the time from sending "s" to the two address bytes over
//    the wire time of those three bytes (30 bits at 9600 baud, goal <= 1.2),
//    over the mean and over the median step.
//  - pacing: a loop around PAUSE 500 stepped in real time over its chip time.
#include "GpsimBenchLine.h"
#include "cCompilerOptions.h"
#include "cICDBuild.h"
#include "cICDModel.h"
#include "cResults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <stdexcept>
#include <vector>

using namespace velmar;
using namespace quillpad;

namespace {
using Clock = std::chrono::steady_clock;

const QString kChipsim = QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim");

// Waits for the host's byte, sends 'A', spends K * 197122 - 1 cycles in three
// nested 256-count loops (3 cycles a pass, 2 on the last), sends 'B'.
const char *kLoop = "wait    btfss   PIR1, RCIF\n"
                    "        %1 wait\n"
                    "        movf    RCREG, W\n"
                    "        movlw   'A'\n"
                    "        movwf   TXREG\n"
                    "        movlw   D'%2'\n"
                    "        movwf   c3\n"
                    "        clrf    c2\n"
                    "        clrf    c1\n"
                    "loop    decfsz  c1, F\n"
                    "        %1 loop\n"
                    "        decfsz  c2, F\n"
                    "        %1 loop\n"
                    "        decfsz  c3, F\n"
                    "        %1 loop\n"
                    "txw     btfss   PIR1, TXIF\n"
                    "        %1 txw\n"
                    "        movlw   'B'\n"
                    "        movwf   TXREG\n"
                    "        %1 wait\n"
                    "        end\n";

QByteArray Pic16Source(int k) {
    return (QStringLiteral(
                "        list p=16f628a\n        include \"p16f628a.inc\"\n"
                "        __config _INTOSC_OSC_NOCLKOUT & _WDT_OFF & _LVP_OFF & _MCLRE_OFF\n"
                "        cblock 0x20\n        c1, c2, c3\n        endc\n        org 0\n"
                "        bsf     STATUS, RP0\n        movlw   D'25'\n        movwf   SPBRG\n"
                "        movlw   B'00100100'\n        movwf   TXSTA\n        bcf     STATUS, RP0\n"
                "        movlw   B'10010000'\n        movwf   RCSTA\n") +
            QString::fromLatin1(kLoop).arg(QStringLiteral("goto")).arg(k))
        .toLatin1();
}

QByteArray Pic18Source(int k) {
    return (QStringLiteral("        list p=18f452\n        include \"p18f452.inc\"\n"
                           "        config OSC = HS, WDT = OFF, LVP = OFF\n"
                           "        cblock 0x20\n        c1, c2, c3\n        endc\n        org 0\n"
                           "        movlw   D'129'\n        movwf   SPBRG\n"
                           "        movlw   B'00100100'\n        movwf   TXSTA\n"
                           "        movlw   B'10010000'\n        movwf   RCSTA\n") +
            QString::fromLatin1(kLoop).arg(QStringLiteral("bra")).arg(k))
        .toLatin1();
}

struct Chip {
    QProcess proc;
    TBenchLine line;
    bool Start(const QStringList &args) {
        proc.start(kChipsim, args);
        if (!proc.waitForStarted(10000))
            return false;
        for (int i = 0; i < 300 && !proc.canReadLine() && proc.state() == QProcess::Running; ++i)
            proc.waitForReadyRead(100);
        const QString slave = QString::fromLocal8Bit(proc.readLine()).trimmed();
        return line.Open(slave);
    }
    ~Chip() {
        line.Close();
        proc.terminate();
        if (!proc.waitForFinished(10000))
            proc.kill(), proc.waitForFinished(5000);
    }
    void Send(char c) {
        if (!line.Send(c))
            throw std::runtime_error("write");
    }
    // Reads n bytes within the bound (ms); false when they did not come.
    bool Read(QByteArray &got, int n, int boundMs) { return line.Read(got, n, boundMs); }
};

bool Assemble(const QString &dir, const QByteArray &source) {
    QFile f(dir + "/loop.asm");
    if (!f.open(QIODevice::WriteOnly) || f.write(source) != source.size())
        return false;
    f.close();
    QProcess gpasm;
    gpasm.setWorkingDirectory(dir);
    gpasm.start(QStringLiteral("gpasm"), {QStringLiteral("loop.asm")});
    return gpasm.waitForFinished(30000) && gpasm.exitCode() == 0 &&
           QFileInfo::exists(dir + "/loop.hex");
}

void InstructionRate(benchmark::State &state, const char *device, double mhz, int k) {
    QTemporaryDir dir;
    const QByteArray source = QByteArray(device).startsWith("18") ? Pic18Source(k) : Pic16Source(k);
    if (!Assemble(dir.path(), source)) {
        state.SkipWithError("gpasm could not assemble the loop");
        return;
    }
    Chip chip;
    if (!chip.Start({"--monitor", "--engine", "gpsim", "--hex", dir.path() + "/loop.hex",
                     "--device", device, "--osc", QString::number(mhz), "--fast"})) {
        state.SkipWithError("chipsim's gpsim engine did not start (is gpsim installed?)");
        return;
    }
    const double cycles = double(k) * 197122.0 - 1.0;
    const double chipSeconds = cycles / (mhz * 1e6 / 4.0);
    double wall = 0;
    for (auto _ : state) {
        QByteArray got;
        chip.Send('g');
        if (!chip.Read(got, 1, 60000) || got != "A") {
            state.SkipWithError("no start byte");
            return;
        }
        const auto t0 = Clock::now();
        got.clear();
        if (!chip.Read(got, 1, 600000) || got != "B") {
            state.SkipWithError("no end byte");
            return;
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        wall += s;
    }
    const double perRun = wall / double(state.iterations());
    state.counters["chip_s"] = chipSeconds;
    state.counters["wall_s"] = perRun;
    state.counters["rate_over_chip"] = chipSeconds / perRun; // goal >= 1
}

void BM_GpsimRate_PIC16F628A_4MHz(benchmark::State &state) {
    InstructionRate(state, "16F628A", 4, 10);
}
void BM_GpsimRate_PIC18F452_20MHz(benchmark::State &state) {
    InstructionRate(state, "18F452", 20, 50);
}
BENCHMARK(BM_GpsimRate_PIC16F628A_4MHz)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpsimRate_PIC18F452_20MHz)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// A debug build of the program, as ICD Compile makes it, for the 16F628A.
bool BuildForDebug(const QString &prog, const QByteArray &text) {
    QFile f(prog);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return false;
    f.close();
    TICDModel model;
    model.SetBaseFolder(QStringLiteral(VELMAR_OUT_DIR));
    TCompilerOptions options;
    options.Path = QStringLiteral(VELMAR_OUT_DIR "/pbpsim");
    options.Filename = QStringLiteral("pbpsim");
    TCompileResults results(options);
    results.TargetDevice = QStringLiteral("16F628A");
    TICDMonitorBuild build(model);
    build.Compile = [&](const QString &p) { return icdbuild::CompileThrough(results)(p); };
    return build.BuildForDebug(prog, QStringLiteral("16F628A"));
}

void BM_IcdStepRoundTrip_9600(benchmark::State &state) {
    QTemporaryDir dir;
    const QString prog = dir.path() + "/count.bas";
    if (!BuildForDebug(prog, "X VAR BYTE\r\nMain:\r\nX = X + 1\r\nGOTO Main\r\n")) {
        state.SkipWithError("the debug build failed");
        return;
    }
    Chip chip;
    if (!chip.Start({"--monitor", "--engine", "gpsim", "--hex", dir.path() + "/count.hex",
                     "--source", prog, "--device", "16F628A"})) {
        state.SkipWithError("chipsim's gpsim engine did not start (is gpsim installed?)");
        return;
    }
    QByteArray id;
    chip.Send('h');
    if (!chip.Read(id, 6, 5000)) {
        state.SkipWithError("no identification");
        return;
    }
    double total = 0;
    std::vector<double> times;
    for (auto _ : state) {
        QByteArray got;
        const auto t0 = Clock::now();
        chip.Send('s');
        if (!chip.Read(got, 2, 5000)) {
            state.SkipWithError("a step was not answered");
            return;
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
        times.push_back(s);
    }
    // The median as well as the mean: on a shared machine a few steps wait for
    // the scheduler far longer than the line takes.
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    const double wire = 3 * 10 / 9600.0;
    state.counters["wire_ms"] = wire * 1e3;
    state.counters["step_ms"] = total / double(state.iterations()) * 1e3;
    state.counters["step_over_wire"] = total / double(state.iterations()) / wire; // goal <= 1.2
    state.counters["median_over_wire"] = median / wire;
}
BENCHMARK(BM_IcdStepRoundTrip_9600)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// Pacing: the three steps of a loop around PAUSE 500, in real time, over the
// chip time they take (half a second and the wire time of nine bytes); ~1.
void BM_PacedPause500(benchmark::State &state) {
    QTemporaryDir dir;
    const QString prog = dir.path() + "/pause.bas";
    if (!BuildForDebug(prog, "X VAR BYTE\r\nMain:\r\nPAUSE 500\r\nX = X + 1\r\nGOTO Main\r\n")) {
        state.SkipWithError("the debug build failed");
        return;
    }
    Chip chip;
    if (!chip.Start({"--monitor", "--engine", "gpsim", "--hex", dir.path() + "/pause.hex",
                     "--source", prog, "--device", "16F628A"})) {
        state.SkipWithError("chipsim's gpsim engine did not start (is gpsim installed?)");
        return;
    }
    QByteArray id;
    chip.Send('h');
    if (!chip.Read(id, 6, 5000)) {
        state.SkipWithError("no identification");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 3; ++i) {
            QByteArray got;
            chip.Send('s');
            if (!chip.Read(got, 2, 5000)) {
                state.SkipWithError("a step was not answered");
                return;
            }
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
    }
    const double chipSeconds = 0.5 + 9 * 10 / 9600.0;
    state.counters["loop_s"] = total / double(state.iterations());
    state.counters["paced_over_chip"] = total / double(state.iterations()) / chipSeconds;
}
BENCHMARK(BM_PacedPause500)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
