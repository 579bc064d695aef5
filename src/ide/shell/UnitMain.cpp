#include "UnitMain.h"

#include "UnitAbout.h"
#include "UnitAddProgrammer.h"
#include "UnitEditorOptions.h"
#include "UnitFolderSearch.h"
#include "UnitHint.h"
#include "UnitOptions.h"
#include "UnitPreview.h"
#include "cCommandTables.h"
#include "cCompilerMenu.h"
#include "cEditCommands.h"
#include "cEditFind.h"
#include "cExternalTools.h"
#include "cHelp.h"
#include "cProgrammerMenu.h"
#include "cToolIcons.h"
#include "cUpdate.h"
#include "cUpdateDisplay.h"

#include "UnitExplorer.h"
#include "UnitResults.h"
#include "cExplorerThreads.h"
#include "cExporter.h"
#include "cFolders.h"
#include "cHighlighterSettings.h"
#include "cMessageBox.h"
#include "cPaths.h"
#include "cPicLexer.h"
#include "cRecovery.h"
#include "cSerialDevice.h"
#include "cSettings.h"
#include "cShellPlatform.h"
#include "cStatusLabel.h"
#include "cTabControl.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <Qsci/qsciscintilla.h>

using namespace velmar;

namespace quillpad {

const QString TMainForm::TitlePrefix = QStringLiteral("Velmar Studio Plus - PICBASIC PRO ");
const QString TMainForm::UntitledName = UntitledDocumentName();

namespace {
constexpr int kMarkJump = 1;      // explorer jump
constexpr int kMarkDuplicate = 2; // duplicate declaration
constexpr int kMarkError = 3;     // highlighted error line (background)
constexpr int kIndicError = 8;    // white text on the highlighted line
// The debugger's line marks (4 and up) paint over these (TDebuggerBridge).
constexpr int kRecoveryDelayMs = 3000; // a recovery copy follows a change after this pause

QIcon StatusImage(int index) {
    static QList<QIcon> icons;
    if (icons.isEmpty()) {
        const QColor colours[7] = {
            QColor(0x20, 0xA0, 0x20), QColor(0xE0, 0xA0, 0x00), Qt::gray,
            QColor(0xD0, 0x00, 0x00), QColor(0xE0, 0x60, 0x00), QColor(0x40, 0x40, 0xA0),
            QColor(0x00, 0x80, 0xC0)};
        for (const QColor &c : colours) {
            QPixmap pm(16, 16);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(c);
            p.setPen(c.darker());
            p.drawEllipse(2, 2, 12, 12);
            icons << QIcon(pm);
        }
    }
    return index >= 0 && index < icons.size() ? icons[index] : QIcon();
}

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

// Shows a document in an editor (nullptr: none).
void ShowDoc(QsciScintilla *editor, void *doc) {
    editor->SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, doc);
    editor->setUtf8(true);
}

// An editor document held by its item. The editor works on it while it shows
// it; otherwise the hidden scratch editor shows it for the length of a call.
// Each handle holds one reference to its document, a view one while it shows it.
class TScintillaDocument final : public TDocumentHandle {
public:
    TScintillaDocument(QsciScintilla *editor, QsciScintilla *scratch)
        : m_editor(editor), m_scratch(scratch),
          m_doc(reinterpret_cast<void *>(static_cast<std::intptr_t>(
              scratch->SendScintilla(QsciScintillaBase::SCI_CREATEDOCUMENT, 0UL, 0L)))) {}
    ~TScintillaDocument() override {
        for (QsciScintilla *ed : {m_editor, m_scratch})
            if (ed->SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER) == m_doc)
                ShowDoc(ed, nullptr);
        m_scratch->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, m_doc);
    }
    TScintillaDocument(const TScintillaDocument &) = delete;
    TScintillaDocument &operator=(const TScintillaDocument &) = delete;

    void *Pointer() const { return m_doc; }

    QByteArray Bytes() const override {
        QsciScintilla *ed = Acquire();
        // With its length: a NUL in the text does not end it.
        const long length = ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        const auto *chars = static_cast<const char *>(
            ed->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
        QByteArray bytes(chars, length);
        Release(ed);
        return bytes;
    }
    void Load(const QByteArray &utf8, int eolFallback, bool readOnly) override {
        QsciScintilla *ed = Acquire();
        ed->SendScintilla(QsciScintillaBase::SCI_SETREADONLY, 0UL);
        // One step the user can undo; the caller sets the save point.
        ed->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
        ed->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
        ed->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, (unsigned long)utf8.size(),
                          utf8.constData());
        ed->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
        // New lines follow the file's own line ending.
        ed->SendScintilla(QsciScintillaBase::SCI_SETEOLMODE,
                          (unsigned long)DetectLineEnding(utf8, eolFallback));
        ed->SendScintilla(QsciScintillaBase::SCI_SETREADONLY, readOnly ? 1UL : 0UL);
        Release(ed);
    }
    void SetSavePoint() override { Send(QsciScintillaBase::SCI_SETSAVEPOINT); }
    void EmptyUndoBuffer() override { Send(QsciScintillaBase::SCI_EMPTYUNDOBUFFER); }
    bool Modified() const override { return Send(QsciScintillaBase::SCI_GETMODIFY) != 0; }

private:
    QsciScintilla *Acquire() const {
        if (m_editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER) == m_doc)
            return m_editor;
        ShowDoc(m_scratch, m_doc);
        return m_scratch;
    }
    void Release(QsciScintilla *ed) const {
        if (ed == m_scratch)
            ShowDoc(m_scratch, nullptr);
    }
    long Send(unsigned int message) const {
        QsciScintilla *ed = Acquire();
        const long result = ed->SendScintilla(message);
        Release(ed);
        return result;
    }

    QsciScintilla *m_editor;
    QsciScintilla *m_scratch;
    void *m_doc;
};

void *DocPointer(const TFileItem *item) {
    return static_cast<const TScintillaDocument &>(*item->Doc).Pointer();
}
} // namespace

// --- Creation -------------------------------------------------------------------------

TMainForm::TMainForm(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), m_editorOptionsForm(new TFormEditorOptions(this)),
      m_options(m_editorOptionsForm->Settings()), m_docs(*this, m_history) {
    m_applicationFolder = ApplicationFolder();
    m_compilerOptions.ApplicationFolder = m_applicationFolder;
    FormCreate();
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
    m_programmer.ApplicationFolder = m_applicationFolder;
    m_programmer.Load();
    m_programmer.OnStatus = [this](const QString &s) { SetStatus(s); };
    m_programmer.OnFailure = [this](const QString &message, const QStringList &details) {
        ReportFailure(message, details);
    };

    LoadTargetPICCombo();
    SetTargetProcessor(QString());
    LoadFromRegistry(arguments);
    ApplyEditorOptions();
    OfferRecovery();
    if (m_docs.Empty()) {
        OpenDocument(UntitledName, true);
        if (m_options.HeaderAuto)
            InsertHeader();
    }
    SetDialogFont(this);
    // What the first show applies. The loader entry check: a loader that
    // ships beside the IDE is found there without a search.
    if (TProgrammerObject *loader = m_programmer.FindByName(TProgrammer::LoaderName)) {
        const QString shipped = m_applicationFolder + QStringLiteral("/VXLoader");
        if (!QFileInfo(loader->Path + QLatin1Char('/') + loader->Filename).isFile() &&
            QFileInfo(shipped + QLatin1Char('/') + loader->Filename).isFile()) {
            loader->Path = shipped;
            if (loader->DisplayName.compare(m_programmer.Current.DisplayName,
                                            Qt::CaseInsensitive) == 0)
                m_programmer.Current.Path = shipped;
            m_programmer.Save();
        }
    }
    RefreshInformationButton();
    RefreshToolMenus();
    ApplyToolbarImages(); // the tab size was applied with the stored layout
    m_actQuintor->setVisible(m_tools->QuintorExists());
    m_statusUpdateIcon->clear();
    m_updateDisplay->Reset();
    m_updateTimer->start();
    if (m_settings.FirstStart)
        QTimer::singleShot(1000, this, &TMainForm::TimerFirstTimeTimer);
}

TMainForm::~TMainForm() {
    m_closing = true;
    if (m_parseThread)
        m_parseThread->wait();
    if (m_asmThread)
        m_asmThread->wait();
    m_tools->CloseAll();
    // The serial-in window borrows the ICD window's terminal: it must go first,
    // whatever order the children would be deleted in.
    m_debugger->ReleaseSerialIn();
    // Documents are released through the editor that created them, so they
    // go while the editors still exist and show none of them.
    disconnect(m_editor, nullptr, this, nullptr);
    disconnect(m_editor, nullptr, m_debugger.get(), nullptr);
    m_docs.Clear();
    // The editors get back the documents they were created with.
    ShowDoc(m_editor, m_editorOwnDoc);
    m_editor->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, m_editorOwnDoc);
    ShowDoc(m_scratch, m_scratchOwnDoc);
    m_scratch->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, m_scratchOwnDoc);
    // A clean end: the recovery copies go with the session.
    m_docs.ResetRecovery();
}

