#pragma once
// The in-circuit debugger's session rules, apart from its windows: which ports
// the debugger's list offers and which one it takes, whether Run starts, stops
// or is refused, when the simulator has a build to run, what a stop leaves
// behind, and where the breakpoint-stop image goes.
#include <QString>
#include <QStringList>

namespace quillpad {

class TDebugSession {
public:
    // What the list shows when it has no port; a session cannot start on it.
    static inline const QString NoPort = QStringLiteral("none");

    // The debugger's port list: the system's ports, the simulator entry (""
    // when the simulator cannot run), then the saved port when the system
    // does not enumerate it but its device exists (a USB adapter with an odd
    // driver, a pseudo-terminal). Empty when there is nothing to offer.
    static QStringList PortList(const QStringList &system, const QString &simulatorEntry,
                                const QString &saved, bool savedIsDevice);
    // The entry to select for the saved port: its index in any letter case,
    // otherwise 0 (the caller makes that entry the port). -1 for no ports.
    static int PortIndex(const QStringList &ports, const QString &saved);
    // A session can start on what the list shows: it is enabled and has a port.
    static bool PortUsable(const QString &shown, bool listEnabled);
    // The simulator ended: the chosen entry stays the port, so the next session
    // starts a new simulator. True when the port must be set back to it.
    static bool PortBackToSimulator(const QString &shown, const QString &simulatorEntry,
                                    bool connected);
    // The simulator has a debug build of source to run: its .lst and .sym.
    static bool DebugBuildExists(const QString &source);

    // The Run command (checked or unchecked) in the state it meets.
    enum class TRun {
        Refuse,     // no usable port or a debug build under way: Run and Pause go up
        Disconnect, // unchecked: the session ends
        Running,    // checked while connected: Run stays down
        Start       // checked: a session starts on the shown port
    };
    TRun RunCommand(bool on, bool portUsable, bool connected) const;

    // The debug build: one at a time; Run and Pause are refused meanwhile.
    bool Building() const { return m_building; }
    void SetBuilding(bool on) { m_building = on; }

    // A session starts: its first error may be shown again, no stop is shown.
    void Started();
    // True when an error code is to be shown: nonzero and the first of the
    // session (closing after an error reports once).
    bool TakeError(int code);
    // The line of the last breakpoint stop; 0 after the session ends or a
    // pause taken by the user.
    int StopLine() const { return m_stopLine; }
    void BreakpointStop(int line) { m_stopLine = line; }
    void ClearStop() { m_stopLine = 0; }
    // The current line shows the stop image (not the arrow) when the debugger
    // stopped there for a breakpoint, or is paused on a breakpoint line.
    bool StopImageAt(int line, bool paused, bool breakpointOnLine) const;
    // The editor follows and marks the current line while animating, and
    // whenever the program is paused: a paused session always shows where it is.
    static bool ShowsCurrentLine(bool animating, bool paused) { return animating || paused; }

private:
    bool m_building = false;
    bool m_errorShown = false;
    int m_stopLine = 0;
};

} // namespace quillpad
