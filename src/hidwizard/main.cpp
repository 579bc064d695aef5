// Quintor: placeholder window until the wizard lands.
#include <QApplication>
#include <QWizard>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWizard w;
    w.setWindowTitle("Quintor Wizard");
    w.show();
    return app.exec();
}
