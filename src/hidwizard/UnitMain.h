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

class TForm1 : public QDialog, private TGenerationUi {
    Q_OBJECT
public:
    // programFolder: where CodeGenerators, default.ini and Quintor.chm are found.
    explicit TForm1(const QString &programFolder, QWidget *parent = nullptr);
    ~TForm1() override;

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
    void ShowComplete() override;
    TConflictAnswer AskConflict(const QStringList &files) override;

    QString m_programFolder;
    TLanguage m_language;
    std::unique_ptr<TGenerationRun> m_run;
    bool m_generating = false;
    bool m_closeRequested = false; // asked to close while generating
    TWizardFields m_stepFields;

    QStackedWidget *m_pages = nullptr;
    QLineEdit *EditCompanyName = nullptr, *EditProductName = nullptr, *EditSerialNumber = nullptr;
    QLineEdit *EditVendorID = nullptr;
    QComboBox *ComboProductID = nullptr;
    QLabel *LabelUsbIds = nullptr;
    QLineEdit *EditPollingInput = nullptr, *EditPollingOutput = nullptr, *EditBusPower = nullptr;
    QLineEdit *EditBufferInput = nullptr, *EditBufferOutput = nullptr;
    QLineEdit *EditProjectName = nullptr, *EditLocation = nullptr;
    QComboBox *ComboDeviceCompiler = nullptr, *ComboMicrocontroller = nullptr,
              *ComboHostCompiler = nullptr;
    QCheckBox *CheckInterrupt = nullptr, *CheckTray = nullptr;
    QPushButton *ButtonBack = nullptr, *ButtonNext = nullptr, *ButtonCancel = nullptr,
                *ButtonHelp = nullptr;
    QLabel *m_stepIcon[4] = {};
    QLabel *m_stepTitle[4] = {};
    QLabel *m_stepDetail[4] = {};
    QList<QWidget *> m_marked;
};

} // namespace quintor
