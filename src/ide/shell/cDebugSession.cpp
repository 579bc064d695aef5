/*
 * Makes the debugger's session decisions without any windows. Static helpers build the port list,
 * choose its selection and judge a shown port. An instance keeps the debug-build flag, whether an
 * error has been shown, and the last stop line, which Started resets for each session.
 */
#include "cDebugSession.h"

#include "cPaths.h"

#include <QFileInfo>
using namespace velmar;

namespace quillpad {

QStringList TDebugSession::PortList(const QStringList &system, const QString &simulatorEntry,
                                    const QString &saved, bool savedIsDevice) {
    QStringList ports = system;
    if (!simulatorEntry.isEmpty())
        ports.append(simulatorEntry);
    // The saved port is added only when its device exists and no entry matches it in any case.
    if (savedIsDevice && !ports.contains(saved, Qt::CaseInsensitive))
        ports.append(saved);
    return ports;
}

int TDebugSession::PortIndex(const QStringList &ports, const QString &saved) {
    if (ports.isEmpty())
        return -1;
    for (int i = 0; i < ports.size(); ++i)
        if (ports[i].compare(saved, Qt::CaseInsensitive) == 0)
            return i;
    // Example: for ports {COM1, COM3}, saved "com3" gives 1 and saved "COM9" gives 0.
    return 0;
}

bool TDebugSession::PortUsable(const QString &shown, bool listEnabled) {
    return listEnabled && shown != NoPort;
}

bool TDebugSession::PortBackToSimulator(const QString &shown, const QString &simulatorEntry,
                                        bool connected) {
    return !simulatorEntry.isEmpty() && shown == simulatorEntry && !connected;
}

bool TDebugSession::DebugBuildExists(const QString &source) {
    return QFileInfo::exists(ChangeExtension(source, QStringLiteral(".lst"))) &&
           QFileInfo::exists(ChangeExtension(source, QStringLiteral(".sym")));
}

TDebugSession::TRun TDebugSession::RunCommand(bool on, bool portUsable, bool connected) const {
    // The building check comes first, so even unchecking Run is refused during a debug build.
    if (m_building || !portUsable)
        return TRun::Refuse;
    if (!on)
        return TRun::Disconnect;
    return connected ? TRun::Running : TRun::Start;
}

void TDebugSession::Started() {
    m_errorShown = false;
    m_stopLine = 0;
}

bool TDebugSession::TakeError(int code) {
    // Example: codes 0, 5 and 7 in one session give false, true and false until Started runs
    // again.
    if (code == 0 || m_errorShown)
        return false;
    m_errorShown = true;
    return true;
}

bool TDebugSession::StopImageAt(int line, bool paused, bool breakpointOnLine) const {
    return line == m_stopLine || (paused && breakpointOnLine);
}

} // namespace quillpad
