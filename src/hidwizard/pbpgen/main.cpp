// pbpgen: the PICBASIC PRO device generator run by Quintor. No window, no
// arguments: it reads generate.ini from TEMP, writes the firmware project and
// leaves its messages in device.err.
#include "cFolders.h"
#include "cPbpGen.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString temp = TempFolder();
    // An error file of an earlier run must not stand for this one.
    QFile::remove(QDir(temp).filePath(QStringLiteral("device.err")));
    QStringList errors;
    GenerateDeviceProject(temp, errors);
    SaveDeviceErrors(temp, errors);
    return 0;
}