void TMainForm::FormCreate() {
    setWindowTitle(TitlePrefix);
    m_editor = new QsciScintilla;
    m_editor->setUtf8(true);
    m_editor->setMarginSensitivity(1, true);
    m_editor->setMarginWidth(1, 16);
    m_editor->markerDefine(QsciScintilla::RightArrow, kMarkJump);
    m_editor->setMarkerBackgroundColor(QColor(0x00, 0x80, 0x00), kMarkJump);
    m_editor->markerDefine(QsciScintilla::Circle, kMarkDuplicate);
    m_editor->setMarkerBackgroundColor(QColor(0xD0, 0x00, 0x00), kMarkDuplicate);
    m_editor->markerDefine(QsciScintilla::Background, kMarkError);
    m_editor->setMarkerBackgroundColor(QColor(128, 0, 0), kMarkError);
    m_editor->setMarginMarkerMask(1, (1 << kMarkJump) | (1 << kMarkDuplicate));
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, kIndicError,
                            long(QsciScintillaBase::INDIC_TEXTFORE));
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, kIndicError, QColor(Qt::white));
    m_editor->installEventFilter(this);
    m_editor->viewport()->installEventFilter(this);
    m_editor->setAcceptDrops(false);
    setAcceptDrops(true);
    m_scratch = new QsciScintilla(this);
    m_scratch->setUtf8(true);
    m_scratch->hide();
    // Kept alive while other documents are shown, given back at the end.
    m_editorOwnDoc = m_editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER);
    m_editor->SendScintilla(QsciScintillaBase::SCI_ADDREFDOCUMENT, 0UL, m_editorOwnDoc);
    m_scratchOwnDoc = m_scratch->SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER);
    m_scratch->SendScintilla(QsciScintillaBase::SCI_ADDREFDOCUMENT, 0UL, m_scratchOwnDoc);

    m_lexer = new TPicLexer(m_basic, m_asm, this);
    m_editor->setLexer(m_lexer);

    m_tabControl = new TQRVTabControl;
    m_tabControl->SetBorderWidth(0);
    m_tabControl->SetThemeAware(false);
    m_tabControl->SetTabHeight(27);
    m_tabControl->SetPage(m_editor);
    m_tabControl->Tabs()->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_tabControl->Tabs()->setTabsClosable(true);
    m_tabControl->Tabs()->installEventFilter(this);
    connect(m_tabControl->Tabs(), &QTabBar::tabCloseRequested, this, [this](int index) {
        SelectTab(index);
        if (index == CurrentIndex())
            FileCloseClick();
    });
    connect(m_tabControl->Tabs(), &QTabBar::currentChanged, this, [this](int) {
        if (m_switching)
            return;
        StoreCurrent();
        LoadSelected();
    });

    m_explorer = new TFormExplorer;
    m_results = new TFormResults(m_compilerOptions);
    m_compile =
        std::make_unique<TCompileFlow>(static_cast<TCompileView &>(*this), m_docs,
                                       m_compilerOptions, m_results->Core(), m_programmer, m_ports);
    m_hSplit = new QSplitter(Qt::Horizontal);
    m_hSplit->setHandleWidth(6);
    m_hSplit->addWidget(m_explorer);
    m_hSplit->addWidget(m_tabControl);
    m_hSplit->setStretchFactor(1, 1);
    m_hSplit->setSizes({m_explorer->StoredWidth(), 800});
    m_hSplit->handle(1)->installEventFilter(this);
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

    connect(m_explorer, &TFormExplorer::CloseRequested, this, [this] { ShowExplorerPanel(false); });
    connect(m_explorer, &TFormExplorer::DeclarationClicked, this,
            &TMainForm::ExplorerDeclarationClick);
    connect(m_explorer, &TFormExplorer::IncludeClicked, this, &TMainForm::ExplorerIncludeClick);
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
            m_editor->markerDeleteAll(kMarkDuplicate);
    });
    connect(m_explorer, &TFormExplorer::Duplicate, this, [this](int, int line) {
        if (!m_jumping && line > 0)
            m_editor->markerAdd(line - 1, kMarkDuplicate);
    });
    connect(m_explorer, &TFormExplorer::AfterReport, this, [this] {
        if (m_jumping)
            return;
        const QString dup = QStringLiteral("duplicate(s) found");
        if (m_explorer->HasDuplicates()) {
            if (m_statusText->text() != dup) {
                m_savedStatus = m_statusText->text();
                m_savedIcon = m_statusIcon;
                SetStatus(dup, siDuplicates);
            }
        } else if (m_statusText->text() == dup) {
            SetStatus(m_savedStatus, m_savedIcon);
        }
    });
    connect(m_explorer, &TFormExplorer::Refreshed, this, [this] {
        if (m_options.AutoCorrect)
            m_lexer->Restyle();
    });

    connect(m_results, &TFormResults::CloseRequested, this, [this] { ShowResultsPanel(false); });
    connect(m_results, &TFormResults::StatusText, this, [this](const QString &s) { SetStatus(s); });
    connect(m_results, &TFormResults::JumpToItem, this, &TMainForm::OnJumpToItem);
    m_results->SetWaitCallback([this] { OnWait(); });

    connect(m_editor, &QsciScintilla::cursorPositionChanged, this,
            [this](int, int) { UpdateCaretPanel(); });
    // The error line stays highlighted until the caret leaves the place the
    // jump put it (reported with the editor's next update).
    connect(m_editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) {
        if (m_highlightedLine > 0 && !m_jumping &&
            m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) != m_highlightCaret)
            ClearHighlight();
    });
    connect(m_editor, &QsciScintilla::textChanged, this, [this] {
        // Text changes: marks go unless duplicates are being reported.
        if (!m_explorer->HasDuplicates())
            ClearMarks();
        UpdateSaveActions();
        ++m_textChanges;
        RequestExplorerUpdate(false);
        if (!m_recoveryTimer->isActive())
            m_recoveryTimer->start();
    });
    connect(m_editor, &QsciScintilla::modificationChanged, this,
            [this](bool) { UpdateSaveActions(); });
    connect(m_editor, &QsciScintilla::selectionChanged, this, &TMainForm::UpdateEditActions);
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

    LoadASMExt();
    // Identifiers are shown in their declared spelling while AutoCorrect is on.
    m_basic.SetIdentifierHook([this](std::string_view text, std::string &shown) {
        if (!m_options.AutoCorrect)
            return false;
        const std::string *s = m_explorer->LookupSpelling(text);
        if (!s)
            return false;
        shown = *s;
        return true;
    });

    BuildMenusAndToolbars();
    BuildStatusBar();
    m_debugger = std::make_unique<TDebuggerBridge>(
        *this, static_cast<TDebuggerHost &>(*this), m_editor, m_targetCombo, m_results,
        m_compilerOptions,
        TDebuggerActions{m_actICDCompile, m_actICDCompileProgram, m_actRun, m_actStop, m_actPause,
                         m_actStep, m_actAnimate, m_actBreakpoint, m_icdToolbar, m_icdPort});
    m_debugger->LoadICDPorts();
    RefreshPortChoice();
    m_debugger->UpdateICDEnabled();
    BuildDialogs();
    LimitPanels();
}

QAction *TMainForm::MakeAction(const QString &caption, const QString &hint, int icon) {
    auto *a = new QAction(caption, this);
    if (!hint.isEmpty())
        a->setToolTip(hint);
    if (icon >= 0)
        m_imaged.append({a, icon});
    return a;
}

