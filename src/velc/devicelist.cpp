// Writes velc's device list: one "PIC<part>" line per part velc builds for, the
// form the IDE's device box reads.
#include "cDevice.h"
#include <QCoreApplication>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fputs("usage: velc_devicelist <file>\n", stderr);
        return 2;
    }
    const QStringList parts = velc::SupportedDevices();
    if (parts.isEmpty()) {
        std::fputs("velc_devicelist: gputils' headers were not found\n", stderr);
        return 1;
    }
    QByteArray text = "; Devices the Velmar BASIC compiler velc builds for (one per line)\n";
    for (const QString &p : parts)
        text += "PIC" + p.toLatin1() + '\n';
    QSaveFile f(app.arguments().at(1));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        std::fprintf(stderr, "velc_devicelist: cannot write %s\n",
                     qPrintable(app.arguments().at(1)));
        return 1;
    }
    return 0;
}
