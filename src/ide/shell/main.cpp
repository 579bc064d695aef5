// Quillpad: the IDE's entry point.
#include "UnitMain.h"
#include "cFolders.h"
#include "cSingleInstance.h"
#include "cVersionOption.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstring>

using namespace velmar;
using namespace quillpad;

// The version and help options are answered before the application object exists, so they print
// and return without opening any window.
int main(int argc, char **argv) {
    if (velmar::PrintVersionIfAsked(argc, argv, "quillpad"))
        return 0;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts(
            "Usage: quillpad [--new-window] [FILE]\n"
            "Quillpad, the Velmar Studio IDE for PICBASIC PRO programs: editor, code explorer,\n"
            "compile, program and in-circuit debugger. Opens the given source file (.bas, .pbp,\n"
            ".asm, .inc) in a tab. The manual opens from Help > Help Topics or with F1.\n"
            "\n"
            "One window serves a user on a display: while it runs, a new start opens FILE as a\n"
            "tab there (or, without FILE, brings that window to the front) and ends.\n"
            "  --new-window  open a window of its own instead");
        return 0;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmar Studio"));
    // arguments() holds the program path as its first entry; it is removed so that only options
    // and file names remain.
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    // Every copy of the option is removed, so whatever stays in args is passed on as files to
    // open.
    const bool newWindow = args.removeAll(QStringLiteral("--new-window")) > 0;
    TSingleInstance instance(TSingleInstance::DefaultServerName());
    // When a running window takes the files, this start ends here with 0; otherwise this process
    // becomes the window that later starts hand their files to.
    if (instance.Start(CommandLineFiles(args, QDir::currentPath()), newWindow) ==
        TSingleInstance::TStart::Handed)
        return 0;
    // The shipped samples are copied into the user's documents folder once.
    CopySampleTrees(QuillpadSharedDataFolder(), QuillpadDocumentsFolder());
    TMainForm w(args);
    QObject::connect(&instance, &TSingleInstance::Requested, &w, &TMainForm::OpenRequested);
    w.show();
    return app.exec();
}