void TMainForm::BuildMenusAndToolbars() {
    using namespace cmdtable;
    using toolicons::TToolIcon;
    auto img = [](TToolIcon i) { return int(i); };
    auto key = [](const char *k) { return QKeySequence(QString::fromLatin1(k)); };

    // The main menus as tables, one row per entry in menu order: an action
    // (kept by the window, with its toolbar image, key and command), a plain
    // entry of the menu, a separator or a sub-menu. A row without a command is
    // wired elsewhere (the find commands, the outside tools).
    QAction *aNew = nullptr, *aOpen = nullptr;
    const auto make = [this](const QString &caption, const QString &hint, int icon) {
        return MakeAction(caption, hint, icon);
    };
    const auto fill = [this, &make](QMenu *menu, std::initializer_list<TMenuEntry> rows) {
        FillMenu(menu, rows, make, this);
    };

    // --- File ---
    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fill(
        m_fileMenu,
        {
            Act("&New", img(TToolIcon::New), key("Ctrl+N"), &aNew, [this] { FileNewClick(); }),
            Sep(),
            Act("&Open", img(TToolIcon::Open), key("Ctrl+O"), &aOpen, [this] { FileOpenClick(); }),
            Act("&Save", img(TToolIcon::Save), key("Ctrl+S"), &m_actSave, [this] { DoFileSave(); }),
            Plain("S&ave As...", [this] { DoFileSaveAs(CurrentIndex()); }),
            Act("Sa&ve All", img(TToolIcon::SaveAll), {}, &m_actSaveAll,
                [this] { DoFileSaveAll(); }),
            Plain("&Close", [this] { FileCloseClick(); }),
            Plain("C&lose All", [this] { FileCloseAllClick(); }),
            Sep(),
            Sub("&Reopen", &m_reopenMenu),
            Sub("Reopen with &Encoding", &m_encodingMenu),
            Sep(),
            Act("Print Set&up...", -1, {}, &m_actPrintSetup, [this] { FilePrintSetupClick(); }),
            Act("Print Pre&view...", img(TToolIcon::PrintPreview), {}, &m_actPrintPreview,
                [this] { FilePrintPreviewClick(); }),
            Act("&Print", -1, key("Ctrl+P"), &m_actPrint, [this] { FilePrintClick(); }),
            Sep(),
            Plain("&Exit", [this] { close(); }),
        });
    m_actSave->setEnabled(false);
    connect(m_encodingMenu, &QMenu::aboutToShow, this, &TMainForm::OnEncodingPopup);
    connect(m_fileMenu, &QMenu::aboutToShow, this, [this] {
        OnFilePopup();
        RefreshToolMenus();
    });

    // --- Edit ---
    enum class TClip { Cut, Copy, Paste, Delete };
    auto clip = [this](TClip what) {
        return [this, what] {
            if (ConfirmICDShutdown())
                return;
            switch (what) {
            case TClip::Cut:
                m_editor->cut();
                break;
            case TClip::Copy:
                m_editor->copy();
                break;
            case TClip::Paste:
                m_editor->paste();
                break;
            case TClip::Delete:
                m_editor->removeSelectedText();
                break;
            }
            RequestExplorerUpdate(false);
        };
    };
    m_editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Ctrl+Y belongs to the editor (it deletes the line): Redo shows and takes
    // Ctrl+Shift+Z only. The editor handles the clipboard keys itself; the
    // menu only shows them.
    fill(
        m_editMenu,
        {
            Act("&Undo", img(TToolIcon::Undo), key("Ctrl+Z"), &m_actUndo,
                [this] { EditUndoClick(); }),
            Act("&Redo", img(TToolIcon::Redo), key("Ctrl+Shift+Z"), &m_actRedo,
                [this] { EditRedoClick(); }),
            Sep(),
            Act("&Cut\tCtrl+X", img(TToolIcon::Cut), {}, &m_actCut, clip(TClip::Cut)),
            Act("C&opy\tCtrl+C", img(TToolIcon::Copy), {}, &m_actCopy, clip(TClip::Copy)),
            Act("&Paste\tCtrl+V", img(TToolIcon::Paste), {}, &m_actPaste, clip(TClip::Paste)),
            Sep(),
            Act("&Delete\tCtrl+Del", img(TToolIcon::Delete), {}, &m_actDelete, clip(TClip::Delete)),
            Act("&Select All", -1, key("Ctrl+A"), &m_actSelectAll,
                [this] { m_editor->selectAll(); }),
            Sep(),
            Act("&Find...", img(TToolIcon::Find), key("Ctrl+F"), &m_actFind, {}, "Find - Ctrl+F"),
            Act("&Replace...", img(TToolIcon::Replace), key("Ctrl+R"), &m_actReplace, {},
                "Replace  - Ctrl+R"),
            Sep(),
            Act("Find &Next", img(TToolIcon::FindNext), QKeySequence(Qt::Key_F3), &m_actFindNext),
        });
    connect(m_editMenu, &QMenu::aboutToShow, this, &TMainForm::UpdateEditActions);
    m_actIndent = MakeAction(QStringLiteral("Indent"), QString(), img(TToolIcon::Indent));
    m_actOutdent = MakeAction(QStringLiteral("Outdent"), QString(), img(TToolIcon::Outdent));
    m_actComment = MakeAction(QStringLiteral("Comment"), QStringLiteral("Comment Block"),
                              img(TToolIcon::Comment));
    m_actUncomment = MakeAction(QStringLiteral("Uncomment"), QStringLiteral("Uncomment Block"),
                                img(TToolIcon::Uncomment));
    WireEditCommands();

    // --- View ---
    m_viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    fill(m_viewMenu, {
                         Act("Code E&xplorer", img(TToolIcon::Explorer), {}, &m_actExplorer,
                             [this] { ViewExplorerClick(); }),
                         // The only way back to the panel after its close button.
                         Act("&Results", -1, {}, &m_actResults,
                             [this] { ShowResultsPanel(m_results->isHidden()); }),
                         Sep(),
                         Act("Linetalk Console...", img(TToolIcon::Terminal),
                             QKeySequence(Qt::Key_F4), &m_actLinetalk),
                         Act("Quintor USB Wizard...", img(TToolIcon::Wizard), {}, &m_actQuintor),
                         Act("Forge Mark...", img(TToolIcon::ModelBuilder), {}, &m_actForgemark),
                         Sep(),
                         Act("&Loader", img(TToolIcon::Loader), {}, &m_actLoader),
                         Act("Loader O&ptions...", -1, {}, &m_actLoaderOptions),
                         Sep(&m_actLoaderSep),
                         Act("&Compile and Program Options...", img(TToolIcon::Options), {},
                             nullptr, [this] { ShowCompilerOptions(); }),
                         Act("&Editor Options...", img(TToolIcon::EditorOptions), {}, nullptr,
                             [this] { ShowEditorOptions(); }),
                         Sep(),
                         Sub("&Toolbars", &m_toolbarsMenu),
                     });
    m_actExplorer->setCheckable(true);
    m_actResults->setCheckable(true);
    connect(m_viewMenu, &QMenu::aboutToShow, this, [this] {
        m_actExplorer->setChecked(!m_explorer->isHidden());
        m_actResults->setChecked(!m_results->isHidden());
        RefreshToolMenus();
    });

    // --- Project ---
    m_projectMenu = menuBar()->addMenu(QStringLiteral("&Project"));
    fill(m_projectMenu,
         {
             Act("&Compile", img(TToolIcon::Compile), QKeySequence(Qt::Key_F9), &m_actCompile,
                 [this] { SpeedCompileClick(); }),
             Act("Compile and &Program", img(TToolIcon::CompileProgram), QKeySequence(Qt::Key_F10),
                 &m_actCompileProgram, [this] { SpeedCompileProgramClick(); }),
             Act("Program", img(TToolIcon::Program), QKeySequence(Qt::Key_F11), nullptr,
                 [this] { PopProgramClick(); }),
             Sep(),
             Act("ICD Compile", img(TToolIcon::ICDCompile), key("Ctrl+F9"), &m_actICDCompile,
                 [this] { m_debugger->ICDCompileClick(false); }),
             Act("ICD Compile and Program", img(TToolIcon::ICDCompileProgram), key("Ctrl+F10"),
                 &m_actICDCompileProgram, [this] { m_debugger->ICDCompileClick(true); }),
         });

    // --- Help ---
    m_helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    fill(m_helpMenu,
         {
             Act("&Help Topics", img(TToolIcon::Help), {}, nullptr, [this] { HelpTopicsClick(); }),
             Act("&Loader Help Topics", -1, {}, &m_actLoaderHelp),
             Sep(),
             Act("Online &Forum", -1, {}, &m_actForum, [this] { HelpOnlineForumClick(); }),
             Sep(),
             Act("&About...", img(TToolIcon::About), {}, nullptr, [this] { HelpAboutClick(); }),
         });
    connect(m_helpMenu, &QMenu::aboutToShow, this, [this] { RefreshToolMenus(); });

    // --- Toolbars ---
    auto toolbar = [this](const QString &caption, const char *name) {
        QToolBar *t = addToolBar(caption);
        t->setObjectName(QLatin1String(name));
        t->setFloatable(false);
        t->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(t, &QWidget::customContextMenuRequested, this, [this, t](const QPoint &p) {
            ViewToolbarsPopup();
            m_toolbarsMenu->exec(t->mapToGlobal(p));
        });
        return t;
    };
    auto split = [this](QToolBar *bar, const QString &caption, int icon, QMenu *menu,
                        QAction *act) {
        auto *b = new QToolButton(bar);
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setPopupMode(QToolButton::MenuButtonPopup);
        b->setMenu(menu);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, act, &QAction::trigger);
        connect(act, &QAction::changed, b, [b, act] { b->setEnabled(act->isEnabled()); });
        bar->addWidget(b);
        m_imaged.append({b, icon});
        return b;
    };
    // The toolbars as tables, one row per item in toolbar order.
    const auto fillBar = [this, &make, &split](QToolBar *bar,
                                               std::initializer_list<TToolEntry> rows) {
        FillToolbar(bar, rows, make, split, this);
    };

    m_standardToolbar = toolbar(QStringLiteral("Standard"), "Standard");
    fillBar(m_standardToolbar, {
                                   ShowButton(&aNew, "New"),
                                   ShowButton(&aOpen, "Open"),
                                   ShowButton(&m_actSave, "Save"),
                                   ToolSep(),
                                   ShowButton(&m_actCut, "Cut"),
                                   ShowButton(&m_actCopy, "Copy"),
                                   ShowButton(&m_actPaste, "Paste"),
                                   ToolSep(),
                                   ShowButton(&m_actUndo, "Undo"),
                                   ShowButton(&m_actRedo, "Redo"),
                                   ToolSep(),
                                   NewButton("Print", img(TToolIcon::Print), nullptr,
                                             &m_actPrintAll, [this](bool) { FilePrintAllClick(); }),
                               });

    m_editToolbar = toolbar(QStringLiteral("Edit"), "Edit");
    fillBar(m_editToolbar, {
                               ShowButton(&m_actFind, "Find"),
                               ShowButton(&m_actReplace, "Replace"),
                               ToolSep(),
                               ShowButton(&m_actIndent),
                               ShowButton(&m_actOutdent),
                               ToolSep(),
                               ShowButton(&m_actComment),
                               ShowButton(&m_actUncomment),
                           });
    m_editToolbar->hide();

    addToolBarBreak();
    m_compileToolbar = toolbar(QStringLiteral("Compile and Program"), "CompileAndProgram");
    m_compilerMenu = new QMenu(this);
    connect(m_compilerMenu, &QMenu::aboutToShow, this, &TMainForm::SpeedCompilePopup);
    m_programmerMenu = new QMenu(this);
    connect(m_programmerMenu, &QMenu::aboutToShow, this, &TMainForm::SpeedCompileProgramPopup);
    fillBar(m_compileToolbar,
            {
                SplitButton("Compile", img(TToolIcon::Compile), m_compilerMenu, &m_actCompile,
                            &m_compileButton),
                SplitButton("Compile Program", img(TToolIcon::CompileProgram), m_programmerMenu,
                            &m_actCompileProgram, &m_compileProgramButton),
                ToolSep(),
                NewButton("Information", img(TToolIcon::Information), "Loader Information",
                          &m_actInformation),
            });
    SetCompileHints();

    // The debugger's toolbar, hidden at first; its commands go to the debugger.
    m_icdToolbar = toolbar(QStringLiteral("In Circuit Debug (ICD)"), "ICD");
    m_icdPort = new QComboBox(m_icdToolbar);
    m_icdPort->setToolTip(QStringLiteral("ICD Serial Port"));
    // At least its classic width, wider for a device path (/dev/ttyUSB0),
    // which would otherwise be cut to a few letters.
    m_icdPort->setMinimumWidth(85);
    m_icdPort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fillBar(
        m_icdToolbar,
        {
            SplitButton("ICD Compile", img(TToolIcon::ICDCompile), m_compilerMenu, &m_actICDCompile,
                        nullptr, "ICD Compile - Ctrl+F9"),
            SplitButton("ICD Compile Program", img(TToolIcon::ICDCompileProgram), m_programmerMenu,
                        &m_actICDCompileProgram, nullptr, "ICD Compile and Program - Ctrl+F10"),
            ToolSep(),
            NewButton(
                "Run", img(TToolIcon::Run), "ICD Run - F5", &m_actRun,
                [this](bool on) { m_debugger->ICDRunClick(on); }, Qt::Key_F5, true),
            NewButton(
                "Stop", img(TToolIcon::Stop), "ICD Stop - F6", &m_actStop,
                [this](bool) { m_debugger->ICDStopClick(); }, Qt::Key_F6),
            NewButton(
                "Pause", img(TToolIcon::Pause), "ICD Pause - F7", &m_actPause,
                [this](bool on) { m_debugger->ICDPauseClick(on); }, Qt::Key_F7, true),
            NewButton(
                "Step", img(TToolIcon::Step), "ICD Step - F8", &m_actStep,
                [this](bool) { m_debugger->ICDStepClick(); }, Qt::Key_F8),
            ToolWidget(new QLabel(QStringLiteral(" "), m_icdToolbar)),
            ToolWidget(m_icdPort),
            ToolWidget(new QLabel(QStringLiteral(" "), m_icdToolbar)),
            NewButton("Breakpoint", img(TToolIcon::Breakpoint), "Toggle Breakpoint",
                      &m_actBreakpoint, [this](bool) { m_debugger->ICDBreakpointClick(); }),
            NewButton(
                "Animate", img(TToolIcon::Animate), "ICD Animate - F2", &m_actAnimate,
                [this](bool on) { m_debugger->ICDAnimateClick(on); }, Qt::Key_F2, true),
        });
    m_actAnimate->setChecked(true);
    m_icdToolbar->hide();

    addToolBarBreak();
    m_mcuToolbar = toolbar(QStringLiteral("MCU"), "MCU");
    m_mcuToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_mcuToolbar->setAllowedAreas(Qt::TopToolBarArea);
    m_mcuToolbar->addWidget(new QLabel(QStringLiteral(" Microcontroller "), m_mcuToolbar));
    m_targetCombo = new QComboBox(m_mcuToolbar);
    m_targetCombo->setToolTip(QStringLiteral("Target Processor"));
    m_targetCombo->setFixedWidth(139);
    connect(m_targetCombo, &QComboBox::activated, this, [this](int) {
        m_editor->setFocus();
        SelectHighlighter();
    });
    m_mcuToolbar->addWidget(m_targetCombo);
    m_mcuToolbar->addWidget(new QLabel(QStringLiteral(" Port "), m_mcuToolbar));
    m_portBox = new QComboBox(m_mcuToolbar);
    m_portBox->setObjectName(QStringLiteral("PortBox"));
    m_portBox->setEditable(true);
    m_portBox->setInsertPolicy(QComboBox::NoInsert);
    m_portBox->setToolTip(
        QStringLiteral("Serial port of the programmer and the debugger: choose one, or type a "
                       "device path such as /dev/ttyACM0 and press Enter"));
    m_portBox->setMinimumWidth(150);
    m_mcuToolbar->addWidget(m_portBox);
    connect(m_portBox, &QComboBox::activated, this,
            [this](int) { ChoosePort(m_portBox->currentText()); });
    connect(m_portBox->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { ChoosePort(m_portBox->currentText()); });
    m_mcuToolbar->addWidget(new QLabel(QStringLiteral(" Optional Command Line "), m_mcuToolbar));
    m_commandLine = new QLineEdit(m_mcuToolbar);
    m_commandLine->setToolTip(QStringLiteral("Optional Command Line Parameters"));
    m_commandLine->installEventFilter(this);
    m_mcuToolbar->addWidget(m_commandLine);
    m_mcuToolbar->installEventFilter(this);

    // --- "&Toolbars" (also every toolbar's pop-up) ---
    const std::pair<QToolBar *, QString> bars[] = {
        {m_standardToolbar, QStringLiteral("Standard")},
        {m_compileToolbar, QStringLiteral("Compile and Program")},
        {m_icdToolbar, QStringLiteral("In Circuit Debug (ICD)")},
        {m_editToolbar, QStringLiteral("Edit")}};
    for (const auto &entry : bars) {
        QToolBar *const bar = entry.first;
        const QString &caption = entry.second;
        QAction *a = m_toolbarsMenu->addAction(caption);
        a->setCheckable(true);
        a->setData(caption);
        connect(a, &QAction::triggered, this, [bar] { bar->setVisible(bar->isHidden()); });
    }
    m_toolbarsMenu->addSeparator();
    QAction *aMCU = m_toolbarsMenu->addAction(QStringLiteral("MCU"));
    aMCU->setCheckable(true);
    aMCU->setData(QStringLiteral("MCU"));
    connect(aMCU, &QAction::triggered, this,
            [this] { m_mcuToolbar->setVisible(m_mcuToolbar->isHidden()); });
    m_toolbarsMenu->addSeparator();
    auto view = [this](const QString &caption, void (TMainForm::*handler)()) {
        QAction *a = m_toolbarsMenu->addAction(caption);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    m_actLargeIcons = view(QStringLiteral("Large Toolbar Icons"), &TMainForm::ViewLargeIconsClick);
    m_actLargeTabs = view(QStringLiteral("Large Tabs"), &TMainForm::ViewLargeTabsClick);
    m_actGrayIcons = view(QStringLiteral("Gray Icons"), &TMainForm::ViewGrayIconsClick);
    m_toolbarsMenu->addSeparator();
    m_actLockToolbar = view(QStringLiteral("Lock Toolbars"), &TMainForm::ViewLockToolbarClick);
    connect(m_toolbarsMenu, &QMenu::aboutToShow, this, &TMainForm::ViewToolbarsPopup);

    // --- Tab pop-up ---
    m_actSavePage = new QAction(QStringLiteral("&Save Page"), this);
    m_actSavePage->setShortcut(key("Ctrl+S"));
    m_actSavePage->setShortcutContext(Qt::WidgetShortcut);
    connect(m_actSavePage, &QAction::triggered, this, [this] { DoFileSave(); });
    QAction *closePage = new QAction(QStringLiteral("C&lose Page"), this);
    closePage->setShortcut(key("Ctrl+F4"));
    connect(closePage, &QAction::triggered, this, &TMainForm::FileCloseClick);
    addAction(closePage);
    m_tabControl->Tabs()->addAction(m_actSavePage);
    m_tabControl->Tabs()->addAction(closePage);
    WireExternalTools();
}

