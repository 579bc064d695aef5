/*
 * Implements the ICD Explorer window around a TICD controller it owns and a TICDExecution built
 * over it. The callbacks set in the constructor drive the window: each RAM or EEPROM read refills
 * the rows of the affected views through SyncView, then repaints only the view showing. Each of
 * the four views has a row vector in m_rows and a QTreeWidget in m_trees, both indexed by the
 * TICDViewKind value, which is also the tab index. Tree items hold only indices into the row
 * vector, so rows must be synced before they are painted. The edit panel turns the selected row
 * and typed text into RAM or EEPROM writes.
 */
#include "UnitICD.h"
#include "cDialogs.h"

#include "UnitICDDialogs.h"
#include "cICDIcons.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace velmar;

namespace quillpad {

using namespace icdview;

namespace {
// Background of shaded rows on light palettes; FillItem derives a darker shade for dark palettes.
const QColor kChangedColour(224, 224, 224);
// Text of memory rows that cannot be edited, on light palettes only.
const QColor kSilver(192, 192, 192);
// Each item stores its row index under kRowRole and its array element under kChildRole (-1 on a
// top-level row). These are the only link from a clicked item back to m_rows.
constexpr int kRowRole = Qt::UserRole;
constexpr int kChildRole = Qt::UserRole + 1;

// Tab index and TICDViewKind are the same number throughout (CurrentView casts one to the other),
// so these names and BuildUi's tables must keep that order.
const char *const kTabNames[4] = {"Variables", "Registers", "Memory", "EEPROM"};
} // namespace

void ShowICDHint(QWidget *editor, const QPoint &globalPos, const QString &text) {
    // Empty text hides any hint still showing, so a word without a value clears the previous hint.
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // QToolTip's palette is process-wide, so this colouring also applies to tooltips shown
    // elsewhere afterwards.
    QPalette p = QToolTip::palette();
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 230));
    p.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(p);
    QToolTip::showText(globalPos, text, editor, QRect(), 60000);
}

TFormICD::TFormICD(QWidget *parent) : QWidget(parent), m_icd(std::make_unique<TICD>()) {
    setObjectName(QStringLiteral("FormICD"));
    setWindowTitle(QStringLiteral("ICD Explorer"));
    m_icd->SetTerminal(&m_terminal);
    // The window's own handlers first; the execution modes chain theirs in front.
    m_icd->OnOpened = [this] { HandleOpened(); };
    m_icd->OnConnected = [this] { HandleConnected(); };
    m_icd->OnClosed = [this] { HandleClosed(); };
    m_icd->OnRAMRead = [this] { HandleRAMRead(); };
    m_icd->OnEEPROMRead = [this] { HandleEEPROMRead(); };
    m_icd->OnSerialOut = [this](const QByteArray &t) { emit SerialOutput(t); };
    m_exec = std::make_unique<TICDExecution>(*m_icd);
    m_exec->OnPositionChanged = [this](const TICDItem *item) { HandlePosition(item); };
    m_exec->OnBreakpointStop = [this](const TICDItem *item) { HandleBreakpointStop(item); };

    // Settings load before the widgets are built because BuildMenus (through UpdateMenus) and
    // ApplyWidths read them.
    m_settings.Load();
    m_exec->UpdateAll = m_settings.updateAll;
    m_pending.SetLimitForUpdateAll(m_settings.updateAll);
    BuildUi();
    BuildMenus();
    ApplyWidths();
    if (m_settings.width > 0)
        resize(m_settings.width, height());
    UpdateTabs();
}

TFormICD::~TFormICD() {
    StoreWidths();
    m_settings.Save();
    // No events reach a window that is going away.
    m_icd->OnOpened = m_icd->OnConnected = m_icd->OnClosed = nullptr;
    m_icd->OnRAMRead = m_icd->OnEEPROMRead = m_icd->OnBatchEnded = nullptr;
    m_icd->OnPosition = nullptr;
    m_icd->OnSerialOut = nullptr;
    // Disconnect runs only after every callback is cleared, and the terminal is detached before
    // the controller goes.
    m_icd->Disconnect();
    m_icd->SetTerminal(nullptr);
    // m_exec was constructed from *m_icd, so it is released before the controller.
    m_exec.reset();
    m_icd.reset();
}

