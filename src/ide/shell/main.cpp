// Quillpad: the IDE's entry point.
#include "UnitMain.h"
#include "cFolders.h"
#include "cVersionOption.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

using namespace velmar;
using namespace quillpad;

int main(int argc, char **argv) {
    if (velmar::PrintVersionIfAsked(argc, argv, "quillpad"))
        return 0;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts(
            "Usage: quillpad [FILE]\n"
            "Quillpad, the Velmar Studio IDE for PICBASIC PRO programs: editor, code explorer,\n"
            "compile, program and in-circuit debugger. Opens the given source file (.bas, .pbp,\n"
            ".asm, .inc) in a tab. The manual opens from Help > Help Topics or with F1.");
        return 0;
    }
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
