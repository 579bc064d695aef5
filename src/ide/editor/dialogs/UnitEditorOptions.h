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

namespace quillpad {
class TSampleLexer;

class TFormEditorOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditorOptions(QWidget *parent = nullptr);
    ~TFormEditorOptions() override; // saves the settings

    TEditorSettings &Settings() { return m_settings; }
    const TEditorSettings &Settings() const { return m_settings; }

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
    int SampleFontSize() const { return m_settings.Font.Size; }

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

    TEditorSettings m_settings;
    // Highlighter and font as they were when the dialog was shown (Cancel).
    std::unique_ptr<TSynPICBasic> m_snapshot;
    THighlighterFont m_snapshotFont;
    bool m_showingItem = false;

    QTabWidget *m_pages = nullptr;
    QCheckBox *m_lineNumbers = nullptr, *m_rightGutter = nullptr, *m_smartTabs = nullptr,
              *m_tabsToSpaces = nullptr, *m_autoIndent = nullptr, *m_wrapTabs = nullptr,
              *m_autoError = nullptr, *m_clearUndo = nullptr, *m_openLast = nullptr,
              *m_fullTitle = nullptr, *m_reloadPrompt = nullptr, *m_autoCorrect = nullptr,
              *m_pbpExt = nullptr, *m_folderEnabled = nullptr, *m_headerAuto = nullptr;
    QSpinBox *m_gutterWidth = nullptr, *m_tabWidth = nullptr;
    QLabel *m_folderLabel = nullptr;
    QsciScintilla *m_sample = nullptr;
    TSampleLexer *m_lexer = nullptr;
    QComboBox *m_fontList = nullptr, *m_sizeList = nullptr, *m_colorList = nullptr;
    QListWidget *m_itemList = nullptr;
    QCheckBox *m_bold = nullptr, *m_italic = nullptr, *m_underline = nullptr;
    QRadioButton *m_case[4] = {};
    QPlainTextEdit *m_headerExample = nullptr;
    QLineEdit *m_author = nullptr, *m_copyright = nullptr;
};

} // namespace quillpad
