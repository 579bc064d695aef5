// Forgemark: placeholder window until the model builder lands.
#include <QApplication>
#include <QWizard>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWizard w;
    w.setWindowTitle("Forge Mark");
    w.show();
    return app.exec();
}
