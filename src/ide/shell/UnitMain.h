#pragma once
// TMainForm: Quillpad's main window. Holds the wiring between the editor, the
// document tabs, the code explorer, the results panel and the compile and
// program commands; the rules themselves live in the core classes.
#include "SynHighlighterPICASM.h"
#include "SynHighlighterPICBasic.h"
#include "cCompileFlow.h"
#include "cCompilerOptions.h"
#include "cDocuments.h"
#include "cEditorSettings.h"
#include "cExplorerThreads.h"
#include "cICDSimulator.h"
#include "cPortChoice.h"
#include "cProgrammer.h"
#include "cShellCore.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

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
class TQRVTabControl;
class TFormExplorer;
class TFormResults;
class TPicLexer;
class TFormICD;
class TFormICDSerialOut;
class TFormICDSerialIn;
class QDockWidget;
class TFormOptions;
class TFormEditorOptions;
class TFormPreview;
class TFormAbout;
class THintDriver;
class TUpdateDisplay;
class TExternalTools;
class TEditFind;
class TRecoveryStore;
struct TResultItem;

class TMainForm : public QMainWindow, private TDocumentView, private TCompileView {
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
    QsciScintilla *Editor() const { return fEditor; }
    TFormExplorer *Explorer() const { return fExplorer; }
    TFormResults *Results() const { return fResults; }
    TQRVTabControl *TabControl() const { return fTabControl; }
    QComboBox *TargetCombo() const { return fTargetCombo; }
    QLineEdit *CommandLineEdit() const { return fCommandLine; }
    TCompilerOptions &CompilerOptions() { return fCompilerOptions; }
    TProgrammer &Programmer() { return fProgrammer; }
    TEditorSettings &Options() { return fOptions; }
    TSynPICBasic &BasicHighlighter() { return fBasic; }
    TPicLexer *Lexer() const { return fLexer; }
    int TabCount() const { return fDocs.Count(); }
    TFileItem *Item(int i) const { return fDocs.Item(i); }
    int CurrentIndex() const override;
    TFileItem *CurrentFileItem() const;
    QString TabCaption(int i) const;
    const QStringList &History() const { return fHistory.Items(); }
    QString StatusText(int panel) const;
    int StatusIcon() const { return fStatusIcon; }
    int HighlightedLine() const { return fHighlightedLine; } // 1-based, 0 none
    const QStringList &AssemblerExtensions() const { return fAsmExt; }
    bool FloppyWarning() const { return fCompile->FloppyWarning(); }
    bool FirstStart() const { return fSettings.FirstStart; }
    bool ParseRunning() const { return fParseThread != nullptr; }
    bool AsmScanRunning() const { return fAsmThread != nullptr; }
    int ParsesStarted() const { return fParsesStarted; }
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
    TFormICD *ICDForm() const { return fICD; }
    TFormICDSerialOut *ICDSerialOut() const { return fSerialOut; }
    TFormICDSerialIn *ICDSerialIn() const { return fSerialIn; }
    QToolBar *ICDToolbar() const { return fICDToolbar; }
    QComboBox *ICDPortCombo() const { return fICDPort; }
    // The simulated target behind the port list's "Simulator" entry.
    TICDSimulator *ICDSimulator() const { return fSimulator; }
    QAction *
    ICDAction(const QString &caption) const; // by the toolbar caption ("Run", "Pause", ...)
    // Enables the toolbar and its commands when a model exists for the target
    // processor; disabling them while connected closes the debugger.
    void UpdateICDEnabled();
    void LoadICDPorts();
    void StopSimulator();
    void ICDCompileClick(bool program);
    void ICDRunClick(bool on);
    void ICDStopClick();
    void ICDPauseClick(bool on);
    void ICDStepClick();
    void ICDAnimateClick(bool on);
    // Adds or removes the breakpoint of a 1-based line of the shown document;
    // with allowAdd false only an existing one is removed.
    void ToggleBreakpoint(int line, bool allowAdd);
    void ICDBreakpointClick(); // the caret line
    void BreakpointPropertiesClick(int line);
    // Line numbers (1-based) of the shown document carrying an ICD marker:
    // which = 0 current-line background, 1 valid breakpoint, 2 invalid
    // breakpoint, 3 current-line image, 4 breakpoint-stop image.
    QList<int> ICDMarkedLines(int which) const;
    // The line colours and images of the debugger, redrawn from its state for
    // the document shown (the current tab's unless given).
    void RefreshICDMarks(const TFileItem *shown = nullptr);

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
    void RunProgrammer(const QString &hexFile, const QString &device);
    // A failure of an outside program: status bar and results panel.
    void ReportFailure(const QString &message, const QStringList &details);
    // The port of the programmer and the debugger, chosen or typed; false with
    // the reason in the status bar when it is no usable port.
    bool ChoosePort(const QString &text);
    QComboBox *PortBox() const { return fPortBox; }
    const TPortChoice &Ports() const { return fPorts; }
    void EditCommandLineEnter();
    void OnJumpToItem(TResultItem *item, bool byUser);
    void ShowResultsPanel(bool show);
    void ShowExplorerPanel(bool show);
    void ShowICDPanel(bool show);
    void ShowICDSerialOut(bool show);

