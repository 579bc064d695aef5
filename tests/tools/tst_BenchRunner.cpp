// scripts/run-benchmarks.sh over a build tree laid out as CMake leaves it:
// beside the benchmark programs sit target folders and object files whose
// names also begin with "bench_". Small shell scripts stand in for the
// programs and record how they were started.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool WriteFile(const QString &path, const QByteArray &body, bool executable) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(body);
    f.close();
    auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        perms |= QFileDevice::ExeOwner;
    return f.setPermissions(perms);
}

// A benchmark program: lists two benchmarks, and records every run's
// arguments as one line in runs.log beside the tree.
QByteArray FakeBenchmark(const QString &log) {
    return "#!/bin/sh\n"
           "if [ \"$1\" = --benchmark_list_tests=true ]; then\n"
           "  echo 'BM_First/iterations:2/manual_time'; echo 'BM_Second'; exit 0\n"
           "fi\n"
           "echo \"$(basename \"$0\") $*\" >> '" +
           QFile::encodeName(log) + "'\n";
}

struct TRun {
    int exitCode = -1;
    QString out;
    QStringList runs;
};

TRun RunRunner(const QString &build, const QStringList &more) {
    TRun r;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMAR_BENCH_NO_BUILD"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            QStringList{QStringLiteral(VELMAR_SOURCE_DIR "/scripts/run-benchmarks.sh"), build} +
                more);
    if (!p.waitForFinished(30000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAll());
    QFile log(build + QStringLiteral("/runs.log"));
    if (log.open(QIODevice::ReadOnly))
        r.runs = QString::fromLocal8Bit(log.readAll()).split('\n', Qt::SkipEmptyParts);
    return r;
}

class BenchRunner : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        build = dir.path() + QStringLiteral("/build tree ü");
        const QString log = build + QStringLiteral("/runs.log");
        // What CMake leaves under bench/: the target's folder (executable as
        // every folder is), object files and the programs themselves.
        ASSERT_TRUE(QDir().mkpath(build + "/bench/CMakeFiles/bench_all.dir"));
        ASSERT_TRUE(QDir().mkpath(build + "/bench/loader/CMakeFiles/bench_loader.dir"));
        ASSERT_TRUE(WriteFile(build + "/bench/loader/bench_loader.cpp.o", "obj", false));
        ASSERT_TRUE(WriteFile(build + "/bench/loader/bench_loader", FakeBenchmark(log), true));
        ASSERT_TRUE(WriteFile(build + "/bench/sim/bench_gpsim", FakeBenchmark(log), true));
    }
    QTemporaryDir dir;
    QString build;
};

TEST_F(BenchRunner, RunsEveryProgramAndNothingElse) {
    const TRun r = RunRunner(build, {});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    ASSERT_EQ(r.runs.size(), 2) << r.out.toStdString();
    EXPECT_EQ(r.runs[0], "bench_loader --benchmark_counters_tabular=true");
    EXPECT_EQ(r.runs[1], "bench_gpsim --benchmark_counters_tabular=true");
}

TEST_F(BenchRunner, QuickRunsTheFirstBenchmarkOfEachProgramOnce) {
    const TRun r = RunRunner(build, {"--quick", "--", "--benchmark_min_time=0.01"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    ASSERT_EQ(r.runs.size(), 2) << r.out.toStdString();
    for (const QString &run : r.runs)
        EXPECT_TRUE(run.endsWith(" --benchmark_counters_tabular=true "
                                 "--benchmark_filter=^BM_First/iterations:2/manual_time$ "
                                 "--benchmark_min_time=0.01"))
            << run.toStdString();
}

TEST_F(BenchRunner, AFailingProgramOrNoProgramFailsTheRun) {
    ASSERT_TRUE(WriteFile(build + "/bench/sim/bench_gpsim", "#!/bin/sh\nexit 3\n", true));
    EXPECT_NE(RunRunner(build, {}).exitCode, 0);
    QTemporaryDir empty;
    ASSERT_TRUE(QDir().mkpath(empty.path() + "/bench/CMakeFiles/bench_all.dir"));
    const TRun none = RunRunner(empty.path(), {});
    EXPECT_NE(none.exitCode, 0);
    EXPECT_TRUE(none.out.contains("no benchmarks built")) << none.out.toStdString();
}

} // namespace
