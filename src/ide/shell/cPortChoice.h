#pragma once
// The serial port the programmer's "$com$" and the debugger use: the ports the
// system lists, plus one the user typed (a device the system does not list,
// /dev/ttyACM0 before it is enumerated, a pseudo-terminal).
#include <QString>
#include <QStringList>

namespace quillpad {

class TPortChoice {
public:
    enum class TResult { Chosen, Empty, NotAPort };

    // The list to show: the system's ports, then the current port when the
    // system does not list it.
    QStringList Ports() const;
    QString Current() const { return m_current; }
    void SetSystemPorts(const QStringList &ports) { m_system = ports; }
    // Takes what the user chose or typed. A device path must name a serial
    // line; one this user may not open is chosen all the same (it may be
    // granted later) and message says how to get access. message is "" when
    // there is nothing to tell.
    TResult Choose(const QString &typed, QString &message);
    // Sets the port without checks (the debugger's saved port at start).
    void SetCurrent(const QString &port) { m_current = Normalize(port); }

    // Trimmed; on Windows "com3" and a bare "3" become "COM3".
    static QString Normalize(const QString &typed);
    // A name that can be a serial port: "COMn" on Windows, a device path elsewhere.
    static bool IsPortName(const QString &name);

private:
    QStringList m_system;
    QString m_current;
};

} // namespace quillpad