void TFormICD::BuildUi() {
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);
    m_views = new QTabWidget(this);
    m_views->setObjectName(QStringLiteral("ViewTabs"));
    m_views->setDocumentMode(true);
    // Only the EEPROM view has a fifth, ASCII column; FillItem writes it only for EEPROM rows.
    const QStringList columns[4] = {{"Identifier", "Dec", "Hex", "Bin"},
                                    {"Identifier", "Dec", "Hex", "Bin"},
                                    {"Address", "Dec", "Hex", "Bin"},
                                    {"Address", "Dec", "Hex", "Bin", "ASCII"}};
    const char *const names[4] = {"GPRView", "SFRView", "MemView", "EEPromView"};
    for (int v = 0; v < 4; ++v) {
        auto *t = new QTreeWidget(m_views);
        t->setObjectName(QLatin1String(names[v]));
        t->setHeaderLabels(columns[v]);
        // Only the Variables tree draws expand decoration.
        t->setRootIsDecorated(v == 0);
        t->setUniformRowHeights(true);
        t->header()->setStretchLastSection(false);
        t->setAlternatingRowColors(false);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        // A monospaced font at the tree's own point size keeps the hex and binary digits aligned.
        t->setFont(QFont(QStringLiteral("Courier New"), t->font().pointSize()));
        connect(t, &QTreeWidget::itemClicked, this,
                [this](QTreeWidgetItem *item) { OnItemClicked(item); });
        connect(t, &QTreeWidget::customContextMenuRequested, this, [this, t](const QPoint &p) {
            // Menu checks and visibility are refreshed first, so the pop-up reflects the current
            // state and selection.
            UpdateMenus();
            m_viewMenu->popup(t->viewport()->mapToGlobal(p));
        });
        // Expanding or collapsing changes how an array row is shaded: FillItem shades it as a
        // whole only while collapsed. The Variables rows are repainted.
        connect(t, &QTreeWidget::itemCollapsed, this,
                [this] { PaintRows(TICDViewKind::Variables); });
        connect(t, &QTreeWidget::itemExpanded, this,
                [this] { PaintRows(TICDViewKind::Variables); });
        // m_trees[v] and tab v are the same view, which the view-indexed lookups elsewhere rely
        // on.
        m_trees[size_t(v)] = t;
        m_views->addTab(t, QLatin1String(kTabNames[v]));
    }
    connect(m_views, &QTabWidget::currentChanged, this, [this] { OnTabChanged(); });
    root->addWidget(m_views, 1);

    m_edit = new QTabWidget(this);
    m_edit->setObjectName(QStringLiteral("EditTabs"));
    m_edit->setContextMenuPolicy(Qt::CustomContextMenu);
    m_numberPage = new QWidget(m_edit);
    auto *nl = new QVBoxLayout(m_numberPage);
    nl->setContentsMargins(2, 2, 2, 2);
    m_number = new QLineEdit(m_numberPage);
    m_number->setObjectName(QStringLiteral("EditICD"));
    // The filter drops printable keys that are not number characters before the box sees them.
    m_number->installEventFilter(this);
    nl->addWidget(m_number);
    m_note = new QLabel(m_numberPage);
    m_note->setObjectName(QStringLiteral("EditICDNote"));
    m_note->setWordWrap(true);
    m_note->hide();
    nl->addWidget(m_note);
    m_stringPage = new QWidget(m_edit);
    auto *sl = new QVBoxLayout(m_stringPage);
    sl->setContentsMargins(2, 2, 2, 2);
    m_string = new QLineEdit(m_stringPage);
    m_string->setObjectName(QStringLiteral("EditICDStr"));
    sl->addWidget(m_string);
    m_edit->addTab(m_numberPage, QStringLiteral("Number"));
    m_edit->addTab(m_stringPage, QStringLiteral("String Data"));
    // The panel's height is capped at its content. The note is still hidden here, so no room is
    // kept for it until SetNote recomputes the cap.
    m_edit->setMaximumHeight(m_edit->sizeHint().height());
    // Hidden until SelectRow picks a row.
    m_edit->hide();
    root->addWidget(m_edit);

    // textEdited fires only for user edits, not for setText, so this upper-casing does not
    // re-enter itself. setText moves the cursor to the end, so the old position is restored:
    // typing "f" in "$1f|0" gives "$1F|0".
    connect(m_number, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QString up = t.toUpper();
        if (up != t) {
            const int pos = m_number->cursorPosition();
            m_number->setText(up);
            m_number->setCursorPosition(pos);
        }
        // Any edit after a rejected entry removes the red marking that EnterNumber set.
        if (m_numberInvalid) {
            m_numberInvalid = false;
            m_number->setStyleSheet(QString());
        }
    });
    connect(m_number, &QLineEdit::returnPressed, this, [this] { EnterNumber(); });
    connect(m_string, &QLineEdit::returnPressed, this, [this] { EnterString(); });
    connect(m_edit, &QTabWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        UpdateMenus();
        m_editMenu->popup(m_edit->mapToGlobal(p));
    });
}

