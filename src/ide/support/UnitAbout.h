#pragma once
// The "About" box (TFormAbout): product, IDE version, compiler version and
// the result of the online update check, with "Update Software..." when a
// newer version exists.
//
// Main window wiring: create one at start-up (it owns the TUpdate that the
// status-bar display also uses: Update()); set CompilerVersion to the
// options' GetVersion(false). "&About...": Execute(); on ResultUpdate call
// StartUpdater() and close the IDE when it answers true, else show its
// status text.
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace quillpad {
class TUpdate;

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    static constexpr int ResultUpdate = 500;

    explicit TFormAbout(QWidget *parent = nullptr);

    TUpdate &Update() { return *m_update; }
    // The compiler version text ("" or "0.0.0.0" when none is installed).
    std::function<QString()> CompilerVersion;
    // The running IDE version compared with the server's answer.
    QString RunningVersion;
    // Address opened by the maker's notice line; empty: plain text.
    QString MakerPage;

    // Shows the box modally: QDialog::Accepted/Rejected, or ResultUpdate.
    int Execute();

    QString UpdateLine() const;
    QString CompilerLine() const;
    bool UpdateButtonVisible() const;

    // The timer's step (every 2000 ms while shown).
    void TimerTick();
    // Reads the compiler line (done when the box becomes active).
    void ShowCompilerVersion();

protected:
    void showEvent(QShowEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *e) override;

private:
    TUpdate *m_update = nullptr;
    QTimer *m_timer = nullptr;
    QLabel *m_product = nullptr, *m_version = nullptr, *m_compiler = nullptr,
           *m_updateLine = nullptr, *m_maker = nullptr;
    QPushButton *m_updateButton = nullptr;
    bool m_compilerShown = false;
};

// Starts the suite's updater "vlxq-si" from the "bin" folder below the
// application folder. False with the status text " UPDATE EXECUTABLE NOT
// FOUND" when it is missing.
bool StartUpdater(QString &statusText, const QString &applicationFolder = QString());

} // namespace quillpad
