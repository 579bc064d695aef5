// hostgen: the Visual Basic 6 host generator run by Quintor. No window, no
// arguments: it reads generate.ini from TEMP, writes the project and leaves its
// messages in host.err.
#include "cFolders.h"
#include "cHostGen.h"
#include <QCoreApplication>
#include <QTimer>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString temp = TempFolder();
    THostErrorLog log(temp);
    QTimer::singleShot(500, &app, [&] {
        GenerateHostProject(temp, log);
        app.quit();
    });
    app.exec();
    log.Save();
    return 0;
}