void TFormICD::BuildMenus() {
    m_viewMenu = new QMenu(this);
    m_viewMenu->addAction(QStringLiteral("&Reset MCU"), this, [this] { ResetMCU(); });
    m_actUpdateAll = m_viewMenu->addAction(QStringLiteral("Update &All"));
    m_actUpdateAll->setCheckable(true);
    connect(m_actUpdateAll, &QAction::triggered, this, [this](bool on) { SetUpdateAll(on); });
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(QStringLiteral("ICD Serial &In..."), this,
                          [this] { emit ShowSerialWindow(0); });
    m_viewMenu->addAction(QStringLiteral("ICD Serial &Out..."), this,
                          [this] { emit ShowSerialWindow(1); });
    m_viewMenu->addAction(QStringLiteral("ICD Serial &Settings..."), this,
                          [this] { ShowSerialSettings(); });
    m_viewMenu->addSeparator();
    m_actBankOpt = m_viewMenu->addAction(QStringLiteral("&Bank Optimisation"));
    m_actBankOpt->setCheckable(true);
    // The flag goes straight to the controller; UpdateMenus reads it back for the check mark.
    connect(m_actBankOpt, &QAction::triggered, this, [this](bool on) { m_icd->BankOptimise = on; });
    m_actClearEE =
        m_viewMenu->addAction(QStringLiteral("&Clear EEProm"), this, [this] { ClearEEPROM(); });

    m_editMenu = new QMenu(this);
    m_terminatorMenu = m_editMenu->addMenu(QStringLiteral("Line &Terminator"));
    // An exclusive group, so exactly one terminator shows checked.
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    for (TICDTerminator t : AllTerminators()) {
        QAction *a = m_terminatorMenu->addAction(TerminatorName(t));
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, t] { SetTerminator(t); });
        // m_terminatorActions follows AllTerminators' order, which UpdateMenus relies on to match
        // actions by index.
        m_terminatorActions << a;
    }
    m_actAutoInc = m_editMenu->addAction(QStringLiteral("&Auto Increment EEProm Address"));
    m_actAutoInc->setCheckable(true);
    connect(m_actAutoInc, &QAction::triggered, this, [this](bool on) { SetAutoIncrement(on); });
    m_actAutoClear = m_editMenu->addAction(QStringLiteral("Auto Clear 'String Data' "));
    m_actAutoClear->setCheckable(true);
    connect(m_actAutoClear, &QAction::triggered, this, [this](bool on) { SetAutoClear(on); });
    m_editMenu->addSeparator();
    m_editMenu->addAction(QStringLiteral("&Close"), this, [this] { CloseEditPanel(); });
    UpdateMenus();
}

