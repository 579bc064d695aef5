#include "UnitMain.h"

#include "UnitAbout.h"
#include "UnitAddProgrammer.h"
#include "UnitEditorOptions.h"
#include "UnitExplorer.h"
#include "UnitFolderSearch.h"
#include "UnitHint.h"
#include "UnitOptions.h"
#include "UnitPreview.h"
#include "UnitResults.h"
#include "cCompilerMenu.h"
#include "cEditCommands.h"
#include "cEditFind.h"
#include "cEditorPane.h"
#include "cEventHook.h"
#include "cExplorerSchedule.h"
#include "cExporter.h"
#include "cExternalTools.h"
#include "cFileIO.h"
#include "cFileNames.h"
#include "cFolders.h"
#include "cHelp.h"
#include "cMainActions.h"
#include "cMainDialogs.h"
#include "cMessageBox.h"
#include "cPaths.h"
#include "cPicLexer.h"
#include "cProgrammerMenu.h"
#include "cRecovery.h"
#include "cSerialDevice.h"
#include "cSettings.h"
#include "cShellPlatform.h"
#include "cStartupFiles.h"
#include "cStatusPanel.h"
#include "cTabControl.h"
#include "cUpdate.h"
#include "cUpdateDisplay.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <Qsci/qsciscintilla.h>

using namespace velmar;

namespace quillpad {

const QString TMainForm::TitlePrefix = QStringLiteral("Velmar Studio Plus - PICBASIC PRO ");
const QString TMainForm::UntitledName = UntitledDocumentName();

namespace {
constexpr int kRecoveryDelayMs = 3000; // a recovery copy follows a change after this pause

// The editor's font: the chosen family when it is installed, else the
// desktop's fixed-width font (DejaVu Sans Mono on Debian) rather than whatever
// thin face the font matcher would put in its place.
QFont EditorFont(const QString &family, int pointSize) {
    QFont font;
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        font = QFont(family, pointSize);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(pointSize);
    }
    font.setStyleHint(QFont::Monospace);
    return font;
}

// Runs a command under the wait cursor.
template <class F> void Busy(F &&command) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    command();
    QApplication::restoreOverrideCursor();
}
} // namespace

// --- Creation -------------------------------------------------------------------------

TMainForm::TMainForm(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), m_editorOptionsForm(new TFormEditorOptions(this)),
      m_options(m_editorOptionsForm->Settings()), m_docs(*this, m_history) {
    m_applicationFolder = ApplicationFolder();
    m_compilerOptions.ApplicationFolder = m_applicationFolder;
    setWindowTitle(TitlePrefix);
    BuildPanels();
    ChooseCompiler();
    m_programmer.ApplicationFolder = m_applicationFolder;
    m_programmer.Load();
    m_programmer.OnStatus = [this](const QString &s) { SetStatus(s); };
    m_programmer.OnFailure = [this](const QString &message, const QStringList &details) {
        ReportFailure(message, details);
    };
    LoadTargetPICCombo();
    SetTargetProcessor(QString());
    ReadIniSettings(arguments);
    ApplyEditorOptions();
    OfferRecovery();
    if (m_docs.Empty()) {
        m_tabs->Open(UntitledName, TDocumentTabs::THow::AsNew);
        if (m_options.HeaderAuto)
            InsertHeader();
    }
    SetDialogFont(this);
    FindShippedLoader();
    RefreshInformationButton();
    RefreshToolMenus();
    m_actions->ApplyToolbarImages(); // the tab size was applied with the stored layout
    m_actions->Action(TCommand::Quintor)->setVisible(m_tools->QuintorExists());
    m_status->StartUpdateCycle(m_dialogs->UpdateDisplay());
    if (m_settings.FirstStart)
        QTimer::singleShot(1000, this, &TMainForm::SearchCompilerOnFirstStart);
}

TMainForm::~TMainForm() {
    m_closing = true;
    m_schedule->Close();
    m_schedule->Wait();
    m_tools->CloseAll();
    // The serial-in window borrows the ICD window's terminal: it must go first,
    // whatever order the children would be deleted in.
    m_debugger->ReleaseSerialIn();
    // Documents are released through the editor that created them, so they
    // go while the editors still exist and show none of them.
    disconnect(Editor(), nullptr, this, nullptr);
    disconnect(Editor(), nullptr, m_debugger.get(), nullptr);
    m_docs.Clear();
    m_pane.reset();
    // A clean end: the recovery copies go with the session.
    m_docs.ResetRecovery();
}

void TMainForm::ChooseCompiler() {
    m_compilerOptions.LoadSettings();
    m_compilerOptions.LocateCompiler();
    if (!m_compilerOptions.CompilerExists()) {
        // No outside compiler configured or found: the suite's own compiler velc,
        // shipped beside the IDE, builds the programs.
        const QString own = m_applicationFolder + QStringLiteral("/velc");
        if (QFileInfo(own + QStringLiteral("/velc")).isFile()) {
            m_configuredCompiler = {m_compilerOptions.Path, m_compilerOptions.Filename};
            m_standInFallback = true;
            m_compilerOptions.Path = own;
            m_compilerOptions.Filename = QStringLiteral("velc");
        }
    }
    m_basic.SetLongWords(m_compilerOptions.PBPLUsed);
}

void TMainForm::FindShippedLoader() {
    // A loader that ships beside the IDE is found there without a search.
    TProgrammerObject *loader = m_programmer.FindByName(TProgrammer::LoaderName);
    if (!loader)
        return;
    const QString shipped = m_applicationFolder + QStringLiteral("/VXLoader");
    if (!QFileInfo(loader->Path + QLatin1Char('/') + loader->Filename).isFile() &&
        QFileInfo(shipped + QLatin1Char('/') + loader->Filename).isFile()) {
        loader->Path = shipped;
        if (loader->DisplayName.compare(m_programmer.Current.DisplayName, Qt::CaseInsensitive) == 0)
            m_programmer.Current.Path = shipped;
        m_programmer.Save();
    }
}

