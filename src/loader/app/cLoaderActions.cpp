#include "cLoaderActions.h"

#include "cCommandLine.h"

#include <QFileInfo>

bool PortUsable(const QString &port, const QStringList &ports) {
    if (port.trimmed().isEmpty())
        return false;
    for (const QString &p : ports)
        if (SamePort(p, port))
            return true;
#ifndef Q_OS_WIN
    const QFileInfo fi(port);
    return port.startsWith(QLatin1Char('/')) && fi.exists() && !fi.isDir();
#else
    return false;
#endif
}

bool SendRunAfterBaudChange(TFormProgram &engine) {
    TSerialLink &link = engine.Link();
    if (link.IsOpen())
        return false; // an operation owns the link
    engine.ApplyLinkSettings(); // 115200 while the fast flag is set, else 19200
    if (!link.Open())
        return false;
    const bool sent = link.WriteByte(LoaderCodes::RUN);
    link.Close();
    // The engine keeps its fast flag (it has no way to clear it from outside);
    // its next Connect gets no answer at the fast speed and drops to 19200 by
    // itself, which is where the target is after RUN and a reset.
    return sent;
}

bool ChooseBaud(TFormProgram &engine, TBaudChoice choice) {
    TLoaderOptions &o = engine.Options();
    switch (choice) {
    case TBaudChoice::AutoDetect: o.AutoDetect = true; break;
    case TBaudChoice::Baud19200:
        o.Baudrate = LoaderCodes::BAUD_SLOW;
        o.AutoDetect = false;
        break;
    case TBaudChoice::Baud115200:
        o.Baudrate = LoaderCodes::BAUD_FAST;
        o.AutoDetect = false;
        break;
    }
    return SendRunAfterBaudChange(engine);
}