void TFormICD::UpdateMenus() {
    m_actUpdateAll->setChecked(m_settings.updateAll);
    m_actBankOpt->setChecked(m_icd->BankOptimise);
    // Clear EEProm appears only on the EEPROM view, and only while its tab is shown.
    m_actClearEE->setVisible(CurrentView() == TICDViewKind::EEPROM &&
                             ViewTabVisible(TICDViewKind::EEPROM));
    const QList<TICDTerminator> all = AllTerminators();
    for (int i = 0; i < all.size(); ++i)
        m_terminatorActions[i]->setChecked(all[i] == m_settings.terminator);
    m_actAutoInc->setChecked(m_settings.autoIncrement);
    m_actAutoClear->setChecked(m_settings.autoClear);
    const TICDRow *row = SelectedRow();
    // The terminator and auto options only affect EnterString, so they appear only when an EEPROM
    // row is selected and the String Data page is current.
    const bool stringTab =
        row && row->view == TICDViewKind::EEPROM && m_edit->currentWidget() == m_stringPage;
    m_terminatorMenu->menuAction()->setVisible(stringTab);
    m_actAutoInc->setVisible(stringTab);
    m_actAutoClear->setVisible(stringTab);
}

// --- controller operations ----------------------------------------------------------

int TFormICD::Connect(const QString &sourcePath, const QString &device,
                      const QString &compilerFolder) {
    // Position, edit panel and every row vector are reset before the controller reconnects, so
    // SyncView below starts from empty rows.
    m_currentLine = m_previousLine = 0;
    m_currentFile.clear();
    CloseEditPanel();
    for (auto &rows : m_rows)
        rows.clear();
    const int code = m_icd->Connect(sourcePath, device, compilerFolder);
    // All four trees are rebuilt against the controller's state after Connect, and then the tabs
    // are re-chosen; the code is returned unchanged.
    for (int v = 0; v < 4; ++v)
        SyncView(TICDViewKind(v));
    UpdateTabs();
    return code;
}

void TFormICD::Disconnect() {
    m_icd->Disconnect();
}

bool TFormICD::ConfirmShutdown(QWidget *dialogParent) {
    if (!IsConnected())
        return true;
    if (ShowICDShutdown(dialogParent) != TICDDlgResult::OK)
        return false;
    Disconnect();
    return true;
}

void TFormICD::Step() {
    m_exec->StepCommand();
}

void TFormICD::SetPaused(bool on) {
    m_exec->SetPaused(on);
}

void TFormICD::SetAnimate(bool on) {
    m_exec->SetAnimate(on);
    if (on)
        m_pending.Set(1);
}

void TFormICD::SetUpdateAll(bool on) {
    m_settings.updateAll = on;
    m_exec->UpdateAll = on;
    m_pending.SetLimitForUpdateAll(on);
    // Turning Update All on while paused and connected reads everything now, instead of waiting
    // for the next read.
    if (on && m_exec->Paused() && IsConnected())
        m_icd->ReadAll();
    UpdateMenus();
}

QString TFormICD::HintFor(const QString &word, const QString &lineLeftOfMouse) const {
    if (!IsConnected() || !IsAnimating())
        return QString();
    return HintText(*m_icd, word, lineLeftOfMouse, m_settings.updateAll,
                    CurrentView() == TICDViewKind::EEPROM, m_pending.Pending());
}

void TFormICD::ResetMCU() {
    if (IsConnected())
        m_icd->RefreshAll();
}

void TFormICD::ClearEEPROM() {
    // Writes EEPROMLength zero bytes from address 0 (a length of 256 writes 256 zeros). Nothing is
    // written while disconnected or when there is no EEPROM.
    if (IsConnected() && m_icd->Model.EEPROMLength() > 0)
        m_icd->WriteEEPROM(0, QByteArray(m_icd->Model.EEPROMLength(), '\0'));
}