QList<QMenu *> TMainForm::MainMenus() const {
    return {m_fileMenu, m_editMenu, m_viewMenu, m_projectMenu, m_helpMenu};
}

QToolBar *TMainForm::Toolbar(const QString &caption) const {
    for (QToolBar *t :
         {m_standardToolbar, m_editToolbar, m_compileToolbar, m_icdToolbar, m_mcuToolbar})
        if (t && t->windowTitle() == caption)
            return t;
    return nullptr;
}

// --- View settings ----------------------------------------------------------------------

void TMainForm::ViewToolbarsPopup() {
    for (QAction *a : m_toolbarsMenu->actions()) {
        const QString caption = a->data().toString();
        if (caption.isEmpty())
            continue;
        QToolBar *bar = Toolbar(caption);
        a->setChecked(bar && !bar->isHidden());
        if (bar == m_icdToolbar)
            a->setEnabled(m_debugger && m_debugger->ModelExists());
    }
    m_actLargeIcons->setChecked(m_settings.LargeIcons);
    m_actLargeTabs->setChecked(m_settings.LargeTabs);
    m_actGrayIcons->setChecked(m_settings.DesaturateIcons);
    m_actLockToolbar->setChecked(m_settings.LockToolbar);
}

void TMainForm::ViewLargeIconsClick() {
    m_settings.LargeIcons = !m_settings.LargeIcons;
    ApplyToolbarImages();
}

void TMainForm::ViewLargeTabsClick() {
    m_settings.LargeTabs = !m_settings.LargeTabs;
    ApplyTabSize();
}

void TMainForm::ViewGrayIconsClick() {
    m_settings.DesaturateIcons = !m_settings.DesaturateIcons;
    ApplyToolbarImages();
}

void TMainForm::ViewLockToolbarClick() {
    m_settings.LockToolbar = !m_settings.LockToolbar;
    for (QToolBar *t : {m_standardToolbar, m_editToolbar, m_compileToolbar, m_icdToolbar})
        t->setMovable(!m_settings.LockToolbar);
    // The MCU bar keeps its row whatever the lock says.
    m_mcuToolbar->setMovable(false);
}

void TMainForm::ViewExplorerClick() {
    ShowExplorerPanel(m_explorer->isHidden());
}

void TMainForm::ApplyTabSize() {
    m_tabControl->SetTabHeight(m_settings.LargeTabs ? 27 : 20);
    m_explorer->SetHeaderHeight(m_tabControl->TabHeight() + 4);
    if (m_debugger)
        m_debugger->SetTabHeight(m_tabControl->TabHeight());
}

void TMainForm::ApplyToolbarImages() {
    const int size = m_settings.LargeIcons ? 24 : 16;
    const bool grey = m_settings.DesaturateIcons;
    for (const auto &[object, index] : std::as_const(m_imaged)) {
        // Scalable images: toolbars and menus take the size they are set to.
        const QIcon icon = toolicons::Icon(toolicons::TToolIcon(index), grey);
        if (auto *a = qobject_cast<QAction *>(object))
            a->setIcon(icon);
        else if (auto *b = qobject_cast<QToolButton *>(object))
            b->setIcon(icon);
    }
    for (QToolBar *t : {m_standardToolbar, m_editToolbar, m_compileToolbar, m_icdToolbar})
        t->setIconSize(QSize(size, size));
    if (m_debugger)
        m_debugger->SetGreyIcons(grey);
}

void TMainForm::SplitterLeftPaint(QWidget *handle) {
    // The explorer's edge continues the document tabs' border below its header.
    QPainter p(handle);
    p.fillRect(handle->rect(), handle->palette().window());
    p.setPen(m_tabControl->TabColorBorder());
    p.drawLine(0, std::max(0, m_explorer->HeaderHeight() - 1), 0, handle->height() - 1);
}

void TMainForm::ToolbarMCUResize() {
    if (m_commandLineLeft < 0)
        m_commandLineLeft = m_commandLine->geometry().left();
    m_commandLine->setFixedWidth(std::max(40, m_mcuToolbar->width() - m_commandLineLeft - 5));
}

void TMainForm::BuildStatusBar() {
    auto *p0 = new QWidget;
    auto *l0 = new QHBoxLayout(p0);
    l0->setContentsMargins(2, 0, 2, 0);
    m_statusIconLabel = new QLabel;
    m_statusText = new TStatusLabel;
    l0->addWidget(m_statusIconLabel);
    l0->addWidget(m_statusText, 1);
    // No minimum widths: a window narrower than the panels' classic widths
    // cuts their texts (whole in the tool tip) rather than painting the panels
    // over each other; the stretch gives the message most of any spare room.
    m_statusCaret = new QLabel;
    m_statusCaret->setFixedWidth(116);
    auto *p2 = new QWidget;
    auto *l2 = new QHBoxLayout(p2);
    l2->setContentsMargins(2, 0, 2, 0);
    m_statusUpdateIcon = new QLabel;
    m_statusUpdateIcon->setFixedWidth(18);
    m_statusUpdate = new TStatusLabel;
    l2->addWidget(m_statusUpdateIcon);
    l2->addWidget(m_statusUpdate, 1);
    p2->installEventFilter(this);
    p2->setObjectName(QStringLiteral("StatusPanelUpdate"));
    statusBar()->addWidget(p0, 3);
    statusBar()->addWidget(m_statusCaret);
    statusBar()->addWidget(p2, 1);
    m_statusEncoding = new QLabel;
    m_statusEncoding->setObjectName(QStringLiteral("StatusPanelEncoding"));
    m_statusEncoding->setToolTip(QStringLiteral("The encoding the document is read and saved in"));
    m_statusEncoding->setContentsMargins(4, 0, 4, 0);
    statusBar()->addPermanentWidget(m_statusEncoding);
    SetStatus(QStringLiteral("Ready"), siReady);
}

// --- Editing commands and outside programs ------------------------------------------------

void TMainForm::WireEditCommands() {
    ApplyEditorKeys(m_editor);
    auto block = [this](bool (*command)(QsciScintilla *), bool parse) {
        return [this, command, parse] {
            if (ConfirmICDShutdown())
                return;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const bool changed = command(m_editor);
            QApplication::restoreOverrideCursor();
            if (changed && parse)
                RequestExplorerUpdate(false);
        };
    };
    connect(m_actComment, &QAction::triggered, this, block(&CommentBlock, true));
    connect(m_actUncomment, &QAction::triggered, this, block(&UncommentBlock, true));
    connect(m_actIndent, &QAction::triggered, this, block(&IndentBlock, false));
    connect(m_actOutdent, &QAction::triggered, this, block(&OutdentBlock, false));
    m_find = new TEditFind(m_editor, this);
    m_find->setParent(this); // goes with the window
    m_find->BeforeCommand = [this] { return ConfirmICDShutdown(); };
    m_find->AfterChange = [this] { RequestExplorerUpdate(false); };
    connect(m_actFind, &QAction::triggered, this, [this] { m_find->FindClick(); });
    connect(m_actReplace, &QAction::triggered, this, [this] { m_find->ReplaceClick(); });
    connect(m_actFindNext, &QAction::triggered, this, [this] { m_find->FindNextClick(); });
}

void TMainForm::WireExternalTools() {
    m_tools = std::make_unique<TExternalTools>(m_programmer, m_applicationFolder);
    m_tools->OnStatus = [this](const QString &s) { SetStatus(s); };
    // The loader search uses the programmer list's own folder search (set with the dialogs).
    auto loader = [this](const QString &switchText) {
        return [this, switchText] {
            const TFileItem *it = CurrentFileItem();
            m_tools->StartLoader(
                switchText, it && it->FileName != UntitledName ? it->FileName : QString(),
                m_ports.Current(), m_targetCombo->count() > 0, m_targetCombo->currentText());
        };
    };
    connect(m_actLoader, &QAction::triggered, this, loader(QStringLiteral("-iwindow")));
    connect(m_actLoaderOptions, &QAction::triggered, this, loader(QStringLiteral("-ioptions")));
    connect(m_actInformation, &QAction::triggered, this, loader(QStringLiteral("-iinformation")));
    connect(m_actLoaderHelp, &QAction::triggered, this, [this] {
        m_tools->LoaderHelp();
        RefreshInformationButton();
    });
    connect(m_actLinetalk, &QAction::triggered, this, [this] { m_tools->StartLinetalk(); });
    connect(m_actQuintor, &QAction::triggered, this, [this] { m_tools->StartQuintor(); });
    connect(m_actForgemark, &QAction::triggered, this, [this] { m_tools->StartForgemark(); });
}

void TMainForm::RefreshToolMenus() {
    m_actLinetalk->setEnabled(m_tools->LinetalkExists());
    m_actQuintor->setEnabled(m_tools->QuintorExists());
    m_actForgemark->setEnabled(m_tools->ForgemarkExists());
    const bool loader = m_tools->LoaderFileExists();
    m_actLoader->setVisible(loader);
    m_actLoaderOptions->setVisible(loader);
    m_actLoaderSep->setVisible(loader);
    m_actLoaderHelp->setVisible(loader);
    m_actForum->setEnabled(!ForumAddress().isEmpty());
    const bool printing = PrintingEnabled();
    for (QAction *a : {m_actPrintSetup, m_actPrintPreview, m_actPrint, m_actPrintAll})
        a->setEnabled(printing);
}

// --- Dialogs and services ----------------------------------------------------------------

