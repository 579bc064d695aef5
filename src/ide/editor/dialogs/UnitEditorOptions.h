#pragma once
// "Options" dialog of the editor ("&Editor Options..."). One instance lives
// for the whole run: it loads the settings when created and saves them when
// destroyed.
//
// Main window wiring:
//   - create it once at start-up; read Settings() (and Settings().Highlighter,
//     Settings().Font) to set up the editors;
//   - "&Editor Options...": copy the live editor values into Settings() (and
//     the live highlighter with Settings().Highlighter.Assign(...)), then
//     Execute(); on true apply Settings() to the editors;
//   - new documents: HeaderText(name) when Settings().HeaderAuto is set.
#include "cEditorSettings.h"
#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QsciScintilla;
class TSampleLexer;

class TFormEditorOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditorOptions(QWidget *parent = nullptr);
    ~TFormEditorOptions() override; // saves the settings

    TEditorSettings &Settings() { return fSettings; }
    const TEditorSettings &Settings() const { return fSettings; }

    void LoadFromRegistry();
    void SaveToRegistry();

    // Shows the dialog modally. OK takes the controls into the settings and
    // answers true; Cancel restores the highlighter and font as they were
    // before showing and answers false.
    bool Execute();

    // The file header for a document name with the current author and
    // copyright, lines joined with eol.
    QString HeaderText(const QString &documentName,
                       const QString &eol = QStringLiteral("\r\n")) const;

    // Font size shown by the sample editor.
    int SampleFontSize() const { return fSettings.Font.Size; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void BuildGeneralPage(QWidget *page);
    void BuildHighlighterPage(QWidget *page);
    void BuildHeaderPage(QWidget *page);
    void FormShow();
    void TakeControls();
    TSynHighlighterAttributes *SelectedAttribute() const;
    void ShowItem();
    void ItemChanged();
    void ApplySampleFont();
    void UpdateHeaderExample();
    void UpdateFolderLabel();
    void ChangeFolder();
    void HelpClick();

    TEditorSettings fSettings;
    // Highlighter and font as they were when the dialog was shown (Cancel).
    std::unique_ptr<TSynPICBasic> fSnapshot;
    THighlighterFont fSnapshotFont;
    bool fShowingItem = false;

    QTabWidget *fPages = nullptr;
    QCheckBox *fLineNumbers = nullptr, *fRightGutter = nullptr, *fSmartTabs = nullptr,
              *fTabsToSpaces = nullptr, *fAutoIndent = nullptr, *fWrapTabs = nullptr,
              *fAutoError = nullptr, *fClearUndo = nullptr, *fOpenLast = nullptr,
              *fFullTitle = nullptr, *fReloadPrompt = nullptr, *fAutoCorrect = nullptr,
              *fPbpExt = nullptr, *fFolderEnabled = nullptr, *fHeaderAuto = nullptr;
    QSpinBox *fGutterWidth = nullptr, *fTabWidth = nullptr;
    QLabel *fFolderLabel = nullptr;
    QsciScintilla *fSample = nullptr;
    TSampleLexer *fLexer = nullptr;
    QComboBox *fFontList = nullptr, *fSizeList = nullptr, *fColorList = nullptr;
    QListWidget *fItemList = nullptr;
    QCheckBox *fBold = nullptr, *fItalic = nullptr, *fUnderline = nullptr;
    QRadioButton *fCase[4] = {};
    QPlainTextEdit *fHeaderExample = nullptr;
    QLineEdit *fAuthor = nullptr, *fCopyright = nullptr;
};
