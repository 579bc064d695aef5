/*
 * Keeps the system's serial ports and one current port. Choose normalises typed text, checks its
 * form, then asks PortAccessProblem. A permission problem still picks the port and returns the
 * problem as message; any other problem rejects it.
 */
#include "cPortChoice.h"
#include "cPlatform.h"
#include "cSerialDevice.h"
#include <QRegularExpression>

using namespace velmar;

namespace quillpad {

QStringList TPortChoice::Ports() const {
    QStringList list = m_system;
    // Case-insensitive, so a current "com3" is not added beside a listed "COM3".
    if (!m_current.isEmpty() && !list.contains(m_current, Qt::CaseInsensitive))
        list << m_current;
    return list;
}

QString TPortChoice::Normalize(const QString &typed) {
    QString t = typed.trimmed();
    if (velmar::kWindows) {
        // Example on Windows: "com3", "COM 3" and "3" all become "COM3". Other text, and any text
        // on other platforms, is only trimmed.
        static const QRegularExpression com(QStringLiteral("^(?:com)?\\s*(\\d+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
        const auto m = com.match(t);
        if (m.hasMatch())
            t = QStringLiteral("COM") + m.captured(1);
    }
    return t;
}

bool TPortChoice::IsPortName(const QString &name) {
    const QString n = name.trimmed();
    if (velmar::kWindows) {
        static const QRegularExpression com(QStringLiteral("^COM\\d+$"),
                                            QRegularExpression::CaseInsensitiveOption);
        return com.match(n).hasMatch();
    }
    // Outside Windows, any absolute path passes; whether it is a serial line is left to Choose.
    return n.startsWith(QLatin1Char('/'));
}

TPortChoice::TResult TPortChoice::Choose(const QString &typed, QString &message) {
    message.clear();
    const QString port = Normalize(typed);
    if (port.isEmpty()) {
        message = QStringLiteral("Type a serial port, for example /dev/ttyACM0");
        return TResult::Empty;
    }
    if (!IsPortName(port)) {
        message = QStringLiteral("%1 is not a serial port: type a device path such as /dev/ttyACM0")
                      .arg(port);
        return TResult::NotAPort;
    }
    bool permission = false;
    const QString problem = PortAccessProblem(port, &permission);
    // Example: a problem with permission true falls through, so the port is chosen and the problem
    // is still returned.
    if (!problem.isEmpty() && !permission) {
        message = problem;
        return TResult::NotAPort;
    }
    message = problem;
    m_current = port;
    return TResult::Chosen;
}

} // namespace quillpad
