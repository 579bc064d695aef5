#include "UnitMain.h"

#include "UnitAbout.h"
#include "UnitAddProgrammer.h"
#include "UnitEditorOptions.h"
#include "UnitFolderSearch.h"
#include "UnitHint.h"
#include "UnitOptions.h"
#include "UnitPreview.h"
#include "cCompilerMenu.h"
#include "cEditCommands.h"
#include "cEditFind.h"
#include "cExternalTools.h"
#include "cHelp.h"
#include "cProgrammerMenu.h"
#include "cToolIcons.h"
#include "cUpdate.h"
#include "cUpdateDisplay.h"

#include "UnitBreakProp.h"
#include "UnitExplorer.h"
#include "UnitICD.h"
#include "UnitICDDialogs.h"
#include "UnitICDSerial.h"
#include "UnitResults.h"
#include "cExplorerThreads.h"
#include "cExporter.h"
#include "cFolders.h"
#include "cHighlighterSettings.h"
#include "cICDBuild.h"
#include "cMessageBox.h"
#include "cPaths.h"
#include "cPicLexer.h"
#include "cRecovery.h"
#include "cSerialDevice.h"
#include "cSettings.h"
#include "cShellPlatform.h"
#include "cTabControl.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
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
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <Qsci/qsciscintilla.h>

const QString TMainForm::TitlePrefix = QStringLiteral("Velmar Studio Plus - PICBASIC PRO ");
const QString TMainForm::UntitledName = UntitledDocumentName();

namespace {
constexpr int kMarkJump = 1;      // explorer jump
constexpr int kMarkDuplicate = 2; // duplicate declaration
constexpr int kMarkError = 3;     // highlighted error line (background)
constexpr int kIndicError = 8;    // white text on the highlighted line
// Debugger line colours: a higher marker number paints over a lower one, so
// the numbers give the precedence (error line, current ICD line, invalid and
// valid breakpoints); the text colours follow the same order.
constexpr int kMarkICDLine = 4;        // current ICD line: navy
constexpr int kMarkBPInvalid = 5;      // breakpoint without a monitor call: light grey
constexpr int kMarkBPValid = 6;        // breakpoint: red
constexpr int kMarkICDCurrent = 9;     // gutter image: current line while animating
constexpr int kMarkICDStop = 10;       // gutter image: breakpoint stop
constexpr int kIndicICDWhite = 9;      // white text on the navy and red lines
constexpr int kIndicICDGrey = 10;      // grey text on an invalid breakpoint line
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

// One entry of a main menu: an action the window keeps (with its toolbar image,
// key, tool tip and command), a plain entry of the menu, a separator or a
// sub-menu. An empty command is wired elsewhere.
struct TMenuEntry {
    enum TKind { Action, Plain, Separator, SubMenu };
    TKind Kind = Action;
    const char *Caption = nullptr;
    int Icon = -1; // the toolbar image; -1 none
    QKeySequence Key;
    std::function<void()> Command;
    QAction **Keep = nullptr; // where the window keeps the action
    const char *Hint = nullptr;
    QMenu **Menu = nullptr; // where the window keeps the sub-menu
};

TMenuEntry Act(const char *caption, int icon, const QKeySequence &key, QAction **keep,
               std::function<void()> command = {}, const char *hint = nullptr) {
    TMenuEntry e;
    e.Caption = caption;
    e.Icon = icon;
    e.Key = key;
    e.Command = std::move(command);
    e.Keep = keep;
    e.Hint = hint;
    return e;
}

TMenuEntry Plain(const char *caption, std::function<void()> command) {
    TMenuEntry e;
    e.Kind = TMenuEntry::Plain;
    e.Caption = caption;
    e.Command = std::move(command);
    return e;
}

TMenuEntry Sep(QAction **keep = nullptr) {
    TMenuEntry e;
    e.Kind = TMenuEntry::Separator;
    e.Keep = keep;
    return e;
}

TMenuEntry Sub(const char *caption, QMenu **menu) {
    TMenuEntry e;
    e.Kind = TMenuEntry::SubMenu;
    e.Caption = caption;
    e.Menu = menu;
    return e;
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
    : QMainWindow(parent), fEditorOptionsForm(new TFormEditorOptions(this)),
      fOptions(fEditorOptionsForm->Settings()), fDocs(*this, fHistory) {
    fApplicationFolder = ApplicationFolder();
    fCompilerOptions.ApplicationFolder = fApplicationFolder;
    FormCreate();
    fCompilerOptions.LoadSettings();
    fCompilerOptions.LocateCompiler();
    if (!fCompilerOptions.CompilerExists()) {
        // No compiler configured or found: the suite's own stand-in compiler,
        // shipped beside the IDE, takes its place.
        const QString sim = fApplicationFolder + QStringLiteral("/pbpsim");
        if (QFileInfo(sim + QStringLiteral("/pbpsim")).isFile()) {
            fConfiguredCompiler = {fCompilerOptions.Path, fCompilerOptions.Filename};
            fStandInFallback = true;
            fCompilerOptions.Path = sim;
            fCompilerOptions.Filename = QStringLiteral("pbpsim");
        }
    }
    fBasic.SetLongWords(fCompilerOptions.PBPLUsed);
    fProgrammer.ApplicationFolder = fApplicationFolder;
    fProgrammer.Load();
    fProgrammer.OnStatus = [this](const QString &s) { SetStatus(s); };
    fProgrammer.OnFailure = [this](const QString &message, const QStringList &details) {
        ReportFailure(message, details);
    };

    LoadTargetPICCombo();
    SetTargetProcessor(QString());
    LoadFromRegistry(arguments);
    ApplyEditorOptions();
    OfferRecovery();
    if (fDocs.Empty()) {
        OpenDocument(UntitledName, true);
        if (fOptions.HeaderAuto)
            InsertHeader();
    }
    SetDialogFont(this);
    // What the first show applies. The loader entry check: a loader that
    // ships beside the IDE is found there without a search.
    if (TProgrammerObject *loader = fProgrammer.FindByName(TProgrammer::LoaderName)) {
        const QString shipped = fApplicationFolder + QStringLiteral("/VXLoader");
        if (!QFileInfo(loader->Path + QLatin1Char('/') + loader->Filename).isFile() &&
            QFileInfo(shipped + QLatin1Char('/') + loader->Filename).isFile()) {
            loader->Path = shipped;
            if (loader->DisplayName.compare(fProgrammer.Current.DisplayName, Qt::CaseInsensitive) ==
                0)
                fProgrammer.Current.Path = shipped;
            fProgrammer.Save();
        }
    }
    RefreshInformationButton();
    RefreshToolMenus();
    ApplyToolbarImages(); // the tab size was applied with the stored layout
    fActQuintor->setVisible(fTools->QuintorExists());
    fStatusUpdateIcon->clear();
    fUpdateDisplay->Reset();
    fUpdateTimer->start();
    if (fSettings.FirstStart)
        QTimer::singleShot(1000, this, &TMainForm::TimerFirstTimeTimer);
}

TMainForm::~TMainForm() {
    fClosing = true;
    if (fParseThread)
        fParseThread->wait();
    if (fAsmThread)
        fAsmThread->wait();
    fTools->CloseAll();
    // The serial-in window borrows the ICD window's terminal: it must go first,
    // whatever order the children would be deleted in.
    delete fSerialIn;
    fSerialIn = nullptr;
    // Documents are released through the editor that created them, so they
    // go while the editors still exist and show none of them.
    disconnect(fEditor, nullptr, this, nullptr);
    fDocs.Clear();
    // The editors get back the documents they were created with.
    ShowDoc(fEditor, fEditorOwnDoc);
    fEditor->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, fEditorOwnDoc);
    ShowDoc(fScratch, fScratchOwnDoc);
    fScratch->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, fScratchOwnDoc);
    // A clean end: the recovery copies go with the session.
    fDocs.ResetRecovery();
}

void TMainForm::FormCreate() {
    setWindowTitle(TitlePrefix);
    fEditor = new QsciScintilla;
    fEditor->setUtf8(true);
    fEditor->setMarginSensitivity(1, true);
    fEditor->setMarginWidth(1, 16);
    fEditor->markerDefine(QsciScintilla::RightArrow, kMarkJump);
    fEditor->setMarkerBackgroundColor(QColor(0x00, 0x80, 0x00), kMarkJump);
    fEditor->markerDefine(QsciScintilla::Circle, kMarkDuplicate);
    fEditor->setMarkerBackgroundColor(QColor(0xD0, 0x00, 0x00), kMarkDuplicate);
    fEditor->markerDefine(QsciScintilla::Background, kMarkError);
    fEditor->setMarkerBackgroundColor(QColor(128, 0, 0), kMarkError);
    fEditor->markerDefine(QsciScintilla::Background, kMarkICDLine);
    fEditor->setMarkerBackgroundColor(QColor(0, 0, 128), kMarkICDLine);
    fEditor->markerDefine(QsciScintilla::Background, kMarkBPInvalid);
    fEditor->setMarkerBackgroundColor(QColor(224, 224, 224), kMarkBPInvalid);
    fEditor->markerDefine(QsciScintilla::Background, kMarkBPValid);
    fEditor->setMarkerBackgroundColor(QColor(255, 0, 0), kMarkBPValid);
    fEditor->markerDefine(QsciScintilla::RightArrow, kMarkICDCurrent);
    fEditor->setMarkerBackgroundColor(QColor(0, 0, 128), kMarkICDCurrent);
    fEditor->markerDefine(QsciScintilla::RightTriangle, kMarkICDStop);
    fEditor->setMarkerBackgroundColor(QColor(255, 0, 0), kMarkICDStop);
    fEditor->setMarginMarkerMask(1, (1 << kMarkJump) | (1 << kMarkDuplicate) |
                                        (1 << kMarkICDCurrent) | (1 << kMarkICDStop));
    fEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, kIndicICDWhite,
                           long(QsciScintillaBase::INDIC_TEXTFORE));
    fEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, kIndicICDWhite, QColor(Qt::white));
    fEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, kIndicICDGrey,
                           long(QsciScintillaBase::INDIC_TEXTFORE));
    fEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, kIndicICDGrey,
                           QColor(128, 128, 128));
    fEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, kIndicError,
                           long(QsciScintillaBase::INDIC_TEXTFORE));
    fEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, kIndicError, QColor(Qt::white));
    fEditor->installEventFilter(this);
    fEditor->viewport()->installEventFilter(this);
    fEditor->setAcceptDrops(false);
    setAcceptDrops(true);
    fScratch = new QsciScintilla(this);
    fScratch->setUtf8(true);
    fScratch->hide();
    // Kept alive while other documents are shown, given back at the end.
    fEditorOwnDoc = fEditor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER);
    fEditor->SendScintilla(QsciScintillaBase::SCI_ADDREFDOCUMENT, 0UL, fEditorOwnDoc);
    fScratchOwnDoc = fScratch->SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER);
    fScratch->SendScintilla(QsciScintillaBase::SCI_ADDREFDOCUMENT, 0UL, fScratchOwnDoc);

    fLexer = new TPicLexer(fBasic, fAsm, this);
    fEditor->setLexer(fLexer);

    fTabControl = new TQRVTabControl;
    fTabControl->SetBorderWidth(0);
    fTabControl->SetThemeAware(false);
    fTabControl->SetTabHeight(27);
    fTabControl->SetPage(fEditor);
    fTabControl->Tabs()->setContextMenuPolicy(Qt::ActionsContextMenu);
    fTabControl->Tabs()->setTabsClosable(true);
    fTabControl->Tabs()->installEventFilter(this);
    connect(fTabControl->Tabs(), &QTabBar::tabCloseRequested, this, [this](int index) {
        SelectTab(index);
        if (index == CurrentIndex())
            FileCloseClick();
    });
    connect(fTabControl->Tabs(), &QTabBar::currentChanged, this, [this](int) {
        if (fSwitching)
            return;
        StoreCurrent();
        LoadSelected();
    });

    fExplorer = new TFormExplorer;
    fResults = new TFormResults(fCompilerOptions);
    fCompile =
        std::make_unique<TCompileFlow>(static_cast<TCompileView &>(*this), fDocs, fCompilerOptions,
                                       fResults->Core(), fProgrammer, fPorts);
    fHSplit = new QSplitter(Qt::Horizontal);
    fHSplit->setHandleWidth(6);
    fHSplit->addWidget(fExplorer);
    fHSplit->addWidget(fTabControl);
    fHSplit->setStretchFactor(1, 1);
    fHSplit->setSizes({fExplorer->StoredWidth(), 800});
    fHSplit->handle(1)->installEventFilter(this);
    fExplorer->Tree()->setFrameShape(QFrame::NoFrame);
    fVSplit = new QSplitter(Qt::Vertical);
    fVSplit->setHandleWidth(6);
    fVSplit->addWidget(fHSplit);
    fVSplit->addWidget(fResults);
    fVSplit->setStretchFactor(0, 1);
    fVSplit->setSizes({600, fResults->HeaderHeight() + 114});
    fResults->hide();
    fExplorer->setVisible(fExplorer->StoredVisible());
    setCentralWidget(fVSplit);

    connect(fExplorer, &TFormExplorer::CloseRequested, this, [this] { ShowExplorerPanel(false); });
    connect(fExplorer, &TFormExplorer::DeclarationClicked, this,
            &TMainForm::ExplorerDeclarationClick);
    connect(fExplorer, &TFormExplorer::IncludeClicked, this, &TMainForm::ExplorerIncludeClick);
    connect(fExplorer, &TFormExplorer::CategoryToggled, this, [this] {
        if (TFileItem *it = CurrentFileItem())
            fExplorer->SaveExpansion(it->Folding);
    });
    connect(fExplorer, &TFormExplorer::SortChanged, this, [this] {
        if (TFileItem *it = CurrentFileItem()) {
            fExplorer->SaveExpansion(it->Folding);
            fExplorer->Refresh(it->Folding);
        }
    });
    connect(fExplorer, &TFormExplorer::BeforeReport, this, [this] {
        if (!fJumping)
            fEditor->markerDeleteAll(kMarkDuplicate);
    });
    connect(fExplorer, &TFormExplorer::Duplicate, this, [this](int, int line) {
        if (!fJumping && line > 0)
            fEditor->markerAdd(line - 1, kMarkDuplicate);
    });
    connect(fExplorer, &TFormExplorer::AfterReport, this, [this] {
        if (fJumping)
            return;
        const QString dup = QStringLiteral("duplicate(s) found");
        if (fExplorer->HasDuplicates()) {
            if (fStatusText->text() != dup) {
                fSavedStatus = fStatusText->text();
                fSavedIcon = fStatusIcon;
                SetStatus(dup, siDuplicates);
            }
        } else if (fStatusText->text() == dup) {
            SetStatus(fSavedStatus, fSavedIcon);
        }
    });
    connect(fExplorer, &TFormExplorer::Refreshed, this, [this] {
        if (fOptions.AutoCorrect)
            fLexer->Restyle();
    });

    connect(fResults, &TFormResults::CloseRequested, this, [this] { ShowResultsPanel(false); });
    connect(fResults, &TFormResults::StatusText, this, [this](const QString &s) { SetStatus(s); });
    connect(fResults, &TFormResults::JumpToItem, this, &TMainForm::OnJumpToItem);
    fResults->SetWaitCallback([this] { OnWait(); });

    connect(fEditor, &QsciScintilla::cursorPositionChanged, this,
            [this](int, int) { UpdateCaretPanel(); });
    // The error line stays highlighted until the caret leaves the place the
    // jump put it (reported with the editor's next update).
    connect(fEditor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) {
        if (fHighlightedLine > 0 && !fJumping &&
            fEditor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) != fHighlightCaret)
            ClearHighlight();
    });
    connect(fEditor, &QsciScintilla::textChanged, this, [this] {
        // Text changes: marks go unless duplicates are being reported.
        if (!fExplorer->HasDuplicates())
            ClearMarks();
        UpdateSaveActions();
        ++fTextChanges;
        RequestExplorerUpdate(false);
        if (!fRecoveryTimer->isActive())
            fRecoveryTimer->start();
    });
    connect(fEditor, &QsciScintilla::modificationChanged, this,
            [this](bool) { UpdateSaveActions(); });
    connect(fEditor, &QsciScintilla::selectionChanged, this, &TMainForm::UpdateEditActions);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        fClipboardHasText = data && data->hasText();
        UpdateEditActions();
    });
    if (const QMimeData *data = QGuiApplication::clipboard()->mimeData())
        fClipboardHasText = data->hasText();

    fRecoveryTimer = new QTimer(this);
    fRecoveryTimer->setSingleShot(true);
    fRecoveryTimer->setInterval(kRecoveryDelayMs);
    connect(fRecoveryTimer, &QTimer::timeout, this, &TMainForm::StoreRecoveryCopies);

    LoadASMExt();
    // Identifiers are shown in their declared spelling while AutoCorrect is on.
    fBasic.SetIdentifierHook([this](std::string_view text, std::string &shown) {
        if (!fOptions.AutoCorrect)
            return false;
        const std::string *s = fExplorer->LookupSpelling(text);
        if (!s)
            return false;
        shown = *s;
        return true;
    });

    BuildMenusAndToolbars();
    BuildStatusBar();
    BuildICD();
    BuildDialogs();
    LimitPanels();
}

