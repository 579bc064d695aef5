// Forgemark ("Forge Mark"): builds debugger model files for PIC devices.
#include "UnitMain.h"
#include "cFolders.h"
#include "cLocate.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Forge Mark"));
    QApplication::setApplicationDisplayName(QStringLiteral("Forge Mark"));
    TForm1 form(LocateMPASMFolder(), LocateDeviceFolder(ApplicationFolder()), std::make_unique<TModels>());
    form.show();
    return app.exec();
}
