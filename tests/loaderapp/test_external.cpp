// The external USB loader, replaced by a small script that records its
// arguments: arguments, waiting, the window's enabling rules and console mode.
#include "AppTestUtil.h"
#include "UnitMain.h"
#include "cExternalLoader.h"
#include "cSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velmar;

using namespace vxloader;

namespace {
// Writes folder/UVX/UVXLoader: records one argument per line into record,
// waits a little, exits with the given code.
bool writeLoader(const QString &folder, const QString &record, int exitCode = 0) {
    QDir().mkpath(folder + "/UVX");
    QFile f(ExternalLoader::Path(folder));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nsleep 0.4\nexit %2\n")
                .arg(record)
                .arg(exitCode)
                .toUtf8());
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList recorded(const QString &record) {
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
} // namespace

TEST(ExternalLoaderRun, PassesArgumentsAndWaitsWhileEventsFlow) {
    QTemporaryDir dir;
    const QString record = dir.filePath("args.txt");
    ASSERT_TRUE(writeLoader(dir.path(), record, 3));
    EXPECT_TRUE(ExternalLoader::Available(dir.path()));
    bool timerFired = false;
    QTimer::singleShot(100, [&] { timerFired = true; });
    const int rc = ExternalLoader::Run(
        ExternalLoader::Path(dir.path()),
        ExternalLoader::ProgramArguments("/p/my file.hex", "/dev/ttyUSB0", true),
        [] { QCoreApplication::processEvents(); });
    EXPECT_EQ(rc, 3);
    EXPECT_TRUE(timerFired); // the caller's events ran during the wait
    EXPECT_EQ(recorded(record), QStringList({"/p/my file.hex", "-c/dev/ttyUSB0", "-dtr=on"}));
    // Missing loader: nothing happens.
    QFile::remove(ExternalLoader::Path(dir.path()));
    EXPECT_FALSE(ExternalLoader::Available(dir.path()));
    EXPECT_EQ(ExternalLoader::Run(ExternalLoader::Path(dir.path()), {}, {}), -1);
    EXPECT_TRUE(ExternalLoader::AboutLine(dir.path()).isEmpty());
}

TEST(ExternalLoaderWindow, ToggleEnablingRulesProgramAndInformation) {
    // The window looks beside its own executable, as vxloader does.
    const QString appDir = QCoreApplication::applicationDirPath();
    QTemporaryDir dir;
    const QString record = dir.filePath("args.txt");
    ASSERT_TRUE(writeLoader(appDir, record));
    TRegistry().DeleteKey(TLoaderEngine::kRegistryKey);
    const QString hex = Assemble("blink16", dir.path());
    ASSERT_FALSE(hex.isEmpty());
    {
        TFormMain w(TCommandLine::Parse({}));
        w.Engine().Options().SoftwareReset = false;
        w.show();
        w.ChoosePort("/dev/ttyUSB3");
        EXPECT_TRUE(w.ExternalToggle()->isVisible());
        EXPECT_FALSE(w.ExternalToggle()->isChecked());
        EXPECT_EQ(w.ExternalToggle()->text(), "UVX Firmware");
        EXPECT_EQ(w.ExternalToggle()->toolTip(), "Open Source Firmware");
        w.ExternalToggle()->click();
        EXPECT_TRUE(w.Settings().UVX);
        for (const char *name : {"&Read...", "&Verify...", "&Erase...", "&Run User &Code"})
            EXPECT_FALSE(w.Action(name)->isEnabled()) << name;
        EXPECT_TRUE(w.Action("&Program...")->isEnabled());
        EXPECT_FALSE(w.Action("Program &Code")->isVisible());
        EXPECT_FALSE(w.Action("&Load File Before Programming")->isVisible());
        EXPECT_TRUE(w.Action("&Use Software Reset")->isVisible());
        ASSERT_TRUE(w.LoadFile(hex));
        w.DoProgram();
        EXPECT_EQ(recorded(record), QStringList({hex, "-c/dev/ttyUSB3", "-dtr=off"}));
        EXPECT_EQ(w.StatusText(), "Ready");
        w.DoInformation(); // no information dialog follows (a dialog would block here)
        EXPECT_EQ(recorded(record), QStringList({"-i", "-c/dev/ttyUSB3", "-dtr=off"}));
        // Leaving the mode reverses the rules.
        w.ExternalToggle()->click();
        EXPECT_FALSE(w.Settings().UVX);
        EXPECT_TRUE(w.Action("&Read...")->isEnabled());
        EXPECT_TRUE(w.Action("Program &Code")->isVisible());
        w.ExternalToggle()->click(); // saved on
    }
    // The loader is deleted: the toggle is hidden and the mode left, whatever was saved.
    QFile::remove(ExternalLoader::Path(appDir));
    QDir(appDir + "/UVX").removeRecursively();
    TFormMain w(TCommandLine::Parse({}));
    w.show();
    // The toolbar applies its actions' visibility when it lays itself out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.ExternalToggle()->isVisible(); }, 2000));
    EXPECT_FALSE(w.Settings().UVX);
    EXPECT_TRUE(w.Action("&Read...")->isEnabled());
    TRegistry().DeleteKey(TLoaderEngine::kRegistryKey);
}

TEST(ExternalLoaderConsole, ProgramAndInformationUseTheLoader) {
    // A copy of vxloader with the loader beside it; settings say external mode.
    QTemporaryDir dir;
    const QString bin = dir.filePath("VXLoader/vxloader");
    QDir().mkpath(dir.filePath("VXLoader"));
    ASSERT_TRUE(QFile::copy(VxloaderPath(), bin));
    QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString record = dir.filePath("args.txt");
    ASSERT_TRUE(writeLoader(dir.filePath("VXLoader"), record, 0));
    const QString hex = Assemble("blink16", dir.path());
    ASSERT_FALSE(hex.isEmpty());
    // The child shares this test's private settings folder, where external mode is on.
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    TRegistry().DeleteKey(TLoaderEngine::kRegistryKey);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(TLoaderEngine::kRegistryKey, true));
        reg.WriteBool("UVX", true);
        reg.Sync();
    }
    TRunResult r = RunVxloader(bin, {hex, "-com/dev/null", "--console"}, home);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(recorded(record), QStringList({hex, "-c/dev/null", "-dtr=on"}));
    r = RunVxloader(bin, {"", "-com/dev/null", "-iinformation", "--console"}, home);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
    EXPECT_EQ(recorded(record), QStringList({"-i", "-c/dev/null", "-dtr=on"}));
    // The other operations keep the built-in protocol (here: a port that is no serial device).
    QFile::remove(record);
    r = RunVxloader(bin, {"", "-com/dev/null", "-ierase", "--console"}, home);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_FALSE(QFile::exists(record));
    TRegistry().DeleteKey(TLoaderEngine::kRegistryKey);
}