QAction *TMainForm::MakeAction(const QString &caption, const QString &hint, int icon) {
    auto *a = new QAction(caption, this);
    if (!hint.isEmpty())
        a->setToolTip(hint);
    if (icon >= 0)
        fImaged.append({a, icon});
    return a;
}

void TMainForm::BuildMenusAndToolbars() {
    using toolicons::TToolIcon;
    auto img = [](TToolIcon i) { return int(i); };
    auto key = [](const char *k) { return QKeySequence(QString::fromLatin1(k)); };
    // Menus with their shortcuts answer while any child has the focus.
    auto add = [](QMenu *menu, QAction *a, const QKeySequence &k = {}) {
        if (!k.isEmpty())
            a->setShortcut(k);
        menu->addAction(a);
        return a;
    };

    // The main menus as tables, one row per entry in menu order: an action
    // (kept by the window, with its toolbar image, key and command), a plain
    // entry of the menu, a separator or a sub-menu. A row without a command is
    // wired elsewhere (the find commands, the outside tools).
    QAction *aNew = nullptr, *aOpen = nullptr;
    const auto fill = [this, &add](QMenu *menu, std::initializer_list<TMenuEntry> rows) {
        for (const TMenuEntry &r : rows) {
            QAction *a = nullptr;
            switch (r.Kind) {
            case TMenuEntry::Action:
                a = add(menu,
                        MakeAction(QString::fromLatin1(r.Caption),
                                   r.Hint ? QString::fromLatin1(r.Hint) : QString(), r.Icon),
                        r.Key);
                break;
            case TMenuEntry::Plain:
                a = menu->addAction(QString::fromLatin1(r.Caption));
                break;
            case TMenuEntry::Separator:
                a = menu->addSeparator();
                break;
            case TMenuEntry::SubMenu:
                *r.Menu = menu->addMenu(QString::fromLatin1(r.Caption));
                continue;
            }
            if (r.Keep)
                *r.Keep = a;
            if (r.Command)
                connect(a, &QAction::triggered, this, [command = r.Command] { command(); });
        }
    };

    // --- File ---
    fFileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fill(fFileMenu,
         {
             Act("&New", img(TToolIcon::New), key("Ctrl+N"), &aNew, [this] { FileNewClick(); }),
             Sep(),
             Act("&Open", img(TToolIcon::Open), key("Ctrl+O"), &aOpen, [this] { FileOpenClick(); }),
             Act("&Save", img(TToolIcon::Save), key("Ctrl+S"), &fActSave, [this] { DoFileSave(); }),
             Plain("S&ave As...", [this] { DoFileSaveAs(CurrentIndex()); }),
             Act("Sa&ve All", img(TToolIcon::SaveAll), {}, &fActSaveAll,
                 [this] { DoFileSaveAll(); }),
             Plain("&Close", [this] { FileCloseClick(); }),
             Plain("C&lose All", [this] { FileCloseAllClick(); }),
             Sep(),
             Sub("&Reopen", &fReopenMenu),
             Sub("Reopen with &Encoding", &fEncodingMenu),
             Sep(),
             Act("Print Set&up...", -1, {}, &fActPrintSetup, [this] { FilePrintSetupClick(); }),
             Act("Print Pre&view...", img(TToolIcon::PrintPreview), {}, &fActPrintPreview,
                 [this] { FilePrintPreviewClick(); }),
             Act("&Print", -1, key("Ctrl+P"), &fActPrint, [this] { FilePrintClick(); }),
             Sep(),
             Plain("&Exit", [this] { close(); }),
         });
    fActSave->setEnabled(false);
    connect(fEncodingMenu, &QMenu::aboutToShow, this, &TMainForm::OnEncodingPopup);
    connect(fFileMenu, &QMenu::aboutToShow, this, [this] {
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
                fEditor->cut();
                break;
            case TClip::Copy:
                fEditor->copy();
                break;
            case TClip::Paste:
                fEditor->paste();
                break;
            case TClip::Delete:
                fEditor->removeSelectedText();
                break;
            }
            RequestExplorerUpdate(false);
        };
    };
    fEditMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Ctrl+Y belongs to the editor (it deletes the line): Redo shows and takes
    // Ctrl+Shift+Z only. The editor handles the clipboard keys itself; the
    // menu only shows them.
    fill(
        fEditMenu,
        {
            Act("&Undo", img(TToolIcon::Undo), key("Ctrl+Z"), &fActUndo,
                [this] { EditUndoClick(); }),
            Act("&Redo", img(TToolIcon::Redo), key("Ctrl+Shift+Z"), &fActRedo,
                [this] { EditRedoClick(); }),
            Sep(),
            Act("&Cut\tCtrl+X", img(TToolIcon::Cut), {}, &fActCut, clip(TClip::Cut)),
            Act("C&opy\tCtrl+C", img(TToolIcon::Copy), {}, &fActCopy, clip(TClip::Copy)),
            Act("&Paste\tCtrl+V", img(TToolIcon::Paste), {}, &fActPaste, clip(TClip::Paste)),
            Sep(),
            Act("&Delete\tCtrl+Del", img(TToolIcon::Delete), {}, &fActDelete, clip(TClip::Delete)),
            Act("&Select All", -1, key("Ctrl+A"), &fActSelectAll, [this] { fEditor->selectAll(); }),
            Sep(),
            Act("&Find...", img(TToolIcon::Find), key("Ctrl+F"), &fActFind, {}, "Find - Ctrl+F"),
            Act("&Replace...", img(TToolIcon::Replace), key("Ctrl+R"), &fActReplace, {},
                "Replace  - Ctrl+R"),
            Sep(),
            Act("Find &Next", img(TToolIcon::FindNext), QKeySequence(Qt::Key_F3), &fActFindNext),
        });
    connect(fEditMenu, &QMenu::aboutToShow, this, &TMainForm::UpdateEditActions);
    fActIndent = MakeAction(QStringLiteral("Indent"), QString(), img(TToolIcon::Indent));
    fActOutdent = MakeAction(QStringLiteral("Outdent"), QString(), img(TToolIcon::Outdent));
    fActComment = MakeAction(QStringLiteral("Comment"), QStringLiteral("Comment Block"),
                             img(TToolIcon::Comment));
    fActUncomment = MakeAction(QStringLiteral("Uncomment"), QStringLiteral("Uncomment Block"),
                               img(TToolIcon::Uncomment));
    WireEditCommands();

    // --- View ---
    fViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    fill(fViewMenu, {
                        Act("Code E&xplorer", img(TToolIcon::Explorer), {}, &fActExplorer,
                            [this] { ViewExplorerClick(); }),
                        Sep(),
                        Act("Linetalk Console...", img(TToolIcon::Terminal),
                            QKeySequence(Qt::Key_F4), &fActLinetalk),
                        Act("Quintor USB Wizard...", img(TToolIcon::Wizard), {}, &fActQuintor),
                        Act("Forge Mark...", img(TToolIcon::ModelBuilder), {}, &fActForgemark),
                        Sep(),
                        Act("&Loader", img(TToolIcon::Loader), {}, &fActLoader),
                        Act("Loader O&ptions...", -1, {}, &fActLoaderOptions),
                        Sep(&fActLoaderSep),
                        Act("&Compile and Program Options...", img(TToolIcon::Options), {}, nullptr,
                            [this] { ShowCompilerOptions(); }),
                        Act("&Editor Options...", img(TToolIcon::EditorOptions), {}, nullptr,
                            [this] { ShowEditorOptions(); }),
                        Sep(),
                        Sub("&Toolbars", &fToolbarsMenu),
                    });
    fActExplorer->setCheckable(true);
    connect(fViewMenu, &QMenu::aboutToShow, this, [this] {
        fActExplorer->setChecked(!fExplorer->isHidden());
        RefreshToolMenus();
    });

    // --- Project ---
    fProjectMenu = menuBar()->addMenu(QStringLiteral("&Project"));
    fill(fProjectMenu,
         {
             Act("&Compile", img(TToolIcon::Compile), QKeySequence(Qt::Key_F9), &fActCompile,
                 [this] { SpeedCompileClick(); }),
             Act("Compile and &Program", img(TToolIcon::CompileProgram), QKeySequence(Qt::Key_F10),
                 &fActCompileProgram, [this] { SpeedCompileProgramClick(); }),
             Act("Program", img(TToolIcon::Program), QKeySequence(Qt::Key_F11), nullptr,
                 [this] { PopProgramClick(); }),
             Sep(),
             Act("ICD Compile", img(TToolIcon::ICDCompile), key("Ctrl+F9"), &fActICDCompile,
                 [this] { ICDCompileClick(false); }),
             Act("ICD Compile and Program", img(TToolIcon::ICDCompileProgram), key("Ctrl+F10"),
                 &fActICDCompileProgram, [this] { ICDCompileClick(true); }),
         });

    // --- Help ---
    fHelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    fill(fHelpMenu,
         {
             Act("&Help Topics", img(TToolIcon::Help), {}, nullptr, [this] { HelpTopicsClick(); }),
             Act("&Loader Help Topics", -1, {}, &fActLoaderHelp),
             Sep(),
             Act("Online &Forum", -1, {}, &fActForum, [this] { HelpOnlineForumClick(); }),
             Sep(),
             Act("&About...", img(TToolIcon::About), {}, nullptr, [this] { HelpAboutClick(); }),
         });
    connect(fHelpMenu, &QMenu::aboutToShow, this, [this] { RefreshToolMenus(); });

    // --- Toolbars ---
    auto toolbar = [this](const QString &caption, const char *name) {
        QToolBar *t = addToolBar(caption);
        t->setObjectName(QLatin1String(name));
        t->setFloatable(false);
        t->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(t, &QWidget::customContextMenuRequested, this, [this, t](const QPoint &p) {
            ViewToolbarsPopup();
            fToolbarsMenu->exec(t->mapToGlobal(p));
        });
        return t;
    };
    fStandardToolbar = toolbar(QStringLiteral("Standard"), "Standard");
    fStandardToolbar->addAction(aNew);
    fStandardToolbar->addAction(aOpen);
    fStandardToolbar->addAction(fActSave);
    fStandardToolbar->addSeparator();
    fStandardToolbar->addAction(fActCut);
    fStandardToolbar->addAction(fActCopy);
    fStandardToolbar->addAction(fActPaste);
    fStandardToolbar->addSeparator();
    fStandardToolbar->addAction(fActUndo);
    fStandardToolbar->addAction(fActRedo);
    fStandardToolbar->addSeparator();
    fActPrintAll = MakeAction(QStringLiteral("Print"), QString(), img(TToolIcon::Print));
    connect(fActPrintAll, &QAction::triggered, this, &TMainForm::FilePrintAllClick);
    fStandardToolbar->addAction(fActPrintAll);
    // Toolbar buttons show the short captions; the menu keeps its own.
    const std::pair<QAction *, const char *> shortCaptions[] = {
        {aNew, "New"},      {aOpen, "Open"},         {fActSave, "Save"}, {fActCut, "Cut"},
        {fActCopy, "Copy"}, {fActPaste, "Paste"},    {fActUndo, "Undo"}, {fActRedo, "Redo"},
        {fActFind, "Find"}, {fActReplace, "Replace"}};
    for (const auto &[a, caption] : shortCaptions)
        a->setIconText(QLatin1String(caption));

    fEditToolbar = toolbar(QStringLiteral("Edit"), "Edit");
    fEditToolbar->addAction(fActFind);
    fEditToolbar->addAction(fActReplace);
    fEditToolbar->addSeparator();
    fEditToolbar->addAction(fActIndent);
    fEditToolbar->addAction(fActOutdent);
    fEditToolbar->addSeparator();
    fEditToolbar->addAction(fActComment);
    fEditToolbar->addAction(fActUncomment);
    fEditToolbar->hide();

    addToolBarBreak();
    fCompileToolbar = toolbar(QStringLiteral("Compile and Program"), "CompileAndProgram");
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
        fImaged.append({b, icon});
        return b;
    };
    fCompilerMenu = new QMenu(this);
    connect(fCompilerMenu, &QMenu::aboutToShow, this, &TMainForm::SpeedCompilePopup);
    fProgrammerMenu = new QMenu(this);
    connect(fProgrammerMenu, &QMenu::aboutToShow, this, &TMainForm::SpeedCompileProgramPopup);
    fCompileButton = split(fCompileToolbar, QStringLiteral("Compile"), img(TToolIcon::Compile),
                           fCompilerMenu, fActCompile);
    fCompileProgramButton =
        split(fCompileToolbar, QStringLiteral("Compile Program"), img(TToolIcon::CompileProgram),
              fProgrammerMenu, fActCompileProgram);
    fCompileToolbar->addSeparator();
    fActInformation = MakeAction(QStringLiteral("Information"),
                                 QStringLiteral("Loader Information"), img(TToolIcon::Information));
    fCompileToolbar->addAction(fActInformation);
    SetCompileHints();

    // The debugger's toolbar, hidden at first.
    fICDToolbar = toolbar(QStringLiteral("In Circuit Debug (ICD)"), "ICD");
    split(fICDToolbar, QStringLiteral("ICD Compile"), img(TToolIcon::ICDCompile), fCompilerMenu,
          fActICDCompile)
        ->setToolTip(QStringLiteral("ICD Compile - Ctrl+F9"));
    split(fICDToolbar, QStringLiteral("ICD Compile Program"), img(TToolIcon::ICDCompileProgram),
          fProgrammerMenu, fActICDCompileProgram)
        ->setToolTip(QStringLiteral("ICD Compile and Program - Ctrl+F10"));
    fICDToolbar->addSeparator();
    auto icdAction = [this](const QString &text, const QString &tip, Qt::Key k, bool toggle,
                            TToolIcon icon) {
        QAction *a = MakeAction(text, tip, int(icon));
        a->setShortcut(QKeySequence(k));
        a->setShortcutContext(Qt::WindowShortcut);
        a->setCheckable(toggle);
        addAction(a); // the keys work while the toolbar is hidden too
        return a;
    };
    fActRun = icdAction(QStringLiteral("Run"), QStringLiteral("ICD Run - F5"), Qt::Key_F5, true,
                        TToolIcon::Run);
    connect(fActRun, &QAction::triggered, this, [this](bool on) { ICDRunClick(on); });
    fActStop = icdAction(QStringLiteral("Stop"), QStringLiteral("ICD Stop - F6"), Qt::Key_F6, false,
                         TToolIcon::Stop);
    connect(fActStop, &QAction::triggered, this, [this] { ICDStopClick(); });
    fActPause = icdAction(QStringLiteral("Pause"), QStringLiteral("ICD Pause - F7"), Qt::Key_F7,
                          true, TToolIcon::Pause);
    connect(fActPause, &QAction::triggered, this, [this](bool on) { ICDPauseClick(on); });
    fActStep = icdAction(QStringLiteral("Step"), QStringLiteral("ICD Step - F8"), Qt::Key_F8, false,
                         TToolIcon::Step);
    connect(fActStep, &QAction::triggered, this, [this] { ICDStepClick(); });
    fActBreakpoint = MakeAction(QStringLiteral("Breakpoint"), QStringLiteral("Toggle Breakpoint"),
                                img(TToolIcon::Breakpoint));
    connect(fActBreakpoint, &QAction::triggered, this, [this] { ICDBreakpointClick(); });
    fActAnimate = icdAction(QStringLiteral("Animate"), QStringLiteral("ICD Animate - F2"),
                            Qt::Key_F2, true, TToolIcon::Animate);
    fActAnimate->setChecked(true);
    connect(fActAnimate, &QAction::triggered, this, [this](bool on) { ICDAnimateClick(on); });
    fICDToolbar->addAction(fActRun);
    fICDToolbar->addAction(fActStop);
    fICDToolbar->addAction(fActPause);
    fICDToolbar->addAction(fActStep);
    fICDToolbar->addWidget(new QLabel(QStringLiteral(" "), fICDToolbar));
    fICDPort = new QComboBox(fICDToolbar);
    fICDPort->setToolTip(QStringLiteral("ICD Serial Port"));
    fICDPort->setFixedWidth(85);
    fICDToolbar->addWidget(fICDPort);
    fICDToolbar->addWidget(new QLabel(QStringLiteral(" "), fICDToolbar));
    fICDToolbar->addAction(fActBreakpoint);
    fICDToolbar->addAction(fActAnimate);
    fICDToolbar->hide();

    addToolBarBreak();
    fMCUToolbar = toolbar(QStringLiteral("MCU"), "MCU");
    fMCUToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fMCUToolbar->setAllowedAreas(Qt::TopToolBarArea);
    fMCUToolbar->addWidget(new QLabel(QStringLiteral(" Microcontroller "), fMCUToolbar));
    fTargetCombo = new QComboBox(fMCUToolbar);
    fTargetCombo->setToolTip(QStringLiteral("Target Processor"));
    fTargetCombo->setFixedWidth(139);
    connect(fTargetCombo, &QComboBox::activated, this, [this](int) {
        fEditor->setFocus();
        SelectHighlighter();
    });
    fMCUToolbar->addWidget(fTargetCombo);
    fMCUToolbar->addWidget(new QLabel(QStringLiteral(" Port "), fMCUToolbar));
    fPortBox = new QComboBox(fMCUToolbar);
    fPortBox->setObjectName(QStringLiteral("PortBox"));
    fPortBox->setEditable(true);
    fPortBox->setInsertPolicy(QComboBox::NoInsert);
    fPortBox->setToolTip(
        QStringLiteral("Serial port of the programmer and the debugger: choose one, or type a "
                       "device path such as /dev/ttyACM0 and press Enter"));
    fPortBox->setMinimumWidth(150);
    fMCUToolbar->addWidget(fPortBox);
    connect(fPortBox, &QComboBox::activated, this,
            [this](int) { ChoosePort(fPortBox->currentText()); });
    connect(fPortBox->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { ChoosePort(fPortBox->currentText()); });
    fMCUToolbar->addWidget(new QLabel(QStringLiteral(" Optional Command Line "), fMCUToolbar));
    fCommandLine = new QLineEdit(fMCUToolbar);
    fCommandLine->setToolTip(QStringLiteral("Optional Command Line Parameters"));
    fCommandLine->installEventFilter(this);
    fMCUToolbar->addWidget(fCommandLine);
    fMCUToolbar->installEventFilter(this);

    // --- "&Toolbars" (also every toolbar's pop-up) ---
    const std::pair<QToolBar *, QString> bars[] = {
        {fStandardToolbar, QStringLiteral("Standard")},
        {fCompileToolbar, QStringLiteral("Compile and Program")},
        {fICDToolbar, QStringLiteral("In Circuit Debug (ICD)")},
        {fEditToolbar, QStringLiteral("Edit")}};
    for (const auto &entry : bars) {
        QToolBar *const bar = entry.first;
        const QString &caption = entry.second;
        QAction *a = fToolbarsMenu->addAction(caption);
        a->setCheckable(true);
        a->setData(caption);
        connect(a, &QAction::triggered, this, [bar] { bar->setVisible(bar->isHidden()); });
    }
    fToolbarsMenu->addSeparator();
    QAction *aMCU = fToolbarsMenu->addAction(QStringLiteral("MCU"));
    aMCU->setCheckable(true);
    aMCU->setData(QStringLiteral("MCU"));
    connect(aMCU, &QAction::triggered, this,
            [this] { fMCUToolbar->setVisible(fMCUToolbar->isHidden()); });
    fToolbarsMenu->addSeparator();
    auto view = [this](const QString &caption, void (TMainForm::*handler)()) {
        QAction *a = fToolbarsMenu->addAction(caption);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    fActLargeIcons = view(QStringLiteral("Large Toolbar Icons"), &TMainForm::ViewLargeIconsClick);
    fActLargeTabs = view(QStringLiteral("Large Tabs"), &TMainForm::ViewLargeTabsClick);
    fActGrayIcons = view(QStringLiteral("Gray Icons"), &TMainForm::ViewGrayIconsClick);
    fToolbarsMenu->addSeparator();
    fActLockToolbar = view(QStringLiteral("Lock Toolbars"), &TMainForm::ViewLockToolbarClick);
    connect(fToolbarsMenu, &QMenu::aboutToShow, this, &TMainForm::ViewToolbarsPopup);

    // --- Tab pop-up ---
    fActSavePage = new QAction(QStringLiteral("&Save Page"), this);
    fActSavePage->setShortcut(key("Ctrl+S"));
    fActSavePage->setShortcutContext(Qt::WidgetShortcut);
    connect(fActSavePage, &QAction::triggered, this, [this] { DoFileSave(); });
    QAction *closePage = new QAction(QStringLiteral("C&lose Page"), this);
    closePage->setShortcut(key("Ctrl+F4"));
    connect(closePage, &QAction::triggered, this, &TMainForm::FileCloseClick);
    addAction(closePage);
    fTabControl->Tabs()->addAction(fActSavePage);
    fTabControl->Tabs()->addAction(closePage);
    WireExternalTools();
}