void TMainForm::BuildPanels() {
    m_pane = std::make_unique<TEditorPane>(this);
    setAcceptDrops(true);
    m_lexer = new TPicLexer(m_basic, m_asm, this);
    Editor()->setLexer(m_lexer);
    m_tabControl = new TQRVTabControl;
    m_tabControl->SetBorderWidth(0);
    m_tabControl->SetThemeAware(false);
    m_tabControl->SetTabHeight(27);
    m_tabControl->SetPage(Editor());
    m_tabControl->Tabs()->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_tabControl->Tabs()->setTabsClosable(true);
    m_tabs = new TDocumentTabs(m_tabControl->Tabs(), m_docs, *this);
    m_explorer = new TFormExplorer;
    m_schedule = new TExplorerSchedule(*m_explorer, this);
    m_results = new TFormResults(m_compilerOptions);
    m_compile =
        std::make_unique<TCompileFlow>(static_cast<TCompileView &>(*this), m_docs,
                                       m_compilerOptions, m_results->Core(), m_programmer, m_ports);
    BuildSplitters();
    m_asmExt = ReadAssemblerExtensions(m_applicationFolder);
    m_actions = new TMainActions(*this, m_settings);
    m_status = new TStatusPanel(statusBar());
    connect(m_status, &TStatusPanel::AboutRequested, this, [this] { m_dialogs->ShowAbout(); });
    WireExplorer();
    WireSchedule();
    WireEditor();
    WireFileCommands();
    WireEditCommands();
    WireViewCommands();
    WireProjectCommands();
    WireExternalTools();
    WireMcuToolbar();
    m_debugger =
        std::make_unique<TDebuggerBridge>(*this, static_cast<TDebuggerHost &>(*this), Editor(),
                                          TargetCombo(), m_results, m_compilerOptions, *m_actions);
    m_debugger->LoadICDPorts();
    RefreshPortChoice();
    m_debugger->UpdateICDEnabled();
    m_dialogs = new TMainDialogs(*this, Editor(), m_compilerOptions, m_programmer, [this] {
        const TFileItem *it = CurrentFileItem();
        return it && IsAssemblerFile(it->FileName);
    });
    m_dialogs->OnStatus = [this](const QString &s) { SetStatus(s); };
    m_debugger->LimitPanels();
}

// The explorer beside the tabs, the results below both.
void TMainForm::BuildSplitters() {
    m_hSplit = new QSplitter(Qt::Horizontal);
    m_hSplit->setHandleWidth(6);
    m_hSplit->addWidget(m_explorer);
    m_hSplit->addWidget(m_tabControl);
    m_hSplit->setStretchFactor(1, 1);
    m_hSplit->setSizes({m_explorer->StoredWidth(), 800});
    // The explorer's edge continues the document tabs' border below its header.
    HookEvents(m_hSplit->handle(1), [this](QObject *watched, QEvent *event) {
        if (event->type() != QEvent::Paint)
            return false;
        auto *handle = static_cast<QWidget *>(watched);
        QPainter p(handle);
        p.fillRect(handle->rect(), handle->palette().window());
        p.setPen(m_tabControl->TabColorBorder());
        p.drawLine(0, std::max(0, m_explorer->HeaderHeight() - 1), 0, handle->height() - 1);
        return true;
    });
    m_explorer->Tree()->setFrameShape(QFrame::NoFrame);
    m_vSplit = new QSplitter(Qt::Vertical);
    m_vSplit->setHandleWidth(6);
    m_vSplit->addWidget(m_hSplit);
    m_vSplit->addWidget(m_results);
    m_vSplit->setStretchFactor(0, 1);
    m_vSplit->setSizes({600, m_results->HeaderHeight() + 114});
    m_results->hide();
    m_explorer->setVisible(m_explorer->StoredVisible());
    setCentralWidget(m_vSplit);
    // A panel dragged down to its minimum stays one pixel above it.
    m_hSplit->setChildrenCollapsible(false);
    m_vSplit->setChildrenCollapsible(false);
    m_explorer->setMinimumWidth(31);
    m_results->setMinimumHeight(37);
}

void TMainForm::WireExplorer() {
    connect(m_explorer, &TFormExplorer::CloseRequested, this, [this] { ShowExplorerPanel(false); });
    connect(m_explorer, &TFormExplorer::DeclarationClicked, this, &TMainForm::GotoDeclaration);
    connect(m_explorer, &TFormExplorer::IncludeClicked, this, &TMainForm::OpenInclude);
    connect(m_explorer, &TFormExplorer::CategoryToggled, this, [this] {
        if (TFileItem *it = CurrentFileItem())
            m_explorer->SaveExpansion(it->Folding);
    });
    connect(m_explorer, &TFormExplorer::SortChanged, this, [this] {
        if (TFileItem *it = CurrentFileItem()) {
            m_explorer->SaveExpansion(it->Folding);
            m_explorer->Refresh(it->Folding);
        }
    });
    connect(m_explorer, &TFormExplorer::BeforeReport, this, [this] {
        if (!m_jumping)
            m_pane->ClearDuplicateMarks();
    });
    connect(m_explorer, &TFormExplorer::Duplicate, this, [this](int, int line) {
        if (!m_jumping)
            m_pane->MarkDuplicate(line);
    });
    connect(m_explorer, &TFormExplorer::AfterReport, this, [this] {
        if (!m_jumping)
            m_status->ShowDuplicates(m_explorer->HasDuplicates());
    });
    connect(m_explorer, &TFormExplorer::Refreshed, this, [this] {
        if (m_options.AutoCorrect)
            m_lexer->Restyle();
    });
    // Identifiers are shown in their declared spelling while AutoCorrect is on.
    m_basic.SetIdentifierHook([this](std::string_view text, std::string &shown) {
        const std::string *s = m_options.AutoCorrect ? m_explorer->LookupSpelling(text) : nullptr;
        if (s)
            shown = *s;
        return s != nullptr;
    });
    connect(m_results, &TFormResults::CloseRequested, this, [this] { ShowResultsPanel(false); });
    connect(m_results, &TFormResults::StatusText, this, [this](const QString &s) { SetStatus(s); });
    connect(m_results, &TFormResults::JumpToItem, this,
            [this](TResultItem *item, bool) { JumpToResult(item); });
    m_results->SetWaitCallback([this] {
        m_status->Blink();
        repaint();
    });
}

void TMainForm::WireSchedule() {
    m_schedule->Shown = [this]() -> QByteArray * {
        TFileItem *it = CurrentFileItem();
        return it && !IsAssemblerFile(it->FileName) ? &it->Folding : nullptr;
    };
    m_schedule->Text = [this] { return m_pane->Bytes(); };
    m_schedule->ScanSource = [this](QString &file, QStringList &devices) {
        const TFileItem *it = CurrentFileItem();
        if (!it)
            return false;
        file = ChangeExtension(it->FileName, QStringLiteral(".asm"));
        for (int i = 0; i < TargetCombo()->count(); ++i)
            devices << TargetCombo()->itemText(i);
        return true;
    };
    connect(m_schedule, &TExplorerSchedule::ParseApplied, this, &TMainForm::ParseApplied);
    connect(m_schedule, &TExplorerSchedule::DeviceFound, this, &TMainForm::SetTargetProcessor);
}

