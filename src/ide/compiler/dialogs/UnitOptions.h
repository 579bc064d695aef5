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

    TCompilerOptions &Options() { return m_options; }
    TProgrammer &Programmers() { return m_programmers; }
    TFormAddProgrammer &AddProgrammerForm() { return *m_wizard; }

    // Registry read (at creation) and write (at exit) of the compile
    // settings and the programmer list.
    void LoadSettings();
    void SaveSettings();

    // Shows the dialog modally. OK copies the controls into the settings,
    // saves the programmer list and answers true; Escape answers false
    // without copying.
    bool Execute();
    // The compiler folder differs from the one before the last Execute.
    bool CompilerFolderChanged() const { return m_folderChanged; }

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

    TCompilerOptions &m_options;
    TProgrammer &m_programmers;
    TFormAddProgrammer *m_wizard = nullptr;
    QString m_folderBefore;
    bool m_folderChanged = false;

    QLabel *m_folder = nullptr;
    QCheckBox *m_longWords = nullptr, *m_coff = nullptr, *m_mpasmx = nullptr, *m_close = nullptr,
              *m_listing = nullptr, *m_macro = nullptr;
    QLineEdit *m_commandLine = nullptr;
    QComboBox *m_programmerList = nullptr;
};

} // namespace quillpad