void TFormICD::ShowSerialSettings() {
    const TOscItem *osc = m_icd->OscillatorEntry();
    // Without an oscillator entry, the dialog gets a default-constructed TOscItem.
    ShowICDSerialSettings(this, osc ? *osc : TOscItem{});
}

// --- controller events ----------------------------------------------------------------

void TFormICD::HandleOpened() {
    m_icd->Handshake();
}

void TFormICD::HandleConnected() {
    SyncView(TICDViewKind::EEPROM);
    PaintRows(TICDViewKind::EEPROM);
    m_pending.Set(1);
    emit Online();
}

void TFormICD::HandleClosed() {
    // The code is taken before the terminal reset. Stopped is always emitted; Error only for a
    // non-zero code.
    const int code = m_icd->ErrorCode();
    m_terminal.Reset();
    emit Stopped(code);
    if (code != 0)
        emit Error(code);
}

void TFormICD::HandlePosition(const TICDItem *item) {
    if (!item)
        return;
    // The old line is kept, so PositionChanged carries both the new and the previous line.
    m_previousLine = m_currentLine;
    m_currentLine = item->line;
    m_currentFile = item->file;
    emit PositionChanged(m_currentLine, m_currentFile, m_previousLine);
}

void TFormICD::HandleBreakpointStop(const TICDItem *item) {
    if (item)
        emit BreakpointStop(item->line, item->file);
}

// Every view keeps its rows current (their change marks compare with the
// last read); only the view showing is painted, the others when chosen.
void TFormICD::HandleRAMRead() {
    for (TICDViewKind v : {TICDViewKind::Variables, TICDViewKind::Registers, TICDViewKind::Memory})
        SyncView(v);
    m_pending.Advance(TICDViewKind::Memory);
    PaintRows(CurrentView());
    emit ViewsUpdated();
}

void TFormICD::HandleEEPROMRead() {
    SyncView(TICDViewKind::EEPROM);
    m_pending.Advance(TICDViewKind::EEPROM);
    PaintRows(CurrentView());
    emit ViewsUpdated();
}

void TFormICD::RefreshViews() {
    for (int v = 0; v < 4; ++v) {
        SyncView(TICDViewKind(v));
        PaintRows(TICDViewKind(v));
    }
    UpdateTabs();
}

// --- views -------------------------------------------------------------------------------

void TFormICD::SyncView(TICDViewKind view) {
    auto &rows = m_rows[size_t(view)];
    QTreeWidget *tree = m_trees[size_t(view)];
    // SyncRows updates the rows in place and returns whether it rebuilt them. When it did not, and
    // the tree already has one item per row, the items are kept and only PaintRows refreshes their
    // text.
    const bool rebuilt = SyncRows(rows, view, m_icd->GPR, m_icd->Model);
    if (!rebuilt && tree->topLevelItemCount() == int(rows.size()))
        return;
    // After a rebuild the old indices may name other rows, so the selection in this view is
    // dropped. SelectedRow then returns null and Enter does nothing until a row is chosen again.
    if (view == m_selView)
        m_selRow = m_selChild = -1;
    tree->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        // Items carry only indices, one child per array element; PaintRows fills their text and
        // colours later.
        auto *item = new QTreeWidgetItem;
        item->setData(0, kRowRole, i);
        item->setData(0, kChildRole, -1);
        for (int c = 0; c < int(rows[size_t(i)].children.size()); ++c) {
            auto *child = new QTreeWidgetItem(item);
            child->setData(0, kRowRole, i);
            child->setData(0, kChildRole, c);
        }
        items << item;
    }
    tree->addTopLevelItems(items);
}