void TMainForm::WireEditor() {
    QsciScintilla *editor = Editor();
    connect(editor, &QsciScintilla::cursorPositionChanged, this,
            [this](int, int) { UpdateCaretPanel(); });
    // The error line stays highlighted until the caret leaves the place the
    // jump put it (reported with the editor's next update).
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) {
        if (!m_jumping && m_pane->CaretLeftHighlight())
            m_pane->ClearHighlight();
    });
    connect(editor, &QsciScintilla::textChanged, this, [this] {
        // Text changes: marks go unless duplicates are being reported.
        if (!m_explorer->HasDuplicates())
            ClearMarks();
        UpdateSaveActions();
        ++m_textChanges;
        m_schedule->RequestParse(false);
        if (!m_recoveryTimer->isActive())
            m_recoveryTimer->start();
    });
    connect(editor, &QsciScintilla::modificationChanged, this,
            [this](bool) { UpdateSaveActions(); });
    connect(editor, &QsciScintilla::selectionChanged, this, &TMainForm::UpdateEditActions);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        m_clipboardHasText = data && data->hasText();
        UpdateEditActions();
    });
    if (const QMimeData *data = QGuiApplication::clipboard()->mimeData())
        m_clipboardHasText = data->hasText();
    m_recoveryTimer = new QTimer(this);
    m_recoveryTimer->setSingleShot(true);
    m_recoveryTimer->setInterval(kRecoveryDelayMs);
    connect(m_recoveryTimer, &QTimer::timeout, this, &TMainForm::StoreRecoveryCopies);
    const auto keys = [this](QObject *, QEvent *event) {
        EditorKey(event);
        return event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab &&
               (static_cast<QKeyEvent *>(event)->modifiers() & Qt::ControlModifier);
    };
    HookEvents(editor, keys);
    HookEvents(editor->viewport(), keys);
}

void TMainForm::EditorKey(QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        m_textChangesAtKey = m_textChanges;
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ControlModifier))
            m_tabs->Next();
    } else if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool nav = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Left ||
                         key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
        // A key that changed the text has requested its parse already.
        if (!nav && m_textChanges == m_textChangesAtKey)
            m_schedule->RequestParse(false);
        else if (m_explorer->HasDuplicates() && !m_schedule->Parsing())
            DrawDuplicateMarks();
    } else if (event->type() == QEvent::MouseButtonPress) {
        m_pane->ClearHighlight();
    }
}

// --- Commands ------------------------------------------------------------------------------

void TMainForm::WireFileCommands() {
    TMainActions &a = *m_actions;
    a.On(TCommand::New, [this] { NewDocument(); });
    a.On(TCommand::Open, [this] { OpenWithDialog(); });
    a.On(TCommand::Save, [this] { SaveDocument(); });
    a.On(TCommand::SavePage, [this] { SaveDocument(); });
    a.On(TCommand::SaveAs, [this] { SaveDocumentAs(CurrentIndex()); });
    a.On(TCommand::SaveAll, [this] { SaveAllDocuments(); });
    a.On(TCommand::Close, [this] { CloseDocument(); });
    a.On(TCommand::ClosePage, [this] { CloseDocument(); });
    a.On(TCommand::CloseAll, [this] { CloseAllDocuments(); });
    a.On(TCommand::Exit, [this] { close(); });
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
    connect(a.Menu(TMenuId::Encoding), &QMenu::aboutToShow, this, &TMainForm::FillEncodingMenu);
    connect(a.Menu(TMenuId::File), &QMenu::aboutToShow, this, [this] {
        FillReopenMenu();
        RefreshToolMenus();
    });
    m_tabControl->Tabs()->addAction(a.Action(TCommand::SavePage));
    m_tabControl->Tabs()->addAction(a.Action(TCommand::ClosePage));
}

void TMainForm::WireEditCommands() {
    TMainActions &a = *m_actions;
    QsciScintilla *editor = Editor();
    // Each editing command: the debugger guard first, the explorer after.
    const auto edit = [this, &a](TCommand command, std::function<bool()> change) {
        a.On(command, [this, change] {
            if (!ConfirmICDShutdown() && change())
                m_schedule->RequestParse(false);
        });
    };
    const auto always = [](std::function<void()> f) { return [f] { return f(), true; }; };
    edit(TCommand::Cut, always([editor] { editor->cut(); }));
    edit(TCommand::Copy, always([editor] { editor->copy(); }));
    edit(TCommand::Paste, always([editor] { editor->paste(); }));
    edit(TCommand::Delete, always([editor] { editor->removeSelectedText(); }));
    a.On(TCommand::SelectAll, [editor] { editor->selectAll(); });
    a.On(TCommand::Undo, [this] { Undo(); });
    a.On(TCommand::Redo, [this] { Redo(); });
    const auto block = [editor](bool (*command)(QsciScintilla *), bool parse) {
        return [editor, command, parse] {
            bool changed = false;
            Busy([&] { changed = command(editor); });
            return changed && parse;
        };
    };
    edit(TCommand::Comment, block(&CommentBlock, true));
    edit(TCommand::Uncomment, block(&UncommentBlock, true));
    edit(TCommand::Indent, block(&IndentBlock, false));
    edit(TCommand::Outdent, block(&OutdentBlock, false));
    ApplyEditorKeys(editor);
    m_find = new TEditFind(editor, this);
    m_find->setParent(this); // goes with the window
    m_find->BeforeCommand = [this] { return ConfirmICDShutdown(); };
    m_find->AfterChange = [this] { m_schedule->RequestParse(false); };
    a.On(TCommand::Find, [this] { m_find->FindClick(); });
    a.On(TCommand::Replace, [this] { m_find->ReplaceClick(); });
    a.On(TCommand::FindNext, [this] { m_find->FindNextClick(); });
    connect(a.Menu(TMenuId::Edit), &QMenu::aboutToShow, this, &TMainForm::UpdateEditActions);
}

void TMainForm::WireViewCommands() {
    TMainActions &a = *m_actions;
    a.On(TCommand::Explorer, [this] { ShowExplorerPanel(m_explorer->isHidden()); });
    a.On(TCommand::Results, [this] { ShowResultsPanel(m_results->isHidden()); });
    a.On(TCommand::CompilerOptions, [this] { ShowCompilerOptions(); });
    a.On(TCommand::EditorOptions, [this] { ShowEditorOptions(); });
    a.On(TCommand::LargeTabs, [this] { ApplyTabSize(); });
    a.On(TCommand::HelpTopics, [] { OpenIdeHelp(QString()); });
    a.On(TCommand::Forum, [] { TMainDialogs::OpenForum(); });
    a.On(TCommand::About, [this] { m_dialogs->ShowAbout(); });
    a.DebuggerAvailable = [this] { return m_debugger && m_debugger->ModelExists(); };
    a.ImagesApplied = [this](bool grey) {
        if (m_debugger)
            m_debugger->SetGreyIcons(grey);
    };
    connect(a.Menu(TMenuId::View), &QMenu::aboutToShow, this, [this, &a] {
        a.Action(TCommand::Explorer)->setChecked(!m_explorer->isHidden());
        a.Action(TCommand::Results)->setChecked(!m_results->isHidden());
        RefreshToolMenus();
    });
    connect(a.Menu(TMenuId::Help), &QMenu::aboutToShow, this, [this] { RefreshToolMenus(); });
}

