// hostgen: the Visual Basic 6 host generator run by Quintor. No window, no
// arguments: it reads generate.ini from TEMP, writes the project and leaves its
// messages in host.err.
#include "cFolders.h"
#include "cHostGen.h"
#include "cVersionOption.h"
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

using namespace velmar;

int main(int argc, char **argv) {
    if (velmar::PrintVersionIfAsked(argc, argv, "hostgen"))
        return 0;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts(
            "Usage: hostgen\n"
            "The host-project generator run by Quintor. It takes no arguments: it reads\n"
            "generate.ini from the temporary folder ($TEMP, else $TMPDIR, else /tmp), writes\n"
            "the Visual Basic 6 host project into the project folder named there, and leaves\n"
            "its messages in host.err in the temporary folder. The exit status is 0; errors\n"
            "are reported in host.err.");
        return 0;
    }
    QCoreApplication app(argc, argv);
    const QString temp = TempFolder();
    hostgen::THostErrorLog log(temp);
    QTimer::singleShot(500, &app, [&] {
        hostgen::GenerateHostProject(temp, log);
        app.quit();
    });
    app.exec();
    log.Save();
    return 0;
}