void TMainForm::BuildDialogs() {
    // The editor options dialog exists already: it was read before the window.
    m_optionsForm = new TFormOptions(m_compilerOptions, m_programmer, this);
    m_hintDriver = new THintDriver(
        m_editor,
        [this] {
            const TFileItem *it = CurrentFileItem();
            return it && IsAssemblerFile(it->FileName);
        },
        this);
    // The hint stays above other windows: it goes when another window of ours
    // (a dialog, a message box) takes the focus, so it never covers them.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
        if (w && w != windowHandle() && w != m_hintDriver->Hint()->windowHandle())
            m_hintDriver->HideHint();
    });
    // F1 in the editor opens the help page of the command at the caret.
    auto *help = new QAction(this);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WidgetShortcut);
    connect(help, &QAction::triggered, this, [this] { m_hintDriver->HelpAtCaret(); });
    m_editor->addAction(help);
    m_preview = new TFormPreview(this);
    m_preview->OnAbout = [this] { HelpAboutClick(); };
    m_about = new TFormAbout(this);
    m_about->CompilerVersion = [this] { return CompilerVersionText(); };
    m_updateDisplay = std::make_unique<TUpdateDisplay>(m_about->Update(), m_about->RunningVersion);
    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(TUpdateDisplay::TimerMs);
    connect(m_updateTimer, &QTimer::timeout, this, &TMainForm::TimerDoCheckTimer);
    m_programmer.OnFolderSearch = [this](const QString &caption, const QString &fileName,
                                         QString &folder) {
        // Bounded: a programmer that is not there must not cost a long search on every start.
        return TFormFolderSearch::Search(this, caption, {fileName}, folder,
                                         TProgrammer::SearchFolderBound);
    };
}

