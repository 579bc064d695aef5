// pbpgen: the PICBASIC PRO device generator run by Quintor. No window, no
// arguments: it reads generate.ini from TEMP, writes the firmware project and
// leaves its messages in device.err.
#include "cFolders.h"
#include "cPbpGen.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstring>

using namespace velmar;

int main(int argc, char **argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts(
            "Usage: pbpgen\n"
            "The PICBASIC PRO device-project generator run by Quintor. It takes no arguments:\n"
            "it reads generate.ini from the temporary folder ($TEMP, else $TMPDIR, else /tmp),\n"
            "writes the firmware project into the project folder named there, and leaves its\n"
            "messages in device.err in the temporary folder. The exit status is 0; errors are\n"
            "reported in device.err.");
        return 0;
    }
    QCoreApplication app(argc, argv);
    const QString temp = TempFolder();
    // An error file of an earlier run must not stand for this one.
    QFile::remove(QDir(temp).filePath(QStringLiteral("device.err")));
    QStringList errors;
    quintor::GenerateDeviceProject(temp, errors);
    quintor::SaveDeviceErrors(temp, errors);
    return 0;
}
