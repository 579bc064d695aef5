// hostcpp: the C++ (hidapi) host generator run by Quintor. No window, no
// arguments: it reads generate.ini from TEMP, writes the CMake project and
// leaves its messages in host.err.
#include "cFolders.h"
#include "cHostCpp.h"
#include <QCoreApplication>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString temp = TempFolder();
    THostErrorLog log(temp);
    const bool ok = GenerateCppHostProject(temp, log);
    log.Save();
    return ok ? 0 : 1;
}