QList<QMenu *> TMainForm::MainMenus() const {
    return {fFileMenu, fEditMenu, fViewMenu, fProjectMenu, fHelpMenu};
}

QToolBar *TMainForm::Toolbar(const QString &caption) const {
    for (QToolBar *t : {fStandardToolbar, fEditToolbar, fCompileToolbar, fICDToolbar, fMCUToolbar})
        if (t && t->windowTitle() == caption)
            return t;
    return nullptr;
}

// --- View settings ----------------------------------------------------------------------

void TMainForm::ViewToolbarsPopup() {
    for (QAction *a : fToolbarsMenu->actions()) {
        const QString caption = a->data().toString();
        if (caption.isEmpty())
            continue;
        QToolBar *bar = Toolbar(caption);
        a->setChecked(bar && !bar->isHidden());
        if (bar == fICDToolbar)
            a->setEnabled(fICD && fICD->ModelExists(fTargetCombo->currentText()));
    }
    fActLargeIcons->setChecked(fSettings.LargeIcons);
    fActLargeTabs->setChecked(fSettings.LargeTabs);
    fActGrayIcons->setChecked(fSettings.DesaturateIcons);
    fActLockToolbar->setChecked(fSettings.LockToolbar);
}

void TMainForm::ViewLargeIconsClick() {
    fSettings.LargeIcons = !fSettings.LargeIcons;
    ApplyToolbarImages();
}

void TMainForm::ViewLargeTabsClick() {
    fSettings.LargeTabs = !fSettings.LargeTabs;
    ApplyTabSize();
}

void TMainForm::ViewGrayIconsClick() {
    fSettings.DesaturateIcons = !fSettings.DesaturateIcons;
    ApplyToolbarImages();
}

void TMainForm::ViewLockToolbarClick() {
    fSettings.LockToolbar = !fSettings.LockToolbar;
    for (QToolBar *t : {fStandardToolbar, fEditToolbar, fCompileToolbar, fICDToolbar})
        t->setMovable(!fSettings.LockToolbar);
    // The MCU bar keeps its row whatever the lock says.
    fMCUToolbar->setMovable(false);
}

void TMainForm::ViewExplorerClick() {
    ShowExplorerPanel(fExplorer->isHidden());
}

void TMainForm::ApplyTabSize() {
    fTabControl->SetTabHeight(fSettings.LargeTabs ? 27 : 20);
    fExplorer->SetHeaderHeight(fTabControl->TabHeight() + 4);
    if (fICD)
        fICD->SetTabHeight(fTabControl->TabHeight());
}

void TMainForm::ApplyToolbarImages() {
    const int size = fSettings.LargeIcons ? 24 : 16;
    const bool grey = fSettings.DesaturateIcons;
    for (const auto &[object, index] : std::as_const(fImaged)) {
        // Each image carries both sets: toolbars take the size they are set
        // to, menus the small one, and neither is scaled.
        const auto which = toolicons::TToolIcon(index);
        QIcon icon = toolicons::Icon(which, 16, grey);
        const QIcon large = toolicons::Icon(which, 24, grey);
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
            icon.addPixmap(large.pixmap(QSize(24, 24), mode), mode);
        if (auto *a = qobject_cast<QAction *>(object))
            a->setIcon(icon);
        else if (auto *b = qobject_cast<QToolButton *>(object))
            b->setIcon(icon);
    }
    for (QToolBar *t : {fStandardToolbar, fEditToolbar, fCompileToolbar, fICDToolbar})
        t->setIconSize(QSize(size, size));
    if (fSerialIn)
        fSerialIn->SetGreyIcons(grey);
}

void TMainForm::SplitterLeftPaint(QWidget *handle) {
    // The explorer's edge continues the document tabs' border below its header.
    QPainter p(handle);
    p.fillRect(handle->rect(), handle->palette().window());
    p.setPen(fTabControl->TabColorBorder());
    p.drawLine(0, std::max(0, fExplorer->HeaderHeight() - 1), 0, handle->height() - 1);
}

void TMainForm::ToolbarMCUResize() {
    if (fCommandLineLeft < 0)
        fCommandLineLeft = fCommandLine->geometry().left();
    fCommandLine->setFixedWidth(std::max(40, fMCUToolbar->width() - fCommandLineLeft - 5));
}

