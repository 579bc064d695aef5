// One Quillpad window per user and display: a second start hands its files to
// the running one over a local socket, asks it to come forward without files,
// or runs alone when a new window is asked for; a socket left by a killed
// instance does not stop the next start. Every test listens on a name of its
// own, so that runs at the same time never meet.
#include "CoreFakes.h"
#include "cShellPlatform.h"
#include "cSingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace coretest;
using namespace quillpad;

namespace {

using TStart = TSingleInstance::TStart;

QString UniqueName(const QTemporaryDir &dir) {
    return dir.path() + "/quillpad-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// A second start runs in a thread of its own (it waits for the answer), while
// this thread's event loop lets the running instance answer it.
TStart StartBeside(const QString &name, const QStringList &files, bool newWindow) {
    auto result = std::async(std::launch::async, [&] {
        TSingleInstance second(name);
        return second.Start(files, newWindow);
    });
    const QDeadlineTimer limit(30000); // an end for the loop, not a measured time
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
           !limit.hasExpired())
        QCoreApplication::processEvents();
    EXPECT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    return result.get();
}

} // namespace

TEST(SingleInstance, ASecondStartHandsItsFilesToTheRunningWindow) {
    QTemporaryDir dir;
    const QString name = UniqueName(dir);
    TSingleInstance first(name);
    ASSERT_EQ(first.Start({}, false), TStart::Primary);
    EXPECT_TRUE(first.Listening());
    QList<QStringList> requests;
    QObject::connect(&first, &TSingleInstance::Requested,
                     [&](const QStringList &files) { requests << files; });

    struct {
        QStringList files;
        bool newWindow;
        TStart result;
        bool requested;
    } cases[] = {
        // Names with blanks and non-ASCII letters arrive whole.
        {{dir.path() + "/Mes programmes/clignot\u00e9 1.bas", dir.path() + "/b.pbp"},
         false,
         TStart::Handed,
         true},
        // No file: the running window just comes forward.
        {{}, false, TStart::Handed, true},
        // A new window asked for: nothing is handed over, nothing listens.
        {{dir.path() + "/c.bas"}, true, TStart::Alone, false},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row++);
        requests.clear();
        EXPECT_EQ(StartBeside(name, c.files, c.newWindow), c.result);
        QCoreApplication::processEvents();
        ASSERT_EQ(requests.size(), c.requested ? 1 : 0);
        if (c.requested) {
            EXPECT_EQ(requests[0], c.files);
        }
    }
    EXPECT_TRUE(first.Listening()) << "the running window keeps serving";
}

// A socket address holds about 100 bytes; a deep temporary folder (a long home
// name, blanks, non-ASCII letters) must still give one window per desktop.
TEST(SingleInstance, ALongFolderStillGivesOneWindow) {
    QTemporaryDir dir;
    const QString deep = dir.path() + "/Mes programmes d\u00e9j\u00e0 vus/" + QString(90, 'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString name = UniqueName(dir).replace(dir.path(), deep);
    ASSERT_GT(name.toUtf8().size(), 110);
    TSingleInstance first(name);
    ASSERT_EQ(first.Start({}, false), TStart::Primary);
    EXPECT_LT(first.ServerName().toUtf8().size(), 108);
    EXPECT_EQ(StartBeside(name, {}, false), TStart::Handed);
    // Two long names differing only at their end stay apart.
    TSingleInstance other(name + "x");
    EXPECT_EQ(other.Start({}, false), TStart::Primary);
    EXPECT_NE(other.ServerName(), first.ServerName());
    // A name that fits is used as it is.
    const QString shortName = UniqueName(dir);
    if (shortName.toUtf8().size() < 100) {
        EXPECT_EQ(LocalSocketName(shortName), shortName);
    }
}

TEST(SingleInstance, OtherNamesAndStrangersDoNotMeet) {
    QTemporaryDir dir;
    TSingleInstance first(UniqueName(dir));
    ASSERT_EQ(first.Start({}, false), TStart::Primary);
    int requests = 0;
    QObject::connect(&first, &TSingleInstance::Requested, [&] { ++requests; });
    // Another display's (another name's) start runs its own window.
    TSingleInstance other(UniqueName(dir));
    EXPECT_EQ(other.Start({}, false), TStart::Primary);
    // A program that is no Quillpad is turned away without a request.
    QLocalSocket stranger;
    stranger.connectToServer(first.ServerName());
    ASSERT_TRUE(stranger.waitForConnected(5000));
    stranger.write("GET / HTTP/1.0\r\n\r\nend\n");
    stranger.flush();
    const QDeadlineTimer limit(10000);
    while (stranger.state() == QLocalSocket::ConnectedState && !limit.hasExpired()) {
        QCoreApplication::processEvents();
        stranger.waitForDisconnected(5);
    }
    EXPECT_NE(stranger.state(), QLocalSocket::ConnectedState);
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(first.Listening());
}

// Run as a separate process by the test below: it listens as a running
// Quillpad does and is killed, leaving its socket behind.
TEST(SingleInstanceChild, ListensAndIsKilled) {
    const QString name = qEnvironmentVariable("VELMAR_INSTANCE_NAME");
    if (name.isEmpty())
        GTEST_SKIP() << "started only by AKilledInstanceDoesNotBlockTheNextStart";
    TSingleInstance instance(name);
    ASSERT_EQ(instance.Start({}, false), TStart::Primary);
    std::raise(SIGKILL);
}

TEST(SingleInstance, AKilledInstanceDoesNotBlockTheNextStart) {
    QTemporaryDir dir;
    const QString name = UniqueName(dir);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMAR_INSTANCE_NAME", name);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SingleInstanceChild.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFileInfo::exists(LocalSocketName(name))) << "the killed instance's socket is left";

    TSingleInstance next(name);
    EXPECT_EQ(next.Start({dir.path() + "/a.bas"}, false), TStart::Primary);
    EXPECT_TRUE(next.Listening());
    int requests = 0;
    QObject::connect(&next, &TSingleInstance::Requested, [&] { ++requests; });
    EXPECT_EQ(StartBeside(name, {}, false), TStart::Handed);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
}

TEST(SingleInstance, TheNameFollowsTheDisplay) {
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":7");
    const QString a = TSingleInstance::DefaultServerName();
    EXPECT_EQ(TSingleInstance::DefaultServerName(), a);
    qputenv("DISPLAY", ":8");
    EXPECT_NE(TSingleInstance::DefaultServerName(), a);
    qputenv("DISPLAY", saved);
    EXPECT_FALSE(a.contains(":7")) << "the display goes in hashed";
}

TEST(SingleInstance, CommandLineFilesAreAbsoluteAndExisting) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("My Projects"));
    WriteAll(dir.path() + "/My Projects/blink led.bas", "x\n");
    WriteAll(dir.path() + "/a.bas", "a\n");
    WriteAll(dir.path() + "/b.bas", "b\n");
    const QString p = dir.path();
    struct {
        QStringList args;
        QStringList files;
    } cases[] = {
        {{"a.bas"}, {p + "/a.bas"}},
        {{"My", "Projects/blink", "led.bas"}, {p + "/My Projects/blink led.bas"}},
        {{"-w", p + "/My Projects/blink led.bas"}, {p + "/My Projects/blink led.bas"}},
        {{"a.bas", "missing.bas", "b.bas"}, {p + "/a.bas", p + "/b.bas"}},
        {{"--new-window"}, {}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(CommandLineFiles(c.args, p), c.files);
    }
}
