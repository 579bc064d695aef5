// Quintor: the USB HID project wizard.
#include "UnitMain.h"
#include "cFolders.h"
#include "cMessageBox.h"
#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    TForm1 form(ApplicationFolder());
    SetDialogFont(&form);
    form.show();
    return app.exec();
}
