#pragma once
// TQRVTabControl: the document tab row with the page area below it that holds
// the editor. The settings of the control's own tab painting are kept (every
// setter repaints on a change); the main window switches that painting off,
// so the platform's standard tab painting is used.
#include <QColor>
#include <QWidget>

class QTabBar;
class QToolButton;
class QMenu;

class TQRVTabControl : public QWidget {
    Q_OBJECT
public:
    explicit TQRVTabControl(QWidget *parent = nullptr);

    QTabBar *Tabs() const { return fTabs; }
    // The button at the end of the tab row that lists every tab, so that a
    // tab scrolled out of sight can still be chosen.
    QToolButton *ListButton() const { return fList; }
    // The widget shown in the page area (not owned until set; reparented).
    void SetPage(QWidget *page);

    int BorderWidth() const { return fBorderWidth; }
    // Negative values are refused (the old value stays); false then.
    bool SetBorderWidth(int w);
    QColor TabColorBorder() const { return fBorder; }
    void SetTabColorBorder(const QColor &c);
    bool ThemeAware() const { return fThemeAware; }
    void SetThemeAware(bool on);
    bool ThemeColors() const { return fThemeColors; }
    void SetThemeColors(bool on);
    int TabCurve() const { return fTabCurve; }
    // 0 to 24; other values are refused.
    bool SetTabCurve(int c);
    QColor TabColorHi() const { return fHi; }
    void SetTabColorHi(const QColor &c);
    QColor TabColorLo() const { return fLo; }
    void SetTabColorLo(const QColor &c);
    QColor TabColorHiSelected() const { return fHiSel; }
    void SetTabColorHiSelected(const QColor &c);
    QColor TabColorLoSelected() const { return fLoSel; }
    void SetTabColorLoSelected(const QColor &c);
    void SetTabHeight(int h);
    int TabHeight() const { return fTabHeight; }
    // The page's rectangle for the current size and border width.
    QRect PageRect() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void Changed();
    void PlaceTabs();
    void FitTabs();
    void FillList();

    QTabBar *fTabs = nullptr;
    QToolButton *fList = nullptr;
    QMenu *fListMenu = nullptr;
    QWidget *fPage = nullptr;
    int fBorderWidth = 3;
    QColor fBorder, fHi, fLo, fHiSel, fLoSel;
    bool fThemeAware = true;
    bool fThemeColors = true;
    int fTabCurve = 8;
    int fTabHeight = 27;
};