void TMainForm::BuildStatusBar() {
    auto *p0 = new QWidget;
    auto *l0 = new QHBoxLayout(p0);
    l0->setContentsMargins(2, 0, 2, 0);
    fStatusIconLabel = new QLabel;
    fStatusText = new QLabel;
    l0->addWidget(fStatusIconLabel);
    l0->addWidget(fStatusText, 1);
    p0->setFixedWidth(348);
    fStatusCaret = new QLabel;
    fStatusCaret->setFixedWidth(116);
    auto *p2 = new QWidget;
    auto *l2 = new QHBoxLayout(p2);
    l2->setContentsMargins(2, 0, 2, 0);
    fStatusUpdateIcon = new QLabel;
    fStatusUpdateIcon->setFixedWidth(18);
    fStatusUpdate = new QLabel;
    l2->addWidget(fStatusUpdateIcon);
    l2->addWidget(fStatusUpdate, 1);
    p2->setMinimumWidth(226);
    p2->installEventFilter(this);
    p2->setObjectName(QStringLiteral("StatusPanelUpdate"));
    statusBar()->addWidget(p0);
    statusBar()->addWidget(fStatusCaret);
    statusBar()->addWidget(p2, 1);
    fStatusEncoding = new QLabel;
    fStatusEncoding->setObjectName(QStringLiteral("StatusPanelEncoding"));
    fStatusEncoding->setToolTip(QStringLiteral("The encoding the document is read and saved in"));
    fStatusEncoding->setContentsMargins(4, 0, 4, 0);
    statusBar()->addPermanentWidget(fStatusEncoding);
    SetStatus(QStringLiteral("Ready"), siReady);
}

// --- Editing commands and outside programs ------------------------------------------------

void TMainForm::WireEditCommands() {
    ApplyEditorKeys(fEditor);
    auto block = [this](bool (*command)(QsciScintilla *), bool parse) {
        return [this, command, parse] {
            if (ConfirmICDShutdown())
                return;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const bool changed = command(fEditor);
            QApplication::restoreOverrideCursor();
            if (changed && parse)
                RequestExplorerUpdate(false);
        };
    };
    connect(fActComment, &QAction::triggered, this, block(&CommentBlock, true));
    connect(fActUncomment, &QAction::triggered, this, block(&UncommentBlock, true));
    connect(fActIndent, &QAction::triggered, this, block(&IndentBlock, false));
    connect(fActOutdent, &QAction::triggered, this, block(&OutdentBlock, false));
    fFind = new TEditFind(fEditor, this);
    fFind->setParent(this); // goes with the window
    fFind->BeforeCommand = [this] { return ConfirmICDShutdown(); };
    fFind->AfterChange = [this] { RequestExplorerUpdate(false); };
    connect(fActFind, &QAction::triggered, this, [this] { fFind->FindClick(); });
    connect(fActReplace, &QAction::triggered, this, [this] { fFind->ReplaceClick(); });
    connect(fActFindNext, &QAction::triggered, this, [this] { fFind->FindNextClick(); });
}

void TMainForm::WireExternalTools() {
    fTools = std::make_unique<TExternalTools>(fProgrammer, fApplicationFolder);
    fTools->OnStatus = [this](const QString &s) { SetStatus(s); };
    // The loader search uses the programmer list's own folder search (set with the dialogs).
    auto loader = [this](const QString &switchText) {
        return [this, switchText] {
            const TFileItem *it = CurrentFileItem();
            fTools->StartLoader(
                switchText, it && it->FileName != UntitledName ? it->FileName : QString(),
                fPorts.Current(), fTargetCombo->count() > 0, fTargetCombo->currentText());
        };
    };
    connect(fActLoader, &QAction::triggered, this, loader(QStringLiteral("-iwindow")));
    connect(fActLoaderOptions, &QAction::triggered, this, loader(QStringLiteral("-ioptions")));
    connect(fActInformation, &QAction::triggered, this, loader(QStringLiteral("-iinformation")));
    connect(fActLoaderHelp, &QAction::triggered, this, [this] {
        fTools->LoaderHelp();
        RefreshInformationButton();
    });
    connect(fActLinetalk, &QAction::triggered, this, [this] { fTools->StartLinetalk(); });
    connect(fActQuintor, &QAction::triggered, this, [this] { fTools->StartQuintor(); });
    connect(fActForgemark, &QAction::triggered, this, [this] { fTools->StartForgemark(); });
}

void TMainForm::RefreshToolMenus() {
    fActLinetalk->setEnabled(fTools->LinetalkExists());
    fActQuintor->setEnabled(fTools->QuintorExists());
    fActForgemark->setEnabled(fTools->ForgemarkExists());
    const bool loader = fTools->LoaderFileExists();
    fActLoader->setVisible(loader);
    fActLoaderOptions->setVisible(loader);
    fActLoaderSep->setVisible(loader);
    fActLoaderHelp->setVisible(loader);
    fActForum->setEnabled(!ForumAddress().isEmpty());
    const bool printing = PrintingEnabled();
    for (QAction *a : {fActPrintSetup, fActPrintPreview, fActPrint, fActPrintAll})
        a->setEnabled(printing);
}

// --- Dialogs and services ----------------------------------------------------------------

void TMainForm::BuildDialogs() {
    // The editor options dialog exists already: it was read before the window.
    fOptionsForm = new TFormOptions(fCompilerOptions, fProgrammer, this);
    fHintDriver = new THintDriver(
        fEditor,
        [this] {
            const TFileItem *it = CurrentFileItem();
            return it && IsAssemblerFile(it->FileName);
        },
        this);
    // The hint stays above other windows: it goes when another window of ours
    // (a dialog, a message box) takes the focus, so it never covers them.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
        if (w && w != windowHandle() && w != fHintDriver->Hint()->windowHandle())
            fHintDriver->HideHint();
    });
    // F1 in the editor opens the help page of the command at the caret.
    auto *help = new QAction(this);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WidgetShortcut);
    connect(help, &QAction::triggered, this, [this] { fHintDriver->HelpAtCaret(); });
    fEditor->addAction(help);
    fPreview = new TFormPreview(this);
    fPreview->OnAbout = [this] { HelpAboutClick(); };
    fAbout = new TFormAbout(this);
    fAbout->CompilerVersion = [this] { return CompilerVersionText(); };
    fUpdateDisplay = std::make_unique<TUpdateDisplay>(fAbout->Update(), fAbout->RunningVersion);
    fUpdateTimer = new QTimer(this);
    fUpdateTimer->setInterval(TUpdateDisplay::TimerMs);
    connect(fUpdateTimer, &QTimer::timeout, this, &TMainForm::TimerDoCheckTimer);
    fProgrammer.OnFolderSearch = [this](const QString &caption, const QString &fileName,
                                        QString &folder) {
        // Bounded: a programmer that is not there must not cost a long search on every start.
        return TFormFolderSearch::Search(this, caption, {fileName}, folder,
                                         TProgrammer::SearchFolderBound);
    };
}

void TMainForm::ShowCompilerOptions() {
    if (ConfirmICDShutdown())
        return;
    if (fOptionsForm->Execute()) {
        fOptionsForm->SaveSettings();
        if (fOptionsForm->CompilerFolderChanged())
            LoadTargetPICCombo();
        fBasic.SetLongWords(fCompilerOptions.PBPLUsed);
        UpdateTitle();
        repaint();
    }
    UpdateICDEnabled();
    RefreshInformationButton();
    UpdateTitle();
}

void TMainForm::ShowEditorOptions() {
    if (ConfirmICDShutdown())
        return;
    // The dialog edits the settings the window runs on; the highlighter as
    // shown now is where it starts.
    fOptions.Highlighter.Assign(fBasic);
    fOptions.Highlighter.SetKeywordCase(fBasic.KeywordCase());
    if (fEditorOptionsForm->Execute()) {
        fEditorOptionsForm->SaveToRegistry();
        ApplyEditorOptions();
        UpdateTitle();
    } else {
        fAsm.ShareAttributes(fBasic);
        fAsm.SetKeywordCase(fBasic.KeywordCase());
    }
    RefreshInformationButton();
}

void TMainForm::InstallProgrammerClick() {
    TFormAddProgrammer &wizard = fOptionsForm->AddProgrammerForm();
    wizard.Wizard().FirstFolder = fCompilerOptions.Path;
    if (wizard.AddNew(QStringLiteral("Add New Programmer")))
        fProgrammer.Save();
    RefreshInformationButton();
}

void TMainForm::RefreshInformationButton() {
    if (fActInformation)
        fActInformation->setEnabled(fTools->InformationEnabled());
}

bool TMainForm::PrintingEnabled() const {
    return PrinterInstalledHook ? PrinterInstalledHook() : PrinterInstalled();
}

bool TMainForm::PreparePrint() {
    // Every print command starts from the document shown and its full name.
    const TFileItem *it = CurrentFileItem();
    if (!it)
        return false;
    fPreview->SetDocument(fEditor, it->FileName);
    return true;
}

void TMainForm::FilePrintSetupClick() {
    PreparePrint();
    fPreview->PrintSetup();
}

void TMainForm::FilePrintPreviewClick() {
    if (PreparePrint())
        fPreview->Execute();
}

void TMainForm::FilePrintClick() {
    if (PreparePrint())
        fPreview->PrintWithDialog();
}

void TMainForm::FilePrintAllClick() {
    if (PreparePrint())
        fPreview->PrintAll();
}

void TMainForm::HelpAboutClick() {
    if (fAbout->Execute() == TFormAbout::ResultUpdate) {
        QString status;
        if (StartUpdater(status, fApplicationFolder))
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
    if (fCompilerOptions.CompilerExists())
        return;
    if (SearchCompilerFolder())
        RequestExplorerUpdate(false);
}

bool TMainForm::SearchCompilerFolder() {
    QString folder;
    if (!TFormFolderSearch::Search(this,
                                   QStringLiteral("Searching for PICBASIC folder, please wait..."),
                                   fCompilerOptions.CandidateNames(), folder))
        return false;
    fCompilerOptions.SetCompilerFolder(folder);
    LoadTargetPICCombo();
    fBasic.SetLongWords(fCompilerOptions.PBPLUsed);
    UpdateTitle();
    return true;
}

void TMainForm::TimerDoCheckTimer() {
    if (!fUpdateDisplay->Tick())
        fUpdateTimer->stop(); // the cycle has ended
    fStatusUpdate->setText(fUpdateDisplay->Text());
    const int icon = fUpdateDisplay->Icon();
    fStatusUpdateIcon->setPixmap(icon >= 0 ? StatusImage(icon).pixmap(16, 16) : QPixmap());
}

void TMainForm::StatusBarPanelClick(int panel) {
    if (panel == 2 && fUpdateDisplay->ClickOpensAbout())
        HelpAboutClick();
}

// --- Panels -----------------------------------------------------------------------------------

void TMainForm::LimitPanels() {
    // A panel dragged down to its minimum stays one pixel above it.
    fHSplit->setChildrenCollapsible(false);
    fVSplit->setChildrenCollapsible(false);
    fExplorer->setMinimumWidth(31);
    fResults->setMinimumHeight(37);
    fICDDock->setMinimumWidth(36);
    fSerialOutDock->setMinimumHeight(37);
}

void TMainForm::ShowICDPanel(bool show) {
    if (show && fICDDock->isHidden()) {
        fICDDock->show();
        resizeDocks({fICDDock}, {364}, Qt::Horizontal);
    } else if (!show) {
        fICDDock->hide();
    }
    fEditor->setFocus();
}

void TMainForm::ShowICDSerialOut(bool show) {
    if (show && fSerialOutDock->isHidden()) {
        fSerialOutDock->show();
        resizeDocks({fSerialOutDock}, {84}, Qt::Vertical);
        fEditor->ensureCursorVisible();
    } else if (!show) {
        fSerialOutDock->hide();
    }
    fEditor->setFocus();
}

QMenu *TMainForm::EditorPopupMenu(int line) {
    auto *menu = new QMenu(this);
    UpdateEditActions();
    const TFileItem *it = CurrentFileItem();
    if (it && fICD->Breakpoints().Find(it->FileName, line)) {
        connect(menu->addAction(QStringLiteral("Brea&kpoint Properties...")), &QAction::triggered,
                this, [this, line] { BreakpointPropertiesClick(line); });
        menu->addSeparator();
    }
    auto item = [menu](QAction *source, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setEnabled(source->isEnabled());
        connect(a, &QAction::triggered, source, &QAction::trigger);
        return a;
    };
    item(fActCut, QStringLiteral("&Cut\tCtrl+X"));
    item(fActCopy, QStringLiteral("C&opy\tCtrl+C"));
    item(fActPaste, QStringLiteral("&Paste\tCtrl+V"));
    menu->addSeparator();
    item(fActDelete, QStringLiteral("&Delete\tCtrl+Del"));
    item(fActSelectAll, QStringLiteral("&Select All\tCtrl+A"));
    menu->addSeparator();
    item(fActFind, QStringLiteral("&Find...\tCtrl+F"));
    item(fActReplace, QStringLiteral("&Replace...\tCtrl+R"));
    menu->addSeparator();
    item(fActSave, QStringLiteral("&Save Page\tCtrl+S"));
    menu->addSeparator();
    QAction *explorer = item(fActExplorer, QStringLiteral("Code E&xplorer"));
    explorer->setCheckable(true);
    explorer->setChecked(!fExplorer->isHidden());
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("C&lose Page\tCtrl+F4")), &QAction::triggered, this,
            &TMainForm::FileCloseClick);
    return menu;
}

// --- Settings --------------------------------------------------------------------------

void TMainForm::LoadASMExt() {
    fAsmExt = ReadAssemblerExtensions(fApplicationFolder);
}

bool TMainForm::IsAssemblerFile(const QString &name) const {
    QString ext = ExtractFileExt(name).toLower();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return !ext.isEmpty() && fAsmExt.contains(ext);
}

