/*
 * Declares the wizard dialog, which is also the TGenerationUi that a TGenerationRun reports
 * progress, failures and file conflicts to, through privately inherited overrides. Public
 * accessors expose the current page, a snapshot of the fields, the loaded language and the run.
 * Callers can therefore drive or inspect the window without reaching its widgets.
 */
#pragma once
// Quintor's wizard window: five pages, wiring only; the rules live in cWizardData,
// cLanguage and cGenerate.
#include "cGenerate.h"
#include "cLanguage.h"
#include "cWizardData.h"
#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace quintor {

// Private inheritance keeps the TGenerationUi callbacks out of the public interface; the run
// reaches them only through the reference passed to Execute.
class TWizardWindow : public QDialog, private TGenerationUi {
    Q_OBJECT
public:
    // programFolder: where CodeGenerators, default.ini and Quintor.chm are found.
    explicit TWizardWindow(const QString &programFolder, QWidget *parent = nullptr);
    ~TWizardWindow() override;

    int CurrentPage() const;
    TWizardFields Fields() const;
    const TLanguage &Language() const { return m_language; }
    // The generation engine (tests shorten its pacing).
    TGenerationRun &Generation() { return *m_run; }
    bool IsGenerating() const { return m_generating; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private slots:
    void ButtonNextClick();
    void ButtonBackClick();
    void ButtonCancelClick();
    void ButtonHelpClick();
    void ButtonDefaultsClick();
    void ButtonEditClick();
    void CompilerChange();
    void UpdateUsbIds();

private:
    QWidget *makePage0();
    QWidget *makePage1();
    QWidget *makePage2();
    QWidget *makePage3();
    QWidget *makePage4();
    QLineEdit *addEdit(QFormLayout *form, const QString &name, const QString &label,
                       const QString &text);
    void fillGenerators();
    void setPage(int page);
    void markField(TWizardField field);
    void clearMarks();
    QWidget *fieldWidget(TWizardField field) const;
    void startGeneration();
    void resetSteps();

    // TGenerationUi
    void HighlightStep(int step) override;
    void SetStepTitle(int step, const QString &title) override;
    void ShowFailure(const QString &text) override;
    void ShowComplete(const QStringList &writtenBeside, const QStringList &backups) override;
    TConflictAnswer AskConflict(const QStringList &files) override;

    QString m_programFolder;
    TLanguage m_language;
    // Created once in the constructor and reused for every generation, so Generation can
    // dereference it at any time after construction.
    std::unique_ptr<TGenerationRun> m_run;
    // True only while startGeneration is inside Execute; Next, Back, Cancel, Escape and closing
    // all check it.
    bool m_generating = false;
    bool m_closeRequested = false; // asked to close while generating
    // Copy of the fields the current or last run was given; the step texts are built from it.
    TWizardFields m_stepFields;

    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_editCompanyName = nullptr, *m_editProductName = nullptr,
              *m_editSerialNumber = nullptr;
    QLineEdit *m_editVendorID = nullptr;
    QComboBox *m_comboProductID = nullptr;
    QLabel *m_labelUsbIds = nullptr;
    QLineEdit *m_editPollingInput = nullptr, *m_editPollingOutput = nullptr,
              *m_editBusPower = nullptr;
    QLineEdit *m_editBufferInput = nullptr, *m_editBufferOutput = nullptr;
    QLineEdit *m_editProjectName = nullptr, *m_editLocation = nullptr;
    QComboBox *m_comboDeviceCompiler = nullptr, *m_comboMicrocontroller = nullptr,
              *m_comboHostCompiler = nullptr;
    QCheckBox *m_checkInterrupt = nullptr, *m_checkTray = nullptr;
    QPushButton *m_buttonBack = nullptr, *m_buttonNext = nullptr, *m_buttonCancel = nullptr,
                *m_buttonHelp = nullptr;
    // One row per generation step, indexed 0 to 3.
    QLabel *m_stepIcon[4] = {};
    QLabel *m_stepTitle[4] = {};
    QLabel *m_stepDetail[4] = {};
    // Widgets currently shown in red; the next key in any watched field clears them all.
    QList<QWidget *> m_marked;
};

} // namespace quintor
