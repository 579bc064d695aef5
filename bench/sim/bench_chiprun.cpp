// chipsim --run, the compiler tests' harness, as ratios measured in one run:
//  - rate_over_chip: simulated time over wall time for a program that polls
//    its UART (the test programs' echo loop) for a fixed number of cycles; a
//    4 MHz PIC16F628A and a 20 MHz PIC18F452. cycles_per_s is the same rate in
//    instruction cycles.
//  - start_over_run: a whole chipsim run of one cycle (process start, device,
//    hex load) over a run of 1,000,000 cycles, what a short test program costs
//    beside its simulation.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {
using Clock = std::chrono::steady_clock;

const QString kChipsim = QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim");
const QString kData = QStringLiteral(VELMAR_SOURCE_DIR "/tests/chiprun/data/");

QString Assemble(const QTemporaryDir &dir, const QString &source, const QString &processor,
                 int spbrg) {
    const QString hex = dir.filePath(processor + QStringLiteral(".hex"));
    QProcess p;
    p.start(QStringLiteral("gpasm"),
            {QStringLiteral("-q"), QStringLiteral("-p"), processor, QStringLiteral("-D"),
             QStringLiteral("SPBRGVAL=D'%1'").arg(spbrg), QStringLiteral("-o"), hex,
             kData + source});
    return p.waitForFinished(60000) && p.exitCode() == 0 ? hex : QString();
}

// Wall seconds of one chipsim --run of the given cycles; negative on failure.
double RunSeconds(const QString &hex, const char *device, double osc, long long cycles) {
    QProcess p;
    const auto t0 = Clock::now();
    p.start(kChipsim, {QStringLiteral("--run"), QStringLiteral("--hex"), hex,
                       QStringLiteral("--device"), QLatin1String(device), QStringLiteral("--osc"),
                       QString::number(osc), QStringLiteral("--cycles"), QString::number(cycles)});
    if (!p.waitForFinished(600000) || p.exitCode() != 3)
        return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void Rate(benchmark::State &state, const char *source, const char *processor, const char *device,
          double osc, int spbrg) {
    QTemporaryDir dir;
    const QString hex = Assemble(dir, QLatin1String(source), QLatin1String(processor), spbrg);
    if (hex.isEmpty()) {
        state.SkipWithError("gpasm could not assemble the program");
        return;
    }
    const long long cycles = 20000000;
    double total = 0;
    for (auto _ : state) {
        const double s = RunSeconds(hex, device, osc, cycles);
        if (s < 0) {
            state.SkipWithError("chipsim --run failed");
            return;
        }
        state.SetIterationTime(s);
        total += s;
    }
    const double perRun = total / double(state.iterations());
    state.counters["cycles_per_s"] = double(cycles) / perRun;
    state.counters["rate_over_chip"] = double(cycles) / (osc * 1e6 / 4.0) / perRun;
}

void BM_RunRate_PIC16F628A_4MHz(benchmark::State &state) {
    Rate(state, "uart14.asm", "p16f628a", "16F628A", 4, 25);
}
BENCHMARK(BM_RunRate_PIC16F628A_4MHz)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

void BM_RunRate_PIC18F452_20MHz(benchmark::State &state) {
    Rate(state, "uart18.asm", "p18f452", "18F452", 20, 129);
}
BENCHMARK(BM_RunRate_PIC18F452_20MHz)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

void BM_RunStartOverRun(benchmark::State &state) {
    QTemporaryDir dir;
    const QString hex = Assemble(dir, QStringLiteral("uart14.asm"), QStringLiteral("p16f628a"), 25);
    if (hex.isEmpty()) {
        state.SkipWithError("gpasm could not assemble the program");
        return;
    }
    double start = 0, run = 0;
    for (auto _ : state) {
        const double s = RunSeconds(hex, "16F628A", 4, 1);
        const double r = RunSeconds(hex, "16F628A", 4, 1000000);
        if (s < 0 || r < 0) {
            state.SkipWithError("chipsim --run failed");
            return;
        }
        start += s, run += r;
        state.SetIterationTime(s + r);
    }
    state.counters["start_s"] = start / double(state.iterations());
    state.counters["start_over_run"] = start / run;
}
BENCHMARK(BM_RunStartOverRun)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