void TFormICD::FillItem(QTreeWidgetItem *item, const TICDRow &row) {
    // An expanded array row is never shaded itself; its elements are shaded one by one through
    // their own rows.
    const bool collapsedArray = row.isArray && !item->isExpanded();
    item->setText(0, row.ident);
    item->setText(1, row.dec);
    item->setText(2, row.hex);
    item->setText(3, row.bin);
    if (row.view == TICDViewKind::EEPROM)
        item->setText(4, row.ascii);
    item->setIcon(0, icdicons::RowIcon(RowIcon(row, m_pending)));
    const bool shaded =
        row.isArray ? (collapsedArray && RowShaded(row, m_pending)) : RowShaded(row, m_pending);
    // After the texts above, an item has 4 columns, or 5 in the EEPROM view; colour covers each of
    // them.
    const int columns = item->columnCount() > 0 ? item->columnCount() : 5;
    // Light grey shading on light palettes; on dark ones a lighter shade of the
    // view's base, so that the palette's own light text stays readable on it.
    const QColor base = palette().color(QPalette::Base);
    // On dark bases, each channel becomes 0.7 × base + 0.165. A base of 0.2 gives 0.305, and black
    // gives 0.165, so the shade is always lighter than the base.
    const QColor shade = base.lightnessF() >= 0.5
                             ? kChangedColour
                             : QColor::fromRgbF(base.redF() * 0.7f + 0.3f * 0.55f,
                                                base.greenF() * 0.7f + 0.3f * 0.55f,
                                                base.blueF() * 0.7f + 0.3f * 0.55f);
    const QColor shadedText = velmar::ReadableColour(palette().color(QPalette::Text), shade);
    // Memory the program cannot change: silver on light palettes, the palette's
    // greyed text on dark ones.
    const QColor fixedText =
        base.lightnessF() >= 0.5 ? kSilver : palette().color(QPalette::Disabled, QPalette::Text);
    for (int c = 0; c < columns; ++c) {
        item->setBackground(c, shaded ? QBrush(shade) : QBrush());
        // Non-editable memory keeps its fixed text colour even when shaded; only its background
        // changes.
        if (row.view == TICDViewKind::Memory && !row.editable)
            item->setForeground(c, QBrush(fixedText));
        else
            item->setForeground(c, shaded ? QBrush(shadedText) : QBrush());
    }
}

void TFormICD::PaintRows(TICDViewKind view) {
    const auto &rows = m_rows[size_t(view)];
    QTreeWidget *tree = m_trees[size_t(view)];
    // The minimum keeps painting safe when the tree and the rows are out of step; items beyond it
    // keep their old text.
    const int n = std::min(tree->topLevelItemCount(), int(rows.size()));
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem *item = tree->topLevelItem(i);
        const TICDRow &row = rows[size_t(i)];
        FillItem(item, row);
        const int m = std::min(item->childCount(), int(row.children.size()));
        for (int c = 0; c < m; ++c)
            FillItem(item->child(c), row.children[size_t(c)]);
    }
}

void TFormICD::UpdateTabs() {
    // Showing and hiding tabs is not a view change of the user's.
    const QSignalBlocker block(m_views);
    // Memory and EEPROM tabs need more than one entry, while Variables and Registers need just
    // one.
    const bool show[4] = {m_icd->GPR.VariableCount() > 0, m_icd->Model.SFRCount() > 0,
                          m_icd->Model.MemCount() > 1, m_icd->Model.EEPROMLength() > 1};
    for (int v = 0; v < 4; ++v)
        m_views->setTabVisible(v, show[v]);
    // When the current tab was hidden, the first visible one becomes current; with none visible,
    // the index stays as it was.
    if (!m_views->isTabVisible(m_views->currentIndex()))
        for (int v = 0; v < 4; ++v)
            if (show[v]) {
                m_views->setCurrentIndex(v);
                break;
            }
    // Signals are blocked, so OnTabChanged does not run for this change; m_lastTab and the EEPROM
    // flag are set here instead.
    m_lastTab = int(CurrentView());
    m_exec->EEPROMShowing = CurrentView() == TICDViewKind::EEPROM;
}

TICDViewKind TFormICD::CurrentView() const {
    // With no tabs, currentIndex is -1, which is clamped to the first view.
    return TICDViewKind(std::max(0, m_views->currentIndex()));
}

void TFormICD::ShowView(TICDViewKind view) {
    m_views->setCurrentIndex(int(view));
}