void TMainForm::WireProjectCommands() {
    TMainActions &a = *m_actions;
    a.On(TCommand::Compile, [this] { CompileCommand(); });
    a.On(TCommand::CompileProgram, [this] { CompileProgramCommand(); });
    a.On(TCommand::Program, [this] { ProgramCommand(); });
    a.On(TCommand::ICDCompile, [this] { m_debugger->ICDCompileClick(false); });
    a.On(TCommand::ICDCompileProgram, [this] { m_debugger->ICDCompileClick(true); });
    a.OnToggle(TCommand::Run, [this](bool on) { m_debugger->ICDRunClick(on); });
    a.On(TCommand::Stop, [this] { m_debugger->ICDStopClick(); });
    a.OnToggle(TCommand::Pause, [this](bool on) { m_debugger->ICDPauseClick(on); });
    a.On(TCommand::Step, [this] { m_debugger->ICDStepClick(); });
    a.On(TCommand::Breakpoint, [this] { m_debugger->ICDBreakpointClick(); });
    a.OnToggle(TCommand::Animate, [this](bool on) { m_debugger->ICDAnimateClick(on); });
    connect(a.Menu(TMenuId::Compiler), &QMenu::aboutToShow, this, [this] {
        FillCompilerMenu(m_actions->Menu(TMenuId::Compiler), m_compilerOptions, [this] {
            LoadTargetPICCombo();
            CompilerChanged();
            RefreshInformationButton();
            repaint();
        });
    });
    connect(a.Menu(TMenuId::Programmer), &QMenu::aboutToShow, this, [this] {
        FillProgrammerMenu(
            m_actions->Menu(TMenuId::Programmer), m_programmer,
            [this] {
                m_dialogs->AddProgrammer();
                RefreshInformationButton();
            },
            [this] {
                m_programmer.Save();
                RefreshInformationButton();
            });
    });
}

void TMainForm::WireExternalTools() {
    m_tools = std::make_unique<TExternalTools>(m_programmer, m_applicationFolder);
    m_tools->OnStatus = [this](const QString &s) { SetStatus(s); };
    TMainActions &a = *m_actions;
    const auto loader = [this, &a](TCommand command, const QString &switchText) {
        a.On(command, [this, switchText] {
            const TFileItem *it = CurrentFileItem();
            m_tools->StartLoader(
                switchText, it && it->FileName != UntitledName ? it->FileName : QString(),
                m_ports.Current(), TargetCombo()->count() > 0, TargetCombo()->currentText());
        });
    };
    loader(TCommand::Loader, QStringLiteral("-iwindow"));
    loader(TCommand::LoaderOptions, QStringLiteral("-ioptions"));
    loader(TCommand::Information, QStringLiteral("-iinformation"));
    a.On(TCommand::LoaderHelp, [this] {
        m_tools->LoaderHelp();
        RefreshInformationButton();
    });
    a.On(TCommand::Linetalk, [this] { m_tools->StartLinetalk(); });
    a.On(TCommand::Quintor, [this] { m_tools->StartQuintor(); });
    a.On(TCommand::Forgemark, [this] { m_tools->StartForgemark(); });
}

void TMainForm::WireMcuToolbar() {
    connect(TargetCombo(), &QComboBox::activated, this, [this](int) {
        Editor()->setFocus();
        SelectHighlighter();
    });
    connect(PortBox(), &QComboBox::activated, this,
            [this](int) { ChoosePort(PortBox()->currentText()); });
    connect(PortBox()->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { ChoosePort(PortBox()->currentText()); });
    HookEvents(CommandLineEdit(), [this](QObject *, QEvent *event) {
        const int key =
            event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event)->key() : 0;
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        CompileFromCommandLine();
        return true;
    });
    // The command line box takes the toolbar's width right of where it starts.
    HookEvents(m_actions->Bar(TToolbar::MCU), [this](QObject *, QEvent *event) {
        if (event->type() == QEvent::Resize) {
            QLineEdit *box = CommandLineEdit();
            if (m_commandLineLeft < 0)
                m_commandLineLeft = box->geometry().left();
            box->setFixedWidth(
                std::max(40, m_actions->Bar(TToolbar::MCU)->width() - m_commandLineLeft - 5));
        }
        return false;
    });
}

void TMainForm::RefreshToolMenus() {
    TMainActions &a = *m_actions;
    a.SetEnabled(TCommand::Linetalk, m_tools->LinetalkExists());
    a.SetEnabled(TCommand::Quintor, m_tools->QuintorExists());
    a.SetEnabled(TCommand::Forgemark, m_tools->ForgemarkExists());
    const bool loader = m_tools->LoaderFileExists();
    for (TCommand c : {TCommand::Loader, TCommand::LoaderOptions, TCommand::LoaderSeparator,
                       TCommand::LoaderHelp})
        a.Action(c)->setVisible(loader);
    a.SetEnabled(TCommand::Forum, !TMainDialogs::ForumAddress().isEmpty());
    const bool printing = PrintingEnabled();
    for (TCommand c :
         {TCommand::PrintSetup, TCommand::PrintPreview, TCommand::Print, TCommand::PrintAll})
        a.SetEnabled(c, printing);
}

bool TMainForm::PrintingEnabled() const {
    return PrinterInstalledHook ? PrinterInstalledHook() : PrinterInstalled();
}

void TMainForm::RefreshInformationButton() {
    if (m_actions && m_tools)
        m_actions->SetEnabled(TCommand::Information, m_tools->InformationEnabled());
}

QsciScintilla *TMainForm::Editor() const {
    return m_pane->Editor();
}

QComboBox *TMainForm::TargetCombo() const {
    return m_actions->TargetBox();
}

QLineEdit *TMainForm::CommandLineEdit() const {
    return m_actions->CommandLine();
}

QComboBox *TMainForm::PortBox() const {
    return m_actions->PortBox();
}

// --- Dialogs and services ----------------------------------------------------------------

void TMainForm::ShowCompilerOptions() {
    if (ConfirmICDShutdown())
        return;
    if (m_dialogs->Options().Execute()) {
        m_dialogs->Options().SaveSettings();
        if (m_dialogs->Options().CompilerFolderChanged())
            LoadTargetPICCombo();
        CompilerChanged();
        repaint();
    }
    m_debugger->UpdateICDEnabled();
    RefreshInformationButton();
    UpdateTitle();
}

void TMainForm::ShowEditorOptions() {
    if (ConfirmICDShutdown())
        return;
    // The dialog edits the settings the window runs on; the highlighter as
    // shown now is where it starts.
    m_options.Highlighter.Assign(m_basic);
    m_options.Highlighter.SetKeywordCase(m_basic.KeywordCase());
    if (m_editorOptionsForm->Execute()) {
        m_editorOptionsForm->SaveToRegistry();
        ApplyEditorOptions();
        UpdateTitle();
    } else {
        m_asm.ShareAttributes(m_basic);
        m_asm.SetKeywordCase(m_basic.KeywordCase());
    }
    RefreshInformationButton();
}

void TMainForm::SearchCompilerOnFirstStart() {
    if (!m_compilerOptions.CompilerExists() && SearchCompilerFolder())
        m_schedule->RequestParse(false);
}

bool TMainForm::SearchCompilerFolder() {
    QString folder;
    if (!TFormFolderSearch::Search(this,
                                   QStringLiteral("Searching for PICBASIC folder, please wait..."),
                                   m_compilerOptions.CandidateNames(), folder))
        return false;
    m_compilerOptions.SetCompilerFolder(folder);
    LoadTargetPICCombo();
    CompilerChanged();
    return true;
}

