/*
 * Lists the machine's serial ports and watches for changes: TSerialPortWatcher keeps the last
 * sorted list and, on each timer tick, compares a fresh one with it and emits the names that
 * appeared or vanished.
 */
#include "cSerialDevice.h"
#include "cPlatform.h"

#include <QSerialPortInfo>

namespace velmar {

bool GetSerialPorts(QStringList &ports) {
    ports.clear();
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        // A port is "COMn" on Windows, its device path elsewhere.
        ports << (velmar::kWindows ? info.portName() : info.systemLocation());
    }
    ports.sort(Qt::CaseInsensitive);
    ports.removeDuplicates();
    return !ports.isEmpty();
}

TSerialPortWatcher::TSerialPortWatcher(QObject *parent, int intervalMs) : QObject(parent) {
    GetSerialPorts(m_known);
    connect(&m_timer, &QTimer::timeout, this, &TSerialPortWatcher::Poll);
    m_timer.start(intervalMs);
}

void TSerialPortWatcher::Poll() {
    QStringList now;
    GetSerialPorts(now);
    // m_known is replaced before any signal goes out, so a slot that calls Poll again compares
    // against the new list.
    const QStringList before = m_known;
    m_known = now;
    for (const QString &p : now)
        if (!before.contains(p))
            emit PortArrived(p);
    for (const QString &p : before)
        if (!now.contains(p))
            emit PortRemoved(p);
}

} // namespace velmar
