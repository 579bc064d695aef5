/*
 * Builds the code explorer panel: a caption header with a menu and close button above a
 * single-column tree of categories and their declarations. Refresh copies the model's categories
 * and children into tree items and tags each with kind, line and image roles. ClickItem later
 * reads those roles to decide which signal to emit. Settings are read once during construction and
 * written on request through TRegistry under SettingsKey. Icons come from a shared set that is
 * drawn on first use and indexed by the model's image numbers.
 */
#include "UnitExplorer.h"

#include "cSettings.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace velmar;

namespace quillpad {

const QString TFormExplorer::SettingsKey =
    QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000\\CodeEx");

namespace {
// The custom item roles start above Qt::UserRole so they cannot clash with Qt's own roles.
enum TItemRole { RoleKind = Qt::UserRole + 1, RoleLine, RoleCategory, RoleImage };
}

// Draws all thirteen icons on the first call and keeps them in a function-local static for every
// later call; an index outside 0..12 gives an empty QIcon.
QIcon TFormExplorer::Image(int index) {
    // 0/1 category closed/open, 3..9 the declaration kinds, 12 duplicate.
    static QList<QIcon> icons;
    if (icons.isEmpty()) {
        static const QColor colours[13] = {QColor(0xC0, 0x90, 0x30),
                                           QColor(0xE0, 0xB0, 0x40),
                                           Qt::gray,
                                           QColor(0x20, 0x80, 0x20),
                                           QColor(0x80, 0x20, 0x80),
                                           QColor(0x00, 0x60, 0xC0),
                                           QColor(0x20, 0x20, 0xA0),
                                           QColor(0x00, 0x80, 0x80),
                                           QColor(0x80, 0x80, 0x00),
                                           QColor(0x60, 0x40, 0x20),
                                           Qt::gray,
                                           Qt::gray,
                                           QColor(0xD0, 0x00, 0x00)};
        for (int i = 0; i < 13; ++i) {
            QIcon icon;
            // Drawn at 16 and 32 pixels, so that the marks stay sharp at scale 2.
            for (const int size : {16, 32}) {
                QPixmap pm(size, size);
                pm.fill(Qt::transparent);
                QPainter p(&pm);
                p.setRenderHint(QPainter::Antialiasing);
                // The painter works in 16-unit coordinates, and scaling by size/16 makes the same
                // drawing fill the 32-pixel image.
                p.scale(size / 16.0, size / 16.0);
                if (i > 1) {
                    // A faint light ring: invisible on light lists, it lifts the
                    // dark dots off a dark one.
                    p.setPen(QPen(QColor(255, 255, 255, 110), 1.0));
                    p.setBrush(Qt::NoBrush);
                    p.drawEllipse(QRectF(2, 2, 12, 12));
                }
                p.setBrush(colours[i]);
                p.setPen(colours[i].darker());
                // Indices 0 and 1 are drawn as rectangles and all others as circles; index 12 also
                // gets a white mark.
                if (i <= 1)
                    p.drawRect(1, 4, 13, 10);
                else
                    p.drawEllipse(3, 3, 10, 10);
                if (i == 12) {
                    p.setPen(Qt::white);
                    p.drawLine(8, 5, 8, 9);
                    p.drawPoint(8, 11);
                }
                p.end();
                icon.addPixmap(pm);
            }
            icons << icon;
        }
    }
    return index >= 0 && index < icons.size() ? icons[index] : QIcon();
}

// Order matters here. LoadSettings calls SetSortNodes, which needs m_sortAction from the menu, and
// Reset calls Refresh, which needs m_tree, so both run after the widgets exist.
TFormExplorer::TFormExplorer(QWidget *parent)
    : QWidget(parent), m_model(TExplorer::CreateWithCategories()) {
    setObjectName(QStringLiteral("FormExplorer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new QWidget(this);
    auto *hl = new QHBoxLayout(m_header);
    hl->setContentsMargins(4, 0, 2, 0);
    m_caption = new QLabel(QStringLiteral("Code Explorer"), m_header);
    hl->addWidget(m_caption, 1);
    auto *menuButton = new QToolButton(m_header);
    menuButton->setText(QStringLiteral("..."));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(menuButton);
    m_sortAction = menu->addAction(QStringLiteral("Sort Nodes"));
    m_sortAction->setCheckable(true);
    // The checkable action has already toggled itself, and SetSortNodes sets it again from the
    // flag so the two agree. The tree is not rebuilt here; SortChanged lets the owner refresh.
    connect(m_sortAction, &QAction::triggered, this, [this] {
        SetSortNodes(!m_sortNodes);
        emit SortChanged();
    });
    connect(menu->addAction(QStringLiteral("Close Explorer")), &QAction::triggered, this,
            &TFormExplorer::CloseRequested);
    menuButton->setMenu(menu);
    hl->addWidget(menuButton);
    auto *close = new QToolButton(m_header);
    close->setText(QStringLiteral("x"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &TFormExplorer::CloseRequested);
    hl->addWidget(close);
    layout->addWidget(m_header);
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setFrameShape(QFrame::NoFrame);
    // A single click already toggles a category through ClickItem, and the tree's own double-click
    // expansion is turned off.
    m_tree->setExpandsOnDoubleClick(false);
    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item, int) { ClickItem(item); });
    // Only category items have children, so these two handlers only ever swap category icons
    // between open and closed.
    connect(m_tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *item) {
        item->setIcon(0, Image(int(TExplorer::kCategoryExpandedImage)));
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *item) {
        item->setIcon(0, Image(int(TExplorer::kCategoryCollapsedImage)));
    });
    layout->addWidget(m_tree, 1);
    SetHeaderHeight(31);
    LoadSettings();
    Reset();
}

TFormExplorer::~TFormExplorer() = default;

void TFormExplorer::SetHeaderHeight(int pixels) {
    m_header->setFixedHeight(pixels);
}

int TFormExplorer::HeaderHeight() const {
    return m_header->height();
}

void TFormExplorer::SetSortNodes(bool on) {
    m_sortNodes = on;
    m_sortAction->setChecked(on);
}

void TFormExplorer::Reset() {
    m_model->Clear();
    m_model->AddStandardCategories();
    Refresh(QByteArray());
}

void TFormExplorer::Refresh(const QByteArray &expansion) {
    // The declared-name table is refilled from the model before the tree is rebuilt, so the
    // editor's lookups match what the tree shows.
    m_model->FillDeclaredNames(m_table);
    // Repainting is off while every item is recreated, and it is turned back on once the tree is
    // complete.
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    for (int c = 0; c < m_model->CategoryCount(); ++c) {
        TExplorerNode *cat = m_model->Category(c);
        auto *ci = new QTreeWidgetItem(m_tree, QStringList(cat->Name));
        ci->setData(0, RoleCategory, c);
        ci->setData(0, RoleKind, int(TExplorerNodeKind::Category));
        for (TExplorerNode *n : m_model->ChildrenInViewOrder(c, m_sortNodes)) {
            auto *ni = new QTreeWidgetItem(ci, QStringList(n->Name));
            ni->setIcon(0, Image(int(n->Image)));
            ni->setData(0, RoleKind, int(n->Kind));
            ni->setData(0, RoleLine, n->Line);
            ni->setData(0, RoleImage, int(n->Image));
        }
        // Only a byte of 2 collapses a category; a 0, a 1 or a missing byte expands it. Example:
        // the bytes {1, 2} expand category 0, collapse category 1 and expand the rest.
        const bool collapsed = c < expansion.size() && expansion[c] == 2;
        ci->setExpanded(!collapsed);
        ci->setIcon(0, Image(int(collapsed ? TExplorer::kCategoryCollapsedImage
                                           : TExplorer::kCategoryExpandedImage)));
    }
    m_tree->setUpdatesEnabled(true);
    ReportDuplicates();
    emit Refreshed();
}

// The array grows to the category count but never shrinks, so bytes past the shown categories
// survive. Each shown category writes 1 for expanded or 2 for collapsed.
void TFormExplorer::SaveExpansion(QByteArray &expansion) const {
    const int n = m_tree->topLevelItemCount();
    if (expansion.size() < n)
        expansion.resize(n, 0);
    for (int c = 0; c < n; ++c)
        expansion[c] = m_tree->topLevelItem(c)->isExpanded() ? 1 : 2;
}

void TFormExplorer::GetIncludes(QStringList &list) const {
    list << m_model->Includes(m_sortNodes);
}

// BeforeReport and AfterReport are emitted even when there are no duplicates, so listeners can
// clear earlier marks. Each duplicate in between sends its image and line.
void TFormExplorer::ReportDuplicates() {
    emit BeforeReport();
    if (m_model->HasDuplicates())
        for (const TExplorerNode *n : m_model->DuplicateNodes())
            emit Duplicate(int(n->Image), n->Line);
    emit AfterReport();
}

void TFormExplorer::ClickItem(QTreeWidgetItem *item) {
    if (!item)
        return;
    const auto kind = TExplorerNodeKind(item->data(0, RoleKind).toInt());
    if (kind == TExplorerNodeKind::Category) {
        // Changing the expansion here also fires itemExpanded or itemCollapsed, which swap the
        // category icon.
        item->setExpanded(!item->isExpanded());
        emit CategoryToggled();
    } else if (kind == TExplorerNodeKind::Include) {
        emit IncludeClicked(item->text(0));
    } else {
        emit DeclarationClicked(item->data(0, RoleLine).toInt());
    }
}

// If OpenKey fails, the defaults stay. A value not read as Ok falls back: the width is taken only
// when positive, visibility defaults to true and sorting to off.
void TFormExplorer::LoadSettings() {
    TRegistry reg;
    if (!reg.OpenKey(SettingsKey, false))
        return;
    int w = 0;
    if (reg.ReadInteger(QStringLiteral("Width"), w) == TReadResult::Ok && w > 0)
        m_storedWidth = w;
    bool b = true;
    m_storedVisible = reg.ReadBool(QStringLiteral("Visible"), b) == TReadResult::Ok ? b : true;
    bool s = false;
    SetSortNodes(reg.ReadBool(QStringLiteral("SortNodes"), s) == TReadResult::Ok ? s : false);
}

// Passes true to OpenKey, unlike LoadSettings, then writes all three values and syncs; it does
// nothing if the key cannot be opened.
void TFormExplorer::SaveSettings(int width, bool visible) const {
    TRegistry reg;
    if (!reg.OpenKey(SettingsKey, true))
        return;
    reg.WriteInteger(QStringLiteral("Width"), width);
    reg.WriteBool(QStringLiteral("Visible"), visible);
    reg.WriteBool(QStringLiteral("SortNodes"), m_sortNodes);
    reg.Sync();
}

} // namespace quillpad