QMenu *TMainForm::EditorPopupMenu(int line) {
    auto *menu = new QMenu(this);
    UpdateEditActions();
    const TFileItem *it = CurrentFileItem();
    if (it && m_debugger->HasBreakpoint(it->FileName, line)) {
        connect(menu->addAction(QStringLiteral("Brea&kpoint Properties...")), &QAction::triggered,
                this, [this, line] { m_debugger->BreakpointPropertiesClick(line); });
        menu->addSeparator();
    }
    m_actions->FillEditorPopup(menu, !m_explorer->isHidden());
    return menu;
}

// --- Settings (the INI file) -------------------------------------------------------------

void TMainForm::ReadIniSettings(const QStringList &arguments) {
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size()
                                                          : QSize(1024, 768);
    m_settings.Load(screen.width(), screen.height());
    setGeometry(m_settings.Left, m_settings.Top, m_settings.Width, m_settings.Height);
    if (m_settings.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (!m_settings.ToolbarLayout.isEmpty())
        restoreState(m_settings.ToolbarLayout);
    // The panels are shown by their commands only, whatever the layout held.
    m_debugger->HidePanels();
    m_actions->ApplyToolbarLock();
    ApplyTabSize();
    // The history as stored, most recent first.
    QStringList hist = m_settings.History;
    std::reverse(hist.begin(), hist.end());
    for (const QString &h : hist)
        m_history.Add(h);
    SetTargetProcessor(m_settings.Target);
    if (m_options.OpenLastFile && m_settings.HasFileItems)
        RestoreSession();
    OpenCommandLineFile(arguments);
    m_schedule->RequestDeviceScan();
    UpdateTitle();
}

void TMainForm::RestoreSession() {
    for (const QString &name : m_settings.FileItems)
        if (QFileInfo(name).isFile() && !m_docs.IsOpen(name)) {
            m_tabs->Append(name);
            m_history.Add(name);
        }
    if (m_docs.Empty())
        return;
    m_docs.SetShown(-1);
    ShowSelected();
    UpdateTitle();
    SetStatus(QStringLiteral("Ready"), TStatusPanel::siReady);
    for (int i = 0; i < TabCount(); ++i)
        if (SameFile(m_docs.Item(i)->FileName, m_settings.CurrentFilename)) {
            SelectTab(i);
            break;
        }
}

void TMainForm::OpenCommandLineFile(const QStringList &arguments) {
    if (arguments.isEmpty())
        return;
    bool floppyWarning = false;
    const QString joined = JoinCommandLine(arguments, floppyWarning);
    m_compile->SetFloppyWarning(floppyWarning);
    if (!joined.isEmpty() && QFileInfo(joined).isFile()) {
        const QString full = QFileInfo(joined).absoluteFilePath();
        m_compile->SetFloppyWarning(false);
        m_tabs->Show(full, TDocumentTabs::THow::FromDisk);
        m_history.Add(full);
    }
}

void TMainForm::WriteIniSettings() {
    m_settings.Maximized = isMaximized();
    if (!m_settings.Maximized) {
        const QRect g = geometry();
        m_settings.Left = g.left();
        m_settings.Top = g.top();
        m_settings.Width = g.width();
        m_settings.Height = g.height();
    }
    m_settings.History = m_history.Items();
    m_settings.CurrentFilename = m_currentAtClose;
    m_settings.Target = TargetCombo()->currentText();
    m_settings.FileItems = m_docs.OpenAtClose();
    m_settings.ToolbarLayout = saveState();
    m_settings.Save();
}

void TMainForm::SaveCompilerSettings() {
    // A stand-in taken only because no compiler was found is not stored as the
    // user's choice.
    const bool restore = m_standInFallback && m_compilerOptions.IsStandIn();
    const std::pair<QString, QString> inUse{m_compilerOptions.Path, m_compilerOptions.Filename};
    if (restore) {
        m_compilerOptions.Path = m_configuredCompiler.first;
        m_compilerOptions.Filename = m_configuredCompiler.second;
    }
    m_dialogs->Options().SaveSettings();
    if (restore) {
        m_compilerOptions.Path = inUse.first;
        m_compilerOptions.Filename = inUse.second;
    }
}

void TMainForm::LoadTargetPICCombo() {
    QStringList list;
    m_compilerOptions.LoadDeviceList(list);
    TargetCombo()->clear();
    for (const QString &d : list)
        TargetCombo()->addItem(d.trimmed());
    SetTargetProcessor(QString());
    m_schedule->RequestDeviceScan();
}

void TMainForm::SetTargetProcessor(const QString &name) {
    QComboBox *box = TargetCombo();
    const auto select = [box](const QString &n) {
        for (int i = 0; i < box->count(); ++i)
            if (SameFile(box->itemText(i), n)) {
                box->setCurrentIndex(i);
                return true;
            }
        return false;
    };
    const QString n = name.trimmed();
    const bool found = n.isEmpty() ? select(ReadDefaultTarget(m_applicationFolder)) ||
                                         select(QStringLiteral("16F628A"))
                                   : select(n);
    if (!found && box->count() > 0)
        box->setCurrentIndex(0);
    if (m_debugger)
        m_debugger->UpdateICDEnabled();
}

void TMainForm::UpdateTitle() {
    QString title = TitlePrefix + QStringLiteral("- ");
    const QString v = m_dialogs->CompilerVersionText();
    if (m_compilerOptions.IsStandIn())
        title = TitlePrefix.left(TitlePrefix.indexOf(QLatin1String("PICBASIC PRO"))) +
                QStringLiteral("velc open compiler (not PICBASIC PRO) ");
    else if (v != TCompilerOptions::NoVersion)
        title += v + QLatin1Char(' ');
    if (const TFileItem *it = CurrentFileItem()) {
        m_titleModified = m_docs.Shown() == CurrentIndex() && EditorModified() ? 1 : 0;
        title += QLatin1Char('(') + (m_options.FullTitleFilename ? it->FileName : it->Name) +
                 (m_titleModified ? QStringLiteral("*") : QString()) + QLatin1Char(')');
        if (it->Binary || IsReadOnlyFile(it->FileName))
            title += QStringLiteral(" *** READ ONLY ***");
    } else {
        title += QStringLiteral("()");
    }
    setWindowTitle(title);
}

void TMainForm::RefreshTitleMark() {
    const int modified =
        CurrentFileItem() && m_docs.Shown() == CurrentIndex() && EditorModified() ? 1 : 0;
    if (modified != m_titleModified)
        UpdateTitle();
}

void TMainForm::UpdateCaretPanel() {
    int line = 0, col = 0;
    Editor()->getCursorPosition(&line, &col);
    m_status->ShowCaret(line, col);
}

void TMainForm::UpdateEncodingPanel() {
    const TFileItem *it = CurrentFileItem();
    m_status->ShowEncoding(!it          ? QString()
                           : it->Binary ? QStringLiteral("Binary, read-only")
                                        : it->Encoding.DisplayName());
}

void TMainForm::ApplyEditorOptions() {
    m_basic.Assign(m_options.Highlighter);
    m_basic.SetKeywordCase(m_options.Highlighter.KeywordCase());
    m_lexer->SetEditorFont(
        EditorFont(m_options.UsableFont(m_options.Font.Name), m_options.Font.Size));
    // A tab row cannot wrap: scroll buttons and the list button keep every
    // tab reachable whatever the "wrap tabs" option says.
    m_tabControl->Tabs()->setUsesScrollButtons(true);
    m_pane->ApplyOptions(m_options);
    m_asm.ShareAttributes(m_basic);
    m_asm.SetKeywordCase(m_basic.KeywordCase());
    m_lexer->ApplyAttributes();
}

void TMainForm::ApplyTabSize() {
    m_tabControl->SetTabHeight(m_settings.LargeTabs ? 27 : 20);
    m_explorer->SetHeaderHeight(m_tabControl->TabHeight() + 4);
    if (m_debugger)
        m_debugger->SetTabHeight(m_tabControl->TabHeight());
}

void TMainForm::SelectHighlighter() {
    const TFileItem *it = CurrentFileItem();
    if (!it)
        return;
    const TPicLexer::TMode before = m_lexer->Mode();
    QPalette tree = m_explorer->palette();
    if (IsAssemblerFile(it->FileName)) {
        m_asm.ChooseKeywordList(TargetCombo()->currentText());
        m_asm.ShareAttributes(m_basic);
        m_asm.SetKeywordCase(m_basic.KeywordCase());
        m_lexer->SetMode(TPicLexer::TMode::Assembler);
        // The tree's viewport paints with the Base role: it takes the button face.
        tree.setColor(QPalette::Base, tree.color(QPalette::Button));
    } else {
        m_lexer->SetMode(TPicLexer::TMode::Basic);
    }
    m_explorer->Tree()->setPalette(tree);
    // The styles change only with the language; the keyword list of the
    // assembler needs a repaint only.
    if (m_lexer->Mode() != before)
        m_lexer->ApplyAttributes();
    else
        m_lexer->Restyle();
}

bool TMainForm::IsAssemblerFile(const QString &name) const {
    QString ext = ExtractFileExt(name).toLower();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return !ext.isEmpty() && m_asmExt.contains(ext);
}

void TMainForm::closeEvent(QCloseEvent *e) {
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
    m_currentAtClose = it ? it->FileName : QString();
    if (!m_tabs->CloseAll(true)) {
        // Something stayed open: show the selected document again.
        if (!m_docs.Empty() && m_docs.Shown() != CurrentIndex())
            ShowSelected();
        return false;
    }
    WriteIniSettings();
    SaveCompilerSettings();
    m_explorer->SaveSettings(m_explorer->isHidden() ? m_explorer->StoredWidth()
                                                    : m_explorer->width(),
                             !m_explorer->isHidden());
    m_closing = true;
    m_schedule->Close();
    return true;
}

// --- Documents ---------------------------------------------------------------------------

bool TMainForm::ResultsVisible() const {
    return !m_results->isHidden();
}

void TMainForm::UpdateEditActions() {
    QsciScintilla *editor = Editor();
    const bool readOnly = editor->isReadOnly();
    const bool selected = editor->hasSelectedText();
    TMainActions &a = *m_actions;
    a.SetEnabled(TCommand::Cut, selected && !readOnly);
    a.SetEnabled(TCommand::Copy, selected);
    a.SetEnabled(TCommand::Delete, selected && !readOnly);
    a.SetEnabled(TCommand::Paste, m_clipboardHasText && !readOnly);
    a.SetEnabled(TCommand::Undo, editor->isUndoAvailable());
    a.SetEnabled(TCommand::Redo, editor->isRedoAvailable());
    a.SetEnabled(TCommand::SelectAll, m_pane->HasVisibleText());
}

void TMainForm::UpdateSaveActions() {
    const bool mod = EditorModified();
    if (TFileItem *it = CurrentFileItem(); it && m_docs.Shown() == CurrentIndex())
        it->Modified = mod;
    m_actions->SetEnabled(TCommand::Save, mod);
    m_actions->SetEnabled(TCommand::SavePage, mod);
    bool any = false;
    for (int i = 0; i < TabCount(); ++i)
        any = any || m_docs.Item(i)->Modified;
    m_actions->SetEnabled(TCommand::SaveAll, any);
    m_tabs->RefreshMarks();
    RefreshTitleMark();
    UpdateEditActions();
}

void TMainForm::InsertHeader() {
    if (const TFileItem *it = CurrentFileItem())
        m_pane->AppendUnmodified(BuildFileHeader(it->Name, m_options.Author, m_options.Copyright));
}

void TMainForm::NewDocument() {
    if (ConfirmICDShutdown())
        return;
    m_tabs->Open(UntitledName, TDocumentTabs::THow::AsNew);
    if (m_options.HeaderAuto)
        InsertHeader();
    SetTargetProcessor(QString());
}

void TMainForm::OpenWithDialog() {
    if (ConfirmICDShutdown())
        return;
    QString name;
    if (OpenDialogHook) {
        name = OpenDialogHook();
    } else {
        const QString start =
            m_lastOpenFolder.isEmpty() ? m_options.DefaultSourceFolder : m_lastOpenFolder;
        name = QFileDialog::getOpenFileName(
            this, QStringLiteral("Open"), start,
            QStringLiteral(
                "All PICBASIC Files (*.bas *.pbp);;BASIC Files (*.bas);;PICBASIC PRO Files "
                "(*.pbp);;"
                "Assembler and List Files (*.asm *.lst);;Text Files (*.txt);;All Files (*)"));
    }
    if (name.isEmpty())
        return;
    m_lastOpenFolder = QFileInfo(name).absolutePath();
    OpenFile(name);
}

void TMainForm::OpenFile(const QString &fileName) {
    const QString full = QFileInfo(fileName).absoluteFilePath();
    Busy([&] {
        StoreShown();
        if (m_tabs->Show(full, TDocumentTabs::THow::FromDisk) != TDocumentTabs::TShown::Activated) {
            m_history.Add(full);
            m_schedule->RequestDeviceScan();
        }
    });
}

void TMainForm::OpenRequested(const QStringList &files) {
    for (const QString &f : files)
        if (QFileInfo(f).isFile())
            OpenFile(f);
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TMainForm::ReopenFile(const QString &fileName) {
    if (!QFileInfo(fileName).isFile() || ConfirmICDShutdown())
        return;
    Busy([&] {
        m_tabs->Show(fileName, TDocumentTabs::THow::FromDisk);
        m_history.Add(fileName);
        m_schedule->RequestDeviceScan();
    });
}

void TMainForm::OpenDroppedFiles(const QStringList &files) {
    for (const QString &f : files) {
        const QString full = QFileInfo(f).absoluteFilePath();
        if (!QFileInfo(full).isFile() || m_docs.IsOpen(full))
            continue;
        StoreShown();
        m_tabs->Append(full);
        m_history.Add(full);
        m_tabs->SelectQuietly(TabCount() - 1);
        ShowSelected();
    }
}

void TMainForm::CloseDocument() {
    if (ConfirmICDShutdown())
        return;
    StoreShown();
    m_tabControl->Tabs()->setUpdatesEnabled(false);
    m_tabs->CloseCurrent(true);
    if (TabCount() == 0)
        NewDocument();
    else
        ShowSelected();
    m_tabControl->Tabs()->setUpdatesEnabled(true);
}

void TMainForm::CloseAllDocuments() {
    if (ConfirmICDShutdown())
        return;
    m_tabs->CloseAll(true);
    if (TabCount() == 0)
        NewDocument();
}

bool TMainForm::ActivateDocument(const QString &fileName) {
    const int i = m_docs.Find(fileName);
    if (i >= 0)
        m_tabs->Select(i);
    return i >= 0;
}

void TMainForm::FillReopenMenu() {
    QMenu *menu = m_actions->Menu(TMenuId::Reopen);
    menu->clear();
    for (const QString &h : m_history.Items())
        if (QFileInfo(h).isFile())
            menu->addAction(h, this, [this, h] { ReopenFile(h); });
    menu->setEnabled(!menu->isEmpty());
}

bool TMainForm::ReopenWithEncoding(const QByteArray &codePage) {
    if (!m_docs.ReopenWithEncoding(codePage))
        return false;
    UpdateTitle();
    UpdateEncodingPanel();
    m_schedule->RequestParse(false);
    return true;
}

void TMainForm::FillEncodingMenu() {
    QMenu *menu = m_actions->Menu(TMenuId::Encoding);
    menu->clear();
    const TFileItem *it = CurrentFileItem();
    const bool onDisk = it && QFileInfo(it->FileName).isFile();
    QList<QByteArray> pages{QByteArray()};
    pages += OfferedCodePages();
    for (const QByteArray &p : pages) {
        const TTextEncoding e = p.isEmpty() ? TTextEncoding::Utf8() : TTextEncoding::Page(p);
        QAction *a = menu->addAction(e.DisplayName(), this, [this, p] { ReopenWithEncoding(p); });
        a->setEnabled(onDisk);
        a->setCheckable(true);
        a->setChecked(it && !it->Binary &&
                      (p.isEmpty() ? it->Encoding.Kind != TTextEncoding::TKind::CodePage
                                   : it->Encoding == e));
    }
}

void TMainForm::OfferRecovery() {
    m_docs.SetRecovery(
        std::make_unique<TRecoveryStore>(QuillpadUserDataFolder() + QStringLiteral("/Recovery")));
    m_docs.OfferRecovery();
}

void TMainForm::Undo() {
    if (ConfirmICDShutdown())
        return;
    KeepingLineMarkers(Editor(), [this] { Editor()->undo(); });
    m_schedule->RequestParse(false);
}

void TMainForm::Redo() {
    if (ConfirmICDShutdown())
        return;
    KeepingLineMarkers(Editor(), [this] { Editor()->redo(); });
    m_schedule->RequestParse(false);
}

// --- TDocumentTabsHost: the window around a tab switch ------------------------------------

void TMainForm::StoreShown() {
    if (m_docs.Shown() < 0 || m_docs.Shown() >= TabCount())
        return;
    TFileItem *it = m_docs.Item(m_docs.Shown());
    it->CommandLine = CommandLineEdit()->text();
    m_pane->StoreCaret(*it);
    it->Modified = EditorModified();
    m_explorer->SaveExpansion(it->Folding);
}

void TMainForm::ShowItem(TFileItem &item) {
    m_pane->Show(item, m_options);
    QLineEdit *line = CommandLineEdit();
    line->setText(item.CommandLine);
    line->setCursorPosition(int(item.CommandLine.size()));
    line->deselect();
    m_lexer->Restyle();
    // Breakpoints and the debugger's line belong to files, not to documents.
    if (m_debugger)
        m_debugger->RefreshICDMarks(&item);
}

void TMainForm::ShowSelected() {
    TFileItem *it = CurrentFileItem();
    if (!it)
        return;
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

void TMainForm::DrawDuplicateMarks() {
    ClearMarks();
    m_explorer->ReportDuplicates();
}

void TMainForm::JumpToResult(TResultItem *item) {
    if (!item || item->Kind == TResultKind::Plain)
        return;
    const TFileItem *cur = CurrentFileItem();
    if (!item->File.isEmpty() && cur && !SameFile(item->File, cur->FileName)) {
        const QString found = FindNearFile(item->File, cur->Folder, m_compilerOptions.Path);
        if (found.isEmpty()) {
            // Its line is not a line of the document shown.
            SetStatus(QStringLiteral("Unable to locate ") + item->File);
            return;
        }
        if (!SameFile(found, cur->FileName)) {
            // Opening the file must not take the compile's result off the status bar.
            const QString status = m_status->Text(TStatusPanel::Message);
            const int icon = m_status->Icon();
            m_tabs->Show(found, TDocumentTabs::THow::FromDisk);
            SetStatus(status, icon);
        }
    }
    if (item->Line >= 0) {
        m_jumping = true;
        m_pane->GotoLine(item->Line);
        m_pane->Highlight(qMax(1, item->Line));
        m_jumping = false;
    }
    Editor()->setFocus();
}

void TMainForm::GotoDeclaration(int line) {
    if (m_schedule->Parsing())
        return;
    m_jumping = true;
    ClearMarks();
    m_pane->MarkDeclaration(line);
    m_pane->GotoLine(line);
    m_jumping = false;
    if (m_explorer->HasDuplicates() && !m_schedule->Parsing())
        DrawDuplicateMarks();
    Editor()->setFocus();
}

void TMainForm::OpenInclude(const QString &name) {
    if (m_schedule->Parsing())
        return;
    const TFileItem *cur = CurrentFileItem();
    const QString found =
        QFileInfo(name).isFile()
            ? QFileInfo(name).absoluteFilePath()
            : FindNearFile(name, cur ? cur->Folder : QString(), m_compilerOptions.Path);
    if (!found.isEmpty()) {
        if (m_tabs->Show(found, TDocumentTabs::THow::FromDisk) != TDocumentTabs::TShown::Activated)
            m_history.Add(found);
    } else {
        // A missing include: a new document, not yet on disk, beside the
        // file that includes it.
        const QString target = QFileInfo(name).isRelative() && cur && !cur->Folder.isEmpty()
                                   ? QFileInfo(cur->Folder + name).absoluteFilePath()
                                   : name;
        if (m_tabs->Show(target, TDocumentTabs::THow::AsNew) == TDocumentTabs::TShown::Opened &&
            m_options.HeaderAuto)
            InsertHeader();
    }
    Editor()->setFocus();
}

// --- Panels -------------------------------------------------------------------------------

void TMainForm::ShowResultsPanel(bool show) {
    if (show && m_results->isHidden()) {
        m_results->show();
        Editor()->ensureCursorVisible();
    } else if (!show) {
        m_results->hide();
    }
    Editor()->setFocus();
}

void TMainForm::ShowExplorerPanel(bool show) {
    m_explorer->setVisible(show);
    Editor()->setFocus();
}

// --- Compile and program ---------------------------------------------------------------------

void TMainForm::CompileCommand() {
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
    m_compile->CompileCommand();
    CommandLineEdit()->setFocus();
    CommandLineEdit()->setCursorPosition(int(CommandLineEdit()->text().size()));
}

void TMainForm::ReportFailure(const QString &message, const QStringList &details) {
    SetStatus(message, TStatusPanel::siFailed);
    m_results->Core().AddNotice(message, true);
    for (const QString &d : details)
        m_results->Core().AddNotice(QStringLiteral("    ") + d, false);
    m_results->ShowEntries();
    ShowResultsPanel(true);
}

void TMainForm::RefreshPortChoice() {
    QStringList ports;
    GetSerialPorts(ports);
    m_ports.SetSystemPorts(ports);
    // Until one is chosen, the programmer's port is the debugger's.
    if (m_ports.Current().isEmpty() && TPortChoice::IsPortName(m_debugger->PortName()))
        m_ports.SetCurrent(m_debugger->PortName());
    ShowPorts();
}

void TMainForm::ShowPorts() {
    QComboBox *box = PortBox();
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(m_ports.Ports());
    box->setCurrentIndex(box->findText(m_ports.Current(), Qt::MatchFixedString));
    if (m_ports.Current().isEmpty())
        box->setEditText(QString());
}

bool TMainForm::ChoosePort(const QString &text) {
    QString message;
    if (m_ports.Choose(text, message) != TPortChoice::TResult::Chosen) {
        // The typed text stays in the box to be corrected.
        SetStatus(message, TStatusPanel::siFailed);
        return false;
    }
    m_debugger->ProgrammerPortChosen(m_ports.Current());
    RefreshPortChoice();
    SetStatus(message.isEmpty() ? QStringLiteral("Port ") + m_ports.Current() : message,
              message.isEmpty() ? -1 : TStatusPanel::siFailed);
    return true;
}

// --- TDocumentView: what the document rules show and ask ---------------------------------

TMsgResult TMainForm::Ask(const QString &title, const QString &text, TMsgKind kind, int buttons) {
    return MessageDlg(this, title, text, kind, buttons);
}

bool TMainForm::AskSaveName(const TFileItem &item, const QStringList &filters, QString &name,
                            int &filter) {
    if (SaveDialogHook)
        return SaveDialogHook(name, filter);
    QFileDialog dlg(this, QStringLiteral("Save As"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters(filters);
    // A name typed without an extension takes the selected filter's; the
    // dialog adds it itself so that its overwrite question sees the
    // real name.
    const auto suffixOf = [&filters, this](const QString &nameFilter) {
        return FilterExtension(int(filters.indexOf(nameFilter)) + 1, m_options.PBPDefaultExt);
    };
    const TSaveDialogStart start = SaveDialogStart(
        item, m_options.PBPDefaultExt, m_docs.LastSaveFolder(), m_options.DefaultSourceFolder);
    const QString startFilter = filters.value(start.Filter - 1, filters.first());
    dlg.selectNameFilter(startFilter);
    dlg.setDefaultSuffix(suffixOf(startFilter));
    connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, suffixOf](const QString &nameFilter) {
        dlg.setDefaultSuffix(suffixOf(nameFilter));
    });
    dlg.setDirectory(start.Folder);
    dlg.selectFile(start.Name);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    name = dlg.selectedFiles().first();
    filter = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    return true;
}

QByteArray TMainForm::Export(const TFileItem &item, bool html, const QString &title) {
    const bool asmDoc = IsAssemblerFile(item.FileName);
    if (asmDoc) {
        m_asm.ChooseKeywordList(TargetCombo()->currentText());
        m_asm.ShareAttributes(m_basic);
    }
    return ExportDocument(html ? TExportFormat::Html : TExportFormat::Rtf,
                          QString::fromUtf8(item.Doc->Bytes()), asmDoc ? nullptr : &m_basic,
                          asmDoc ? &m_asm : nullptr, title);
}

void TMainForm::BeginBusy() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TMainForm::EndBusy() {
    QApplication::restoreOverrideCursor();
}

void TMainForm::SavedStateChanged(TFileItem &) {
    UpdateSaveActions();
    // A saved document's recovery copy goes at the next pass.
    if (!m_recoveryTimer->isActive())
        m_recoveryTimer->start();
}

void TMainForm::Reloaded(TFileItem &item) {
    if (&item == CurrentFileItem()) {
        UpdateTitle();
        UpdateEncodingPanel();
    }
}

void TMainForm::Renamed(int index) {
    if (index == CurrentIndex())
        UpdateTitle();
    m_tabs->SetCaption(index, CaptionAfterSaveAs(m_docs.Item(index)->FileName));
    RefreshTitleMark();
    if (index == CurrentIndex())
        SelectHighlighter();
}

TFileItem *TMainForm::ShowFile(const QString &fileName, bool asNew) {
    m_tabs->Show(fileName, asNew ? TDocumentTabs::THow::AsNew : TDocumentTabs::THow::FromDisk);
    return CurrentFileItem();
}

void TMainForm::Recovered(TFileItem &) {
    UpdateEncodingPanel();
    UpdateSaveActions();
}

// --- TCompileView: what the compile and program commands show and ask ----------------------

void TMainForm::CompilerChanged() {
    m_basic.SetLongWords(m_compilerOptions.PBPLUsed);
    UpdateTitle();
}

QString TMainForm::TargetDevice() const {
    return TargetCombo()->currentText();
}

void TMainForm::ShowEntries() {
    m_results->ShowEntries();
}

void TMainForm::RepaintEditor() {
    Editor()->repaint();
}

bool TMainForm::TakeTypedPort() {
    // A port typed without Enter counts as chosen.
    const QString typed = PortBox()->currentText().trimmed();
    return typed == m_ports.Current() || ChoosePort(typed);
}

// --- TDebuggerHost: what the debugger asks of the window ----------------------------------------

TFileItem *TMainForm::ShownDocument() const {
    return CurrentFileItem();
}

void TMainForm::DocumentsRewritten() {
    for (int i = 0; i < TabCount(); ++i)
        m_docs.Item(i)->ReadTimes();
}

void TMainForm::ShowStatus(const QString &text, TStatus status) {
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
    if (!file.isEmpty() && (!cur || !SameFile(cur->FileName, file)) && !m_docs.IsOpen(file) &&
        !QFileInfo(file).isFile())
        return;
    if (!file.isEmpty() && (!cur || !SameFile(cur->FileName, file)))
        m_tabs->Show(file, TDocumentTabs::THow::FromDisk);
    m_pane->GotoLine(line);
}

void TMainForm::DebugPortChosen(const QString &port) {
    m_ports.SetCurrent(port);
    ShowPorts();
}

} // namespace quillpad
