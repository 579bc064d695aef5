// Folder lookups through MPLAB's registry entries (Windows).
#include "cLocate.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>

namespace forgemark {

namespace {
QString ExistingFolder(QString p) {
    // Backslashes become slashes first, so registry values and environment paths come back in Qt's
    // form before the trailing separators are removed.
    p = QDir::fromNativeSeparators(p);
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return !p.isEmpty() && QFileInfo(p).isDir() ? p : QString();
}

QString ReadValue(const QString &root, const QString &key, const QString &name) {
    // QSettings opens the registry key by its full native path, such as
    // HKEY_LOCAL_MACHINE\SOFTWARE\...; a missing key or value gives an empty string.
    const QSettings reg(root + QStringLiteral("\\") + key, QSettings::NativeFormat);
    return reg.value(name).toString();
}
} // namespace

QString MPLABAssemblerFolder() {
    const QString key = QStringLiteral("SOFTWARE\\Microchip\\MPLAB IDE\\Tool Locations");
    const QString name = QStringLiteral("T_MPASM.MPASM");
    // The current user's entry is tried before the machine-wide one; an entry whose folder no
    // longer exists falls through to the next.
    for (const QString &root :
         {QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("HKEY_LOCAL_MACHINE")}) {
        // The value names the assembler's executable; its folder is wanted.
        const QString exe = ReadValue(root, key, name);
        if (exe.isEmpty())
            continue;
        const QString f = ExistingFolder(QFileInfo(QDir::fromNativeSeparators(exe)).path());
        if (!f.isEmpty())
            return f;
    }
    return QString();
}

QString MPLABDeviceFolder() {
    QString f = ExistingFolder(ReadValue(QStringLiteral("HKEY_LOCAL_MACHINE"),
                                         QStringLiteral("SOFTWARE\\Microchip\\MPLAB IDE"),
                                         QStringLiteral("DeviceDBDir")));
    if (!f.isEmpty())
        return f;
    const QString programFiles =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("ProgramFiles"));
    // Without a usable registry value, the default MPLAB IDE Device folder under %ProgramFiles% is
    // tried.
    return programFiles.isEmpty()
               ? QString()
               : ExistingFolder(programFiles + QStringLiteral("/Microchip/MPLAB IDE/Device"));
}

QString LocateMPASMFolder() {
    const QString f = MPLABAssemblerFolder();
    if (!f.isEmpty())
        return f;
    const QString env =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("GPUTILS_HEADER_PATH"));
    // On Windows the list is semicolon-separated, as PATH is; the first existing folder is
    // returned in its normalized form.
    for (const QString &p : env.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!ExistingFolder(p).isEmpty())
            return ExistingFolder(p);
    return QString();
}

QString LocateDeviceFolder(const QString &applicationFolder) {
    // MPLABDeviceFolder returns only existing folders, so its result needs no second check here.
    const QString f = MPLABDeviceFolder();
    if (!f.isEmpty())
        return f;
    return ExistingFolder(applicationFolder + QStringLiteral("/Device"));
}

} // namespace forgemark
