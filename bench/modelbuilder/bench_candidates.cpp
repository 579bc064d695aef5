// Building Forgemark's candidate list from gputils' headers and the device files
// the build writes. Reported against the bound the window must stay within:
// one second per hundred devices examined.
#include "cLocate.h"
#include "cModel.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace forgemark;

static void BM_BuildCandidates(benchmark::State &state) {
    const QString header = LocateMPASMFolder();
    const QString devices = QStringLiteral(VELMAR_OUT_DIR) + QStringLiteral("/Bin/ICD/Device");
    QTemporaryDir dir;
    TModels models(dir.path() + "/INI", dir.path() + "/Models", dir.path() + "/Monitor");
    models.SetMPASMFolder(header);
    models.SetDeviceFolder(devices);

    // Devices examined: include files with a device file (what the builder reads).
    QSet<QString> devs;
    for (const QString &d : QDir(devices).entryList({"PIC*.dev"}, QDir::Files))
        devs.insert(d.mid(3, d.size() - 7).toUpper());
    int examined = 0;
    for (const QString &inc : QDir(header).entryList({"p*.inc"}, QDir::Files)) {
        const QString dev = inc.mid(1, inc.size() - 5).toUpper();
        if (dev.contains('F') && devs.contains(dev))
            ++examined;
    }
    if (examined == 0) {
        state.SkipWithError("no gputils headers or device files");
        return;
    }

    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        models.BuildCandidates();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(models.CandidateCount());
    }
    const double perHundred = seconds / double(state.iterations()) / examined * 100.0;
    state.counters["devices"] = examined;
    state.counters["candidates"] = models.CandidateCount();
    state.counters["s_per_100_devices"] = perHundred;
    // Fraction of the one-second-per-hundred-devices bound that is used.
    state.counters["ratio_to_bound"] = perHundred / 1.0;
}
BENCHMARK(BM_BuildCandidates)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