void TMainForm::ShowCompilerOptions() {
    if (ConfirmICDShutdown())
        return;
    if (m_optionsForm->Execute()) {
        m_optionsForm->SaveSettings();
        if (m_optionsForm->CompilerFolderChanged())
            LoadTargetPICCombo();
        m_basic.SetLongWords(m_compilerOptions.PBPLUsed);
        UpdateTitle();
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

void TMainForm::InstallProgrammerClick() {
    TFormAddProgrammer &wizard = m_optionsForm->AddProgrammerForm();
    wizard.Wizard().FirstFolder = m_compilerOptions.Path;
    if (wizard.AddNew(QStringLiteral("Add New Programmer")))
        m_programmer.Save();
    RefreshInformationButton();
}

void TMainForm::RefreshInformationButton() {
    if (m_actInformation)
        m_actInformation->setEnabled(m_tools->InformationEnabled());
}

bool TMainForm::PrintingEnabled() const {
    return PrinterInstalledHook ? PrinterInstalledHook() : PrinterInstalled();
}

bool TMainForm::PreparePrint() {
    // Every print command starts from the document shown and its full name.
    const TFileItem *it = CurrentFileItem();
    if (!it)
        return false;
    m_preview->SetDocument(m_editor, it->FileName);
    return true;
}

void TMainForm::FilePrintSetupClick() {
    PreparePrint();
    m_preview->PrintSetup();
}

void TMainForm::FilePrintPreviewClick() {
    if (PreparePrint())
        m_preview->Execute();
}

void TMainForm::FilePrintClick() {
    if (PreparePrint())
        m_preview->PrintWithDialog();
}

void TMainForm::FilePrintAllClick() {
    if (PreparePrint())
        m_preview->PrintAll();
}

void TMainForm::HelpAboutClick() {
    if (m_about->Execute() == TFormAbout::ResultUpdate) {
        QString status;
        if (StartUpdater(status, m_applicationFolder))
            close();
        else
            SetStatus(status);
    }
}

void TMainForm::HelpTopicsClick() {
    OpenIdeHelp(QString());
}

QString TMainForm::ForumAddress() {
    TRegistry reg;
    if (!reg.OpenKey(TUpdate::SettingsKey, false))
        return QString();
    return reg.ReadStringDef(QStringLiteral("ForumPage"), QString()).trimmed();
}

void TMainForm::HelpOnlineForumClick() {
    const QUrl url(ForumAddress());
    // Only a web address is handed to the desktop.
    if (url.isValid() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        QDesktopServices::openUrl(url);
}

void TMainForm::TimerFirstTimeTimer() {
    if (m_compilerOptions.CompilerExists())
        return;
    if (SearchCompilerFolder())
        RequestExplorerUpdate(false);
}

bool TMainForm::SearchCompilerFolder() {
    QString folder;
    if (!TFormFolderSearch::Search(this,
                                   QStringLiteral("Searching for PICBASIC folder, please wait..."),
                                   m_compilerOptions.CandidateNames(), folder))
        return false;
    m_compilerOptions.SetCompilerFolder(folder);
    LoadTargetPICCombo();
    m_basic.SetLongWords(m_compilerOptions.PBPLUsed);
    UpdateTitle();
    return true;
}

void TMainForm::TimerDoCheckTimer() {
    if (!m_updateDisplay->Tick())
        m_updateTimer->stop(); // the cycle has ended
    m_statusUpdate->setText(m_updateDisplay->Text());
    const int icon = m_updateDisplay->Icon();
    m_statusUpdateIcon->setPixmap(icon >= 0 ? StatusImage(icon).pixmap(16, 16) : QPixmap());
}

void TMainForm::StatusBarPanelClick(int panel) {
    if (panel == 2 && m_updateDisplay->ClickOpensAbout())
        HelpAboutClick();
}

// --- Panels -----------------------------------------------------------------------------------

void TMainForm::LimitPanels() {
    // A panel dragged down to its minimum stays one pixel above it.
    m_hSplit->setChildrenCollapsible(false);
    m_vSplit->setChildrenCollapsible(false);
    m_explorer->setMinimumWidth(31);
    m_results->setMinimumHeight(37);
    m_debugger->LimitPanels();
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
    auto item = [menu](QAction *source, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setEnabled(source->isEnabled());
        connect(a, &QAction::triggered, source, &QAction::trigger);
        return a;
    };
    item(m_actCut, QStringLiteral("&Cut\tCtrl+X"));
    item(m_actCopy, QStringLiteral("C&opy\tCtrl+C"));
    item(m_actPaste, QStringLiteral("&Paste\tCtrl+V"));
    menu->addSeparator();
    item(m_actDelete, QStringLiteral("&Delete\tCtrl+Del"));
    item(m_actSelectAll, QStringLiteral("&Select All\tCtrl+A"));
    menu->addSeparator();
    item(m_actFind, QStringLiteral("&Find...\tCtrl+F"));
    item(m_actReplace, QStringLiteral("&Replace...\tCtrl+R"));
    menu->addSeparator();
    item(m_actSave, QStringLiteral("&Save Page\tCtrl+S"));
    menu->addSeparator();
    QAction *explorer = item(m_actExplorer, QStringLiteral("Code E&xplorer"));
    explorer->setCheckable(true);
    explorer->setChecked(!m_explorer->isHidden());
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("C&lose Page\tCtrl+F4")), &QAction::triggered, this,
            &TMainForm::FileCloseClick);
    return menu;
}

// --- Settings --------------------------------------------------------------------------

void TMainForm::LoadASMExt() {
    m_asmExt = ReadAssemblerExtensions(m_applicationFolder);
}

bool TMainForm::IsAssemblerFile(const QString &name) const {
    QString ext = ExtractFileExt(name).toLower();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return !ext.isEmpty() && m_asmExt.contains(ext);
}

void TMainForm::LoadFromRegistry(const QStringList &arguments) {
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size()
                                                          : QSize(1024, 768);
    m_settings.Load(screen.width(), screen.height());
    if (m_settings.Maximized) {
        setGeometry(m_settings.Left, m_settings.Top, m_settings.Width, m_settings.Height);
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        setGeometry(m_settings.Left, m_settings.Top, m_settings.Width, m_settings.Height);
    }
    if (!m_settings.ToolbarLayout.isEmpty())
        restoreState(m_settings.ToolbarLayout);
    // The panels are shown by their commands only, whatever the layout held.
    m_debugger->HidePanels();
    for (QToolBar *t : {m_standardToolbar, m_editToolbar, m_compileToolbar, m_icdToolbar})
        t->setMovable(!m_settings.LockToolbar);
    m_mcuToolbar->setMovable(false);
    ApplyTabSize();
    // The history as stored, most recent first.
    QStringList hist = m_settings.History;
    std::reverse(hist.begin(), hist.end());
    for (const QString &h : hist)
        m_history.Add(h);
    SetTargetProcessor(m_settings.Target);

    if (m_options.OpenLastFile && m_settings.HasFileItems) {
        for (const QString &name : m_settings.FileItems)
            if (QFileInfo(name).isFile() && !IsOpen(name)) {
                AddDocument(name);
                AddToHistory(name);
            }
        if (!m_docs.Empty()) {
            m_docs.SetShown(-1);
            LoadSelected();
            UpdateTitle();
            SetStatus(QStringLiteral("Ready"), siReady);
            for (int i = 0; i < TabCount(); ++i)
                if (SameFile(m_docs.Item(i)->FileName, m_settings.CurrentFilename)) {
                    SelectTab(i);
                    break;
                }
        }
    }

    QStringList args = arguments;
    if (!args.isEmpty()) {
        bool floppyWarning = false;
        const QString joined = JoinCommandLine(args, floppyWarning);
        m_compile->SetFloppyWarning(floppyWarning);
        if (!joined.isEmpty() && QFileInfo(joined).isFile()) {
            const QString full = QFileInfo(joined).absoluteFilePath();
            m_compile->SetFloppyWarning(false);
            if (!ActivateDocument(full)) {
                StoreCurrent();
                OpenDocument(full, false);
            }
            AddToHistory(full);
        }
    }
    StartASMScan();
    UpdateTitle();
}

void TMainForm::SaveToRegistry() {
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
    m_settings.Target = m_targetCombo->currentText();
    m_settings.FileItems = m_docs.OpenAtClose();
    m_settings.ToolbarLayout = saveState();
    m_settings.Save();
}

void TMainForm::LoadTargetPICCombo() {
    QStringList list;
    m_compilerOptions.LoadDeviceList(list);
    m_targetCombo->clear();
    for (const QString &d : list)
        m_targetCombo->addItem(d.trimmed());
    SetTargetProcessor(QString());
    StartASMScan();
}

void TMainForm::SetTargetProcessor(const QString &name) {
    auto select = [this](const QString &n) {
        for (int i = 0; i < m_targetCombo->count(); ++i)
            if (SameFile(m_targetCombo->itemText(i), n)) {
                m_targetCombo->setCurrentIndex(i);
                return true;
            }
        return false;
    };
    const QString n = name.trimmed();
    if (!n.isEmpty()) {
        if (!select(n) && m_targetCombo->count() > 0)
            m_targetCombo->setCurrentIndex(0);
    } else if (!select(ReadDefaultTarget(m_applicationFolder)) &&
               !select(QStringLiteral("16F628A")) && m_targetCombo->count() > 0) {
        m_targetCombo->setCurrentIndex(0);
    }
    if (m_debugger)
        m_debugger->UpdateICDEnabled();
}

QString TMainForm::CompilerVersionText() {
    if (!m_compilerOptions.CompilerExists())
        return TCompilerOptions::NoVersion;
    const QString file = m_compilerOptions.CompilerFile();
    if (m_versionFor != file) {
        m_versionFor = file;
        m_version = m_compilerOptions.GetVersion(true);
    }
    return m_version;
}

void TMainForm::UpdateTitle() {
    QString title = TitlePrefix + QStringLiteral("- ");
    const QString v = CompilerVersionText();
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

void TMainForm::SetStatus(const QString &text, int icon) {
    m_statusText->setText(text);
    if (icon >= 0) {
        m_statusIcon = icon;
        m_statusIconLabel->setPixmap(StatusImage(icon).pixmap(16, 16));
    }
    m_statusText->repaint();
}

QString TMainForm::StatusText(int panel) const {
    switch (panel) {
    case 0:
        return m_statusText->text();
    case 1:
        return m_statusCaret->text();
    case 3:
        return m_statusEncoding->text();
    default:
        return m_statusUpdate->text();
    }
}

void TMainForm::UpdateCaretPanel() {
    int line = 0, col = 0;
    m_editor->getCursorPosition(&line, &col);
    m_statusCaret->setText(QStringLiteral("Ln %1 : Col %2").arg(line + 1).arg(col + 1));
}

void TMainForm::SetCompileHints() {
    m_compileButton->setToolTip(QStringLiteral("Compile Only - F9"));
    m_compileProgramButton->setToolTip(QStringLiteral("Compile and Program - F10"));
}

void TMainForm::ApplyEditorOptions() {
    m_basic.Assign(m_options.Highlighter);
    m_basic.SetKeywordCase(m_options.Highlighter.KeywordCase());
    m_lexer->SetEditorFont(
        EditorFont(m_options.UsableFont(m_options.Font.Name), m_options.Font.Size));
    // A tab row cannot wrap: scroll buttons and the list button keep every
    // tab reachable whatever the "wrap tabs" option says.
    m_tabControl->Tabs()->setUsesScrollButtons(true);
    m_editor->setMarginLineNumbers(0, m_options.ShowLineNumbers);
    m_editor->setMarginWidth(0, m_options.ShowLineNumbers ? QStringLiteral("000000") : QString());
    if (m_options.ShowRightGutter) {
        m_editor->setEdgeMode(QsciScintilla::EdgeLine);
        m_editor->setEdgeColumn(m_options.RightGutterWidth);
    } else {
        m_editor->setEdgeMode(QsciScintilla::EdgeNone);
    }
    m_editor->setIndentationsUseTabs(!m_options.SpaceToTab);
    m_editor->setTabWidth(m_options.TabWidth);
    m_editor->setAutoIndent(m_options.AutoIndent);
    m_editor->setBackspaceUnindents(m_options.SmartTab);
    m_asm.ShareAttributes(m_basic);
    m_asm.SetKeywordCase(m_basic.KeywordCase());
    m_lexer->ApplyAttributes();
}

void TMainForm::SelectHighlighter() {
    const TFileItem *it = CurrentFileItem();
    if (!it)
        return;
    const TPicLexer::TMode before = m_lexer->Mode();
    if (IsAssemblerFile(it->FileName)) {
        m_asm.ChooseKeywordList(m_targetCombo->currentText());
        m_asm.ShareAttributes(m_basic);
        m_asm.SetKeywordCase(m_basic.KeywordCase());
        m_lexer->SetMode(TPicLexer::TMode::Assembler);
        // The tree's viewport paints with the Base role: it takes the button face.
        QPalette face = m_explorer->palette();
        face.setColor(QPalette::Base, face.color(QPalette::Button));
        m_explorer->Tree()->setPalette(face);
    } else {
        m_lexer->SetMode(TPicLexer::TMode::Basic);
        m_explorer->Tree()->setPalette(m_explorer->palette());
    }
    // The styles change only with the language; the keyword list of the
    // assembler needs a repaint only.
    if (m_lexer->Mode() != before)
        m_lexer->ApplyAttributes();
    else
        m_lexer->Restyle();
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
    if (!CloseAll(true)) {
        // Something stayed open: show the selected document again.
        if (!m_docs.Empty() && m_docs.Shown() != CurrentIndex())
            LoadSelected();
        return false;
    }
    SaveToRegistry();
    SaveCompilerSettings();
    m_explorer->SaveSettings(m_explorer->isHidden() ? m_explorer->StoredWidth()
                                                    : m_explorer->width(),
                             !m_explorer->isHidden());
    m_closing = true;
    return true;
}

// --- Documents ---------------------------------------------------------------------------

int TMainForm::CurrentIndex() const {
    return m_tabControl->Tabs()->currentIndex();
}

TFileItem *TMainForm::CurrentFileItem() const {
    return m_docs.Current();
}

QString TMainForm::TabCaption(int i) const {
    return m_tabControl->Tabs()->tabData(i).toString();
}

void TMainForm::SetTabCaption(int index, const QString &caption) {
    m_tabControl->Tabs()->setTabData(index, caption);
    if (index >= 0 && index < TabCount())
        m_tabControl->Tabs()->setTabToolTip(index, m_docs.Item(index)->FileName);
    m_tabControl->Tabs()->setTabText(index, caption);
    RefreshTabMarks();
}

void TMainForm::RefreshTabMarks() {
    QTabBar *tabs = m_tabControl->Tabs();
    for (int i = 0; i < TabCount() && i < tabs->count(); ++i) {
        const bool modified = m_docs.ItemModified(m_docs.Item(i));
        const QString text = TabCaption(i) + (modified ? QStringLiteral("*") : QString());
        if (tabs->tabText(i) != text)
            tabs->setTabText(i, text);
    }
    const TFileItem *cur = CurrentFileItem();
    const int titleModified = cur && m_docs.Shown() == CurrentIndex() && EditorModified() ? 1 : 0;
    if (titleModified != m_titleModified)
        UpdateTitle();
}

void TMainForm::UpdateEditActions() {
    const bool readOnly = m_editor->isReadOnly();
    const bool selected = m_editor->hasSelectedText();
    m_actCut->setEnabled(selected && !readOnly);
    m_actCopy->setEnabled(selected);
    m_actDelete->setEnabled(selected && !readOnly);
    m_actPaste->setEnabled(m_clipboardHasText && !readOnly);
    m_actUndo->setEnabled(m_editor->isUndoAvailable());
    m_actRedo->setEnabled(m_editor->isRedoAvailable());
    // Not blank: any character above a blank (usually the first one).
    const long length = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto *chars = static_cast<const char *>(
        m_editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    bool text = false;
    for (long i = 0; i < length && !text; ++i)
        text = static_cast<unsigned char>(chars[i]) > ' ';
    m_actSelectAll->setEnabled(text);
}

bool TMainForm::EditorModified() const {
    // Asked of the document shown: the editor's own flag follows only the
    // documents it switched itself.
    return m_editor->SendScintilla(QsciScintillaBase::SCI_GETMODIFY) != 0;
}

bool TMainForm::ResultsVisible() const {
    return !m_results->isHidden();
}

QString TMainForm::ItemText(const TFileItem *item) const {
    return QString::fromUtf8(ItemBytes(item));
}

QByteArray TMainForm::ItemBytes(const TFileItem *item) const {
    return item ? item->Doc->Bytes() : QByteArray();
}

void TMainForm::OpenDocument(const QString &fileName, bool asNew) {
    ClearMarks();
    ShowResultsPanel(false);
    TFileItem *item = m_docs.Add(fileName, !asNew);
    if (!item)
        return;
    m_switching = true;
    const int idx = m_tabControl->Tabs()->addTab(CaptionOnOpen(fileName));
    SetTabCaption(idx, CaptionOnOpen(fileName));
    m_tabControl->Tabs()->setCurrentIndex(idx);
    m_switching = false;
    ShowDocument(item);
    m_docs.SetShown(idx);
    SelectHighlighter();
    UpdateTitle();
    UpdateCaretPanel();
    UpdateSaveActions();
    RequestExplorerUpdate(true);
    SetStatus(QStringLiteral("Ready"), siReady);
    SetCompileHints();
    UpdateEncodingPanel();
}

void TMainForm::AddDocument(const QString &fileName) {
    if (!m_docs.Add(fileName, true))
        return;
    m_switching = true;
    SetTabCaption(m_tabControl->Tabs()->addTab(CaptionOnOpen(fileName)), CaptionOnOpen(fileName));
    m_switching = false;
}

void TMainForm::ShowDocument(TFileItem *item) {
    ShowDoc(m_editor, DocPointer(item));
    // Tab width and tabs-or-blanks belong to each document, not to the view.
    m_editor->setIndentationsUseTabs(!m_options.SpaceToTab);
    m_editor->setTabWidth(m_options.TabWidth);
    m_editor->setCursorPosition(item->CaretLine, item->CaretCol);
    m_editor->ensureCursorVisible();
    m_commandLine->setText(item->CommandLine);
    m_commandLine->setCursorPosition(int(item->CommandLine.size()));
    m_commandLine->deselect();
    m_lexer->Restyle();
    // Breakpoints and the debugger's line belong to files, not to documents.
    if (m_debugger)
        m_debugger->RefreshICDMarks(item);
}

void TMainForm::StoreCurrent() {
    if (m_docs.Shown() < 0 || m_docs.Shown() >= TabCount())
        return;
    TFileItem *it = m_docs.Item(m_docs.Shown());
    it->CommandLine = m_commandLine->text();
    m_editor->getCursorPosition(&it->CaretLine, &it->CaretCol);
    it->Modified = EditorModified();
    m_explorer->SaveExpansion(it->Folding);
}

void TMainForm::LoadSelected() {
    TFileItem *it = CurrentFileItem();
    if (!it)
        return;
    CheckChangedOnDisk(it);
    ShowDocument(it);
    m_docs.SetShown(CurrentIndex());
    SelectHighlighter();
    UpdateSaveActions();
    UpdateTitle();
    UpdateEncodingPanel();
    UpdateCaretPanel();
    ClearMarks();
    RequestExplorerUpdate(true);
    SetCompileHints();
    StartASMScan();
}

void TMainForm::SelectTab(int index) {
    if (index < 0 || index >= TabCount() || index == CurrentIndex())
        return;
    m_tabControl->Tabs()->setCurrentIndex(index); // stores and loads through currentChanged
}

void TMainForm::NextDocument() {
    if (TabCount() < 2)
        return;
    SelectTab((CurrentIndex() + 1) % TabCount());
}

bool TMainForm::IsOpen(const QString &fileName) const {
    return m_docs.IsOpen(fileName);
}

bool TMainForm::ActivateDocument(const QString &fileName) {
    const int i = m_docs.Find(fileName);
    if (i < 0)
        return false;
    SelectTab(i);
    return true;
}

void TMainForm::UpdateSaveActions() {
    const bool mod = EditorModified();
    if (TFileItem *it = CurrentFileItem(); it && m_docs.Shown() == CurrentIndex())
        it->Modified = mod;
    m_actSave->setEnabled(mod);
    m_actSavePage->setEnabled(mod);
    bool any = false;
    for (int i = 0; i < TabCount(); ++i)
        any = any || m_docs.Item(i)->Modified;
    m_actSaveAll->setEnabled(any);
    RefreshTabMarks();
    UpdateEditActions();
}

void TMainForm::AddToHistory(const QString &fileName) {
    m_history.Add(fileName);
}

void TMainForm::InsertHeader() {
    const TFileItem *it = CurrentFileItem();
    if (!it)
        return;
    const QString eol = m_editor->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n")
                        : m_editor->eolMode() == QsciScintilla::EolMac   ? QStringLiteral("\r")
                                                                         : QStringLiteral("\n");
    const bool wasModified = EditorModified();
    m_editor->append(BuildFileHeader(it->Name, m_options.Author, m_options.Copyright).join(eol));
    m_editor->setCursorPosition(m_editor->lines() - 1, 0);
    // The header is not the user's text: a new document holding only the
    // header closes and compiles without asking to be saved.
    if (!wasModified)
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
}

void TMainForm::FileNewClick() {
    if (ConfirmICDShutdown())
        return;
    StoreCurrent();
    OpenDocument(UntitledName, true);
    if (m_options.HeaderAuto)
        InsertHeader();
    SetTargetProcessor(QString());
}

void TMainForm::FileOpenClick() {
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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    StoreCurrent();
    if (!ActivateDocument(full)) {
        OpenDocument(full, false);
        AddToHistory(full);
        StartASMScan();
    }
    QApplication::restoreOverrideCursor();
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

bool TMainForm::DoFileSave() {
    return m_docs.Save();
}

bool TMainForm::DoFileSaveAll() {
    return m_docs.SaveAll();
}

bool TMainForm::DoFileSaveAs(int index) {
    return m_docs.SaveAs(index);
}

// --- What the document rules show and ask ---------------------------------------------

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
        m_asm.ChooseKeywordList(m_targetCombo->currentText());
        m_asm.ShareAttributes(m_basic);
    }
    return ExportDocument(html ? TExportFormat::Html : TExportFormat::Rtf, ItemText(&item),
                          asmDoc ? nullptr : &m_basic, asmDoc ? &m_asm : nullptr, title);
}

std::unique_ptr<TDocumentHandle> TMainForm::CreateDocument() {
    return std::make_unique<TScintillaDocument>(m_editor, m_scratch);
}

void TMainForm::StoreShown() {
    StoreCurrent();
}

bool TMainForm::FileChangePrompt() const {
    return m_options.FileChangePrompt;
}

bool TMainForm::PbpFirst() const {
    return m_options.PBPDefaultExt;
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

void TMainForm::EncodingChanged(TFileItem &) {
    UpdateEncodingPanel();
}

void TMainForm::Reloaded(TFileItem &item) {
    if (&item == CurrentFileItem()) {
        UpdateTitle();
        UpdateEncodingPanel();
    }
}

void TMainForm::Renamed(int index) {
    const QString caption = CaptionAfterSaveAs(m_docs.Item(index)->FileName);
    if (index == CurrentIndex()) {
        UpdateTitle();
        SetCompileHints();
        SetTabCaption(index, caption);
        SelectHighlighter();
    } else {
        SetTabCaption(index, caption);
    }
}

bool TMainForm::CloseCurrent(bool prompt) {
    TFileItem *it = CurrentFileItem();
    if (!it)
        return true;
    if (m_docs.Shown() != CurrentIndex()) {
        ShowDocument(it);
        m_docs.SetShown(CurrentIndex());
    }
    if (!m_docs.QueryClose(prompt))
        return false;
    const int idx = CurrentIndex();
    m_switching = true;
    m_docs.Remove(idx); // the editor shows no document now
    m_tabControl->Tabs()->removeTab(idx);
    if (TabCount() > 0)
        m_tabControl->Tabs()->setCurrentIndex(idx > 0 ? idx - 1 : 0);
    m_switching = false;
    return true;
}

bool TMainForm::CloseAll(bool prompt) {
    const TFileItem *cur = CurrentFileItem();
    const QString current = cur ? cur->FileName : QString();
    StoreCurrent();
    m_docs.ClearOpenAtClose();
    bool ok = true;
    while (TabCount() > 0 && ok) {
        m_switching = true;
        m_tabControl->Tabs()->setCurrentIndex(0);
        m_switching = false;
        ok = CloseCurrent(prompt);
    }
    if (TabCount() > 0) {
        const TFileItem *sel = CurrentFileItem();
        if (sel && (m_docs.Shown() != CurrentIndex() || !SameFile(sel->FileName, current)))
            LoadSelected();
    }
    return ok;
}

void TMainForm::FileCloseClick() {
    if (ConfirmICDShutdown())
        return;
    StoreCurrent();
    m_tabControl->Tabs()->setUpdatesEnabled(false);
    CloseCurrent(true);
    if (TabCount() == 0)
        FileNewClick();
    else
        LoadSelected();
    m_tabControl->Tabs()->setUpdatesEnabled(true);
}

void TMainForm::FileCloseAllClick() {
    if (ConfirmICDShutdown())
        return;
    CloseAll(true);
    if (TabCount() == 0)
        FileNewClick();
}

QStringList TMainForm::ReopenEntries() const {
    QStringList out;
    for (const QString &h : m_history.Items())
        if (QFileInfo(h).isFile())
            out << h;
    return out;
}

void TMainForm::OnFilePopup() {
    m_reopenMenu->clear();
    const QStringList entries = ReopenEntries();
    for (const QString &e : entries)
        m_reopenMenu->addAction(e, this, [this, e] { MRUListClick(e); });
    m_reopenMenu->setEnabled(!entries.isEmpty());
}

void TMainForm::MRUListClick(const QString &fileName) {
    if (!QFileInfo(fileName).isFile() || ConfirmICDShutdown())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!ActivateDocument(fileName)) {
        StoreCurrent();
        OpenDocument(fileName, false);
    }
    AddToHistory(fileName);
    StartASMScan();
    QApplication::restoreOverrideCursor();
}

void TMainForm::FormEditDropFiles(const QStringList &files) {
    for (const QString &f : files) {
        const QString full = QFileInfo(f).absoluteFilePath();
        if (!QFileInfo(full).isFile() || IsOpen(full))
            continue;
        StoreCurrent();
        AddDocument(full);
        AddToHistory(full);
        m_switching = true;
        m_tabControl->Tabs()->setCurrentIndex(TabCount() - 1);
        m_switching = false;
        LoadSelected();
    }
}

bool TMainForm::ReopenWithEncoding(const QByteArray &codePage) {
    if (!m_docs.ReopenWithEncoding(codePage))
        return false;
    UpdateTitle();
    UpdateEncodingPanel();
    RequestExplorerUpdate(false);
    return true;
}

void TMainForm::OnEncodingPopup() {
    m_encodingMenu->clear();
    const TFileItem *it = CurrentFileItem();
    const bool onDisk = it && QFileInfo(it->FileName).isFile();
    QList<QByteArray> pages{QByteArray()};
    pages += OfferedCodePages();
    for (const QByteArray &p : pages) {
        const TTextEncoding e = p.isEmpty() ? TTextEncoding::Utf8() : TTextEncoding::Page(p);
        QAction *a =
            m_encodingMenu->addAction(e.DisplayName(), this, [this, p] { ReopenWithEncoding(p); });
        a->setEnabled(onDisk);
        a->setCheckable(true);
        a->setChecked(it && !it->Binary &&
                      (p.isEmpty() ? it->Encoding.Kind != TTextEncoding::TKind::CodePage
                                   : it->Encoding == e));
    }
}

void TMainForm::UpdateEncodingPanel() {
    const TFileItem *it = CurrentFileItem();
    m_statusEncoding->setText(!it          ? QString()
                              : it->Binary ? QStringLiteral("Binary, read-only")
                                           : it->Encoding.DisplayName());
}

QString TMainForm::RecoverySessionFolder() const {
    return m_docs.Recovery() ? m_docs.Recovery()->SessionFolder() : QString();
}

void TMainForm::StoreRecoveryCopies() {
    m_docs.StoreRecoveryCopies();
}

void TMainForm::OfferRecovery() {
    m_docs.SetRecovery(
        std::make_unique<TRecoveryStore>(QuillpadUserDataFolder() + QStringLiteral("/Recovery")));
    m_docs.OfferRecovery();
}

TFileItem *TMainForm::ShowFile(const QString &fileName, bool asNew) {
    if (!ActivateDocument(fileName)) {
        StoreCurrent();
        OpenDocument(fileName, asNew);
    }
    return CurrentFileItem();
}

void TMainForm::Recovered(TFileItem &) {
    UpdateEncodingPanel();
    UpdateSaveActions();
}

void TMainForm::CheckChangedOnDisk(TFileItem *item) {
    m_docs.CheckChangedOnDisk(item);
}

void TMainForm::EditUndoClick() {
    if (ConfirmICDShutdown())
        return;
    KeepingLineMarkers(m_editor, [this] { m_editor->undo(); });
    RequestExplorerUpdate(false);
}

void TMainForm::EditRedoClick() {
    if (ConfirmICDShutdown())
        return;
    KeepingLineMarkers(m_editor, [this] { m_editor->redo(); });
    RequestExplorerUpdate(false);
}

// --- Marks and jumps --------------------------------------------------------------------

QList<int> TMainForm::MarkedLines(bool duplicates) const {
    QList<int> out;
    const unsigned mask = 1u << (duplicates ? kMarkDuplicate : kMarkJump);
    for (int line = m_editor->markerFindNext(0, mask); line >= 0;
         line = m_editor->markerFindNext(line + 1, mask))
        out << line + 1;
    return out;
}

void TMainForm::ClearMarks() {
    m_editor->markerDeleteAll(kMarkJump);
    m_editor->markerDeleteAll(kMarkDuplicate);
}

void TMainForm::DrawDuplicateMarks() {
    ClearMarks();
    m_explorer->ReportDuplicates();
}

void TMainForm::ClearHighlight() {
    if (m_highlightedLine <= 0)
        return;
    m_editor->markerDeleteAll(kMarkError);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, kIndicError);
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0UL,
                            m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    m_highlightedLine = 0;
}

void TMainForm::HighlightLine(int line) {
    ClearHighlight();
    if (line <= 0 || line > m_editor->lines())
        return;
    m_highlightedLine = line;
    m_editor->markerAdd(line - 1, kMarkError);
    const long from =
        m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)(line - 1));
    const long to = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                            (unsigned long)(line - 1));
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, kIndicError);
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, (unsigned long)from,
                            to - from);
    m_highlightCaret = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
}

