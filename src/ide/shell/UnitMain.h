#pragma once
// TMainForm: Quillpad's main window. Wiring only: the editor pane, the
// document tabs and commands, the actions, the edit and tool menus, the MCU
// toolbar, the layout, the highlighting, the status panel, the explorer's
// link and the session are classes of their own; the rules live in the core
// classes.
#include "cCompileFlow.h"
#include "cCompilerOptions.h"
#include "cDebuggerBridge.h"
#include "cDocumentCommands.h"
#include "cDocumentTabs.h"
#include "cDocuments.h"
#include "cEditMenu.h"
#include "cEditorPane.h"
#include "cEditorSettings.h"
#include "cExplorerLink.h"
#include "cExplorerSchedule.h"
#include "cFileHistory.h"
#include "cHighlighting.h"
#include "cMainActions.h"
#include "cMainLayout.h"
#include "cMcuToolbar.h"
#include "cPortChoice.h"
#include "cProgrammer.h"
#include "cRecovery.h"
#include "cStatusPanel.h"
#include "cToolMenus.h"
#include "cWindowSession.h"
#include "cWindowSettings.h"

#include <QApplication>
#include <QByteArray>
#include <QMainWindow>
#include <functional>
#include <memory>

class QsciScintilla;
class QMenu;
class QTimer;

