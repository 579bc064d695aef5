// hostcpp: the C++ (hidapi) host generator run by Quintor. No window, no
// arguments: it reads generate.ini from TEMP, writes the CMake project and
// leaves its messages in host.err.
#include "cFolders.h"
#include "cHostCpp.h"
#include "cVersionOption.h"
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

using namespace velmar;

int main(int argc, char **argv) {
    if (velmar::PrintVersionIfAsked(argc, argv, "hostcpp"))
        return 0;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("Usage: hostcpp\n"
                  "The C++ (hidapi) host-project generator run by Quintor. It takes no arguments:\n"
                  "it reads generate.ini from the temporary folder ($TEMP, else $TMPDIR, else\n"
                  "/tmp), writes a CMake project of a command-line program on hidapi, a udev rule\n"
                  "and a README into the host folder named there, and leaves its messages in\n"
                  "host.err in the temporary folder. The exit status is 0 when the project was\n"
                  "written, 1 when it was not (the reason is in host.err).");
        return 0;
    }
    QCoreApplication app(argc, argv);
    const QString temp = TempFolder();
    hostgen::THostErrorLog log(temp);
    const bool ok = hostgen::GenerateCppHostProject(temp, log);
    log.Save();
    return ok ? 0 : 1;
}