void TMainForm::GotoLine(int line) {
    const int l = qMax(1, line);
    m_editor->setCursorPosition(l - 1, 0);
    m_editor->ensureLineVisible(l - 1);
}

QString TMainForm::FindNearDocument(const QString &name) const {
    const TFileItem *it = CurrentFileItem();
    return FindNearFile(name, it ? it->Folder : QString(), m_compilerOptions.Path);
}

void TMainForm::OnJumpToItem(TResultItem *item, bool) {
    if (!item || item->Kind == TResultKind::Plain)
        return;
    const TFileItem *cur = CurrentFileItem();
    if (!item->File.isEmpty() && cur && !SameFile(item->File, cur->FileName)) {
        const QString found = FindNearDocument(item->File);
        if (found.isEmpty()) {
            // Its line is not a line of the document shown.
            SetStatus(QStringLiteral("Unable to locate ") + item->File);
            return;
        }
        if (!SameFile(found, cur->FileName)) {
            // Opening the file must not take the compile's result off the status bar.
            const QString status = m_statusText->text();
            const int icon = m_statusIcon;
            if (!ActivateDocument(found)) {
                StoreCurrent();
                OpenDocument(found, false);
            }
            SetStatus(status, icon);
        }
    }
    if (item->Line >= 0) {
        m_jumping = true;
        GotoLine(item->Line);
        HighlightLine(qMax(1, item->Line));
        m_jumping = false;
    }
    m_editor->setFocus();
}

void TMainForm::ExplorerDeclarationClick(int line) {
    if (m_parseThread)
        return;
    m_jumping = true;
    ClearMarks();
    if (line > 0)
        m_editor->markerAdd(line - 1, kMarkJump);
    GotoLine(line);
    m_jumping = false;
    if (m_explorer->HasDuplicates() && !m_parseThread)
        DrawDuplicateMarks();
    m_editor->setFocus();
}

void TMainForm::ExplorerIncludeClick(const QString &name) {
    if (m_parseThread)
        return;
    QString found;
    if (QFileInfo(name).isFile())
        found = QFileInfo(name).absoluteFilePath();
    else
        found = FindNearDocument(name);
    if (!found.isEmpty()) {
        if (!ActivateDocument(found)) {
            StoreCurrent();
            OpenDocument(found, false);
            AddToHistory(found);
        }
    } else {
        // A missing include: a new document, not yet on disk, beside the
        // file that includes it.
        const TFileItem *cur = CurrentFileItem();
        const QString target = QFileInfo(name).isRelative() && cur && !cur->Folder.isEmpty()
                                   ? QFileInfo(cur->Folder + name).absoluteFilePath()
                                   : name;
        if (!ActivateDocument(target)) {
            StoreCurrent();
            OpenDocument(target, true);
            if (m_options.HeaderAuto)
                InsertHeader();
        }
    }
    m_editor->setFocus();
}