// A Windows UVXLoader.exe beside vxloader runs through wine when wine is
// installed; a fake wine on PATH records what it was asked to run.
TEST(ExternalLoaderRun, WindowsLoaderRunsThroughWine) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("app");
    QDir().mkpath(folder + "/UVX");
    QFile exe(folder + "/UVX/UVXLoader.exe");
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.write("MZ");
    exe.close();
    const QByteArray oldPath = qgetenv("PATH");
    const QString bin = dir.filePath("bin");
    QDir().mkpath(bin);
    // Without wine on PATH the Windows loader is not offered.
    qputenv("PATH", bin.toLocal8Bit());
    EXPECT_FALSE(ExternalLoader::Available(folder));

    const QString record = dir.filePath("wine-args.txt");
    QFile wine(bin + "/wine");
    ASSERT_TRUE(wine.open(QIODevice::WriteOnly));
    wine.write(
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit 5\n").arg(record).toUtf8());
    wine.close();
    ASSERT_TRUE(wine.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_TRUE(ExternalLoader::Available(folder));
    const QString path = ExternalLoader::Path(folder);
    EXPECT_TRUE(path.endsWith("/UVX/UVXLoader.exe"));
    ASSERT_TRUE(ExternalLoader::NeedsWine(path));
    const int rc = ExternalLoader::Run(
        path, ExternalLoader::ProgramArguments("/p/my file.hex", "/dev/ttyS3", false, true), {});
    qputenv("PATH", oldPath);
    EXPECT_EQ(rc, 5);
    EXPECT_EQ(recorded(record), QStringList({path, "Z:\\p\\my file.hex", "-cCOM4", "-dtr=off"}));
}