    // --- Layout, view settings and dialogs --------------------------------------------------
    QToolBar *
    Toolbar(const QString &caption) const; // "Standard", "Edit", "Compile and Program", ...
    QMenu *ToolbarsMenu() const { return fToolbarsMenu; }
    QList<QMenu *> MainMenus() const; // File, Edit, View, Project, Help
    QMenu *EditorPopupMenu(int line); // the editor's pop-up for a 1-based line (caller deletes)
    bool LargeTabs() const { return fSettings.LargeTabs; }
    bool LargeIcons() const { return fSettings.LargeIcons; }
    bool DesaturateIcons() const { return fSettings.DesaturateIcons; }
    bool LockToolbar() const { return fSettings.LockToolbar; }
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
    TFormOptions *OptionsForm() const { return fOptionsForm; }
    TFormEditorOptions *EditorOptionsForm() const { return fEditorOptionsForm; }
    TFormPreview *PreviewForm() const { return fPreview; }
    TFormAbout *AboutForm() const { return fAbout; }
    THintDriver *HintDriver() const { return fHintDriver; }
    TEditFind *FindCommands() const { return fFind; }
    TExternalTools *Tools() const { return fTools.get(); }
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
    TUpdateDisplay *UpdateDisplay() const { return fUpdateDisplay.get(); }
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
    void BuildICD();
    void OnICDOnline();
    void OnICDStopped(int code);
    void OnICDError(int code);
    void OnICDPosition(int line, const QString &file, int previousLine);
    void OnICDBreakpointStop(int line, const QString &file);
    void ShowICDFile(const QString &file, int line);
    void SetICDChecked(QAction *a, bool on);
    bool CompileRefused();
    bool ICDAsmRefused();

    // TDocumentView: what the document rules show and ask.
    TMsgResult Ask(const QString &title, const QString &text, TMsgKind kind, int buttons) override;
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

    // Created first: the editor options are read before anything else.
    TFormEditorOptions *fEditorOptionsForm;
    TEditorSettings &fOptions;
    TCompilerOptions fCompilerOptions;
    TProgrammer fProgrammer;
    TMainWindowSettings fSettings;
    TFileHistory fHistory;
    // The open documents and their save and close rules (tabs follow its order).
    TDocumentList fDocs;
    TSynPICBasic fBasic;
    TSynPicASM fAsm;
    QStringList fAsmExt;
    QString fApplicationFolder;
    QString fCurrentAtClose;

    QsciScintilla *fEditor = nullptr;
    QsciScintilla *fScratch = nullptr; // reads and writes documents that are not shown
    void *fEditorOwnDoc = nullptr;     // the documents the editors were created with,
    void *fScratchOwnDoc = nullptr;    // shown again before they are destroyed
    TPicLexer *fLexer = nullptr;
    TQRVTabControl *fTabControl = nullptr;
    TFormExplorer *fExplorer = nullptr;
    TFormResults *fResults = nullptr;
    QSplitter *fHSplit = nullptr;
    QSplitter *fVSplit = nullptr;
    QComboBox *fTargetCombo = nullptr;
    QLineEdit *fCommandLine = nullptr;
    QLabel *fStatusIconLabel = nullptr;
    QLabel *fStatusText = nullptr;
    QLabel *fStatusCaret = nullptr;
    QLabel *fStatusUpdate = nullptr;
    QLabel *fStatusUpdateIcon = nullptr;
    QLabel *fStatusEncoding = nullptr;
    QMenu *fEncodingMenu = nullptr;
    QTimer *fRecoveryTimer = nullptr;
    bool fClipboardHasText = false;
    int fTitleModified = -1; // the modified state the title shows; -1 not yet shown
    QMenu *fReopenMenu = nullptr;
    QMenu *fCompilerMenu = nullptr;
    QMenu *fProgrammerMenu = nullptr;
    QToolButton *fCompileButton = nullptr;
    QToolButton *fCompileProgramButton = nullptr;
    QAction *fActSave = nullptr, *fActSaveAll = nullptr, *fActSavePage = nullptr,
            *fActExplorer = nullptr;
    QAction *fActUndo = nullptr, *fActRedo = nullptr;
    QAction *fActICDCompile = nullptr, *fActICDCompileProgram = nullptr, *fActRun = nullptr,
            *fActStop = nullptr, *fActPause = nullptr, *fActStep = nullptr, *fActAnimate = nullptr,
            *fActBreakpoint = nullptr;
    QToolBar *fICDToolbar = nullptr;
    QToolBar *fStandardToolbar = nullptr, *fEditToolbar = nullptr, *fCompileToolbar = nullptr,
             *fMCUToolbar = nullptr;
    QMenu *fFileMenu = nullptr, *fEditMenu = nullptr, *fViewMenu = nullptr, *fProjectMenu = nullptr,
          *fHelpMenu = nullptr;
    QMenu *fToolbarsMenu = nullptr;
    QAction *fActLargeIcons = nullptr, *fActLargeTabs = nullptr, *fActGrayIcons = nullptr,
            *fActLockToolbar = nullptr;
    QAction *fActCut = nullptr, *fActCopy = nullptr, *fActPaste = nullptr, *fActDelete = nullptr,
            *fActSelectAll = nullptr;
    QAction *fActFind = nullptr, *fActReplace = nullptr, *fActFindNext = nullptr,
            *fActIndent = nullptr, *fActOutdent = nullptr, *fActComment = nullptr,
            *fActUncomment = nullptr;
    QAction *fActPrintSetup = nullptr, *fActPrintPreview = nullptr, *fActPrint = nullptr,
            *fActPrintAll = nullptr;
    QAction *fActInformation = nullptr, *fActLinetalk = nullptr, *fActQuintor = nullptr,
            *fActForgemark = nullptr, *fActLoader = nullptr, *fActLoaderOptions = nullptr,
            *fActLoaderSep = nullptr, *fActLoaderHelp = nullptr;
    QAction *fActCompile = nullptr, *fActCompileProgram = nullptr;
    QList<QPair<QObject *, int>> fImaged; // actions and buttons with their toolbar image
    int fCommandLineLeft = -1;            // the command line box's left edge in the MCU toolbar
    TFormOptions *fOptionsForm = nullptr;
    TFormPreview *fPreview = nullptr;
    TFormAbout *fAbout = nullptr;
    THintDriver *fHintDriver = nullptr;
    std::unique_ptr<TUpdateDisplay> fUpdateDisplay;
    QTimer *fUpdateTimer = nullptr;
    QAction *fActForum = nullptr;
    TEditFind *fFind = nullptr;
    std::unique_ptr<TExternalTools> fTools;
    // The compile and program commands; made with the results panel.
    std::unique_ptr<TCompileFlow> fCompile;
    QComboBox *fICDPort = nullptr;
    QComboBox *fPortBox = nullptr;
    TPortChoice fPorts;
    void ShowPorts();
    void RefreshPortChoice(); // the system's ports again, then ShowPorts
    void SaveCompilerSettings();
    bool fStandInFallback = false;                   // pbpsim taken because no compiler was found
    std::pair<QString, QString> fConfiguredCompiler; // folder and file before that
    QDockWidget *fICDDock = nullptr;
    QDockWidget *fSerialOutDock = nullptr;
    TFormICD *fICD = nullptr;
    TICDSimulator *fSimulator = nullptr;
    TFormICDSerialOut *fSerialOut = nullptr;
    TFormICDSerialIn *fSerialIn = nullptr;
    bool fICDErrorShown = false; // one error dialog per closing
    bool fICDBusyCompile = false;
    int fICDStopLine = 0; // line of the last breakpoint stop (image 10)

    bool fSwitching = false; // tab selection changed by code
    int fStatusIcon = siReady;
    QString fSavedStatus;
    int fSavedIcon = siReady;
    int fHighlightedLine = 0;
    long fHighlightCaret = -1;
    bool fJumping = false;
    bool fClosing = false;
    bool fClearRequested = false;
    bool fAsmRescan = false;
    bool fBusyBlink = false;
    QString fVersionFor; // compiler file the cached version belongs to
    QString fVersion;
    QString fLastOpenFolder;
    QPointer<TPicBasicThread> fParseThread;
    QPointer<TPICASMThread> fAsmThread;
    int fParsesStarted = 0;
    quint64 fTextChanges = 0;      // text changes so far
    quint64 fTextChangesAtKey = 0; // ... when the last key went down
};