// --- Explorer threads ----------------------------------------------------------------------

void TMainForm::RequestExplorerUpdate(bool clear) {
    if (m_closing)
        return;
    m_clearRequested = m_clearRequested || clear;
    const TFileItem *it = CurrentFileItem();
    if (!it || IsAssemblerFile(it->FileName)) {
        m_explorer->Reset();
        return;
    }
    if (m_parseThread)
        m_parseThread->RequestRestart();
    else
        StartParse();
}

void TMainForm::StartParse() {
    if (m_clearRequested)
        m_explorer->Reset();
    const long len = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const char *p = static_cast<const char *>(
        m_editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    auto *t = new TPicBasicThread(QByteArray(p, qsizetype(len)), m_explorer->Model(), this);
    connect(t, &QThread::finished, this, &TMainForm::ParseFinished, Qt::QueuedConnection);
    m_parseThread = t;
    ++m_parsesStarted;
    // Lowest normal priority rather than the idle class: on Linux the idle
    // class gets no processor time while anything else runs, and the explorer
    // would then lag behind typing without bound.
    t->start(QThread::LowestPriority);
}

void TMainForm::ParseFinished() {
    TPicBasicThread *t = m_parseThread;
    m_parseThread = nullptr;
    if (!t)
        return;
    t->wait();
    if (t->RestartRequested()) {
        t->deleteLater();
        if (!m_closing)
            StartParse();
        return;
    }
    TFileItem *it = CurrentFileItem();
    if (!it || IsAssemblerFile(it->FileName)) {
        m_explorer->Reset();
    } else {
        m_explorer->Model().Assign(t->Model());
        m_explorer->Refresh(it->Folding);
        m_clearRequested = false;
    }
    t->deleteLater();
    emit ParseApplied();
}

void TMainForm::StartASMScan() {
    const TFileItem *it = CurrentFileItem();
    if (!it || m_closing)
        return;
    if (m_asmThread) {
        m_asmRescan = true;
        return;
    }
    QStringList devices;
    for (int i = 0; i < m_targetCombo->count(); ++i)
        devices << m_targetCombo->itemText(i);
    auto *t =
        new TPICASMThread(ChangeExtension(it->FileName, QStringLiteral(".asm")), devices, this);
    connect(t, &QThread::finished, this, &TMainForm::AsmScanFinished, Qt::QueuedConnection);
    m_asmThread = t;
    t->start(QThread::LowPriority);
}

void TMainForm::AsmScanFinished() {
    TPICASMThread *t = m_asmThread;
    m_asmThread = nullptr;
    if (!t)
        return;
    t->wait();
    if (!m_closing && !t->Result().isEmpty())
        SetTargetProcessor(t->Result());
    t->deleteLater();
    if (m_asmRescan && !m_closing) {
        m_asmRescan = false;
        StartASMScan();
    }
}

// --- Panels -------------------------------------------------------------------------------

void TMainForm::ShowResultsPanel(bool show) {
    if (show && m_results->isHidden()) {
        m_results->show();
        m_editor->ensureCursorVisible();
    } else if (!show) {
        m_results->hide();
    }
    m_editor->setFocus();
}

void TMainForm::ShowExplorerPanel(bool show) {
    m_explorer->setVisible(show);
    m_editor->setFocus();
}

// --- Compile and program ---------------------------------------------------------------------

void TMainForm::OnWait() {
    m_busyBlink = !m_busyBlink;
    SetStatus(m_statusText->text(), m_busyBlink ? siBusy : siReady);
    repaint();
}

void TMainForm::SpeedCompileClick() {
    if (ConfirmICDShutdown() || m_asmThread)
        return;
    m_compile->CompileCommand();
}

void TMainForm::SpeedCompileProgramClick() {
    if (ConfirmICDShutdown() || m_asmThread)
        return;
    m_compile->CompileProgramCommand();
}

void TMainForm::PopProgramClick() {
    if (ConfirmICDShutdown())
        return;
    m_compile->ProgramCommand();
}

bool TMainForm::CompileDocument(bool saveFirst) {
    return m_compile->Compile(saveFirst);
}

// --- What the compile and program commands show and ask ------------------------------

void TMainForm::CompilerChanged() {
    m_basic.SetLongWords(m_compilerOptions.PBPLUsed);
    UpdateTitle();
}

QString TMainForm::TargetDevice() const {
    return m_targetCombo->currentText();
}

void TMainForm::ShowResults(bool show) {
    ShowResultsPanel(show);
}

void TMainForm::ShowEntries() {
    m_results->ShowEntries();
}

void TMainForm::RepaintEditor() {
    m_editor->repaint();
}

void TMainForm::StatusReady() {
    SetStatus(m_statusText->text(), siReady);
}

void TMainForm::StatusFailed() {
    SetStatus(m_statusText->text(), siFailed);
}

bool TMainForm::ClearUndoAfterCompile() const {
    return m_options.ClearUndo;
}

bool TMainForm::JumpToFirstError() const {
    return m_options.AutoError;
}

void TMainForm::ClearUndo() {
    m_editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
}

void TMainForm::CompileEnded() {
    m_busyBlink = false;
}

bool TMainForm::TakeTypedPort() {
    // A port typed without Enter counts as chosen.
    const QString typed = m_portBox->currentText().trimmed();
    return typed == m_ports.Current() || ChoosePort(typed);
}

void TMainForm::ReportFailure(const QString &message, const QStringList &details) {
    SetStatus(message, siFailed);
    m_results->Core().AddNotice(message, true);
    for (const QString &d : details)
        m_results->Core().AddNotice(QStringLiteral("    ") + d, false);
    m_results->ShowEntries();
    ShowResultsPanel(true);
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
    m_optionsForm->SaveSettings();
    if (restore) {
        m_compilerOptions.Path = inUse.first;
        m_compilerOptions.Filename = inUse.second;
    }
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
    const QSignalBlocker block(m_portBox);
    m_portBox->clear();
    m_portBox->addItems(m_ports.Ports());
    m_portBox->setCurrentIndex(m_portBox->findText(m_ports.Current(), Qt::MatchFixedString));
    if (m_ports.Current().isEmpty())
        m_portBox->setEditText(QString());
}

bool TMainForm::ChoosePort(const QString &text) {
    QString message;
    if (m_ports.Choose(text, message) != TPortChoice::TResult::Chosen) {
        // The typed text stays in the box to be corrected.
        SetStatus(message, siFailed);
        return false;
    }
    m_debugger->ProgrammerPortChosen(m_ports.Current());
    RefreshPortChoice();
    SetStatus(message.isEmpty() ? QStringLiteral("Port ") + m_ports.Current() : message,
              message.isEmpty() ? -1 : siFailed);
    return true;
}

void TMainForm::RunProgrammer(const QString &hexFile, const QString &device) {
    m_compile->Program(hexFile, device);
}

void TMainForm::EditCommandLineEnter() {
    if (ConfirmICDShutdown() || m_asmThread)
        return;
    m_compile->CompileCommand();
    m_commandLine->setFocus();
    m_commandLine->setCursorPosition(int(m_commandLine->text().size()));
}

void TMainForm::SpeedCompilePopup() {
    FillCompilerMenu(m_compilerMenu, m_compilerOptions, [this] {
        LoadTargetPICCombo();
        m_basic.SetLongWords(m_compilerOptions.PBPLUsed);
        UpdateTitle();
        RefreshInformationButton();
        repaint();
    });
}

void TMainForm::SpeedCompileProgramPopup() {
    FillProgrammerMenu(
        m_programmerMenu, m_programmer, [this] { InstallProgrammerClick(); },
        [this] {
            m_programmer.Save();
            RefreshInformationButton();
        });
}

// --- Events ------------------------------------------------------------------------------------

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    // A right click on a tab selects it first, so its pop-up acts on that document.
    if (m_tabControl && watched == m_tabControl->Tabs() &&
        event->type() == QEvent::MouseButtonPress) {
        const auto *m = static_cast<QMouseEvent *>(event);
        if (m->button() == Qt::RightButton) {
            const int index = m_tabControl->Tabs()->tabAt(m->position().toPoint());
            if (index >= 0)
                SelectTab(index);
        }
    }
    if (event->type() == QEvent::Paint && m_hSplit && watched == m_hSplit->handle(1)) {
        SplitterLeftPaint(static_cast<QWidget *>(watched));
        return true;
    }
    if (watched == m_mcuToolbar && event->type() == QEvent::Resize)
        ToolbarMCUResize();
    if (watched->objectName() == QLatin1String("StatusPanelUpdate") &&
        event->type() == QEvent::MouseButtonPress)
        StatusBarPanelClick(2);
    if (watched == m_commandLine && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            EditCommandLineEnter();
            return true;
        }
    }
    if (watched == m_editor || watched == m_editor->viewport()) {
        if (event->type() == QEvent::KeyPress) {
            m_textChangesAtKey = m_textChanges;
            auto *k = static_cast<QKeyEvent *>(event);
            if (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ControlModifier)) {
                NextDocument();
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            const bool nav = key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
                             key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
                             key == Qt::Key_Down;
            // A key that changed the text has requested its parse already.
            if (!nav && m_textChanges == m_textChangesAtKey)
                RequestExplorerUpdate(false);
            else if (m_explorer->HasDuplicates() && !m_parseThread)
                DrawDuplicateMarks();
        } else if (event->type() == QEvent::MouseButtonPress) {
            ClearHighlight();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::ConfirmICDShutdown() {
    return m_debugger && m_debugger->ConfirmICDShutdown();
}

// --- TDebuggerHost: what the debugger asks of the window ----------------------------------------

TFileItem *TMainForm::ShownDocument() const {
    return CurrentFileItem();
}

bool TMainForm::ShownModified() const {
    return EditorModified();
}

bool TMainForm::SaveShown() {
    return DoFileSave();
}

bool TMainForm::SaveAllDocuments() {
    return DoFileSaveAll();
}

void TMainForm::DocumentsRewritten() {
    for (int i = 0; i < TabCount(); ++i)
        m_docs.Item(i)->ReadTimes();
}

bool TMainForm::ExplorerScanRunning() const {
    return m_asmThread != nullptr;
}

void TMainForm::ShowStatus(const QString &text, TStatus status) {
    switch (status) {
    case TStatus::Keep:
        return SetStatus(text);
    case TStatus::Ready:
        return SetStatus(text, siReady);
    case TStatus::Busy:
        return SetStatus(text, siBusy);
    case TStatus::Failed:
        return SetStatus(text, siFailed);
    }
}

QString TMainForm::ShownStatus() const {
    return m_statusText->text();
}

void TMainForm::ClearLineMarks() {
    ClearMarks();
}

void TMainForm::GotoShownLine(int line) {
    GotoLine(line);
}

void TMainForm::ShowFileLine(const QString &file, int line) {
    const TFileItem *cur = CurrentFileItem();
    if (!file.isEmpty() && (!cur || !SameFile(cur->FileName, file)) && !ActivateDocument(file)) {
        if (!QFileInfo(file).isFile())
            return;
        StoreCurrent();
        OpenDocument(file, false);
    }
    GotoLine(line);
}

void TMainForm::DebugPortChosen(const QString &port) {
    m_ports.SetCurrent(port);
    ShowPorts();
}

} // namespace quillpad
