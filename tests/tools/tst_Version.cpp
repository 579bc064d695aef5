// "--version" on every program of the suite: one line, exit code 0, and no
// window (run without a display and without the offscreen platform, where a
// program that created one would fail to start).
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(Version, EveryProgramPrintsItWithoutAWindow) {
    const struct {
        const char *path; // inside the build's installed layout
        const char *name;
    } programs[] = {
        {"quillpad", "quillpad"},
        {"VXLoader/vxloader", "vxloader"},
        {"Quintor/Quintor", "Quintor"},
        {"Quintor/CodeGenerators/hostgen/hostgen", "hostgen"},
        {"Quintor/CodeGenerators/hostcpp/hostcpp", "hostcpp"},
        {"Bin/ICD/Forgemark", "Forgemark"},
        {"Bin/chipsim", "chipsim"},
        {"velc/velc", "velc"},
        {"pbpsim/pbpsim", "velc"}, // velc's older name, a link to it
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    const QRegularExpression line(
        QStringLiteral("^(\\S+) \\(Velmar Studio\\) (\\d+(\\.\\d+)+)\\n$"));
    for (const auto &p : programs) {
        SCOPED_TRACE(p.name);
        QProcess proc;
        proc.setProcessEnvironment(env);
        proc.start(QStringLiteral(VELMAR_OUT_DIR "/") + QString::fromLatin1(p.path),
                   {QStringLiteral("--version")});
        ASSERT_TRUE(proc.waitForStarted(10000));
        if (!proc.waitForFinished(20000)) {
            proc.kill();
            proc.waitForFinished(5000);
            ADD_FAILURE() << "did not end";
            continue;
        }
        const QString out = QString::fromLocal8Bit(proc.readAllStandardOutput());
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
        const auto m = line.match(out);
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        EXPECT_EQ(m.captured(1), QString::fromLatin1(p.name));
        EXPECT_EQ(m.captured(2), QStringLiteral(VELMAR_VERSION));
    }
}

} // namespace
