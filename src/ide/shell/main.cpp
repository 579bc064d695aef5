// Quillpad: the IDE's entry point.
#include "UnitMain.h"
#include "cFolders.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmar Studio"));
    // The shipped samples are copied into the user's documents folder once.
    CopySampleTrees(QuillpadSharedDataFolder(), QuillpadDocumentsFolder());
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    TMainForm w(args);
    w.show();
    return app.exec();
}