void TFormICD::SetTabHeight(int pixels) {
    m_views->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; }").arg(pixels));
}

bool TFormICD::ViewTabVisible(TICDViewKind view) const {
    return m_views->isTabVisible(int(view));
}

void TFormICD::OnTabChanged() {
    const TICDViewKind now = CurrentView();
    const bool wasEE = m_lastTab == int(TICDViewKind::EEPROM);
    const bool isEE = now == TICDViewKind::EEPROM;
    m_exec->EEPROMShowing = isEE;
    // With Update All, pending is reset, and a full read is made when paused, animating and
    // connected. Without it, only a move into or out of EEPROM sets pending. The first change
    // (m_lastTab still -1) does neither.
    if (m_settings.updateAll) {
        m_pending.Set(0);
        if (m_exec->Paused() && m_exec->Animate() && IsConnected())
            m_icd->ReadAll();
    } else if (m_lastTab >= 0 && wasEE != isEE) {
        m_pending.Set(1);
    }
    m_lastTab = int(now);
    // Hidden views are not repainted on reads, so the newly shown one is painted now.
    PaintRows(now);
}

void TFormICD::OnItemClicked(QTreeWidgetItem *item) {
    // Rows with child items are never selected; only leaf items open the edit panel.
    if (!item || item->childCount() > 0)
        return;
    const TICDViewKind view = CurrentView();
    SelectRow(view, item->data(0, kRowRole).toInt(), item->data(0, kChildRole).toInt());
}

void TFormICD::ApplyWidths() {
    for (int v = 0; v < 4; ++v)
        for (int c = 0; c < 4; ++c)
            m_trees[size_t(v)]->header()->resizeSection(c, m_settings.widths[v][c]);
    // The ASCII column is fixed at 40 pixels, and StoreWidths never saves it.
    m_trees[3]->header()->resizeSection(4, 40);
}

void TFormICD::StoreWidths() {
    for (int v = 0; v < 4; ++v)
        for (int c = 0; c < 4; ++c)
            m_settings.widths[v][c] = m_trees[size_t(v)]->header()->sectionSize(c);
}

// --- edit panel -------------------------------------------------------------------------

const TICDRow *TFormICD::SelectedRow() const {
    const auto &rows = m_rows[size_t(m_selView)];
    if (m_selRow < 0 || m_selRow >= int(rows.size()))
        return nullptr;
    const TICDRow &r = rows[size_t(m_selRow)];
    // A negative child means the top-level row itself is selected.
    if (m_selChild < 0)
        return &r;
    return m_selChild < int(r.children.size()) ? &r.children[size_t(m_selChild)] : nullptr;
}

bool TFormICD::SelectRow(TICDViewKind view, int row, int child) {
    const auto &rows = m_rows[size_t(view)];
    if (row < 0 || row >= int(rows.size()))
        return false;
    const TICDRow &r = rows[size_t(row)];
    if (child < 0 && r.isArray)
        return false; // rows with children are not edited
    // A child index past the row's elements is refused, so SelectedRow below cannot be null.
    if (child >= int(r.children.size()))
        return false;
    m_selView = view;
    m_selRow = row;
    m_selChild = child;
    const TICDRow *sel = SelectedRow();
    // The box shows the hex text with a "$" prefix: hex "1F" shows as "$1F".
    m_number->setText(QLatin1Char('$') + sel->hex);
    // Disabled for rows that cannot be edited or have no value; EnterNumber checks this before
    // writing.
    m_number->setEnabled(sel->editable && sel->HasValue());
    m_numberInvalid = false;
    m_number->setStyleSheet(QString());
    const bool ee = sel->view == TICDViewKind::EEPROM;
    m_edit->setTabText(0, sel->Caption());
    m_edit->setTabVisible(1, ee);
    // Outside EEPROM the String Data page is hidden, so the Number page is forced current.
    if (!ee)
        m_edit->setCurrentIndex(0);
    SetNote(QString()); // a message belongs to the row it was given for
    m_edit->show();
    // The tree's highlight follows a selection made in code, as it does for a click, when that row
    // exists in the tree.
    if (QTreeWidget *tree = m_trees[size_t(view)]; tree->topLevelItemCount() > row) {
        QTreeWidgetItem *item = tree->topLevelItem(row);
        if (child >= 0 && child < item->childCount())
            item = item->child(child);
        tree->setCurrentItem(item);
    }
    UpdateMenus();
    return true;
}

