#include "cTabControl.h"

#include <QMenu>
#include <QPalette>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QTabBar>
#include <QToolButton>

namespace {
// The platform's tab painting with the vertical room of a tab chosen so that
// tabs fit the tab row: a low row would otherwise cut their captions.
class TTabRowStyle : public QProxyStyle {
public:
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
    fBorder = pal.color(QPalette::Dark);
    fHi = pal.color(QPalette::Light);
    fLo = pal.color(QPalette::Button);
    fHiSel = pal.color(QPalette::Base);
    fLoSel = pal.color(QPalette::Base);
    fTabs = new QTabBar(this);
    fTabs->setDrawBase(false);
    fTabs->setExpanding(false);
    fTabs->setElideMode(Qt::ElideNone);
    fTabs->setUsesScrollButtons(true);
    fTabs->setFocusPolicy(Qt::NoFocus);
    auto *style = new TTabRowStyle;
    style->setParent(this);
    fTabs->setStyle(style);
    FitTabs();
    fList = new QToolButton(this);
    fList->setObjectName(QStringLiteral("TabList"));
    fList->setArrowType(Qt::DownArrow);
    fList->setAutoRaise(true);
    fList->setToolTip(QStringLiteral("All open documents"));
    fList->setPopupMode(QToolButton::InstantPopup);
    fList->setFocusPolicy(Qt::NoFocus);
    fListMenu = new QMenu(fList);
    fList->setMenu(fListMenu);
    connect(fListMenu, &QMenu::aboutToShow, this, &TQRVTabControl::FillList);
}

void TQRVTabControl::FillList() {
    fListMenu->clear();
    for (int i = 0; i < fTabs->count(); ++i) {
        QAction *a =
            fListMenu->addAction(fTabs->tabText(i), this, [this, i] { fTabs->setCurrentIndex(i); });
        a->setToolTip(fTabs->tabToolTip(i));
        a->setCheckable(true);
        a->setChecked(i == fTabs->currentIndex());
    }
}

void TQRVTabControl::FitTabs() {
    auto *style = static_cast<TTabRowStyle *>(fTabs->style());
    // The caption's line and the close button's height with a small margin
    // must stay inside the row.
    const int content =
        qMax(fTabs->fontMetrics().height(),
             style->pixelMetric(QStyle::PM_TabCloseIndicatorHeight, nullptr, fTabs));
    const int own = style->QProxyStyle::pixelMetric(QStyle::PM_TabBarTabVSpace, nullptr, fTabs);
    style->VSpace = qBound(0, fTabHeight - content - 2, own);
    fTabs->setStyle(style); // recomputes the tab sizes
}

void TQRVTabControl::PlaceTabs() {
    const int b = fTabHeight;
    fList->setGeometry(width() - b, 0, b, b);
    fTabs->setGeometry(0, 0, qMax(0, width() - b), fTabHeight);
}

void TQRVTabControl::SetPage(QWidget *page) {
    fPage = page;
    if (fPage) {
        fPage->setParent(this);
        fPage->setGeometry(PageRect());
        fPage->show();
    }
}

QRect TQRVTabControl::PageRect() const {
    const int w = fBorderWidth;
    const QRect area(0, fTabHeight, width(), qMax(0, height() - fTabHeight));
    return area.adjusted(w - 3, w - 2, 3 - w, 3 - w);
}

void TQRVTabControl::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    PlaceTabs();
    if (fPage)
        fPage->setGeometry(PageRect());
}

void TQRVTabControl::Changed() {
    if (fPage)
        fPage->setGeometry(PageRect());
    update();
}

bool TQRVTabControl::SetBorderWidth(int w) {
    if (w < 0)
        return false;
    if (w != fBorderWidth) {
        fBorderWidth = w;
        Changed();
    }
    return true;
}

void TQRVTabControl::SetTabHeight(int h) {
    if (h == fTabHeight)
        return;
    fTabHeight = h;
    fTabs->setFixedHeight(h);
    FitTabs();
    PlaceTabs();
    Changed();
}

bool TQRVTabControl::SetTabCurve(int c) {
    if (c < 0 || c > 24)
        return false;
    if (c != fTabCurve) {
        fTabCurve = c;
        Changed();
    }
    return true;
}

#define VELMAR_SETTER(Name, field, Type)                                                           \
    void TQRVTabControl::Name(Type v) {                                                            \
        if (field != v) {                                                                          \
            field = v;                                                                             \
            Changed();                                                                             \
        }                                                                                          \
    }
VELMAR_SETTER(SetTabColorBorder, fBorder, const QColor &)
VELMAR_SETTER(SetThemeAware, fThemeAware, bool)
VELMAR_SETTER(SetThemeColors, fThemeColors, bool)
VELMAR_SETTER(SetTabColorHi, fHi, const QColor &)
VELMAR_SETTER(SetTabColorLo, fLo, const QColor &)
VELMAR_SETTER(SetTabColorHiSelected, fHiSel, const QColor &)
VELMAR_SETTER(SetTabColorLoSelected, fLoSel, const QColor &)
#undef VELMAR_SETTER
