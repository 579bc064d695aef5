// Quillpad: placeholder main window until the shell lands.
#include <QApplication>
#include <QMainWindow>
#include <QLabel>
#include <Qsci/qsciscintilla.h>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("TenburyUK");
    QCoreApplication::setApplicationName("VLXQ_5000");
    QMainWindow w;
    w.setWindowTitle("Velmar Studio");
    auto *editor = new QsciScintilla(&w);
    w.setCentralWidget(editor);
    w.resize(1000, 700);
    w.show();
    return app.exec();
}
