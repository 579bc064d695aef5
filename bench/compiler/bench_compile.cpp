// The compile path's own cost: TCompileResults::Compile of a sample with
// pbpsim against running pbpsim directly on the same file with the same
// options, measured alternately in one run. Reported: both times, the added
// milliseconds per compile and their ratio.
#include "cCompilerOptions.h"
#include "cConsole.h"
#include "cResults.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>
using namespace quillpad;

// Writes a small BASIC program into a temporary directory, builds pbpsim's arguments from the same
// options and target device that TCompileResults uses, and compiles once without timing. Each of
// the 21 iterations times a bare QProcess run of pbpsim, then results.Compile(), collecting
// milliseconds in two vectors. The medians of those vectors become the counters. A failed compile
// ends the benchmark with an error.
static const char *const Sample = "' sample\n"
                                  "DEFINE OSC 20\n"
                                  "LED VAR PORTB.0\n"
                                  "X VAR BYTE\n"
                                  "W VAR WORD\n"
                                  "Main:\n"
                                  "  HIGH LED\n"
                                  "  PAUSE 250\n"
                                  "  LOW LED\n"
                                  "  W = W + X\n"
                                  "  X = X + 1\n"
                                  "  HSEROUT [\"W=\", DEC W, 13, 10]\n"
                                  "  IF X < 100 THEN Main\n"
                                  "  END\n";

static void BM_CompileOverhead(benchmark::State &state) {
    QTemporaryDir dir;
    const QString src = dir.path() + "/sample.bas";
    {
        QFile f(src);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the sample");
            return;
        }
        f.write(Sample);
    }
    TCompilerOptions options;
    options.Path = QStringLiteral(VELMAR_OUT_DIR "/pbpsim");
    options.Filename = QStringLiteral("pbpsim");
    TCompileResults results(options);
    results.SourceFile = src;
    results.TargetDevice = QStringLiteral("16F628A");
    // Built once here, so the direct runs never include the cost of building options or arguments.
    const QString opts = BuildCompilerOptions(options, results.TargetDevice, false, QString());
    const QStringList args = TConsole::Arguments(src, opts);

    // One untimed compile so that both paths start warm.
    if (!results.Compile()) {
        state.SkipWithError("the sample did not compile");
        return;
    }
    std::vector<double> direct, viaCompile;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(options.Path + "/pbpsim", args);
        // The wait is capped at 60 s and the exit status is not examined; only elapsed time and
        // the output size are used.
        p.waitForFinished(60000);
        const QByteArray out = p.readAllStandardOutput();
        benchmark::DoNotOptimize(out.size());
        // Nanoseconds to milliseconds: 12 500 000 ns gives 12.5.
        direct.push_back(double(t.nsecsElapsed()) / 1e6);

        t.restart();
        const bool ok = results.Compile();
        viaCompile.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!ok) {
            state.SkipWithError("the sample did not compile");
            return;
        }
    }
    // The median lambda indexes v[size/2], so an empty vector must not reach it.
    if (direct.empty())
        return;
    // Medians: the machine is shared, single runs are noisy.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        // With 21 samples this is index 10, the middle value; for an even count it takes the upper
        // of the two middle values.
        return v[v.size() / 2];
    };
    const double d = median(direct), c = median(viaCompile);
    state.counters["direct_ms"] = d;
    state.counters["compile_ms"] = c;
    state.counters["added_ms"] = c - d;
    // For example, d = 40 and c = 44 give added_ms 4 and ratio 1.1.
    state.counters["ratio"] = c / d;
}
BENCHMARK(BM_CompileOverhead)->Iterations(21)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // Created before the benchmarks run, so a QCoreApplication exists when the QProcess calls are
    // made.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