void TMainForm::LoadFromRegistry(const QStringList &arguments) {
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size()
                                                          : QSize(1024, 768);
    fSettings.Load(screen.width(), screen.height());
    if (fSettings.Maximized) {
        setGeometry(fSettings.Left, fSettings.Top, fSettings.Width, fSettings.Height);
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        setGeometry(fSettings.Left, fSettings.Top, fSettings.Width, fSettings.Height);
    }
    if (!fSettings.ToolbarLayout.isEmpty())
        restoreState(fSettings.ToolbarLayout);
    // The panels are shown by their commands only, whatever the layout held.
    fICDDock->hide();
    fSerialOutDock->hide();
    for (QToolBar *t : {fStandardToolbar, fEditToolbar, fCompileToolbar, fICDToolbar})
        t->setMovable(!fSettings.LockToolbar);
    fMCUToolbar->setMovable(false);
    ApplyTabSize();
    // The history as stored, most recent first.
    QStringList hist = fSettings.History;
    std::reverse(hist.begin(), hist.end());
    for (const QString &h : hist)
        fHistory.Add(h);
    SetTargetProcessor(fSettings.Target);

    if (fOptions.OpenLastFile && fSettings.HasFileItems) {
        for (const QString &name : fSettings.FileItems)
            if (QFileInfo(name).isFile() && !IsOpen(name)) {
                AddDocument(name);
                AddToHistory(name);
            }
        if (!fDocs.Empty()) {
            fDocs.SetShown(-1);
            LoadSelected();
            UpdateTitle();
            SetStatus(QStringLiteral("Ready"), siReady);
            for (int i = 0; i < TabCount(); ++i)
                if (SameFile(fDocs.Item(i)->FileName, fSettings.CurrentFilename)) {
                    SelectTab(i);
                    break;
                }
        }
    }

    QStringList args = arguments;
    if (!args.isEmpty()) {
        bool floppyWarning = false;
        const QString joined = JoinCommandLine(args, floppyWarning);
        fCompile->SetFloppyWarning(floppyWarning);
        if (!joined.isEmpty() && QFileInfo(joined).isFile()) {
            const QString full = QFileInfo(joined).absoluteFilePath();
            fCompile->SetFloppyWarning(false);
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
    fSettings.Maximized = isMaximized();
    if (!fSettings.Maximized) {
        const QRect g = geometry();
        fSettings.Left = g.left();
        fSettings.Top = g.top();
        fSettings.Width = g.width();
        fSettings.Height = g.height();
    }
    fSettings.History = fHistory.Items();
    fSettings.CurrentFilename = fCurrentAtClose;
    fSettings.Target = fTargetCombo->currentText();
    fSettings.FileItems = fDocs.OpenAtClose();
    fSettings.ToolbarLayout = saveState();
    fSettings.Save();
}

void TMainForm::LoadTargetPICCombo() {
    QStringList list;
    fCompilerOptions.LoadDeviceList(list);
    fTargetCombo->clear();
    for (const QString &d : list)
        fTargetCombo->addItem(d.trimmed());
    SetTargetProcessor(QString());
    StartASMScan();
}

void TMainForm::SetTargetProcessor(const QString &name) {
    auto select = [this](const QString &n) {
        for (int i = 0; i < fTargetCombo->count(); ++i)
            if (SameFile(fTargetCombo->itemText(i), n)) {
                fTargetCombo->setCurrentIndex(i);
                return true;
            }
        return false;
    };
    const QString n = name.trimmed();
    if (!n.isEmpty()) {
        if (!select(n) && fTargetCombo->count() > 0)
            fTargetCombo->setCurrentIndex(0);
    } else if (!select(ReadDefaultTarget(fApplicationFolder)) &&
               !select(QStringLiteral("16F628A")) && fTargetCombo->count() > 0) {
        fTargetCombo->setCurrentIndex(0);
    }
    UpdateICDEnabled();
}

QString TMainForm::CompilerVersionText() {
    if (!fCompilerOptions.CompilerExists())
        return TCompilerOptions::NoVersion;
    const QString file = fCompilerOptions.CompilerFile();
    if (fVersionFor != file) {
        fVersionFor = file;
        fVersion = fCompilerOptions.GetVersion(true);
    }
    return fVersion;
}

void TMainForm::UpdateTitle() {
    QString title = TitlePrefix + QStringLiteral("- ");
    const QString v = CompilerVersionText();
    if (fCompilerOptions.IsStandIn())
        title = TitlePrefix.left(TitlePrefix.indexOf(QLatin1String("PICBASIC PRO"))) +
                QStringLiteral("pbpsim SIMULATED compiler (not PICBASIC PRO) ");
    else if (v != TCompilerOptions::NoVersion)
        title += v + QLatin1Char(' ');
    if (const TFileItem *it = CurrentFileItem()) {
        fTitleModified = fDocs.Shown() == CurrentIndex() && EditorModified() ? 1 : 0;
        title += QLatin1Char('(') + (fOptions.FullTitleFilename ? it->FileName : it->Name) +
                 (fTitleModified ? QStringLiteral("*") : QString()) + QLatin1Char(')');
        if (it->Binary || IsReadOnlyFile(it->FileName))
            title += QStringLiteral(" *** READ ONLY ***");
    } else {
        title += QStringLiteral("()");
    }
    setWindowTitle(title);
}

void TMainForm::SetStatus(const QString &text, int icon) {
    fStatusText->setText(text);
    if (icon >= 0) {
        fStatusIcon = icon;
        fStatusIconLabel->setPixmap(StatusImage(icon).pixmap(16, 16));
    }
    fStatusText->repaint();
}

QString TMainForm::StatusText(int panel) const {
    switch (panel) {
    case 0:
        return fStatusText->text();
    case 1:
        return fStatusCaret->text();
    case 3:
        return fStatusEncoding->text();
    default:
        return fStatusUpdate->text();
    }
}

void TMainForm::UpdateCaretPanel() {
    int line = 0, col = 0;
    fEditor->getCursorPosition(&line, &col);
    fStatusCaret->setText(QStringLiteral("Ln %1 : Col %2").arg(line + 1).arg(col + 1));
}

void TMainForm::SetCompileHints() {
    fCompileButton->setToolTip(QStringLiteral("Compile Only - F9"));
    fCompileProgramButton->setToolTip(QStringLiteral("Compile and Program - F10"));
}

void TMainForm::ApplyEditorOptions() {
    fBasic.Assign(fOptions.Highlighter);
    fBasic.SetKeywordCase(fOptions.Highlighter.KeywordCase());
    fLexer->SetEditorFont(EditorFont(fOptions.UsableFont(fOptions.Font.Name), fOptions.Font.Size));
    // A tab row cannot wrap: scroll buttons and the list button keep every
    // tab reachable whatever the "wrap tabs" option says.
    fTabControl->Tabs()->setUsesScrollButtons(true);
    fEditor->setMarginLineNumbers(0, fOptions.ShowLineNumbers);
    fEditor->setMarginWidth(0, fOptions.ShowLineNumbers ? QStringLiteral("000000") : QString());
    if (fOptions.ShowRightGutter) {
        fEditor->setEdgeMode(QsciScintilla::EdgeLine);
        fEditor->setEdgeColumn(fOptions.RightGutterWidth);
    } else {
        fEditor->setEdgeMode(QsciScintilla::EdgeNone);
    }
    fEditor->setIndentationsUseTabs(!fOptions.SpaceToTab);
    fEditor->setTabWidth(fOptions.TabWidth);
    fEditor->setAutoIndent(fOptions.AutoIndent);
    fEditor->setBackspaceUnindents(fOptions.SmartTab);
    fAsm.ShareAttributes(fBasic);
    fAsm.SetKeywordCase(fBasic.KeywordCase());
    fLexer->ApplyAttributes();
}

void TMainForm::SelectHighlighter() {
    const TFileItem *it = CurrentFileItem();
    if (!it)
        return;
    const TPicLexer::TMode before = fLexer->Mode();
    if (IsAssemblerFile(it->FileName)) {
        fAsm.ChooseKeywordList(fTargetCombo->currentText());
        fAsm.ShareAttributes(fBasic);
        fAsm.SetKeywordCase(fBasic.KeywordCase());
        fLexer->SetMode(TPicLexer::TMode::Assembler);
        // The tree's viewport paints with the Base role: it takes the button face.
        QPalette face = fExplorer->palette();
        face.setColor(QPalette::Base, face.color(QPalette::Button));
        fExplorer->Tree()->setPalette(face);
    } else {
        fLexer->SetMode(TPicLexer::TMode::Basic);
        fExplorer->Tree()->setPalette(fExplorer->palette());
    }
    // The styles change only with the language; the keyword list of the
    // assembler needs a repaint only.
    if (fLexer->Mode() != before)
        fLexer->ApplyAttributes();
    else
        fLexer->Restyle();
}

void TMainForm::closeEvent(QCloseEvent *e) {
    if (fClosing || FormClose())
        e->accept();
    else
        e->ignore();
}

bool TMainForm::FormClose() {
    // A running debugger is asked about first; closing it waits for its worker.
    if (ConfirmICDShutdown())
        return false;
    const TFileItem *it = CurrentFileItem();
    fCurrentAtClose = it ? it->FileName : QString();
    if (!CloseAll(true)) {
        // Something stayed open: show the selected document again.
        if (!fDocs.Empty() && fDocs.Shown() != CurrentIndex())
            LoadSelected();
        return false;
    }
    SaveToRegistry();
    SaveCompilerSettings();
    fExplorer->SaveSettings(fExplorer->isHidden() ? fExplorer->StoredWidth() : fExplorer->width(),
                            !fExplorer->isHidden());
    fClosing = true;
    return true;
}

// --- Documents ---------------------------------------------------------------------------

int TMainForm::CurrentIndex() const {
    return fTabControl->Tabs()->currentIndex();
}

TFileItem *TMainForm::CurrentFileItem() const {
    return fDocs.Current();
}

QString TMainForm::TabCaption(int i) const {
    return fTabControl->Tabs()->tabData(i).toString();
}

void TMainForm::SetTabCaption(int index, const QString &caption) {
    fTabControl->Tabs()->setTabData(index, caption);
    if (index >= 0 && index < TabCount())
        fTabControl->Tabs()->setTabToolTip(index, fDocs.Item(index)->FileName);
    fTabControl->Tabs()->setTabText(index, caption);
    RefreshTabMarks();
}

void TMainForm::RefreshTabMarks() {
    QTabBar *tabs = fTabControl->Tabs();
    for (int i = 0; i < TabCount() && i < tabs->count(); ++i) {
        const bool modified = fDocs.ItemModified(fDocs.Item(i));
        const QString text = TabCaption(i) + (modified ? QStringLiteral("*") : QString());
        if (tabs->tabText(i) != text)
            tabs->setTabText(i, text);
    }
    const TFileItem *cur = CurrentFileItem();
    const int titleModified = cur && fDocs.Shown() == CurrentIndex() && EditorModified() ? 1 : 0;
    if (titleModified != fTitleModified)
        UpdateTitle();
}

void TMainForm::UpdateEditActions() {
    const bool readOnly = fEditor->isReadOnly();
    const bool selected = fEditor->hasSelectedText();
    fActCut->setEnabled(selected && !readOnly);
    fActCopy->setEnabled(selected);
    fActDelete->setEnabled(selected && !readOnly);
    fActPaste->setEnabled(fClipboardHasText && !readOnly);
    fActUndo->setEnabled(fEditor->isUndoAvailable());
    fActRedo->setEnabled(fEditor->isRedoAvailable());
    // Not blank: any character above a blank (usually the first one).
    const long length = fEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto *chars = static_cast<const char *>(
        fEditor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    bool text = false;
    for (long i = 0; i < length && !text; ++i)
        text = static_cast<unsigned char>(chars[i]) > ' ';
    fActSelectAll->setEnabled(text);
}

bool TMainForm::EditorModified() const {
    // Asked of the document shown: the editor's own flag follows only the
    // documents it switched itself.
    return fEditor->SendScintilla(QsciScintillaBase::SCI_GETMODIFY) != 0;
}

bool TMainForm::ResultsVisible() const {
    return !fResults->isHidden();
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
    TFileItem *item = fDocs.Add(fileName, !asNew);
    if (!item)
        return;
    fSwitching = true;
    const int idx = fTabControl->Tabs()->addTab(CaptionOnOpen(fileName));
    SetTabCaption(idx, CaptionOnOpen(fileName));
    fTabControl->Tabs()->setCurrentIndex(idx);
    fSwitching = false;
    ShowDocument(item);
    fDocs.SetShown(idx);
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
    if (!fDocs.Add(fileName, true))
        return;
    fSwitching = true;
    SetTabCaption(fTabControl->Tabs()->addTab(CaptionOnOpen(fileName)), CaptionOnOpen(fileName));
    fSwitching = false;
}

void TMainForm::ShowDocument(TFileItem *item) {
    ShowDoc(fEditor, DocPointer(item));
    // Tab width and tabs-or-blanks belong to each document, not to the view.
    fEditor->setIndentationsUseTabs(!fOptions.SpaceToTab);
    fEditor->setTabWidth(fOptions.TabWidth);
    fEditor->setCursorPosition(item->CaretLine, item->CaretCol);
    fEditor->ensureCursorVisible();
    fCommandLine->setText(item->CommandLine);
    fCommandLine->setCursorPosition(int(item->CommandLine.size()));
    fCommandLine->deselect();
    fLexer->Restyle();
    // Breakpoints and the debugger's line belong to files, not to documents.
    RefreshICDMarks(item);
}

void TMainForm::StoreCurrent() {
    if (fDocs.Shown() < 0 || fDocs.Shown() >= TabCount())
        return;
    TFileItem *it = fDocs.Item(fDocs.Shown());
    it->CommandLine = fCommandLine->text();
    fEditor->getCursorPosition(&it->CaretLine, &it->CaretCol);
    it->Modified = EditorModified();
    fExplorer->SaveExpansion(it->Folding);
}

void TMainForm::LoadSelected() {
    TFileItem *it = CurrentFileItem();
    if (!it)
        return;
    CheckChangedOnDisk(it);
    ShowDocument(it);
    fDocs.SetShown(CurrentIndex());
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
    fTabControl->Tabs()->setCurrentIndex(index); // stores and loads through currentChanged
}

void TMainForm::NextDocument() {
    if (TabCount() < 2)
        return;
    SelectTab((CurrentIndex() + 1) % TabCount());
}

bool TMainForm::IsOpen(const QString &fileName) const {
    return fDocs.IsOpen(fileName);
}

bool TMainForm::ActivateDocument(const QString &fileName) {
    const int i = fDocs.Find(fileName);
    if (i < 0)
        return false;
    SelectTab(i);
    return true;
}

void TMainForm::UpdateSaveActions() {
    const bool mod = EditorModified();
    if (TFileItem *it = CurrentFileItem(); it && fDocs.Shown() == CurrentIndex())
        it->Modified = mod;
    fActSave->setEnabled(mod);
    fActSavePage->setEnabled(mod);
    bool any = false;
    for (int i = 0; i < TabCount(); ++i)
        any = any || fDocs.Item(i)->Modified;
    fActSaveAll->setEnabled(any);
    RefreshTabMarks();
    UpdateEditActions();
}

void TMainForm::AddToHistory(const QString &fileName) {
    fHistory.Add(fileName);
}

void TMainForm::InsertHeader() {
    const TFileItem *it = CurrentFileItem();
    if (!it)
        return;
    const QString eol = fEditor->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n")
                        : fEditor->eolMode() == QsciScintilla::EolMac   ? QStringLiteral("\r")
                                                                        : QStringLiteral("\n");
    const bool wasModified = EditorModified();
    fEditor->append(BuildFileHeader(it->Name, fOptions.Author, fOptions.Copyright).join(eol));
    fEditor->setCursorPosition(fEditor->lines() - 1, 0);
    // The header is not the user's text: a new document holding only the
    // header closes and compiles without asking to be saved.
    if (!wasModified)
        fEditor->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
}

void TMainForm::FileNewClick() {
    if (ConfirmICDShutdown())
        return;
    StoreCurrent();
    OpenDocument(UntitledName, true);
    if (fOptions.HeaderAuto)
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
            fLastOpenFolder.isEmpty() ? fOptions.DefaultSourceFolder : fLastOpenFolder;
        name = QFileDialog::getOpenFileName(
            this, QStringLiteral("Open"), start,
            QStringLiteral(
                "All PICBASIC Files (*.bas *.pbp);;BASIC Files (*.bas);;PICBASIC PRO Files "
                "(*.pbp);;"
                "Assembler and List Files (*.asm *.lst);;Text Files (*.txt);;All Files (*)"));
    }
    if (name.isEmpty())
        return;
    fLastOpenFolder = QFileInfo(name).absolutePath();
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

bool TMainForm::DoFileSave() {
    return fDocs.Save();
}

bool TMainForm::DoFileSaveAll() {
    return fDocs.SaveAll();
}

bool TMainForm::DoFileSaveAs(int index) {
    return fDocs.SaveAs(index);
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
        return FilterExtension(int(filters.indexOf(nameFilter)) + 1, fOptions.PBPDefaultExt);
    };
    dlg.setDefaultSuffix(suffixOf(filters.first()));
    connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, suffixOf](const QString &nameFilter) {
        dlg.setDefaultSuffix(suffixOf(nameFilter));
    });
    dlg.setDirectory(fDocs.LastSaveFolder().isEmpty() ? fOptions.DefaultSourceFolder
                                                      : fDocs.LastSaveFolder());
    dlg.selectFile(NameUpToFirstDot(item.Name));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    name = dlg.selectedFiles().first();
    filter = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    return true;
}

