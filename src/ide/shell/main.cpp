// Quillpad: the IDE's entry point.
#include "UnitMain.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmar Studio"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    TMainForm w(args);
    w.show();
    return app.exec();
}