namespace quillpad {
class TFormExplorer;
class TFormResults;
class TFormEditorOptions;
class TMainDialogs;
struct TResultItem;

class TMainForm : public QMainWindow,
                  private TDocumentView,
                  private TCompileView,
                  private TDebuggerHost,
                  private TDocumentTabsHost {
    Q_OBJECT
public:
    // Creates the window, reads the settings and the command line, opens the
    // documents of the last session and the one named on the command line.
    explicit TMainForm(const QStringList &arguments, QWidget *parent = nullptr);
    ~TMainForm() override;

    // --- Parts ---------------------------------------------------------------------
    TEditorPane &Pane() const { return *m_pane; }
    QsciScintilla *Editor() const { return m_pane->Editor(); }
    TDocumentList &Documents() { return m_docs; }
    TDocumentTabs &Tabs() const { return *m_tabs; }
    TDocumentCommands &DocumentCommands() const { return *m_documents; }
    TEditMenu &EditMenu() const { return *m_edit; }
    TMainActions &Actions() const { return *m_actions; }
    TMcuToolbar &Mcu() const { return *m_mcu; }
    TMainLayout &Layout() const { return *m_layout; }
    THighlighting &Highlighting() const { return *m_highlighting; }
    TStatusPanel &Status() const { return *m_status; }
    TExplorerSchedule &Schedule() const { return *m_schedule; }
    TFormExplorer *Explorer() const { return m_explorer; }
    TFormResults *Results() const { return m_results; }
    TCompilerOptions &CompilerOptions() { return m_compilerOptions; }
    TProgrammer &Programmer() { return m_programmer; }
    TEditorSettings &Options() { return m_options; }
    const TMainWindowSettings &WindowSettings() const { return m_settings; }
    const TFileHistory &History() const { return m_history; }
    TDebuggerBridge *Debugger() const { return m_debugger.get(); }
    TMainDialogs &Dialogs() const { return *m_dialogs; }

    // Answers of the open and save dialogs and the printer question; tests set
    // them instead of showing the dialogs. Save: false for Cancel; otherwise the
    // name and the filter number (1-based, in the order of the dialog's filters).
    std::function<QString()> OpenDialogHook;
    std::function<bool(QString &fileName, int &filter)> SaveDialogHook;
    std::function<bool()> PrinterInstalledHook;

    // --- Commands with the window around them --------------------------------------
    // Another start of Quillpad handed its files over: they open as tabs and
    // the window comes to the front (with none, it just comes to the front).
    void OpenRequested(const QStringList &files);
    // Reads the current document's file again in a code page ("" for UTF-8);
    // unsaved changes are given up only after the user agrees.
    bool ReopenWithEncoding(const QByteArray &codePage);
    void CompileCommand();
    void CompileProgramCommand();
    void ProgramCommand();
    void CompileFromCommandLine();
    void ShowEditorOptions();
    // The compiler folder search of the first start.
    void SearchCompilerOnFirstStart();
    // The close sequence; false when the user cancelled (nothing written).
    bool FormClose();
    // The editor's pop-up for a 1-based line (the caller deletes it).
    QMenu *EditorPopupMenu(int line) override;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    static const QString UntitledName; // "Untitled.bas"

    int TabCount() const { return m_docs.Count(); }
    int CurrentIndex() const override { return m_tabs ? m_tabs->Current() : -1; }
    TFileItem *CurrentFileItem() const { return m_docs.Current(); }
    // The modified flag of the document in the editor.
    bool EditorModified() const { return m_pane->Modified(); }
    bool SaveDocument() { return m_docs.Save(); }
    bool SaveAllDocuments() override { return m_docs.SaveAll(); }
    void StoreRecoveryCopies() { m_docs.StoreRecoveryCopies(); }
    void SetTargetProcessor(const QString &name) { m_mcu->SelectDevice(name); }
    void ShowResultsPanel(bool show) override { m_layout->ShowResults(show); }
    void BuildPanels();
    void WireEditor();
    void WireExplorer();
    void WireCommands();
    void WireFileCommands();
    void WireViewCommands();
    void WireProjectCommands();
    void ReadIniSettings(const QStringList &arguments);
    void RefreshToolMenus();
    void UpdateSaveActions();
    void UpdateTitle();
    void RefreshTitleMark();
    void UpdateEncodingPanel();
    void UpdateCaretPanel();
    void SetStatus(const QString &text, int icon = -1) { m_status->Set(text, icon); }
    void SelectHighlighter();
    void ApplyEditorOptions();
    void ApplyTabSize();
    void ShowCompilerOptions();
    void OfferRecovery();
    void ShowExplorerPanel(bool show) { m_layout->ShowExplorer(show); }
    void JumpToResult(TResultItem *item);
    void EditorKey(QEvent *event);
    void OpenWithDialog();
    // A failure of an outside program: status bar and results panel.
    void ReportFailure(const QString &message, const QStringList &details);
    bool IsAssemblerFile(const QString &name) const override {
        return m_highlighting->IsAssemblerFile(name);
    }
    bool ConfirmICDShutdown() { return m_debugger && m_debugger->ConfirmICDShutdown(); }

    // TDocumentTabsHost: the window around a tab switch.
    void StoreShown() override;
    void ShowSelected() override;
    void BeforeOpen() override;
    void ShowItem(TFileItem &item) override;
    void Opened(TFileItem &item) override;
    void CloseSelected() override { m_documents->Close(); }
    // TDocumentView: what the document rules show and ask.
    velmar::TMsgResult Ask(const QString &title, const QString &text, velmar::TMsgKind kind,
                           int buttons) override;
    bool AskSaveName(const TFileItem &item, const QStringList &filters, QString &name,
                     int &filter) override;
    QByteArray Export(const TFileItem &item, bool html, const QString &title) override;
    std::unique_ptr<TDocumentHandle> CreateDocument() override { return m_pane->CreateDocument(); }
    bool FileChangePrompt() const override { return m_options.FileChangePrompt; }
    bool PbpFirst() const override { return m_options.PBPDefaultExt; }
    void BeginBusy() override { QApplication::setOverrideCursor(Qt::WaitCursor); }
    void EndBusy() override { QApplication::restoreOverrideCursor(); }
    void SavedStateChanged(TFileItem &item) override;
    void EncodingChanged(TFileItem &) override { UpdateEncodingPanel(); }
    void Reloaded(TFileItem &item) override;
    void Renamed(int index) override;
    TFileItem *ShowFile(const QString &fileName, bool asNew) override;
    void Recovered(TFileItem &item) override;
    // TCompileView: what the compile and program commands show and ask.
    bool SearchCompilerFolder() override;
    void CompilerChanged() override;
    QString TargetDevice() const override { return m_mcu->Device(); }
    void ShowResults(bool show) override { ShowResultsPanel(show); }
    void ShowEntries() override;
    void RepaintEditor() override;
    void StatusReady() override {
        SetStatus(m_status->Text(TStatusPanel::Message), TStatusPanel::siReady);
    }
    void StatusFailed() override {
        SetStatus(m_status->Text(TStatusPanel::Message), TStatusPanel::siFailed);
    }
    bool ClearUndoAfterCompile() const override { return m_options.ClearUndo; }
    bool JumpToFirstError() const override { return m_options.AutoError; }
    void ClearUndo() override { m_pane->ClearUndo(); }
    void ClearMarks() override { m_pane->ClearMarks(); }
    void CompileEnded() override { m_status->EndBlink(); }
    bool TakeTypedPort() override { return m_mcu->TakeTypedPort(); }
    // TDebuggerHost: what the debugger asks.
    TFileItem *ShownDocument() const override { return CurrentFileItem(); }
    bool ShownModified() const override { return EditorModified(); }
    bool SaveShown() override { return SaveDocument(); }
    void DocumentsRewritten() override;
    bool ExplorerScanRunning() const override { return m_schedule->Scanning(); }
    void ShowStatus(const QString &text, TStatus status) override;
    QString ShownStatus() const override { return m_status->Text(TStatusPanel::Message); }
    void ClearLineMarks() override { ClearMarks(); }
    void GotoShownLine(int line) override { m_pane->GotoLine(line); }
    void ShowFileLine(const QString &file, int line) override;
    void DebugPortChosen(const QString &port) override { m_mcu->ShowPort(port); }
    void RefreshPortChoice() override { m_mcu->RefreshPorts(); }
    void RunProgrammer(const QString &hexFile, const QString &device) override {
        m_compile->Program(hexFile, device);
    }

    // Created first: the editor options are read before anything else.
    TFormEditorOptions *m_editorOptionsForm;
    TEditorSettings &m_options;
    TCompilerOptions m_compilerOptions;
    TProgrammer m_programmer;
    TMainWindowSettings m_settings;
    TFileHistory m_history;
    // The open documents and their save and close rules (tabs follow its order).
    TDocumentList m_docs;
    QString m_applicationFolder;
    QString m_currentAtClose;

    std::unique_ptr<TEditorPane> m_pane; // goes after the documents
    std::unique_ptr<THighlighting> m_highlighting;
    TMainLayout *m_layout = nullptr;
    TDocumentTabs *m_tabs = nullptr;
    TFormExplorer *m_explorer = nullptr;
    TExplorerSchedule *m_schedule = nullptr;
    TFormResults *m_results = nullptr;
    TMainActions *m_actions = nullptr;
    TMcuToolbar *m_mcu = nullptr;
    TEditMenu *m_edit = nullptr;
    std::unique_ptr<TToolMenus> m_toolMenus;
    std::unique_ptr<TDocumentCommands> m_documents;
    std::unique_ptr<TWindowSession> m_session;
    TExplorerLink *m_link = nullptr;
    TStatusPanel *m_status = nullptr;
    QTimer *m_recoveryTimer = nullptr;
    int m_titleModified = -1; // the modified state the title shows; -1 not yet shown
    TMainDialogs *m_dialogs = nullptr;
    // The compile and program commands; made with the results panel.
    std::unique_ptr<TCompileFlow> m_compile;
    std::unique_ptr<TDebuggerBridge> m_debugger;
    TPortChoice m_ports;
    bool m_closing = false;
    QString m_lastOpenFolder;
};

} // namespace quillpad
