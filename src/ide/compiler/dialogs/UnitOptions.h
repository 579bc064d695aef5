#pragma once
// The "Compile and Program Options" dialog (TFormOptions) over the compile
// settings (TCompilerOptions) and the programmer list (TProgrammer), which
// the main window owns and keeps for the whole run.
//
// Main window wiring:
//   TFormOptions options(compilerOptions, programmers, this);
//   at start-up: options.LoadSettings(); at exit: options.SaveSettings();
//   "&Compile and Program Options...": if (options.Execute()) { if
//   (options.CompilerFolderChanged()) reload the device list; pass PBPLUsed
//   to the highlighter; update the title }.
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillpad {
class TCompilerOptions;
class TProgrammer;
class TFormAddProgrammer;

class TFormOptions : public QDialog {
    Q_OBJECT
public:
    TFormOptions(TCompilerOptions &options, TProgrammer &programmers, QWidget *parent = nullptr);
    ~TFormOptions() override;

    TCompilerOptions &Options() { return fOptions; }
    TProgrammer &Programmers() { return fProgrammers; }
    TFormAddProgrammer &AddProgrammerForm() { return *fWizard; }

    // Registry read (at creation) and write (at exit) of the compile
    // settings and the programmer list.
    void LoadSettings();
    void SaveSettings();

    // Shows the dialog modally. OK copies the controls into the settings,
    // saves the programmer list and answers true; Escape answers false
    // without copying.
    bool Execute();
    // The compiler folder differs from the one before the last Execute.
    bool CompilerFolderChanged() const { return fFolderChanged; }

    // Button actions (also used by tests).
    void FindManually();
    void DefaultPath();
    void AddProgrammer();
    void EditProgrammer();
    void RemoveProgrammer();

    QString FolderText() const;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void FillControls();
    void TakeControls();
    void ShowFolder();
    void FillProgrammers();

    TCompilerOptions &fOptions;
    TProgrammer &fProgrammers;
    TFormAddProgrammer *fWizard = nullptr;
    QString fFolderBefore;
    bool fFolderChanged = false;

    QLabel *fFolder = nullptr;
    QCheckBox *fLongWords = nullptr, *fCoff = nullptr, *fMpasmx = nullptr, *fClose = nullptr,
              *fListing = nullptr, *fMacro = nullptr;
    QLineEdit *fCommandLine = nullptr;
    QComboBox *fProgrammerList = nullptr;
};

} // namespace quillpad
