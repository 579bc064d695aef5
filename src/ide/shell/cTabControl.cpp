/*
 * Lays out a tab bar across the top, with a list button at its right end and one page widget
 * below, inside a border. The tab height is fitted through a private proxy style, whose tab
 * vertical space is computed from the row height so that captions and close buttons fit the row.
 * The colour, curve and theme settings are only stored; each change refits the page and repaints.
 * SetTabHeight is the one setter that also moves the tab bar and the list button.
 */
#include "cTabControl.h"

#include <QMenu>
#include <QPalette>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QTabBar>
#include <QToolButton>

namespace quillpad {

namespace {
// The platform's tab painting with the vertical room of a tab chosen so that
// tabs fit the tab row: a low row would otherwise cut their captions.
class TTabRowStyle : public QProxyStyle {
public:
    // While this is -1 the base style's value is used; FitTabs sets it to 0 or more.
    int VSpace = -1; // -1: the platform's own
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override {
        if (metric == PM_TabBarTabVSpace && VSpace >= 0)
            return VSpace;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};
} // namespace

TQRVTabControl::TQRVTabControl(QWidget *parent) : QWidget(parent) {
    const QPalette pal = palette();
    m_border = pal.color(QPalette::Dark);
    m_hi = pal.color(QPalette::Light);
    m_lo = pal.color(QPalette::Button);
    m_hiSel = pal.color(QPalette::Base);
    m_loSel = pal.color(QPalette::Base);
    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    // Kept in m_tabStyle and parented to the control so it is deleted with it, because setStyle
    // does not pass ownership to the tab bar.
    m_tabStyle = new TTabRowStyle;
    m_tabStyle->setParent(this);
    m_tabs->setStyle(m_tabStyle);
    // Fits the tabs to the default row height before any resize places them.
    FitTabs();
    m_list = new QToolButton(this);
    m_list->setObjectName(QStringLiteral("TabList"));
    m_list->setArrowType(Qt::DownArrow);
    m_list->setAutoRaise(true);
    m_list->setToolTip(QStringLiteral("All open documents"));
    m_list->setPopupMode(QToolButton::InstantPopup);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_listMenu = new QMenu(m_list);
    m_list->setMenu(m_listMenu);
    // The menu is rebuilt each time it opens, so its entries and indices match the tabs at that
    // moment.
    connect(m_listMenu, &QMenu::aboutToShow, this, &TQRVTabControl::FillList);
}

void TQRVTabControl::FillList() {
    m_listMenu->clear();
    for (int i = 0; i < m_tabs->count(); ++i) {
        QAction *a = m_listMenu->addAction(m_tabs->tabText(i), this,
                                           [this, i] { m_tabs->setCurrentIndex(i); });
        a->setToolTip(m_tabs->tabToolTip(i));
        a->setCheckable(true);
        a->setChecked(i == m_tabs->currentIndex());
    }
}

void TQRVTabControl::FitTabs() {
    auto *style = static_cast<TTabRowStyle *>(m_tabStyle);
    // The caption's line and the close button's height with a small margin
    // must stay inside the row.
    const int content =
        qMax(m_tabs->fontMetrics().height(),
             style->pixelMetric(QStyle::PM_TabCloseIndicatorHeight, nullptr, m_tabs));
    const int own = style->QProxyStyle::pixelMetric(QStyle::PM_TabBarTabVSpace, nullptr, m_tabs);
    // The spare height after the content and a 2-pixel margin, capped at the platform's own value.
    // With a row of 27, content of 16 and an own value of 12, 27-16-2=9 is used. With a 14-pixel
    // row, the negative result is raised to 0.
    style->VSpace = qBound(0, m_tabHeight - content - 2, own);
    m_tabs->setStyle(style); // recomputes the tab sizes
}

void TQRVTabControl::PlaceTabs() {
    const int b = m_tabHeight;
    // The list button is a square as tall as the row at the right edge. The tabs take the rest,
    // and their width is never negative.
    m_list->setGeometry(width() - b, 0, b, b);
    m_tabs->setGeometry(0, 0, qMax(0, width() - b), m_tabHeight);
}

void TQRVTabControl::SetPage(QWidget *page) {
    m_page = page;
    if (m_page) {
        m_page->setParent(this);
        m_page->setGeometry(PageRect());
        m_page->show();
    }
}

QRect TQRVTabControl::PageRect() const {
    const int w = m_borderWidth;
    const QRect area(0, m_tabHeight, width(), qMax(0, height() - m_tabHeight));
    // Insets the area below the row by the border. With the default width of 3 only the top moves
    // down 1 pixel; with 5 the page comes in 2 pixels at the left, right and bottom and 3 at the
    // top.
    return area.adjusted(w - 3, w - 2, 3 - w, 3 - w);
}

void TQRVTabControl::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    PlaceTabs();
    if (m_page)
        m_page->setGeometry(PageRect());
}

void TQRVTabControl::Changed() {
    // Keeps the page fitted to the current border and row before repainting.
    if (m_page)
        m_page->setGeometry(PageRect());
    update();
}

bool TQRVTabControl::SetBorderWidth(int w) {
    // A refused value leaves both the state and the layout untouched.
    if (w < 0)
        return false;
    if (w != m_borderWidth) {
        m_borderWidth = w;
        Changed();
    }
    return true;
}

void TQRVTabControl::SetTabHeight(int h) {
    if (h == m_tabHeight)
        return;
    m_tabHeight = h;
    // Order matters: FitTabs needs the new m_tabHeight and fixed height, PlaceTabs then moves the
    // bar and button, and Changed moves the page below the new row.
    m_tabs->setFixedHeight(h);
    FitTabs();
    PlaceTabs();
    Changed();
}

bool TQRVTabControl::SetTabCurve(int c) {
    if (c < 0 || c > 24)
        return false;
    if (c != m_tabCurve) {
        m_tabCurve = c;
        Changed();
    }
    return true;
}

// Each setter made by this macro refits and repaints only when the value really changes.
#define VELMAR_SETTER(Name, field, Type)                                                           \
    void TQRVTabControl::Name(Type v) {                                                            \
        if (field != v) {                                                                          \
            field = v;                                                                             \
            Changed();                                                                             \
        }                                                                                          \
    }
VELMAR_SETTER(SetTabColorBorder, m_border, const QColor &)
VELMAR_SETTER(SetThemeAware, m_themeAware, bool)
VELMAR_SETTER(SetThemeColors, m_themeColors, bool)
VELMAR_SETTER(SetTabColorHi, m_hi, const QColor &)
VELMAR_SETTER(SetTabColorLo, m_lo, const QColor &)
VELMAR_SETTER(SetTabColorHiSelected, m_hiSel, const QColor &)
VELMAR_SETTER(SetTabColorLoSelected, m_loSel, const QColor &)
#undef VELMAR_SETTER

} // namespace quillpad
