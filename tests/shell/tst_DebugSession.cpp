// The debugger's session rules without a window: the port list and the port
// it takes, the Run command in each state, the simulator's build and port,
// one error dialog per session and the breakpoint-stop image.
#include "cDebugSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillpad;

namespace {

// The simulator entry is passed both as the list's extra entry and as a saved port, so comparisons
// use this one string.
const QString kSim = QStringLiteral("Simulator");

// PortList puts the system ports first, then the simulator entry when it is non-empty, then the
// saved port only if no entry matches it case-blind and its device still exists; in the fifth row
// the saved "Simulator" appears neither as an entry nor as a device, so the list is empty.
TEST(DebugSession, PortListOffersSystemPortsTheSimulatorAndASavedDevice) {
    struct Case {
        QStringList system;
        QString simulator, saved;
        bool savedIsDevice;
        QStringList expected;
    };
    const Case cases[] = {
        {{"/dev/ttyS0", "/dev/ttyUSB0"},
         kSim,
         "/dev/ttyS0",
         true,
         {"/dev/ttyS0", "/dev/ttyUSB0", kSim}},
        // A pseudo-terminal the system does not list stays choosable.
        {{"/dev/ttyS0"}, kSim, "/dev/pts/7", true, {"/dev/ttyS0", kSim, "/dev/pts/7"}},
        // ... but not once its device is gone.
        {{"/dev/ttyS0"}, kSim, "/dev/pts/7", false, {"/dev/ttyS0", kSim}},
        // Listed in another letter case: not twice.
        {{"COM3"}, QString(), "com3", true, {"COM3"}},
        {{}, QString(), "Simulator", false, {}},
        {{}, kSim, kSim, false, {kSim}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TDebugSession::PortList(c.system, c.simulator, c.saved, c.savedIsDevice),
                  c.expected)
            << c.saved.toStdString();
}

// PortIndex matches case-blind, falls back to 0 for an unknown or empty name, and returns -1 only
// when the list is empty.
TEST(DebugSession, PortIndexFindsTheSavedPortOrTakesTheFirst) {
    const QStringList ports = {"COM1", "COM4", kSim};
    EXPECT_EQ(TDebugSession::PortIndex(ports, "COM4"), 1);
    EXPECT_EQ(TDebugSession::PortIndex(ports, "com4"), 1);
    EXPECT_EQ(TDebugSession::PortIndex(ports, kSim), 2);
    EXPECT_EQ(TDebugSession::PortIndex(ports, "COM9"), 0);
    EXPECT_EQ(TDebugSession::PortIndex(ports, QString()), 0);
    EXPECT_EQ(TDebugSession::PortIndex({}, "COM1"), -1);
}

// The table shows the rules: while building every request is refused; otherwise a port that can't
// be used refuses; with the switch off the answer is Disconnect whether connected or not; with it
// on, Start when unconnected and Running when already connected.
TEST(DebugSession, RunStartsStopsOrIsRefused) {
    using R = TDebugSession::TRun;
    struct Case {
        bool building, on, portUsable, connected;
        R expected;
    };
    const Case cases[] = {
        {false, true, true, false, R::Start},      {false, true, true, true, R::Running},
        {false, false, true, true, R::Disconnect}, {false, false, true, false, R::Disconnect},
        {false, true, false, false, R::Refuse},    {false, false, false, true, R::Refuse},
        {true, true, true, false, R::Refuse},      {true, false, true, true, R::Refuse},
    };
    for (const Case &c : cases) {
        TDebugSession s;
        s.SetBuilding(c.building);
        EXPECT_EQ(s.RunCommand(c.on, c.portUsable, c.connected), c.expected)
            << c.building << c.on << c.portUsable << c.connected;
    }
    // A port is usable only when it exists and is not the NoPort marker; NoPort is refused even
    // when the flag says it exists.
    EXPECT_TRUE(TDebugSession::PortUsable("COM1", true));
    EXPECT_FALSE(TDebugSession::PortUsable("COM1", false));
    EXPECT_FALSE(TDebugSession::PortUsable(TDebugSession::NoPort, true));
}

// A debug build counts only when both blink.lst and blink.sym sit beside blink.bas; the source
// alone, or with only the listing, is not enough.
TEST(DebugSession, TheSimulatorRunsADebugBuildAndStaysThePort) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath("blink.bas");
    auto touch = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    ASSERT_TRUE(touch(source));
    EXPECT_FALSE(TDebugSession::DebugBuildExists(source));
    ASSERT_TRUE(touch(dir.filePath("blink.lst")));
    EXPECT_FALSE(TDebugSession::DebugBuildExists(source)); // the symbols are missing
    ASSERT_TRUE(touch(dir.filePath("blink.sym")));
    EXPECT_TRUE(TDebugSession::DebugBuildExists(source));

    // Only the first row returns true: the current port is the simulator and the third flag is
    // false.
    EXPECT_TRUE(TDebugSession::PortBackToSimulator(kSim, kSim, false));
    EXPECT_FALSE(TDebugSession::PortBackToSimulator(kSim, kSim, true));
    EXPECT_FALSE(TDebugSession::PortBackToSimulator("/dev/ttyS0", kSim, false));
}

// Code 0 never opens a dialog; the first non-zero code does, every later one in the same session
// is swallowed, and Started re-arms it.
TEST(DebugSession, OneErrorDialogPerSession) {
    TDebugSession s;
    EXPECT_FALSE(s.TakeError(0));
    EXPECT_TRUE(s.TakeError(5));
    EXPECT_FALSE(s.TakeError(5)); // the closing that follows reports nothing more
    EXPECT_FALSE(s.TakeError(7));
    s.Started();
    EXPECT_TRUE(s.TakeError(7));
}

// Without a recorded stop, the image shows only when both flags are true; a recorded breakpoint
// stop shows on its own line whatever the flags, and ClearStop or Started removes it, Started also
// resetting StopLine to 0.
TEST(DebugSession, TheStopImageMarksABreakpointStop) {
    TDebugSession s;
    EXPECT_FALSE(s.StopImageAt(9, false, true)); // running over a breakpoint line
    EXPECT_TRUE(s.StopImageAt(9, true, true));   // paused on one
    EXPECT_FALSE(s.StopImageAt(9, true, false));
    s.BreakpointStop(9);
    EXPECT_EQ(s.StopLine(), 9);
    EXPECT_TRUE(s.StopImageAt(9, false, false));
    EXPECT_FALSE(s.StopImageAt(10, false, false));
    s.ClearStop();
    EXPECT_FALSE(s.StopImageAt(9, false, false));
    s.BreakpointStop(4);
    s.Started();
    EXPECT_EQ(s.StopLine(), 0);
}

// The line is hidden only when both flags are false.
TEST(DebugSession, APausedSessionAlwaysShowsItsLine) {
    EXPECT_TRUE(TDebugSession::ShowsCurrentLine(true, false));
    EXPECT_TRUE(TDebugSession::ShowsCurrentLine(true, true));
    EXPECT_TRUE(TDebugSession::ShowsCurrentLine(false, true));   // paused before Run, no Animate
    EXPECT_FALSE(TDebugSession::ShowsCurrentLine(false, false)); // running at full speed
}

} // namespace