QByteArray TMainForm::Export(const TFileItem &item, bool html, const QString &title) {
    const bool asmDoc = IsAssemblerFile(item.FileName);
    if (asmDoc) {
        fAsm.ChooseKeywordList(fTargetCombo->currentText());
        fAsm.ShareAttributes(fBasic);
    }
    return ExportDocument(html ? TExportFormat::Html : TExportFormat::Rtf, ItemText(&item),
                          asmDoc ? nullptr : &fBasic, asmDoc ? &fAsm : nullptr, title);
}

std::unique_ptr<TDocumentHandle> TMainForm::CreateDocument() {
    return std::make_unique<TScintillaDocument>(fEditor, fScratch);
}

void TMainForm::StoreShown() {
    StoreCurrent();
}

bool TMainForm::FileChangePrompt() const {
    return fOptions.FileChangePrompt;
}

bool TMainForm::PbpFirst() const {
    return fOptions.PBPDefaultExt;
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
    if (!fRecoveryTimer->isActive())
        fRecoveryTimer->start();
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
    const QString caption = CaptionAfterSaveAs(fDocs.Item(index)->FileName);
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
    if (fDocs.Shown() != CurrentIndex()) {
        ShowDocument(it);
        fDocs.SetShown(CurrentIndex());
    }
    if (!fDocs.QueryClose(prompt))
        return false;
    const int idx = CurrentIndex();
    fSwitching = true;
    fDocs.Remove(idx); // the editor shows no document now
    fTabControl->Tabs()->removeTab(idx);
    if (TabCount() > 0)
        fTabControl->Tabs()->setCurrentIndex(idx > 0 ? idx - 1 : 0);
    fSwitching = false;
    return true;
}

bool TMainForm::CloseAll(bool prompt) {
    const TFileItem *cur = CurrentFileItem();
    const QString current = cur ? cur->FileName : QString();
    StoreCurrent();
    fDocs.ClearOpenAtClose();
    bool ok = true;
    while (TabCount() > 0 && ok) {
        fSwitching = true;
        fTabControl->Tabs()->setCurrentIndex(0);
        fSwitching = false;
        ok = CloseCurrent(prompt);
    }
    if (TabCount() > 0) {
        const TFileItem *sel = CurrentFileItem();
        if (sel && (fDocs.Shown() != CurrentIndex() || !SameFile(sel->FileName, current)))
            LoadSelected();
    }
    return ok;
}

void TMainForm::FileCloseClick() {
    if (ConfirmICDShutdown())
        return;
    StoreCurrent();
    fTabControl->Tabs()->setUpdatesEnabled(false);
    CloseCurrent(true);
    if (TabCount() == 0)
        FileNewClick();
    else
        LoadSelected();
    fTabControl->Tabs()->setUpdatesEnabled(true);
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
    for (const QString &h : fHistory.Items())
        if (QFileInfo(h).isFile())
            out << h;
    return out;
}

void TMainForm::OnFilePopup() {
    fReopenMenu->clear();
    const QStringList entries = ReopenEntries();
    for (const QString &e : entries)
        fReopenMenu->addAction(e, this, [this, e] { MRUListClick(e); });
    fReopenMenu->setEnabled(!entries.isEmpty());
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
        fSwitching = true;
        fTabControl->Tabs()->setCurrentIndex(TabCount() - 1);
        fSwitching = false;
        LoadSelected();
    }
}

bool TMainForm::ReopenWithEncoding(const QByteArray &codePage) {
    if (!fDocs.ReopenWithEncoding(codePage))
        return false;
    UpdateTitle();
    UpdateEncodingPanel();
    RequestExplorerUpdate(false);
    return true;
}

void TMainForm::OnEncodingPopup() {
    fEncodingMenu->clear();
    const TFileItem *it = CurrentFileItem();
    const bool onDisk = it && QFileInfo(it->FileName).isFile();
    QList<QByteArray> pages{QByteArray()};
    pages += OfferedCodePages();
    for (const QByteArray &p : pages) {
        const TTextEncoding e = p.isEmpty() ? TTextEncoding::Utf8() : TTextEncoding::Page(p);
        QAction *a =
            fEncodingMenu->addAction(e.DisplayName(), this, [this, p] { ReopenWithEncoding(p); });
        a->setEnabled(onDisk);
        a->setCheckable(true);
        a->setChecked(it && !it->Binary &&
                      (p.isEmpty() ? it->Encoding.Kind != TTextEncoding::TKind::CodePage
                                   : it->Encoding == e));
    }
}

void TMainForm::UpdateEncodingPanel() {
    const TFileItem *it = CurrentFileItem();
    fStatusEncoding->setText(!it          ? QString()
                             : it->Binary ? QStringLiteral("Binary, read-only")
                                          : it->Encoding.DisplayName());
}

QString TMainForm::RecoverySessionFolder() const {
    return fDocs.Recovery() ? fDocs.Recovery()->SessionFolder() : QString();
}

void TMainForm::StoreRecoveryCopies() {
    fDocs.StoreRecoveryCopies();
}

void TMainForm::OfferRecovery() {
    fDocs.SetRecovery(
        std::make_unique<TRecoveryStore>(QuillpadUserDataFolder() + QStringLiteral("/Recovery")));
    TRecoveryStore &recovery = *fDocs.Recovery();
    const QList<TRecoveredDocument> docs = recovery.ClaimAbandoned();
    recovery.Start();
    if (docs.isEmpty()) {
        recovery.ReleaseAbandoned();
        return;
    }
    QStringList names;
    for (const TRecoveredDocument &d : docs)
        names << d.FileName;
    const TMsgResult r = MessageDlg(
        this, QStringLiteral("Recover Documents"),
        QStringLiteral("Quillpad did not close normally. Unsaved changes were kept for:\n\n") +
            names.join(QLatin1Char('\n')) +
            QStringLiteral(
                "\n\nRestore them now? (No discards them, Cancel asks again at the next start.)"),
        TMsgKind::Confirmation, mbYes | mbNo | mbCancel);
    if (r == TMsgResult::Cancel)
        return; // the claimed copies stay where they are
    if (r == TMsgResult::Yes) {
        for (const TRecoveredDocument &d : docs) {
            const QFileInfo fi(d.FileName);
            const bool onDisk = fi.isAbsolute() && fi.isFile();
            if (!ActivateDocument(d.FileName)) {
                StoreCurrent();
                OpenDocument(d.FileName, !onDisk);
            }
            TFileItem *it = CurrentFileItem();
            if (!it || !SameFile(it->FileName, d.FileName) || it->Binary)
                continue;
            // The recovered text replaces the file's as one undoable change:
            // the document is modified and the file is untouched until a save.
            it->Encoding = d.Encoding;
            it->Doc->Load(d.Text, DefaultLineEnding(), it->Binary);
            UpdateEncodingPanel();
            UpdateSaveActions();
        }
        StoreRecoveryCopies();
    }
    recovery.ReleaseAbandoned();
}

void TMainForm::CheckChangedOnDisk(TFileItem *item) {
    fDocs.CheckChangedOnDisk(item);
}

void TMainForm::EditUndoClick() {
    if (ConfirmICDShutdown())
        return;
    KeepingLineMarkers(fEditor, [this] { fEditor->undo(); });
    RequestExplorerUpdate(false);
}

void TMainForm::EditRedoClick() {
    if (ConfirmICDShutdown())
        return;
    KeepingLineMarkers(fEditor, [this] { fEditor->redo(); });
    RequestExplorerUpdate(false);
}

// --- Marks and jumps --------------------------------------------------------------------

QList<int> TMainForm::MarkedLines(bool duplicates) const {
    QList<int> out;
    const unsigned mask = 1u << (duplicates ? kMarkDuplicate : kMarkJump);
    for (int line = fEditor->markerFindNext(0, mask); line >= 0;
         line = fEditor->markerFindNext(line + 1, mask))
        out << line + 1;
    return out;
}

void TMainForm::ClearMarks() {
    fEditor->markerDeleteAll(kMarkJump);
    fEditor->markerDeleteAll(kMarkDuplicate);
}

void TMainForm::DrawDuplicateMarks() {
    ClearMarks();
    fExplorer->ReportDuplicates();
}

void TMainForm::ClearHighlight() {
    if (fHighlightedLine <= 0)
        return;
    fEditor->markerDeleteAll(kMarkError);
    fEditor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, kIndicError);
    fEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0UL,
                           fEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    fHighlightedLine = 0;
}

void TMainForm::HighlightLine(int line) {
    ClearHighlight();
    if (line <= 0 || line > fEditor->lines())
        return;
    fHighlightedLine = line;
    fEditor->markerAdd(line - 1, kMarkError);
    const long from =
        fEditor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)(line - 1));
    const long to = fEditor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                           (unsigned long)(line - 1));
    fEditor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, kIndicError);
    fEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, (unsigned long)from,
                           to - from);
    fHighlightCaret = fEditor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
}

void TMainForm::GotoLine(int line) {
    const int l = qMax(1, line);
    fEditor->setCursorPosition(l - 1, 0);
    fEditor->ensureLineVisible(l - 1);
}

QString TMainForm::FindNearDocument(const QString &name) const {
    const TFileItem *it = CurrentFileItem();
    return FindNearFile(name, it ? it->Folder : QString(), fCompilerOptions.Path);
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
            const QString status = fStatusText->text();
            const int icon = fStatusIcon;
            if (!ActivateDocument(found)) {
                StoreCurrent();
                OpenDocument(found, false);
            }
            SetStatus(status, icon);
        }
    }
    if (item->Line >= 0) {
        fJumping = true;
        GotoLine(item->Line);
        HighlightLine(qMax(1, item->Line));
        fJumping = false;
    }
    fEditor->setFocus();
}

void TMainForm::ExplorerDeclarationClick(int line) {
    if (fParseThread)
        return;
    fJumping = true;
    ClearMarks();
    if (line > 0)
        fEditor->markerAdd(line - 1, kMarkJump);
    GotoLine(line);
    fJumping = false;
    if (fExplorer->HasDuplicates() && !fParseThread)
        DrawDuplicateMarks();
    fEditor->setFocus();
}

void TMainForm::ExplorerIncludeClick(const QString &name) {
    if (fParseThread)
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
            if (fOptions.HeaderAuto)
                InsertHeader();
        }
    }
    fEditor->setFocus();
}

// --- Explorer threads ----------------------------------------------------------------------

void TMainForm::RequestExplorerUpdate(bool clear) {
    if (fClosing)
        return;
    fClearRequested = fClearRequested || clear;
    const TFileItem *it = CurrentFileItem();
    if (!it || IsAssemblerFile(it->FileName)) {
        fExplorer->Reset();
        return;
    }
    if (fParseThread)
        fParseThread->RequestRestart();
    else
        StartParse();
}

