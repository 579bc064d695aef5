#include "cLoaderActions.h"

#include "cCommandLine.h"

#include <QFileInfo>

namespace vxloader {

bool PortUsable(const QString &port, const QStringList &ports) {
    if (port.trimmed().isEmpty())
        return false;
    for (const QString &p : ports)
        if (SamePort(p, port))
            return true;
    // An unlisted device path (POSIX); never true on Windows.
    return IsDevicePath(port);
}

void ChooseBaud(TLoaderEngine &engine, TBaudChoice choice) {
    // Each change stores the value and sends RUN at the speed the link runs at
    // now, so both ends start again at 19200 on the next connect.
    switch (choice) {
    case TBaudChoice::AutoDetect:
        engine.SetAutoDetectOption(true);
        break;
    case TBaudChoice::Baud19200:
        engine.Options().Baudrate = LoaderCodes::BAUD_SLOW;
        engine.SetAutoDetectOption(false);
        break;
    case TBaudChoice::Baud115200:
        engine.Options().Baudrate = LoaderCodes::BAUD_FAST;
        engine.SetAutoDetectOption(false);
        break;
    }
}

} // namespace vxloader