void TFormICD::SetNote(const QString &text) {
    // Nothing changes when the text and visibility already match, which avoids a relayout on every
    // Enter.
    if (m_note->text() == text && m_note->isHidden() == text.isEmpty())
        return;
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
    // The panel is as high as its content: room for the message, or none.
    m_numberPage->layout()->activate();
    m_edit->setMaximumHeight(QWIDGETSIZE_MAX);
    m_edit->setMaximumHeight(m_edit->sizeHint().height());
}

QString TFormICD::NoteText() const {
    return m_note->isHidden() ? QString() : m_note->text();
}

bool TFormICD::EditPanelVisible() const {
    return !m_edit->isHidden();
}
QString TFormICD::NumberCaption() const {
    return m_edit->tabText(0);
}
bool TFormICD::StringTabVisible() const {
    return m_edit->isTabVisible(1);
}

void TFormICD::CloseEditPanel() {
    m_edit->hide();
    // The selection is dropped too, so Enter in either box does nothing until a row is chosen
    // again.
    m_selRow = m_selChild = -1;
}

void TFormICD::EnterNumber() {
    const TICDRow *row = SelectedRow();
    if (!row || !m_number->isEnabled())
        return;
    // NumberWrite turns the row and text into an address and bytes. Invalid text turns red and
    // stays red until the next edit.
    const TICDWrite w = NumberWrite(*row, m_number->text(), m_icd->Model);
    if (!w.valid) {
        m_numberInvalid = true;
        m_number->setStyleSheet(QStringLiteral("color: red"));
        return;
    }
    m_numberInvalid = false;
    m_number->setStyleSheet(QString());
    // Only RAM writes are checked for refusal; EEPROM writes are never refused here.
    const QString refusal =
        w.eeprom ? QString() : m_icd->WriteRefusal(w.address, int(w.bytes.size()));
    SetNote(refusal);
    // A refusal is shown even while disconnected, but nothing is written then.
    if (!refusal.isEmpty() || !IsConnected())
        return;
    if (w.eeprom)
        m_icd->WriteEEPROM(w.address, w.bytes);
    else
        m_icd->WriteRAM(w.address, w.bytes);
}

void TFormICD::EnterString() {
    const TICDRow *row = SelectedRow();
    if (!row || row->view != TICDViewKind::EEPROM || !IsConnected())
        return;
    // The text's Latin-1 bytes plus the terminator's: "AB" with a two-byte terminator gives 4
    // bytes. It is empty only when both are.
    const QByteArray data = m_string->text().toLatin1() + TerminatorBytes(m_settings.terminator);
    if (data.isEmpty())
        return;
    const int address = row->address;
    m_icd->WriteEEPROM(address, data);
    // With auto increment, the selection moves past the written bytes: address 10 with 4 bytes
    // selects row 14, but only when 14 is below the EEPROM length. The address is used as the row
    // index.
    if (m_settings.autoIncrement && address + data.size() < m_icd->Model.EEPROMLength()) {
        SelectRow(TICDViewKind::EEPROM, int(address + data.size()));
        m_edit->setCurrentWidget(m_stringPage);
    }
    if (m_settings.autoClear)
        m_string->clear();
}

void TFormICD::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only while visible, so resizes of a hidden window do not overwrite the stored width.
    if (isVisible())
        m_settings.width = width();
}

bool TFormICD::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_number && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const QString t = k->text();
        // Only the number characters and backspace type; control keys pass.
        if (!t.isEmpty() && t[0].isPrint() && !NumberKeyAccepted(t[0]))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillpad
