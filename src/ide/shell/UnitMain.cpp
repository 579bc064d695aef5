/*
 * Implements the IDE's main window. The constructor builds the panels and helper objects, wires
 * editor signals and menu commands to them, loads compiler, programmer and device settings,
 * restores the session and offers recovery copies. The window also serves as host for the document
 * tabs, the document rules, the compile flow and the debugger, answering their calls by refreshing
 * the title, status panels, save actions and highlighting. Closing goes through FormClose, which
 * saves the session and stops the explorer schedule; the destructor then tears down in a fixed
 * order. Text changes start a single-shot timer that stores recovery copies.
 */
#include "UnitMain.h"

#include "UnitEditorOptions.h"
#include "UnitExplorer.h"
#include "UnitOptions.h"
#include "UnitPreview.h"
#include "UnitResults.h"
#include "cCompilerMenu.h"
#include "cDocumentCommands.h"
#include "cDocumentMenus.h"
#include "cEditMenu.h"
#include "cEditorPane.h"
#include "cEventHook.h"
#include "cExplorerLink.h"
#include "cExplorerSchedule.h"
#include "cFileIO.h"
#include "cFileNames.h"
#include "cFolders.h"
#include "cHelp.h"
#include "cHighlighting.h"
#include "cMainActions.h"
#include "cMainDialogs.h"
#include "cMainLayout.h"
#include "cMcuToolbar.h"
#include "cMessageBox.h"
#include "cPicLexer.h"
#include "cProgrammerMenu.h"
#include "cRecovery.h"
#include "cStatusPanel.h"
#include "cToolMenus.h"
#include "cWindowSession.h"
#include "cWindowTitle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

using namespace velmar;

namespace quillpad {

const QString TMainForm::UntitledName = UntitledDocumentName();

namespace {
constexpr int kRecoveryDelayMs = 3000; // a recovery copy follows a change after this pause

// Runs a command under the wait cursor.
template <class F> void Busy(F &&command) {
    // Override cursors stack, so each call pushes one wait cursor and pops it once the command
    // returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    command();
    QApplication::restoreOverrideCursor();
}
} // namespace

// --- Creation -------------------------------------------------------------------------

TMainForm::TMainForm(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), m_editorOptionsForm(new TFormEditorOptions(this)),
      m_options(m_editorOptionsForm->Settings()), m_docs(*this, m_history) {
    // Read once and handed to the compiler options, the programmer list and the tool menus, which
    // all look for their files there.
    m_applicationFolder = ApplicationFolder();
    m_compilerOptions.ApplicationFolder = m_applicationFolder;
    setWindowTitle(MainWindowTitlePrefix());
    // Every call below goes through objects that BuildPanels creates, so it must come first.
    BuildPanels();
    // ChooseCompiler runs before SetLongWords reads PBPLUsed from the compiler options.
    m_mcu->ChooseCompiler();
    m_highlighting->SetLongWords(m_compilerOptions.PBPLUsed);
    // The programmer list needs its folder before Load. Its status and failure callbacks then
    // route to the status bar and the results panel.
    m_programmer.ApplicationFolder = m_applicationFolder;
    m_programmer.Load();
    m_programmer.OnStatus = [this](const QString &s) { SetStatus(s); };
    m_programmer.OnFailure = [this](const QString &message, const QStringList &details) {
        ReportFailure(message, details);
    };
    // Devices are loaded before ReadIniSettings sets the stored target processor.
    m_mcu->LoadDevices();
    m_mcu->SelectDevice(QString());
    ReadIniSettings(arguments);
    ApplyEditorOptions();
    // Runs after the session's documents are restored and before the empty check below.
    OfferRecovery();
    // A new untitled document is created only when nothing else was opened, and it gets a header
    // when HeaderAuto is on.
    if (m_docs.Empty()) {
        m_tabs->Open(UntitledName, TDocumentTabs::THow::AsNew);
        if (m_options.HeaderAuto)
            m_documents->InsertHeader();
    }
    SetDialogFont(this);
    m_toolMenus->FindShippedLoader();
    m_toolMenus->RefreshInformationButton();
    RefreshToolMenus();
    m_actions->ApplyToolbarImages(); // the tab size was applied with the stored layout
    m_actions->Action(TCommand::Quintor)->setVisible(m_toolMenus->Tools().QuintorExists());
    m_status->StartUpdateCycle(m_dialogs->UpdateDisplay());
    // The compiler search runs from the event loop one second after the constructor has returned.
    if (m_settings.FirstStart)
        QTimer::singleShot(1000, this, &TMainForm::SearchCompilerOnFirstStart);
}

TMainForm::~TMainForm() {
    // Set first, so any close event arriving during teardown is accepted without questions.
    m_closing = true;
    // The explorer schedule is closed and waited for before anything else is torn down, then the
    // external tools are closed.
    m_schedule->Close();
    m_schedule->Wait();
    m_toolMenus->Tools().CloseAll();
    // The serial-in window borrows the ICD window's terminal: it must go first,
    // whatever order the children would be deleted in.
    m_debugger->ReleaseSerialIn();
    // Documents are released through the editor that created them, so they
    // go while the editors still exist and show none of them.
    disconnect(Editor(), nullptr, this, nullptr);
    // The editor's signals to the window and to the debugger are cut, so clearing the documents
    // cannot call back into parts that are being destroyed.
    disconnect(Editor(), nullptr, m_debugger.get(), nullptr);
    m_docs.Clear();
    m_pane.reset();
    // A clean end: the recovery copies go with the session.
    m_docs.ResetRecovery();
}

void TMainForm::BuildPanels() {
    // The pane is created before the first Editor() call below.
    m_pane = std::make_unique<TEditorPane>(this);
    m_highlighting = std::make_unique<THighlighting>(Editor(), m_applicationFolder, this);
    m_explorer = new TFormExplorer;
    m_results = new TFormResults(m_compilerOptions);
    m_layout = new TMainLayout(*this, Editor(), m_explorer, m_results);
    m_tabs = new TDocumentTabs(m_layout->Tabs(), m_docs, *this);
    m_schedule = new TExplorerSchedule(*m_explorer, this);
    // The compile flow sees the window only through its TCompileView side.
    m_compile =
        std::make_unique<TCompileFlow>(static_cast<TCompileView &>(*this), m_docs,
                                       m_compilerOptions, m_results->Core(), m_programmer, m_ports);
    m_actions = new TMainActions(*this, m_settings);
    m_status = new TStatusPanel(statusBar());
    connect(m_status, &TStatusPanel::AboutRequested, this, [this] { m_dialogs->ShowAbout(); });
    m_mcu =
        new TMcuToolbar(*m_actions, m_compilerOptions, m_ports, *m_schedule, m_applicationFolder);
    m_edit = new TEditMenu(*m_actions, *m_pane, this);
    m_toolMenus =
        std::make_unique<TToolMenus>(*m_actions, m_programmer, *m_mcu, m_applicationFolder);
    m_session = std::make_unique<TWindowSession>(
        TWindowSession::TParts{*this, m_settings, m_history, m_docs, *m_tabs, *this});
    m_documents = std::make_unique<TDocumentCommands>(
        TDocumentCommands::TParts{m_docs, *m_tabs, *this, m_layout->Tabs(), m_history, *m_pane,
                                  m_options, *m_schedule, *m_mcu});
    m_documents->TakeFileDrops(this);
    m_documents->TakeFileDrops(Editor()->viewport());
    WireExplorer();
    WireEditor();
    WireCommands();
    // Built after the commands are wired. The wired lambdas reach it only when they run.
    m_debugger = std::make_unique<TDebuggerBridge>(*this, static_cast<TDebuggerHost &>(*this),
                                                   Editor(), m_mcu->DeviceBox(), m_results,
                                                   m_compilerOptions, *m_actions);
    // The toolbar gets the debugger pointer before the ICD ports load and the port choice is
    // refreshed.
    m_mcu->SetDebugger(m_debugger.get());
    m_debugger->LoadICDPorts();
    RefreshPortChoice();
    m_debugger->UpdateICDEnabled();
    // The last argument tells the dialogs whether the current document is an assembler file. It is
    // evaluated on each call, not once here.
    m_dialogs = new TMainDialogs(*this, Editor(), m_compilerOptions, m_programmer, [this] {
        const TFileItem *it = CurrentFileItem();
        return it && IsAssemblerFile(it->FileName);
    });
    m_dialogs->OnStatus = [this](const QString &s) { SetStatus(s); };
    m_debugger->LimitPanels();
}

void TMainForm::WireExplorer() {
    m_link = new TExplorerLink(
        {*m_explorer, *m_schedule, *m_pane, m_docs, *m_highlighting, *m_status, m_options, *m_mcu},
        this);
    connect(m_explorer, &TFormExplorer::CloseRequested, this, [this] { ShowExplorerPanel(false); });
    connect(m_explorer, &TFormExplorer::IncludeClicked, this, [this](const QString &name) {
        m_documents->OpenInclude(name, m_compilerOptions.Path);
        Editor()->setFocus();
    });
    // A device found while scanning becomes the target processor.
    connect(m_schedule, &TExplorerSchedule::DeviceFound, this, &TMainForm::SetTargetProcessor);
    connect(m_results, &TFormResults::CloseRequested, this, [this] { ShowResultsPanel(false); });
    connect(m_results, &TFormResults::StatusText, this, [this](const QString &s) { SetStatus(s); });
    // The second argument of JumpToItem is ignored; every jump goes through JumpToResult.
    connect(m_results, &TFormResults::JumpToItem, this,
            [this](TResultItem *item, bool) { JumpToResult(item); });
    // While the results panel waits, the status panel blinks and the window repaints.
    m_results->SetWaitCallback([this] {
        m_status->Blink();
        repaint();
    });
}

void TMainForm::WireEditor() {
    QsciScintilla *editor = Editor();
    connect(editor, &QsciScintilla::cursorPositionChanged, this,
            [this](int, int) { UpdateCaretPanel(); });
    // The error line stays highlighted until the caret leaves the place the
    // jump put it (reported with the editor's next update).
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) {
        // Caret moves made by a jump itself are ignored through Jumping(), which JumpToResult sets
        // around its GotoLine.
        if (!m_link->Jumping() && m_pane->CaretLeftHighlight())
            m_pane->ClearHighlight();
    });
    connect(editor, &QsciScintilla::textChanged, this, [this] {
        // Text changes: marks go unless duplicates are being reported.
        if (!m_explorer->HasDuplicates())
            ClearMarks();
        UpdateSaveActions();
        m_link->TextChanged();
        // The timer is single-shot and started only when idle, so a stream of edits stores copies
        // once, 3 seconds after the first change rather than after the last.
        if (!m_recoveryTimer->isActive())
            m_recoveryTimer->start();
    });
    connect(editor, &QsciScintilla::modificationChanged, this,
            [this](bool) { UpdateSaveActions(); });
    // Created before any text can change in this window, since the textChanged lambda above
    // dereferences it.
    m_recoveryTimer = new QTimer(this);
    m_recoveryTimer->setSingleShot(true);
    m_recoveryTimer->setInterval(kRecoveryDelayMs);
    connect(m_recoveryTimer, &QTimer::timeout, this, &TMainForm::StoreRecoveryCopies);
    // Every hooked event reaches EditorKey. The filter returns true only for Ctrl+Tab key presses,
    // so that shortcut switches documents instead of reaching the editor.
    const auto keys = [this](QObject *, QEvent *event) {
        EditorKey(event);
        return event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab &&
               (static_cast<QKeyEvent *>(event)->modifiers() & Qt::ControlModifier);
    };
    // Both the editor and its viewport are hooked, because a scroll area receives keys itself but
    // mouse presses on its viewport.
    HookEvents(editor, keys);
    HookEvents(editor->viewport(), keys);
}

void TMainForm::EditorKey(QEvent *event) {
    // Every key press is reported to the explorer link, and Ctrl+Tab also moves to the next tab. A
    // release passes only its key code, and a mouse press clears the jump highlight.
    if (event->type() == QEvent::KeyPress) {
        m_link->KeyPressed();
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ControlModifier))
            m_tabs->Next();
    } else if (event->type() == QEvent::KeyRelease) {
        m_link->KeyReleased(static_cast<QKeyEvent *>(event)->key());
    } else if (event->type() == QEvent::MouseButtonPress) {
        m_pane->ClearHighlight();
    }
}

// --- Commands ------------------------------------------------------------------------------

void TMainForm::WireCommands() {
    WireFileCommands();
    WireViewCommands();
    WireProjectCommands();
    // ConfirmICDShutdown returns true when the action must not go ahead, which is what Blocked
    // expects.
    m_edit->Blocked = [this] { return ConfirmICDShutdown(); };
    m_documents->Blocked = [this] { return ConfirmICDShutdown(); };
    // After an edit-menu command, the explorer is asked to parse again.
    m_edit->Changed = [this] { m_schedule->RequestParse(false); };
    m_mcu->OnStatus = [this](const QString &text, int icon) { SetStatus(text, icon); };
    m_mcu->DeviceActivated = [this] {
        Editor()->setFocus();
        SelectHighlighter();
    };
    m_mcu->CommandLineEntered = [this] { CompileFromCommandLine(); };
    m_toolMenus->Tools().OnStatus = [this](const QString &s) { SetStatus(s); };
    // Untitled documents report no file, so the tools get an empty name rather than the untitled
    // caption.
    m_toolMenus->ShownFile = [this] {
        const TFileItem *it = CurrentFileItem();
        return it && it->FileName != UntitledName ? it->FileName : QString();
    };
}

void TMainForm::WireFileCommands() {
    TMainActions &a = *m_actions;
    a.On(TCommand::New, [this] { m_documents->New(); });
    a.On(TCommand::Open, [this] { OpenWithDialog(); });
    a.On(TCommand::Save, [this] { SaveDocument(); });
    // SavePage and ClosePage are also added to the tab bar below, and they run the same code as
    // Save and Close.
    a.On(TCommand::SavePage, [this] { SaveDocument(); });
    a.On(TCommand::SaveAs, [this] { m_docs.SaveAs(CurrentIndex()); });
    a.On(TCommand::SaveAll, [this] { SaveAllDocuments(); });
    a.On(TCommand::Close, [this] { m_documents->Close(); });
    a.On(TCommand::ClosePage, [this] { m_documents->Close(); });
    a.On(TCommand::CloseAll, [this] { m_documents->CloseAll(); });
    a.On(TCommand::Exit, [this] { close(); });
    // Binds one print command to one print mode. The file name is read when the command runs, and
    // is empty without a document.
    const auto print = [this, &a](TCommand command, TMainDialogs::TPrint what) {
        a.On(command, [this, what] {
            const TFileItem *it = CurrentFileItem();
            m_dialogs->Print(what, it ? it->FileName : QString());
        });
    };
    print(TCommand::PrintSetup, TMainDialogs::TPrint::Setup);
    print(TCommand::PrintPreview, TMainDialogs::TPrint::Preview);
    print(TCommand::Print, TMainDialogs::TPrint::WithDialog);
    print(TCommand::PrintAll, TMainDialogs::TPrint::All);
    // The encoding and reopen menus are rebuilt each time they open, from the current document and
    // the history.
    connect(a.Menu(TMenuId::Encoding), &QMenu::aboutToShow, this, [this] {
        FillEncodingMenu(m_actions->Menu(TMenuId::Encoding), CurrentFileItem(),
                         [this](const QByteArray &page) { ReopenWithEncoding(page); });
    });
    connect(a.Menu(TMenuId::File), &QMenu::aboutToShow, this, [this] {
        FillReopenMenu(m_actions->Menu(TMenuId::Reopen), m_history.Items(),
                       [this](const QString &name) { m_documents->Reopen(name); });
        RefreshToolMenus();
    });
    m_layout->Tabs()->addAction(a.Action(TCommand::SavePage));
    m_layout->Tabs()->addAction(a.Action(TCommand::ClosePage));
}

void TMainForm::WireViewCommands() {
    TMainActions &a = *m_actions;
    // Each panel toggles against what the layout shows now, not against the action's check state.
    a.On(TCommand::Explorer, [this] { ShowExplorerPanel(!m_layout->ExplorerShown()); });
    a.On(TCommand::Results, [this] { ShowResultsPanel(!m_layout->ResultsShown()); });
    a.On(TCommand::CompilerOptions, [this] { ShowCompilerOptions(); });
    a.On(TCommand::EditorOptions, [this] { ShowEditorOptions(); });
    a.On(TCommand::LargeTabs, [this] { ApplyTabSize(); });
    a.On(TCommand::HelpTopics, [] { OpenIdeHelp(QString()); });
    a.On(TCommand::Forum, [] { TMainDialogs::OpenForum(); });
    a.On(TCommand::About, [this] { m_dialogs->ShowAbout(); });
    // m_debugger is tested because it is created after this wiring.
    a.DebuggerAvailable = [this] { return m_debugger && m_debugger->ModelExists(); };
    a.ImagesApplied = [this](bool grey) {
        if (m_debugger)
            m_debugger->SetGreyIcons(grey);
    };
    // The check marks are synced when the menu opens, because the panels can also be closed by
    // their own buttons.
    connect(a.Menu(TMenuId::View), &QMenu::aboutToShow, this, [this, &a] {
        a.Action(TCommand::Explorer)->setChecked(m_layout->ExplorerShown());
        a.Action(TCommand::Results)->setChecked(m_layout->ResultsShown());
        RefreshToolMenus();
    });
    connect(a.Menu(TMenuId::Help), &QMenu::aboutToShow, this, [this] { RefreshToolMenus(); });
}

void TMainForm::WireProjectCommands() {
    TMainActions &a = *m_actions;
    a.On(TCommand::Compile, [this] { CompileCommand(); });
    a.On(TCommand::CompileProgram, [this] { CompileProgramCommand(); });
    a.On(TCommand::Program, [this] { ProgramCommand(); });
    // The two ICD compile commands differ only in the flag, which is true for the
    // compile-and-program one.
    a.On(TCommand::ICDCompile, [this] { m_debugger->ICDCompileClick(false); });
    a.On(TCommand::ICDCompileProgram, [this] { m_debugger->ICDCompileClick(true); });
    a.OnToggle(TCommand::Run, [this](bool on) { m_debugger->ICDRunClick(on); });
    a.On(TCommand::Stop, [this] { m_debugger->ICDStopClick(); });
    a.OnToggle(TCommand::Pause, [this](bool on) { m_debugger->ICDPauseClick(on); });
    a.On(TCommand::Step, [this] { m_debugger->ICDStepClick(); });
    a.On(TCommand::Breakpoint, [this] { m_debugger->ICDBreakpointClick(); });
    a.OnToggle(TCommand::Animate, [this](bool on) { m_debugger->ICDAnimateClick(on); });
    connect(a.Menu(TMenuId::Compiler), &QMenu::aboutToShow, this, [this] {
        // After a compiler change from the menu, the devices reload before CompilerChanged updates
        // long words and the title.
        FillCompilerMenu(m_actions->Menu(TMenuId::Compiler), m_compilerOptions, [this] {
            m_mcu->LoadDevices();
            CompilerChanged();
            m_toolMenus->RefreshInformationButton();
            repaint();
        });
    });
    connect(a.Menu(TMenuId::Programmer), &QMenu::aboutToShow, this, [this] {
        FillProgrammerMenu(
            m_actions->Menu(TMenuId::Programmer), m_programmer,
            [this] {
                // Installing goes through the dialogs. Choosing a name saves the list right after
                // a successful selection; both paths refresh the information button.
                m_dialogs->AddProgrammer();
                m_toolMenus->RefreshInformationButton();
            },
            [this] {
                m_programmer.Save();
                m_toolMenus->RefreshInformationButton();
            });
    });
}

void TMainForm::RefreshToolMenus() {
    // When PrinterInstalledHook is set, it replaces the real printer check.
    m_toolMenus->Refresh(PrinterInstalledHook ? PrinterInstalledHook() : PrinterInstalled());
}

// --- Dialogs and services ----------------------------------------------------------------

void TMainForm::ShowCompilerOptions() {
    // Refused while the ICD must keep running. On OK, the settings are saved and the devices
    // reload only if the compiler folder changed. The ICD state, the information button and the
    // title are refreshed whether or not OK was pressed.
    if (ConfirmICDShutdown())
        return;
    if (m_dialogs->Options().Execute()) {
        m_dialogs->Options().SaveSettings();
        if (m_dialogs->Options().CompilerFolderChanged())
            m_mcu->LoadDevices();
        CompilerChanged();
        repaint();
    }
    m_debugger->UpdateICDEnabled();
    m_toolMenus->RefreshInformationButton();
    UpdateTitle();
}

void TMainForm::ShowEditorOptions() {
    if (ConfirmICDShutdown())
        return;
    // The dialog edits the settings the window runs on; the highlighter as
    // shown now is where it starts.
    m_highlighting->CopyTo(m_options);
    if (m_editorOptionsForm->Execute()) {
        m_editorOptionsForm->SaveToRegistry();
        ApplyEditorOptions();
        UpdateTitle();
    } else {
        // On cancel, ShareAttributes runs instead of applying the edited options.
        m_highlighting->ShareAttributes();
    }
    m_toolMenus->RefreshInformationButton();
}

void TMainForm::SearchCompilerOnFirstStart() {
    // Searches only when no compiler exists yet, and requests a parse after a successful search.
    if (!m_compilerOptions.CompilerExists() && SearchCompilerFolder())
        m_schedule->RequestParse(false);
}

bool TMainForm::SearchCompilerFolder() {
    QString folder;
    // A cancelled or failed search leaves the compiler settings alone and returns false.
    if (!m_dialogs->SearchCompilerFolder(folder))
        return false;
    m_compilerOptions.SetCompilerFolder(folder);
    m_mcu->LoadDevices();
    CompilerChanged();
    return true;
}

QMenu *TMainForm::EditorPopupMenu(int line) {
    // Parented to the window, so it lives until the window goes unless the caller deletes it.
    auto *menu = new QMenu(this);
    m_edit->UpdateActions();
    const TFileItem *it = CurrentFileItem();
    // A breakpoint on this line of the current file adds its properties entry above the standard
    // entries.
    if (it && m_debugger->HasBreakpoint(it->FileName, line)) {
        connect(menu->addAction(QStringLiteral("Brea&kpoint Properties...")), &QAction::triggered,
                this, [this, line] { m_debugger->BreakpointPropertiesClick(line); });
        menu->addSeparator();
    }
    m_actions->FillEditorPopup(menu, m_layout->ExplorerShown());
    return menu;
}

// --- Settings (the INI file) -------------------------------------------------------------

void TMainForm::ReadIniSettings(const QStringList &arguments) {
    // Runs in order: window and layout, toolbar lock and tab size, target processor, stored
    // documents, the command-line file, then a device scan and a title update.
    m_session->RestoreWindow();
    // The panels are shown by their commands only, whatever the layout held.
    m_debugger->HidePanels();
    m_actions->ApplyToolbarLock();
    ApplyTabSize();
    SetTargetProcessor(m_settings.Target);
    if (m_options.OpenLastFile)
        m_session->RestoreDocuments([this] {
            UpdateTitle();
            SetStatus(QStringLiteral("Ready"), TStatusPanel::siReady);
        });
    if (!arguments.isEmpty())
        m_compile->SetFloppyWarning(m_session->OpenCommandLineFile(arguments));
    m_schedule->RequestDeviceScan();
    UpdateTitle();
}

void TMainForm::UpdateTitle() {
    const QString v = m_dialogs->CompilerVersionText();
    const TFileItem *it = CurrentFileItem();
    // m_titleModified caches the shown mark: it is 1 only when the shown document is the selected
    // one and the editor is modified. Without a document it keeps its last value.
    if (it)
        m_titleModified = m_docs.Shown() == CurrentIndex() && EditorModified() ? 1 : 0;
    // The NoVersion value shows as no version. FullTitleFilename picks the full path or the short
    // name. The last field is true for binary files and read-only files.
    setWindowTitle(MainWindowTitle(
        {v == TCompilerOptions::NoVersion ? QString() : v, m_compilerOptions.IsStandIn(),
         it != nullptr, it ? (m_options.FullTitleFilename ? it->FileName : it->Name) : QString(),
         m_titleModified == 1, it && (it->Binary || IsReadOnlyFile(it->FileName))}));
}

void TMainForm::RefreshTitleMark() {
    const int modified =
        CurrentFileItem() && m_docs.Shown() == CurrentIndex() && EditorModified() ? 1 : 0;
    // Rebuilds the title only when the mark would change, for example from 0 to 1 on the first
    // edit, so keystrokes after that cost no rebuild.
    if (modified != m_titleModified)
        UpdateTitle();
}

void TMainForm::UpdateCaretPanel() {
    int line = 0, col = 0;
    // getCursorPosition reports a zero-based line and index, and ShowCaret gets them unchanged.
    Editor()->getCursorPosition(&line, &col);
    m_status->ShowCaret(line, col);
}

void TMainForm::UpdateEncodingPanel() {
    const TFileItem *it = CurrentFileItem();
    // No document gives an empty panel. A binary document shows a fixed read-only text instead of
    // an encoding name.
    m_status->ShowEncoding(!it          ? QString()
                           : it->Binary ? QStringLiteral("Binary, read-only")
                                        : it->Encoding.DisplayName());
}

void TMainForm::ApplyEditorOptions() {
    m_highlighting->Apply(m_options);
    // A tab row cannot wrap: scroll buttons and the list button keep every
    // tab reachable whatever the "wrap tabs" option says.
    m_layout->Tabs()->setUsesScrollButtons(true);
    m_pane->ApplyOptions(m_options);
    m_highlighting->ApplyAttributes();
}

void TMainForm::ApplyTabSize() {
    // The layout returns the tab height it applied, and the debugger's panels take the same
    // height.
    const int height = m_layout->ApplyTabSize(m_settings.LargeTabs);
    if (m_debugger)
        m_debugger->SetTabHeight(height);
}

void TMainForm::SelectHighlighter() {
    const TFileItem *it = CurrentFileItem();
    if (!it)
        return;
    // The palette starts from the explorer's own each time, so leaving an assembler file restores
    // the normal Base colour.
    QPalette tree = m_explorer->palette();
    // The tree's viewport paints with the Base role: beside assembler it takes the button face.
    if (m_highlighting->Select(it->FileName, m_mcu->Device()))
        tree.setColor(QPalette::Base, tree.color(QPalette::Button));
    m_explorer->Tree()->setPalette(tree);
}

void TMainForm::closeEvent(QCloseEvent *e) {
    // During teardown, closing is accepted without questions; otherwise FormClose decides.
    if (m_closing || FormClose())
        e->accept();
    else
        e->ignore();
}

bool TMainForm::FormClose() {
    // A running debugger is asked about first; closing it waits for its worker.
    if (ConfirmICDShutdown())
        return false;
    const TFileItem *it = CurrentFileItem();
    // Recorded before the tabs close, so the session can reopen the document that was current at
    // close time.
    m_currentAtClose = it ? it->FileName : QString();
    if (!m_tabs->CloseAll(true)) {
        // Something stayed open: show the selected document again.
        if (!m_docs.Empty() && m_docs.Shown() != CurrentIndex())
            ShowSelected();
        return false;
    }
    // Session, compiler and explorer settings are saved only after every tab has closed. m_closing
    // then marks the close as decided.
    m_session->Save(m_currentAtClose, m_mcu->Device());
    m_mcu->SaveCompilerSettings([this] { m_dialogs->Options().SaveSettings(); });
    m_layout->SaveExplorerSettings();
    m_closing = true;
    m_schedule->Close();
    return true;
}

// --- Documents ---------------------------------------------------------------------------

void TMainForm::UpdateSaveActions() {
    const bool mod = EditorModified();
    // The editor's modified flag belongs to the shown document, so it is copied into the item only
    // when the selected tab is the shown one.
    if (TFileItem *it = CurrentFileItem(); it && m_docs.Shown() == CurrentIndex())
        it->Modified = mod;
    m_actions->SetEnabled(TCommand::Save, mod);
    m_actions->SetEnabled(TCommand::SavePage, mod);
    // Save All stays enabled when any item is modified. For example, one edited background tab
    // keeps it on while the shown document is clean.
    bool any = false;
    for (int i = 0; i < TabCount(); ++i)
        any = any || m_docs.Item(i)->Modified;
    m_actions->SetEnabled(TCommand::SaveAll, any);
    m_tabs->RefreshMarks();
    RefreshTitleMark();
    m_edit->UpdateActions();
}

void TMainForm::OpenWithDialog() {
    if (ConfirmICDShutdown())
        return;
    // When OpenDialogHook is set, it replaces the file dialog. The dialog starts in the last
    // folder opened from, or in the default source folder before the first open.
    const QString name = OpenDialogHook ? OpenDialogHook()
                                        : m_dialogs->AskOpenName(m_lastOpenFolder.isEmpty()
                                                                     ? m_options.DefaultSourceFolder
                                                                     : m_lastOpenFolder);
    // An empty name opens nothing and leaves m_lastOpenFolder as it was.
    if (name.isEmpty())
        return;
    m_lastOpenFolder = QFileInfo(name).absolutePath();
    m_documents->Open(name);
}

void TMainForm::OpenRequested(const QStringList &files) {
    // Names that are not existing files are skipped without a message. The window is restored and
    // raised even if nothing was opened.
    for (const QString &f : files)
        if (QFileInfo(f).isFile())
            m_documents->Open(f);
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

bool TMainForm::ReopenWithEncoding(const QByteArray &codePage) {
    // On failure nothing is refreshed and false is returned.
    if (!m_docs.ReopenWithEncoding(codePage))
        return false;
    UpdateTitle();
    UpdateEncodingPanel();
    m_schedule->RequestParse(false);
    return true;
}

void TMainForm::OfferRecovery() {
    // The recovery store is set up in the user data folder's Recovery subfolder before recovered
    // copies are offered.
    m_docs.SetRecovery(
        std::make_unique<TRecoveryStore>(QuillpadUserDataFolder() + QStringLiteral("/Recovery")));
    m_docs.OfferRecovery();
}

// --- TDocumentTabsHost: the window around a tab switch ------------------------------------

void TMainForm::StoreShown() {
    // Does nothing when no valid document is shown, for example when Shown() is -1.
    if (m_docs.Shown() < 0 || m_docs.Shown() >= TabCount())
        return;
    TFileItem *it = m_docs.Item(m_docs.Shown());
    // The command line, caret, modified flag and explorer expansion are saved into the item before
    // another document replaces it.
    it->CommandLine = m_mcu->CommandLine()->text();
    m_pane->StoreCaret(*it);
    it->Modified = EditorModified();
    m_explorer->SaveExpansion(it->Folding);
}

void TMainForm::ShowItem(TFileItem &item) {
    m_pane->Show(item, m_options);
    m_mcu->ShowCommandLine(item.CommandLine);
    // The lexer restyles after the pane has shown the item's text.
    m_highlighting->Lexer()->Restyle();
    // Breakpoints and the debugger's line belong to files, not to documents.
    if (m_debugger)
        m_debugger->RefreshICDMarks(&item);
}

void TMainForm::ShowSelected() {
    TFileItem *it = CurrentFileItem();
    if (!it)
        return;
    // The disk check runs before the item is shown. SetShown then records the selection as shown,
    // and UpdateSaveActions and UpdateTitle compare against it.
    m_docs.CheckChangedOnDisk(it);
    ShowItem(*it);
    m_docs.SetShown(CurrentIndex());
    SelectHighlighter();
    UpdateSaveActions();
    UpdateTitle();
    UpdateEncodingPanel();
    UpdateCaretPanel();
    ClearMarks();
    m_schedule->RequestParse(true);
    m_schedule->RequestDeviceScan();
}

void TMainForm::BeforeOpen() {
    ClearMarks();
    ShowResultsPanel(false);
}

void TMainForm::Opened(TFileItem &) {
    SelectHighlighter();
    UpdateTitle();
    UpdateCaretPanel();
    UpdateSaveActions();
    m_schedule->RequestParse(true);
    SetStatus(QStringLiteral("Ready"), TStatusPanel::siReady);
    UpdateEncodingPanel();
}

// --- Marks and jumps --------------------------------------------------------------------

void TMainForm::JumpToResult(TResultItem *item) {
    // Plain results carry no place and are ignored.
    if (!item || item->Kind == TResultKind::Plain)
        return;
    const TFileItem *cur = CurrentFileItem();
    if (!item->File.isEmpty() && cur && !SameFile(item->File, cur->FileName)) {
        // A result in another file is looked up near the current document's folder and along the
        // compiler path.
        const QString found = FindNearFile(item->File, cur->Folder, m_compilerOptions.Path);
        if (found.isEmpty()) {
            // Its line is not a line of the document shown.
            SetStatus(QStringLiteral("Unable to locate ") + item->File);
            return;
        }
        // The file is opened only when the found name differs from the current document.
        if (!SameFile(found, cur->FileName)) {
            // Opening the file must not take the compile's result off the status bar.
            const QString status = m_status->Text(TStatusPanel::Message);
            const int icon = m_status->Icon();
            m_tabs->Show(found, TDocumentTabs::THow::FromDisk);
            SetStatus(status, icon);
        }
    }
    if (item->Line >= 0) {
        // SetJumping brackets the move, so the update handler in WireEditor does not clear the
        // highlight that was just set.
        m_link->SetJumping(true);
        m_pane->GotoLine(item->Line);
        m_pane->Highlight(qMax(1, item->Line));
        m_link->SetJumping(false);
    }
    Editor()->setFocus();
}

// --- Panels -------------------------------------------------------------------------------

// --- Compile and program ---------------------------------------------------------------------

void TMainForm::CompileCommand() {
    // Compiling waits while the explorer schedule is scanning; programming alone does not check
    // the scan.
    if (!ConfirmICDShutdown() && !m_schedule->Scanning())
        m_compile->CompileCommand();
}

void TMainForm::CompileProgramCommand() {
    if (!ConfirmICDShutdown() && !m_schedule->Scanning())
        m_compile->CompileProgramCommand();
}

void TMainForm::ProgramCommand() {
    if (!ConfirmICDShutdown())
        m_compile->ProgramCommand();
}

void TMainForm::CompileFromCommandLine() {
    if (ConfirmICDShutdown() || m_schedule->Scanning())
        return;
    // After compiling from the command line, focus returns to its box with the cursor at the end.
    m_compile->CompileCommand();
    QLineEdit *line = m_mcu->CommandLine();
    line->setFocus();
    line->setCursorPosition(int(line->text().size()));
}

void TMainForm::ReportFailure(const QString &message, const QStringList &details) {
    // The message is added with true and each detail with false and four spaces of indent, and
    // then the panel is shown.
    SetStatus(message, TStatusPanel::siFailed);
    m_results->Core().AddNotice(message, true);
    for (const QString &d : details)
        m_results->Core().AddNotice(QStringLiteral("    ") + d, false);
    m_results->ShowEntries();
    ShowResultsPanel(true);
}

// --- TDocumentView: what the document rules show and ask ---------------------------------

TMsgResult TMainForm::Ask(const QString &title, const QString &text, TMsgKind kind, int buttons) {
    return MessageDlg(this, title, text, kind, buttons);
}

bool TMainForm::AskSaveName(const TFileItem &item, const QStringList &filters, QString &name,
                            int &filter) {
    // When SaveDialogHook is set, it replaces the dialog, and the filters, default extension and
    // folders go unused.
    if (SaveDialogHook)
        return SaveDialogHook(name, filter);
    return m_dialogs->AskSaveName(item, filters, m_options.PBPDefaultExt, m_docs.LastSaveFolder(),
                                  m_options.DefaultSourceFolder, name, filter);
}

QByteArray TMainForm::Export(const TFileItem &item, bool html, const QString &title) {
    return m_highlighting->Export(item.FileName, item.Doc->Bytes(), html, title, m_mcu->Device());
}

void TMainForm::SavedStateChanged(TFileItem &) {
    // Restarting the idle timer lets the next recovery pass drop the saved document's copy.
    UpdateSaveActions();
    // A saved document's recovery copy goes at the next pass.
    if (!m_recoveryTimer->isActive())
        m_recoveryTimer->start();
}

void TMainForm::Reloaded(TFileItem &item) {
    // Only a reload of the current document refreshes the title and the encoding panel.
    if (&item == CurrentFileItem()) {
        UpdateTitle();
        UpdateEncodingPanel();
    }
}

void TMainForm::Renamed(int index) {
    // The title and highlighter follow only for the current tab, while the tab caption always
    // takes the new file name.
    if (index == CurrentIndex())
        UpdateTitle();
    m_tabs->SetCaption(index, CaptionAfterSaveAs(m_docs.Item(index)->FileName));
    RefreshTitleMark();
    if (index == CurrentIndex())
        SelectHighlighter();
}

TFileItem *TMainForm::ShowFile(const QString &fileName, bool asNew) {
    // Returns whatever item is current after the show.
    m_tabs->Show(fileName, asNew ? TDocumentTabs::THow::AsNew : TDocumentTabs::THow::FromDisk);
    return CurrentFileItem();
}

void TMainForm::Recovered(TFileItem &) {
    UpdateEncodingPanel();
    UpdateSaveActions();
}

// --- TCompileView: what the compile and program commands show and ask ----------------------

void TMainForm::CompilerChanged() {
    m_highlighting->SetLongWords(m_compilerOptions.PBPLUsed);
    UpdateTitle();
}

void TMainForm::ShowEntries() {
    m_results->ShowEntries();
}

void TMainForm::RepaintEditor() {
    Editor()->repaint();
}

// --- TDebuggerHost: what the debugger asks of the window ----------------------------------------

void TMainForm::DocumentsRewritten() {
    // After the debugger writes files, every tab rereads its file times, so the next on-disk check
    // compares against the rewritten files.
    for (int i = 0; i < TabCount(); ++i)
        m_docs.Item(i)->ReadTimes();
}

void TMainForm::ShowStatus(const QString &text, TStatus status) {
    // Maps each TStatus onto a status-panel icon; Keep calls SetStatus without one.
    switch (status) {
    case TStatus::Keep:
        return SetStatus(text);
    case TStatus::Ready:
        return SetStatus(text, TStatusPanel::siReady);
    case TStatus::Busy:
        return SetStatus(text, TStatusPanel::siBusy);
    case TStatus::Failed:
        return SetStatus(text, TStatusPanel::siFailed);
    }
}

void TMainForm::ShowFileLine(const QString &file, int line) {
    const TFileItem *cur = CurrentFileItem();
    // Returns without moving when a named file is neither current, nor open, nor on disk. An empty
    // name means the current document, and only the line moves.
    if (!file.isEmpty() && (!cur || !SameFile(cur->FileName, file)) && !m_docs.IsOpen(file) &&
        !QFileInfo(file).isFile())
        return;
    if (!file.isEmpty() && (!cur || !SameFile(cur->FileName, file)))
        m_tabs->Show(file, TDocumentTabs::THow::FromDisk);
    m_pane->GotoLine(line);
}

} // namespace quillpad