void TMainForm::StartParse() {
    if (fClearRequested)
        fExplorer->Reset();
    const long len = fEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const char *p = static_cast<const char *>(
        fEditor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    auto *t = new TPicBasicThread(QByteArray(p, qsizetype(len)), fExplorer->Model(), this);
    connect(t, &QThread::finished, this, &TMainForm::ParseFinished, Qt::QueuedConnection);
    fParseThread = t;
    ++fParsesStarted;
    // Lowest normal priority rather than the idle class: on Linux the idle
    // class gets no processor time while anything else runs, and the explorer
    // would then lag behind typing without bound.
    t->start(QThread::LowestPriority);
}

void TMainForm::ParseFinished() {
    TPicBasicThread *t = fParseThread;
    fParseThread = nullptr;
    if (!t)
        return;
    t->wait();
    if (t->RestartRequested()) {
        t->deleteLater();
        if (!fClosing)
            StartParse();
        return;
    }
    TFileItem *it = CurrentFileItem();
    if (!it || IsAssemblerFile(it->FileName)) {
        fExplorer->Reset();
    } else {
        fExplorer->Model().Assign(t->Model());
        fExplorer->Refresh(it->Folding);
        fClearRequested = false;
    }
    t->deleteLater();
    emit ParseApplied();
}

void TMainForm::StartASMScan() {
    const TFileItem *it = CurrentFileItem();
    if (!it || fClosing)
        return;
    if (fAsmThread) {
        fAsmRescan = true;
        return;
    }
    QStringList devices;
    for (int i = 0; i < fTargetCombo->count(); ++i)
        devices << fTargetCombo->itemText(i);
    auto *t =
        new TPICASMThread(ChangeExtension(it->FileName, QStringLiteral(".asm")), devices, this);
    connect(t, &QThread::finished, this, &TMainForm::AsmScanFinished, Qt::QueuedConnection);
    fAsmThread = t;
    t->start(QThread::LowPriority);
}

void TMainForm::AsmScanFinished() {
    TPICASMThread *t = fAsmThread;
    fAsmThread = nullptr;
    if (!t)
        return;
    t->wait();
    if (!fClosing && !t->Result().isEmpty())
        SetTargetProcessor(t->Result());
    t->deleteLater();
    if (fAsmRescan && !fClosing) {
        fAsmRescan = false;
        StartASMScan();
    }
}

// --- Panels -------------------------------------------------------------------------------

void TMainForm::ShowResultsPanel(bool show) {
    if (show && fResults->isHidden()) {
        fResults->show();
        fEditor->ensureCursorVisible();
    } else if (!show) {
        fResults->hide();
    }
    fEditor->setFocus();
}

void TMainForm::ShowExplorerPanel(bool show) {
    fExplorer->setVisible(show);
    fEditor->setFocus();
}

// --- Compile and program ---------------------------------------------------------------------

void TMainForm::OnWait() {
    fBusyBlink = !fBusyBlink;
    SetStatus(fStatusText->text(), fBusyBlink ? siBusy : siReady);
    repaint();
}

void TMainForm::SpeedCompileClick() {
    if (ConfirmICDShutdown() || fAsmThread)
        return;
    fCompile->CompileCommand();
}

void TMainForm::SpeedCompileProgramClick() {
    if (ConfirmICDShutdown() || fAsmThread)
        return;
    fCompile->CompileProgramCommand();
}

void TMainForm::PopProgramClick() {
    if (ConfirmICDShutdown())
        return;
    fCompile->ProgramCommand();
}

bool TMainForm::CompileDocument(bool saveFirst) {
    return fCompile->Compile(saveFirst);
}

// --- What the compile and program commands show and ask ------------------------------

void TMainForm::CompilerChanged() {
    fBasic.SetLongWords(fCompilerOptions.PBPLUsed);
    UpdateTitle();
}

QString TMainForm::TargetDevice() const {
    return fTargetCombo->currentText();
}

void TMainForm::ShowResults(bool show) {
    ShowResultsPanel(show);
}

void TMainForm::ShowEntries() {
    fResults->ShowEntries();
}

void TMainForm::RepaintEditor() {
    fEditor->repaint();
}

void TMainForm::StatusReady() {
    SetStatus(fStatusText->text(), siReady);
}

void TMainForm::StatusFailed() {
    SetStatus(fStatusText->text(), siFailed);
}

bool TMainForm::ClearUndoAfterCompile() const {
    return fOptions.ClearUndo;
}

bool TMainForm::JumpToFirstError() const {
    return fOptions.AutoError;
}

void TMainForm::ClearUndo() {
    fEditor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
}

void TMainForm::CompileEnded() {
    fBusyBlink = false;
}

bool TMainForm::TakeTypedPort() {
    // A port typed without Enter counts as chosen.
    const QString typed = fPortBox->currentText().trimmed();
    return typed == fPorts.Current() || ChoosePort(typed);
}

void TMainForm::ReportFailure(const QString &message, const QStringList &details) {
    SetStatus(message, siFailed);
    fResults->Core().AddNotice(message, true);
    for (const QString &d : details)
        fResults->Core().AddNotice(QStringLiteral("    ") + d, false);
    fResults->ShowEntries();
    ShowResultsPanel(true);
}

void TMainForm::SaveCompilerSettings() {
    // A stand-in taken only because no compiler was found is not stored as the
    // user's choice.
    const bool restore = fStandInFallback && fCompilerOptions.IsStandIn();
    const std::pair<QString, QString> inUse{fCompilerOptions.Path, fCompilerOptions.Filename};
    if (restore) {
        fCompilerOptions.Path = fConfiguredCompiler.first;
        fCompilerOptions.Filename = fConfiguredCompiler.second;
    }
    fOptionsForm->SaveSettings();
    if (restore) {
        fCompilerOptions.Path = inUse.first;
        fCompilerOptions.Filename = inUse.second;
    }
}

void TMainForm::RefreshPortChoice() {
    QStringList ports;
    GetSerialPorts(ports);
    fPorts.SetSystemPorts(ports);
    // Until one is chosen, the programmer's port is the debugger's.
    if (fPorts.Current().isEmpty() && TPortChoice::IsPortName(fICD->PortName()))
        fPorts.SetCurrent(fICD->PortName());
    ShowPorts();
}

void TMainForm::ShowPorts() {
    const QSignalBlocker block(fPortBox);
    fPortBox->clear();
    fPortBox->addItems(fPorts.Ports());
    fPortBox->setCurrentIndex(fPortBox->findText(fPorts.Current(), Qt::MatchFixedString));
    if (fPorts.Current().isEmpty())
        fPortBox->setEditText(QString());
}

bool TMainForm::ChoosePort(const QString &text) {
    QString message;
    if (fPorts.Choose(text, message) != TPortChoice::TResult::Chosen) {
        // The typed text stays in the box to be corrected.
        SetStatus(message, siFailed);
        return false;
    }
    if (!fICD->IsConnected()) {
        fICD->SetPort(fPorts.Current());
        LoadICDPorts();
    }
    RefreshPortChoice();
    SetStatus(message.isEmpty() ? QStringLiteral("Port ") + fPorts.Current() : message,
              message.isEmpty() ? -1 : siFailed);
    return true;
}

void TMainForm::RunProgrammer(const QString &hexFile, const QString &device) {
    fCompile->Program(hexFile, device);
}

void TMainForm::EditCommandLineEnter() {
    if (ConfirmICDShutdown() || fAsmThread)
        return;
    fCompile->CompileCommand();
    fCommandLine->setFocus();
    fCommandLine->setCursorPosition(int(fCommandLine->text().size()));
}

void TMainForm::SpeedCompilePopup() {
    FillCompilerMenu(fCompilerMenu, fCompilerOptions, [this] {
        LoadTargetPICCombo();
        fBasic.SetLongWords(fCompilerOptions.PBPLUsed);
        UpdateTitle();
        RefreshInformationButton();
        repaint();
    });
}

void TMainForm::SpeedCompileProgramPopup() {
    FillProgrammerMenu(
        fProgrammerMenu, fProgrammer, [this] { InstallProgrammerClick(); },
        [this] {
            fProgrammer.Save();
            RefreshInformationButton();
        });
}

// --- Events ------------------------------------------------------------------------------------

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    // A right click on a tab selects it first, so its pop-up acts on that document.
    if (fTabControl && watched == fTabControl->Tabs() &&
        event->type() == QEvent::MouseButtonPress) {
        const auto *m = static_cast<QMouseEvent *>(event);
        if (m->button() == Qt::RightButton) {
            const int index = fTabControl->Tabs()->tabAt(m->position().toPoint());
            if (index >= 0)
                SelectTab(index);
        }
    }
    if (event->type() == QEvent::Paint && fHSplit && watched == fHSplit->handle(1)) {
        SplitterLeftPaint(static_cast<QWidget *>(watched));
        return true;
    }
    if (watched == fMCUToolbar && event->type() == QEvent::Resize)
        ToolbarMCUResize();
    if (watched->objectName() == QLatin1String("StatusPanelUpdate") &&
        event->type() == QEvent::MouseButtonPress)
        StatusBarPanelClick(2);
    if (watched == fCommandLine && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            EditCommandLineEnter();
            return true;
        }
    }
    if (watched == fEditor || watched == fEditor->viewport()) {
        if (event->type() == QEvent::KeyPress) {
            fTextChangesAtKey = fTextChanges;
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
            if (!nav && fTextChanges == fTextChangesAtKey)
                RequestExplorerUpdate(false);
            else if (fExplorer->HasDuplicates() && !fParseThread)
                DrawDuplicateMarks();
        } else if (event->type() == QEvent::MouseButtonPress) {
            ClearHighlight();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- In-circuit debugger ---------------------------------------------------------------------

void TMainForm::BuildICD() {
    fICD = new TFormICD;
    fICDDock = new QDockWidget(QStringLiteral("ICD Explorer"), this);
    fICDDock->setObjectName(QStringLiteral("ICDExplorer"));
    fICDDock->setWidget(fICD);
    fICDDock->setAllowedAreas(Qt::RightDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, fICDDock);
    // Floating, the window stays above the main window.
    connect(fICDDock, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (floating) {
            fICDDock->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            fICDDock->show();
        }
    });
    fICDDock->hide();

    fSerialOut = new TFormICDSerialOut;
    fSerialOutDock = new QDockWidget(QStringLiteral("ICD Serial Out"), this);
    fSerialOutDock->setObjectName(QStringLiteral("ICDSerialOut"));
    fSerialOutDock->setWidget(fSerialOut);
    fSerialOutDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    fSerialOutDock->setFeatures(QDockWidget::DockWidgetClosable);
    addDockWidget(Qt::BottomDockWidgetArea, fSerialOutDock);
    fSerialOutDock->hide();
    fSerialIn = new TFormICDSerialIn(fICD->SerialInTerminal(), this);
    fSerialIn->setWindowFlag(Qt::Tool, true);
    fSerialIn->hide();

    connect(fICD, &TFormICD::SerialOutput, fSerialOut, &TFormICDSerialOut::Append);
    connect(fICD, &TFormICD::SerialOutput, this, [this] {
        if (fSerialOutDock->isHidden())
            ShowICDSerialOut(true);
    });
    connect(fSerialOut, &TFormICDSerialOut::ShowSerialIn, fSerialIn, &QWidget::show);
    connect(fICD, &TFormICD::ShowSerialWindow, this, [this](int which) {
        if (which == 0)
            fSerialIn->show();
        else
            ShowICDSerialOut(true);
    });
    connect(fICD, &TFormICD::Online, this, &TMainForm::OnICDOnline);
    connect(fICD, &TFormICD::Stopped, this, &TMainForm::OnICDStopped);
    connect(fICD, &TFormICD::Error, this, &TMainForm::OnICDError);
    connect(fICD, &TFormICD::PositionChanged, this, &TMainForm::OnICDPosition);
    connect(fICD, &TFormICD::BreakpointStop, this, &TMainForm::OnICDBreakpointStop);
    fSimulator = new TICDSimulator(this); // its end ends a simulator still running
    connect(fICDPort, &QComboBox::activated, this, [this](int) {
        if (!fICD->IsConnected() && fICDPort->currentText() != QStringLiteral("none"))
            fICD->SetPort(fICDPort->currentText());
        // A serial port chosen for the debugger is the programmer's too.
        if (TPortChoice::IsPortName(fICDPort->currentText())) {
            fPorts.SetCurrent(fICDPort->currentText());
            ShowPorts();
        }
    });
    connect(fTargetCombo, &QComboBox::currentTextChanged, this,
            [this](const QString &) { UpdateICDEnabled(); });

    // Breakpoints by a click in the marker gutter.
    connect(fEditor, &QsciScintilla::marginClicked, this,
            [this](int margin, int line, Qt::KeyboardModifiers) {
                if (margin == 1)
                    ToggleBreakpoint(line + 1, !fICDToolbar->isHidden());
            });
    // No selection while the debugger runs: the caret shows where it is.
    connect(fEditor, &QsciScintilla::selectionChanged, this, [this] {
        if (fICD->IsConnected() && fEditor->hasSelectedText()) {
            const long pos = fEditor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
            fEditor->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, (unsigned long)pos);
        }
    });
    // Hover hints for the names of the program while animating.
    fEditor->SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME, 500);
    connect(fEditor, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int position, int x, int y) {
        if (position < 0 || !fICD->IsConnected())
            return;
        int line = 0, index = 0;
        fEditor->lineIndexFromPosition(position, &line, &index);
        const QString word = fEditor->wordAtLineIndex(line, index);
        if (word.isEmpty())
            return;
        const QString left = fEditor->text(line).left(index);
        const QString hint = fICD->HintFor(word, left);
        if (!hint.isEmpty())
            ShowICDHint(fEditor, fEditor->viewport()->mapToGlobal(QPoint(x, y)), hint);
    });
    // The editor's pop-up; "Brea&kpoint Properties..." heads it over a breakpoint line.
    fEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fEditor, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        const long pos = fEditor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                                (unsigned long)p.x(), long(p.y()));
        const int line = int(fEditor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                                    (unsigned long)pos)) +
                         1;
        QMenu *menu = EditorPopupMenu(line);
        menu->exec(fEditor->viewport()->mapToGlobal(p));
        delete menu;
    });

    // Files a crashed debug build left rewritten get the user's text back.
    const QStringList restored = icdbuild::RestorePendingICDBackups();
    if (!restored.isEmpty())
        MessageDlg(this, QStringLiteral("Velmar Studio"), icdbuild::RestoredNotice(restored),
                   TMsgKind::Information, mbOK);

    LoadICDPorts();
    RefreshPortChoice();
    UpdateICDEnabled();
    // An adapter plugged in or pulled out shows in the list at once; while a
    // session runs the list stays as it is.
    auto *watcher = new TSerialPortWatcher(this, 2000);
    auto refresh = [this] {
        if (!fICD->IsConnected()) {
            LoadICDPorts();
            UpdateICDEnabled();
        }
        RefreshPortChoice();
    };
    connect(watcher, &TSerialPortWatcher::PortArrived, this, refresh);
    connect(watcher, &TSerialPortWatcher::PortRemoved, this, refresh);
}

QAction *TMainForm::ICDAction(const QString &caption) const {
    for (QAction *a : {fActRun, fActStop, fActPause, fActStep, fActAnimate, fActBreakpoint,
                       fActICDCompile, fActICDCompileProgram})
        if (a->text() == caption)
            return a;
    return nullptr;
}

void TMainForm::LoadICDPorts() {
    QStringList ports;
    GetSerialPorts(ports);
    // gpsim installed and chipsim beside the IDE: a chip without hardware.
    if (TICDSimulator::Available())
        ports.append(TICDSimulator::EntryName);
    // A saved port the system does not enumerate (a USB adapter with an odd
    // driver, a pseudo-terminal) stays choosable while its device exists.
    const QString saved = fICD->PortName();
    if (IsCharacterDevice(saved) && !ports.contains(saved, Qt::CaseInsensitive))
        ports.append(saved);
    fICDPort->clear();
    if (ports.isEmpty()) {
        fICDPort->addItem(QStringLiteral("none"));
        fICDPort->setEnabled(false);
        return;
    }
    fICDPort->addItems(ports);
    fICDPort->setEnabled(true);
    const int i = fICDPort->findText(fICD->PortName(), Qt::MatchFixedString);
    if (i >= 0) {
        fICDPort->setCurrentIndex(i);
    } else {
        fICDPort->setCurrentIndex(0);
        fICD->SetPort(fICDPort->itemText(0));
    }
}

void TMainForm::UpdateICDEnabled() {
    if (!fICD)
        return;
    const bool on = fICD->ModelExists(fTargetCombo->currentText());
    for (QAction *a : {fActRun, fActStop, fActPause, fActStep, fActAnimate, fActBreakpoint,
                       fActICDCompile, fActICDCompileProgram})
        a->setEnabled(on);
    fICDToolbar->setEnabled(on);
    if (!on && fICD->IsConnected())
        fICD->Disconnect();
}

bool TMainForm::ConfirmICDShutdown() {
    return fICD && !fICD->ConfirmShutdown(this);
}

void TMainForm::SetICDChecked(QAction *a, bool on) {
    const QSignalBlocker block(a);
    a->setChecked(on);
}

// Assembler files are edited here but never compiled: says so and answers true.
bool TMainForm::CompileRefused() {
    return fCompile->Refused();
}

bool TMainForm::ICDAsmRefused() {
    const TFileItem *it = CurrentFileItem();
    if (!it || !IsAssemblerFile(it->FileName))
        return false;
    MessageDlg(this, QStringLiteral("Not a valid program..."),
               QStringLiteral("Unable to execute the ICD process. The file ") + it->FileName +
                   QStringLiteral(" is not a valid PICBASIC program."),
               TMsgKind::Information, mbOK);
    return true;
}

void TMainForm::ICDCompileClick(bool program) {
    if (!fActICDCompile->isEnabled() || ConfirmICDShutdown() || fICDBusyCompile || fAsmThread)
        return;
    TFileItem *cur = CurrentFileItem();
    if (!cur || IsAssemblerFile(cur->FileName))
        return;
    fResults->ICDBuild() = true;
    fICD->Disconnect();
    StopSimulator(); // it ran the build about to be replaced
    fICDBusyCompile = true;
    const QString device = fTargetCombo->currentText();
    fCompilerOptions.LocateCompiler();
    TICDMonitorBuild build(fICD->ICD().Model);
    build.SaveAll = [this] { return DoFileSaveAll(); };
    build.OnStatus = [this](const QString &s) { SetStatus(s); };
    build.Compile = [this, cur, device](const QString &program) {
        ShowResultsPanel(false);
        fResults->ExtraOptions() = cur->CommandLine;
        fResults->TargetDevice() = device;
        const bool ok = icdbuild::CompileThrough(fResults->Core())(program);
        fResults->ShowEntries();
        if (!ok || !fResults->Core().Entries.empty())
            ShowResultsPanel(true);
        return ok;
    };
    bool ok = false;
    if (QFileInfo(cur->FileName).isFile() || DoFileSaveAll()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ClearMarks();
        ok = build.BuildForDebug(QFileInfo(cur->FileName).absoluteFilePath(), device);
        QApplication::restoreOverrideCursor();
    }
    // The build puts the user's text back into the file: not a change made elsewhere.
    for (int i = 0; i < TabCount(); ++i)
        fDocs.Item(i)->ReadTimes();
    fResults->ICDBuild() = false;
    fICDBusyCompile = false;
    if (!ok) {
        if (build.ErrorCode() != 0) {
            SetStatus(QStringLiteral("Ready"), siReady);
            ShowICDError(this, build.ErrorCode());
        } else {
            SetStatus(fStatusText->text(), siFailed);
        }
        return;
    }
    SetStatus(fStatusText->text(), siReady);
    if (program)
        RunProgrammer(fResults->HexFile(), device);
}

void TMainForm::ICDRunClick(bool on) {
    if (!fActRun->isEnabled())
        return SetICDChecked(fActRun, fICD->IsConnected());
    if (ICDAsmRefused())
        return SetICDChecked(fActRun, false);
    if (fICDBusyCompile || !fICDPort->isEnabled() ||
        fICDPort->currentText() == QStringLiteral("none")) {
        SetICDChecked(fActRun, false);
        SetICDChecked(fActPause, false);
        return;
    }
    if (!on) {
        fICD->Disconnect();
        return;
    }
    if (fICD->IsConnected())
        return SetICDChecked(fActRun, true);
    TFileItem *cur = CurrentFileItem();
    if (!cur || ((EditorModified() || !QFileInfo(cur->FileName).isFile()) && !DoFileSave()))
        return SetICDChecked(fActRun, false);
    ShowResultsPanel(false);
    SetStatus(QStringLiteral("Connecting, please wait..."), siBusy);
    fICD->SetPort(fICDPort->currentText());
    if (fICDPort->currentText() == TICDSimulator::EntryName) {
        // The simulator runs the current debug build; without one the
        // connection below reports that a build is needed.
        const QString source = QFileInfo(cur->FileName).absoluteFilePath();
        if (QFileInfo::exists(ChangeExtension(source, QStringLiteral(".lst"))) &&
            QFileInfo::exists(ChangeExtension(source, QStringLiteral(".sym")))) {
            QString error;
            const QString pty = fSimulator->Start(source, fTargetCombo->currentText(), error);
            if (pty.isEmpty()) {
                SetICDChecked(fActRun, false);
                SetStatus(QStringLiteral("Ready"), siReady);
                MessageDlg(this, QStringLiteral("Simulator"), error, TMsgKind::Error, mbOK);
                return;
            }
            fICD->SetPort(pty);
        }
    }
    fICDErrorShown = false;
    fICDStopLine = 0;
    fICD->SetAnimate(fActAnimate->isChecked());
    fICD->SetPaused(fActPause->isChecked());
    fCompilerOptions.LocateCompiler();
    const QString folder =
        fCompilerOptions.CompilerExists() ? QStringLiteral(";") + fCompilerOptions.Path : QString();
    const int code = fICD->Connect(QFileInfo(cur->FileName).absoluteFilePath(),
                                   fTargetCombo->currentText(), folder);
    if (code != 0) {
        StopSimulator();
        SetICDChecked(fActRun, false);
        SetStatus(QStringLiteral("Ready"), siReady);
        OnICDError(code);
    }
}

void TMainForm::ICDStopClick() {
    if (fActStop->isEnabled())
        fICD->Disconnect();
}

void TMainForm::ICDPauseClick(bool on) {
    if (!fActPause->isEnabled())
        return;
    if (fICDBusyCompile) {
        SetICDChecked(fActRun, false);
        SetICDChecked(fActPause, false);
        return;
    }
    fICD->SetPaused(on);
    if (fICD->IsConnected() && fICD->CurrentLine() > 0) {
        const TFileItem *cur = CurrentFileItem();
        if (cur && SameFile(cur->FileName, fICD->CurrentFile()))
            GotoLine(fICD->CurrentLine());
    }
    if (on)
        fICDStopLine = 0;
    RefreshICDMarks();
}

void TMainForm::ICDStepClick() {
    if (fActStep->isEnabled() && fICD->IsConnected())
        fICD->Step();
}

void TMainForm::ICDAnimateClick(bool on) {
    if (!fActAnimate->isEnabled())
        return SetICDChecked(fActAnimate, fICD->IsAnimating());
    fICD->SetAnimate(on);
    if (on && fICD->IsConnected() && fICD->CurrentLine() > 0)
        ShowICDFile(fICD->CurrentFile(), fICD->CurrentLine());
    RefreshICDMarks();
}

void TMainForm::ToggleBreakpoint(int line, bool allowAdd) {
    const TFileItem *cur = CurrentFileItem();
    if (!cur || line <= 0)
        return;
    const QString file = QFileInfo(cur->FileName).absoluteFilePath();
    if (!fICD->Breakpoints().Remove(file, line) && allowAdd) {
        fICD->Breakpoints().Add(file, line);
        if (fICD->IsConnected())
            fICD->RevalidateBreakpoints();
    }
    RefreshICDMarks();
}

void TMainForm::ICDBreakpointClick() {
    int line = 0, index = 0;
    fEditor->getCursorPosition(&line, &index);
    ToggleBreakpoint(line + 1, true);
}

void TMainForm::BreakpointPropertiesClick(int line) {
    const TFileItem *cur = CurrentFileItem();
    if (!cur)
        return;
    TBreakpointItem *item =
        fICD->Breakpoints().Find(QFileInfo(cur->FileName).absoluteFilePath(), line);
    if (!item)
        return;
    TFormBreakProp dlg(*item, this);
    dlg.exec();
}

QList<int> TMainForm::ICDMarkedLines(int which) const {
    static const int marks[] = {kMarkICDLine, kMarkBPValid, kMarkBPInvalid, kMarkICDCurrent,
                                kMarkICDStop};
    QList<int> lines;
    if (which < 0 || which > 4)
        return lines;
    int l = fEditor->markerFindNext(0, 1u << marks[which]);
    while (l >= 0) {
        lines << l + 1;
        l = fEditor->markerFindNext(l + 1, 1u << marks[which]);
    }
    return lines;
}

void TMainForm::RefreshICDMarks(const TFileItem *shown) {
    if (!fICD)
        return;
    for (int m : {kMarkICDLine, kMarkBPValid, kMarkBPInvalid, kMarkICDCurrent, kMarkICDStop})
        fEditor->markerDeleteAll(m);
    const unsigned long length =
        (unsigned long)fEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    for (int ind : {kIndicICDWhite, kIndicICDGrey}) {
        fEditor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, ind);
        fEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0UL, long(length));
    }
    const TFileItem *cur = shown ? shown : CurrentFileItem();
    if (!cur)
        return;
    const QString file = QFileInfo(cur->FileName).absoluteFilePath();
    const int lines = fEditor->lines();
    auto paint = [&](int line, int mark, int indic) {
        if (line <= 0 || line > lines)
            return;
        fEditor->markerAdd(line - 1, mark);
        const long from = fEditor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                 (unsigned long)(line - 1));
        const long to = fEditor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                               (unsigned long)(line - 1));
        fEditor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, indic);
        fEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, (unsigned long)from,
                               to - from);
    };
    const bool here =
        fICD->IsConnected() && fICD->CurrentLine() > 0 && SameFile(fICD->CurrentFile(), file);
    if (here && fICD->IsAnimating())
        paint(fICD->CurrentLine(), kMarkICDLine, kIndicICDWhite);
    fICD->Breakpoints().ForEach([&](TBreakpointItem &b) {
        if (SameFile(b.file, file))
            paint(b.line, b.valid ? kMarkBPValid : kMarkBPInvalid,
                  b.valid ? kIndicICDWhite : kIndicICDGrey);
    });
    if (here && fICD->IsAnimating()) {
        const int line = fICD->CurrentLine();
        const bool stop =
            line == fICDStopLine || (fICD->IsPaused() && fICD->Breakpoints().Find(file, line));
        fEditor->markerAdd(line - 1, stop ? kMarkICDStop : kMarkICDCurrent);
    }
}

void TMainForm::ShowICDFile(const QString &file, int line) {
    const TFileItem *cur = CurrentFileItem();
    if (!file.isEmpty() && (!cur || !SameFile(cur->FileName, file)) && !ActivateDocument(file)) {
        if (!QFileInfo(file).isFile())
            return;
        StoreCurrent();
        OpenDocument(file, false);
    }
    GotoLine(line);
}

void TMainForm::OnICDOnline() {
    fSerialOut->Clear();
    SetICDChecked(fActRun, true);
    SetStatus(QStringLiteral("ICD online..."), siReady);
    ShowICDPanel(true);
    if (fEditor->hasSelectedText()) {
        const long pos = fEditor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        fEditor->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, (unsigned long)pos);
    }
    RefreshICDMarks();
}

void TMainForm::OnICDStopped(int) {
    StopSimulator();
    fICDStopLine = 0;
    QToolTip::hideText();
    SetICDChecked(fActRun, false);
    ShowICDSerialOut(false);
    fSerialIn->hide();
    fSerialIn->Reset();
    RefreshICDMarks();
    SetStatus(QStringLiteral("Ready"), siReady);
}

void TMainForm::StopSimulator() {
    if (!fSimulator)
        return;
    fSimulator->Stop();
    // The next session starts a new simulator: the entry stays the chosen port.
    if (fICDPort->currentText() == TICDSimulator::EntryName && !fICD->IsConnected())
        fICD->SetPort(TICDSimulator::EntryName);
}

void TMainForm::OnICDError(int code) {
    if (code == 0 || fICDErrorShown)
        return;
    fICDErrorShown = true;
    // A port this user may not open: the status bar says how to get access.
    bool permission = false;
    const QString problem = PortAccessProblem(fICD->PortName(), &permission);
    if (permission)
        SetStatus(problem, siFailed);
    const icdview::TICDDlgResult r = ShowICDError(this, code);
    if (r == icdview::TICDDlgResult::Yes)
        ICDCompileClick(false);
    else if (r == icdview::TICDDlgResult::No)
        ICDCompileClick(true);
}

void TMainForm::OnICDPosition(int line, const QString &file, int) {
    if (!fICD->IsAnimating())
        return;
    ShowICDFile(file, line);
    RefreshICDMarks();
}

void TMainForm::OnICDBreakpointStop(int line, const QString &file) {
    SetICDChecked(fActPause, true);
    SetICDChecked(fActAnimate, true);
    fICD->SetPaused(true);
    if (!fICD->IsAnimating())
        fICD->SetAnimate(true);
    ShowICDFile(file, line);
    fICDStopLine = line;
    RefreshICDMarks();
}
