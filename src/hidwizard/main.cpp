// Quintor: the USB HID project wizard.
#include "UnitMain.h"
#include "cFolders.h"
#include "cMessageBox.h"
#include "cVersionOption.h"
#include <QApplication>
#include <cstdio>
#include <cstring>

using namespace velmar;

int main(int argc, char **argv) {
    // The version and help options are answered before QApplication is built, so they need no
    // window system.
    if (velmar::PrintVersionIfAsked(argc, argv, "Quintor"))
        return 0;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts(
            "Usage: Quintor\n"
            "Quintor, the Velmar Studio USB HID wizard: describes a USB HID device in five pages\n"
            "and generates its firmware project and its PC host project with the code generators\n"
            "found in the CodeGenerators folder beside the program. It takes no arguments.\n"
            "The Help button opens the manual at the page shown.");
        return 0;
    }
    QApplication app(argc, argv);
    // The font is set before show(), so the first paint already uses it.
    quintor::TWizardWindow form(ApplicationFolder());
    SetDialogFont(&form);
    form.show();
    return app.exec();
}
