#pragma once
// TMainForm: Quillpad's main window. Holds the wiring between the editor, the
// document tabs, the code explorer, the results panel and the compile and
// program commands; the rules themselves live in the core classes.
#include "SynHighlighterPICASM.h"
#include "SynHighlighterPICBasic.h"
#include "cCompileFlow.h"
#include "cCompilerOptions.h"
#include "cDebuggerBridge.h"
#include "cDocuments.h"
#include "cEditorSettings.h"
#include "cExplorerThreads.h"
#include "cPortChoice.h"
#include "cProgrammer.h"
#include "cShellCore.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QsciScintilla;
class QComboBox;
class QLineEdit;
class QLabel;
class QAction;
class QMenu;
class QSplitter;
class QToolButton;
class QToolBar;
class QTimer;
class QDockWidget;

namespace quillpad {
class TQRVTabControl;
class TFormExplorer;
class TFormResults;
class TPicLexer;
class TFormOptions;
class TFormEditorOptions;
class TFormPreview;
class TFormAbout;
class THintDriver;
class TUpdateDisplay;
class TExternalTools;
class TEditFind;
struct TResultItem;

class TMainForm : public QMainWindow,
                  private TDocumentView,
                  private TCompileView,
                  private TDebuggerHost {
    Q_OBJECT
public:
    static const QString TitlePrefix;  // "Velmar Studio Plus - PICBASIC PRO "
    static const QString UntitledName; // "Untitled.bas"
    enum TStatusIcon { siReady = 0, siBusy = 1, siFailed = 3, siDuplicates = 4 };

    // Creates the window, reads the settings and the command line, opens the
    // documents of the last session and the one named on the command line.
    explicit TMainForm(const QStringList &arguments, QWidget *parent = nullptr);
    ~TMainForm() override;

    // --- State -----------------------------------------------------------------
    QsciScintilla *Editor() const { return m_editor; }
    TFormExplorer *Explorer() const { return m_explorer; }
    TFormResults *Results() const { return m_results; }
    TQRVTabControl *TabControl() const { return m_tabControl; }
    QComboBox *TargetCombo() const { return m_targetCombo; }
    QLineEdit *CommandLineEdit() const { return m_commandLine; }
    TCompilerOptions &CompilerOptions() { return m_compilerOptions; }
    TProgrammer &Programmer() { return m_programmer; }
    TEditorSettings &Options() { return m_options; }
    TSynPICBasic &BasicHighlighter() { return m_basic; }
    TPicLexer *Lexer() const { return m_lexer; }
    int TabCount() const { return m_docs.Count(); }
    TFileItem *Item(int i) const { return m_docs.Item(i); }
    int CurrentIndex() const override;
    TFileItem *CurrentFileItem() const;
    QString TabCaption(int i) const;
    const QStringList &History() const { return m_history.Items(); }
    QString StatusText(int panel) const;
    int StatusIcon() const { return m_statusIcon; }
    int HighlightedLine() const { return m_highlightedLine; } // 1-based, 0 none
    const QStringList &AssemblerExtensions() const { return m_asmExt; }
    bool FloppyWarning() const { return m_compile->FloppyWarning(); }
    bool FirstStart() const { return m_settings.FirstStart; }
    bool ParseRunning() const { return m_parseThread != nullptr; }
    bool AsmScanRunning() const { return m_asmThread != nullptr; }
    int ParsesStarted() const { return m_parsesStarted; }
    bool ResultsVisible() const;
    // The modified flag of the document in the editor.
    bool EditorModified() const;
    // The text of a document (the editor's when it is the current one).
    QString ItemText(const TFileItem *item) const;
    // The same as the editor holds it: UTF-8, NUL bytes included.
    QByteArray ItemBytes(const TFileItem *item) const;
    // Reads the current document's file again in a code page ("" for UTF-8);
    // unsaved changes are given up only after the user agrees.
    bool ReopenWithEncoding(const QByteArray &codePage);
    // Writes the recovery copies of modified documents now (a timer does it a
    // few seconds after each change).
    void StoreRecoveryCopies();
    QString RecoverySessionFolder() const;
    // Line numbers (1-based) that carry a gutter mark of the given kind.
    QList<int> MarkedLines(bool duplicates) const;

    // Answers of the open and save dialogs; tests set them instead of showing
    // the dialogs. Save: false for Cancel; otherwise the name and the filter
    // number (1-based, in the order of the dialog's filter list).
    std::function<QString()> OpenDialogHook;
    std::function<bool(QString &fileName, int &filter)> SaveDialogHook;

    // Another start of Quillpad handed its files over: they open as tabs and
    // the window comes to the front (with none, it just comes to the front).
    void OpenRequested(const QStringList &files);

    // --- Start-up and settings ------------------------------------------------------
    void LoadFromRegistry(const QStringList &arguments);
    void SaveToRegistry();
    void LoadTargetPICCombo();
    void SetTargetProcessor(const QString &name);
    void LoadASMExt();
    bool IsAssemblerFile(const QString &name) const override;
    void UpdateTitle();
    void SetStatus(const QString &text, int icon = -1);
    void SelectHighlighter();
    void ApplyEditorOptions();
    // The close sequence; false when the user cancelled (nothing written).
    bool FormClose();
    // The debugger guard: true when the caller must drop its command (the
    // debugger is connected and the user chose to return in the shutdown
    // question); on "Shutdown the ICD" the debugger is closed first.
    bool ConfirmICDShutdown();

    // --- In-circuit debugger ----------------------------------------------------------
    // The debugger's windows, commands and line marks (made with the window).
    TDebuggerBridge *Debugger() const { return m_debugger.get(); }

    // --- Documents -------------------------------------------------------------------
    void FileNewClick();
    void FileOpenClick();
    void OpenFile(const QString &fileName); // the open command after its dialog
    bool DoFileSave();
    bool DoFileSaveAs(int index);
    bool DoFileSaveAll();
    void FileCloseClick();
    void FileCloseAllClick();
    bool CloseCurrent(bool prompt);
    bool CloseAll(bool prompt);
    void MRUListClick(const QString &fileName);
    QStringList ReopenEntries() const; // the "&Reopen" sub-menu
    void FormEditDropFiles(const QStringList &files);
    bool ActivateDocument(const QString &fileName);
    bool IsOpen(const QString &fileName) const;
    void SelectTab(int index);
    void NextDocument();
    void CheckChangedOnDisk(TFileItem *item);
    void EditUndoClick();
    void EditRedoClick();

    // --- Explorer ----------------------------------------------------------------------
    void RequestExplorerUpdate(bool clear);
    void StartASMScan();
    void ExplorerDeclarationClick(int line);
    void ExplorerIncludeClick(const QString &name);

    // --- Compile and program -------------------------------------------------------------
    void SpeedCompileClick();
    void SpeedCompileProgramClick();
    void PopProgramClick();
    bool CompileDocument(bool saveFirst);
    void RunProgrammer(const QString &hexFile, const QString &device) override;
    // A failure of an outside program: status bar and results panel.
    void ReportFailure(const QString &message, const QStringList &details);
    // The port of the programmer and the debugger, chosen or typed; false with
    // the reason in the status bar when it is no usable port.
    bool ChoosePort(const QString &text);
    QComboBox *PortBox() const { return m_portBox; }
    const TPortChoice &Ports() const { return m_ports; }
    void EditCommandLineEnter();
    void OnJumpToItem(TResultItem *item, bool byUser);
    void ShowResultsPanel(bool show) override;
    void ShowExplorerPanel(bool show);

    // --- Layout, view settings and dialogs --------------------------------------------------
    QToolBar *
    Toolbar(const QString &caption) const; // "Standard", "Edit", "Compile and Program", ...
    QMenu *ToolbarsMenu() const { return m_toolbarsMenu; }
    QList<QMenu *> MainMenus() const; // File, Edit, View, Project, Help
    // The editor's pop-up for a 1-based line (the caller deletes it).
    QMenu *EditorPopupMenu(int line) override;
    bool LargeTabs() const { return m_settings.LargeTabs; }
    bool LargeIcons() const { return m_settings.LargeIcons; }
    bool DesaturateIcons() const { return m_settings.DesaturateIcons; }
    bool LockToolbar() const { return m_settings.LockToolbar; }
    void ViewToolbarsPopup();
    void ViewLargeIconsClick();
    void ViewLargeTabsClick();
    void ViewGrayIconsClick();
    void ViewLockToolbarClick();
    void ViewExplorerClick();
    void ApplyTabSize();
    void ApplyToolbarImages();
    void ToolbarMCUResize();
    void SplitterLeftPaint(QWidget *handle);
    TFormOptions *OptionsForm() const { return m_optionsForm; }
    TFormEditorOptions *EditorOptionsForm() const { return m_editorOptionsForm; }
    TFormPreview *PreviewForm() const { return m_preview; }
    TFormAbout *AboutForm() const { return m_about; }
    THintDriver *HintDriver() const { return m_hintDriver; }
    TEditFind *FindCommands() const { return m_find; }
    TExternalTools *Tools() const { return m_tools.get(); }
    void ShowCompilerOptions();
    void ShowEditorOptions();
    void InstallProgrammerClick();
    void RefreshInformationButton();
    void FilePrintSetupClick();
    void FilePrintPreviewClick();
    void FilePrintClick();    // the print dialog
    void FilePrintAllClick(); // the toolbar's Print
    bool PrintingEnabled() const;
    void HelpAboutClick();
    void HelpTopicsClick();
    void HelpOnlineForumClick();
    static QString ForumAddress(); // a setting; empty when none is configured
    void TimerFirstTimeTimer();
    bool
    SearchCompilerFolder() override; // the folder search for the compiler; true when one was found
    void TimerDoCheckTimer();
    void StatusBarPanelClick(int panel);
    TUpdateDisplay *UpdateDisplay() const { return m_updateDisplay.get(); }
    // Tests answer the printer question instead of the system.
    std::function<bool()> PrinterInstalledHook;

signals:
    void ParseApplied();

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void BuildMenusAndToolbars();
    void BuildDialogs();
    void WireEditCommands();
    bool PreparePrint();
    void WireExternalTools();
    void RefreshToolMenus();
    QAction *MakeAction(const QString &caption, const QString &hint, int icon);
    void LimitPanels();
    void BuildStatusBar();
    void OpenDocument(const QString &fileName, bool asNew);
    void AddDocument(const QString &fileName);
    void StoreCurrent();
    void LoadSelected();
    void ShowDocument(TFileItem *item);
    void UpdateEncodingPanel();
    // Cut, Copy, Paste, Delete, Select All, Undo and Redo as the editor and
    // the clipboard allow (menus, toolbars and pop-ups share the actions).
    void UpdateEditActions();
    // Tab captions without and with the modified mark ("*" after the caption).
    void SetTabCaption(int index, const QString &caption);
    void RefreshTabMarks();
    void OnEncodingPopup();
    void OfferRecovery();
    void InsertHeader();
    void UpdateSaveActions();
    void UpdateCaretPanel();
    void SetCompileHints();
    void AddToHistory(const QString &fileName);
    void ClearMarks() override;
    void DrawDuplicateMarks();
    void HighlightLine(int line);
    void ClearHighlight();
    void GotoLine(int line);
    void StartParse();
    void ParseFinished();
    void AsmScanFinished();
    void OnWait();
    void OnFilePopup();
    void SpeedCompilePopup();
    void SpeedCompileProgramPopup();
    QString CompilerVersionText();
    QString FindNearDocument(const QString &name) const;
    bool CompileRefused();

    // TDocumentView: what the document rules show and ask.
    velmar::TMsgResult Ask(const QString &title, const QString &text, velmar::TMsgKind kind,
                           int buttons) override;
    bool AskSaveName(const TFileItem &item, const QStringList &filters, QString &name,
                     int &filter) override;
    QByteArray Export(const TFileItem &item, bool html, const QString &title) override;
    std::unique_ptr<TDocumentHandle> CreateDocument() override;
    void StoreShown() override;
    bool FileChangePrompt() const override;
    bool PbpFirst() const override;
    void BeginBusy() override;
    void EndBusy() override;
    void SavedStateChanged(TFileItem &item) override;
    void EncodingChanged(TFileItem &item) override;
    void Reloaded(TFileItem &item) override;
    void Renamed(int index) override;
    TFileItem *ShowFile(const QString &fileName, bool asNew) override;
    void Recovered(TFileItem &item) override;
    // TCompileView: what the compile and program commands show and ask (Ask,
    // StoreShown, BeginBusy, EndBusy above serve both).
    void CompilerChanged() override;
    QString TargetDevice() const override;
    void ShowResults(bool show) override;
    void ShowEntries() override;
    void RepaintEditor() override;
    void StatusReady() override;
    void StatusFailed() override;
    bool ClearUndoAfterCompile() const override;
    bool JumpToFirstError() const override;
    void ClearUndo() override;
    void CompileEnded() override;
    bool TakeTypedPort() override;
    // TDebuggerHost: what the debugger asks (IsAssemblerFile, EditorPopupMenu,
    // RunProgrammer, RefreshPortChoice and ShowResultsPanel serve it too).
    TFileItem *ShownDocument() const override;
    bool ShownModified() const override;
    bool SaveShown() override;
    bool SaveAllDocuments() override;
    void DocumentsRewritten() override;
    bool ExplorerScanRunning() const override;
    void ShowStatus(const QString &text, TStatus status) override;
    QString ShownStatus() const override;
    void ClearLineMarks() override;
    void GotoShownLine(int line) override;
    void ShowFileLine(const QString &file, int line) override;
    void DebugPortChosen(const QString &port) override;

    // Created first: the editor options are read before anything else.
    TFormEditorOptions *m_editorOptionsForm;
    TEditorSettings &m_options;
    TCompilerOptions m_compilerOptions;
    TProgrammer m_programmer;
    TMainWindowSettings m_settings;
    TFileHistory m_history;
    // The open documents and their save and close rules (tabs follow its order).
    TDocumentList m_docs;
    TSynPICBasic m_basic;
    TSynPicASM m_asm;
    QStringList m_asmExt;
    QString m_applicationFolder;
    QString m_currentAtClose;

    QsciScintilla *m_editor = nullptr;
    QsciScintilla *m_scratch = nullptr; // reads and writes documents that are not shown
    void *m_editorOwnDoc = nullptr;     // the documents the editors were created with,
    void *m_scratchOwnDoc = nullptr;    // shown again before they are destroyed
    TPicLexer *m_lexer = nullptr;
    TQRVTabControl *m_tabControl = nullptr;
    TFormExplorer *m_explorer = nullptr;
    TFormResults *m_results = nullptr;
    QSplitter *m_hSplit = nullptr;
    QSplitter *m_vSplit = nullptr;
    QComboBox *m_targetCombo = nullptr;
    QLineEdit *m_commandLine = nullptr;
    QLabel *m_statusIconLabel = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_statusCaret = nullptr;
    QLabel *m_statusUpdate = nullptr;
    QLabel *m_statusUpdateIcon = nullptr;
    QLabel *m_statusEncoding = nullptr;
    QMenu *m_encodingMenu = nullptr;
    QTimer *m_recoveryTimer = nullptr;
    bool m_clipboardHasText = false;
    int m_titleModified = -1; // the modified state the title shows; -1 not yet shown
    QMenu *m_reopenMenu = nullptr;
    QMenu *m_compilerMenu = nullptr;
    QMenu *m_programmerMenu = nullptr;
    QToolButton *m_compileButton = nullptr;
    QToolButton *m_compileProgramButton = nullptr;
    QAction *m_actSave = nullptr, *m_actSaveAll = nullptr, *m_actSavePage = nullptr,
            *m_actExplorer = nullptr, *m_actResults = nullptr;
    QAction *m_actUndo = nullptr, *m_actRedo = nullptr;
    QAction *m_actICDCompile = nullptr, *m_actICDCompileProgram = nullptr, *m_actRun = nullptr,
            *m_actStop = nullptr, *m_actPause = nullptr, *m_actStep = nullptr,
            *m_actAnimate = nullptr, *m_actBreakpoint = nullptr;
    QToolBar *m_icdToolbar = nullptr;
    QToolBar *m_standardToolbar = nullptr, *m_editToolbar = nullptr, *m_compileToolbar = nullptr,
             *m_mcuToolbar = nullptr;
    QMenu *m_fileMenu = nullptr, *m_editMenu = nullptr, *m_viewMenu = nullptr,
          *m_projectMenu = nullptr, *m_helpMenu = nullptr;
    QMenu *m_toolbarsMenu = nullptr;
    QAction *m_actLargeIcons = nullptr, *m_actLargeTabs = nullptr, *m_actGrayIcons = nullptr,
            *m_actLockToolbar = nullptr;
    QAction *m_actCut = nullptr, *m_actCopy = nullptr, *m_actPaste = nullptr,
            *m_actDelete = nullptr, *m_actSelectAll = nullptr;
    QAction *m_actFind = nullptr, *m_actReplace = nullptr, *m_actFindNext = nullptr,
            *m_actIndent = nullptr, *m_actOutdent = nullptr, *m_actComment = nullptr,
            *m_actUncomment = nullptr;
    QAction *m_actPrintSetup = nullptr, *m_actPrintPreview = nullptr, *m_actPrint = nullptr,
            *m_actPrintAll = nullptr;
    QAction *m_actInformation = nullptr, *m_actLinetalk = nullptr, *m_actQuintor = nullptr,
            *m_actForgemark = nullptr, *m_actLoader = nullptr, *m_actLoaderOptions = nullptr,
            *m_actLoaderSep = nullptr, *m_actLoaderHelp = nullptr;
    QAction *m_actCompile = nullptr, *m_actCompileProgram = nullptr;
    QList<QPair<QObject *, int>> m_imaged; // actions and buttons with their toolbar image
    int m_commandLineLeft = -1;            // the command line box's left edge in the MCU toolbar
    TFormOptions *m_optionsForm = nullptr;
    TFormPreview *m_preview = nullptr;
    TFormAbout *m_about = nullptr;
    THintDriver *m_hintDriver = nullptr;
    std::unique_ptr<TUpdateDisplay> m_updateDisplay;
    QTimer *m_updateTimer = nullptr;
    QAction *m_actForum = nullptr;
    TEditFind *m_find = nullptr;
    std::unique_ptr<TExternalTools> m_tools;
    // The compile and program commands; made with the results panel.
    std::unique_ptr<TCompileFlow> m_compile;
    QComboBox *m_icdPort = nullptr;
    std::unique_ptr<TDebuggerBridge> m_debugger;
    QComboBox *m_portBox = nullptr;
    TPortChoice m_ports;
    void ShowPorts();
    void RefreshPortChoice() override; // the system's ports again, then ShowPorts
    void SaveCompilerSettings();
    bool m_standInFallback = false;                   // pbpsim taken because no compiler was found
    std::pair<QString, QString> m_configuredCompiler; // folder and file before that

    bool m_switching = false; // tab selection changed by code
    int m_statusIcon = siReady;
    QString m_savedStatus;
    int m_savedIcon = siReady;
    int m_highlightedLine = 0;
    long m_highlightCaret = -1;
    bool m_jumping = false;
    bool m_closing = false;
    bool m_clearRequested = false;
    bool m_asmRescan = false;
    bool m_busyBlink = false;
    QString m_versionFor; // compiler file the cached version belongs to
    QString m_version;
    QString m_lastOpenFolder;
    QPointer<TPicBasicThread> m_parseThread;
    QPointer<TPICASMThread> m_asmThread;
    int m_parsesStarted = 0;
    quint64 m_textChanges = 0;      // text changes so far
    quint64 m_textChangesAtKey = 0; // ... when the last key went down
};

} // namespace quillpad
