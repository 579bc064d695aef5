// Forgemark ("Forge Mark"): builds debugger model files for PIC devices.
#include "UnitMain.h"
#include "cFolders.h"
#include "cLocate.h"
#include "cVersionOption.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

using namespace velmar;

int main(int argc, char **argv) {
    // The version switch is answered before anything else, so no Qt application or window is
    // created for it.
    if (velmar::PrintVersionIfAsked(argc, argv, "Forgemark"))
        return 0;
    // Help is recognised only as the first argument, and it is printed before QApplication exists,
    // so it needs no display.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts(
            "Usage: Forgemark\n"
            "Forge Mark, the Velmar Studio debugger model builder: builds the model files that\n"
            "Quillpad's in-circuit debugger needs for a microcontroller, from the assembler's\n"
            "device include files (gputils on Linux). It takes no arguments; F1 opens the manual.");
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Forge Mark"));
    QApplication::setApplicationDisplayName(QStringLiteral("Forge Mark"));
    // The window gets the MPASM folder and a device folder located from the application's folder,
    // and it takes ownership of a fresh TModels.
    forgemark::TModelBuilderWindow form(forgemark::LocateMPASMFolder(),
                                        forgemark::LocateDeviceFolder(ApplicationFolder()),
                                        std::make_unique<forgemark::TModels>());
    form.show();
    return app.exec();
}
