#pragma once
// TQRVTabControl: the document tab row with the page area below it that holds
// the editor. The settings of the control's own tab painting are kept (every
// setter repaints on a change); the main window switches that painting off,
// so the platform's standard tab painting is used.
#include <QColor>
#include <QWidget>

class QProxyStyle;
class QTabBar;
class QToolButton;
class QMenu;

namespace quillpad {

class TQRVTabControl : public QWidget {
    Q_OBJECT
public:
    explicit TQRVTabControl(QWidget *parent = nullptr);

    QTabBar *Tabs() const { return m_tabs; }
    // The button at the end of the tab row that lists every tab, so that a
    // tab scrolled out of sight can still be chosen.
    QToolButton *ListButton() const { return m_list; }
    // The widget shown in the page area (not owned until set; reparented).
    void SetPage(QWidget *page);

    int BorderWidth() const { return m_borderWidth; }
    // Negative values are refused (the old value stays); false then.
    bool SetBorderWidth(int w);
    QColor TabColorBorder() const { return m_border; }
    void SetTabColorBorder(const QColor &c);
    bool ThemeAware() const { return m_themeAware; }
    void SetThemeAware(bool on);
    bool ThemeColors() const { return m_themeColors; }
    void SetThemeColors(bool on);
    int TabCurve() const { return m_tabCurve; }
    // 0 to 24; other values are refused.
    bool SetTabCurve(int c);
    QColor TabColorHi() const { return m_hi; }
    void SetTabColorHi(const QColor &c);
    QColor TabColorLo() const { return m_lo; }
    void SetTabColorLo(const QColor &c);
    QColor TabColorHiSelected() const { return m_hiSel; }
    void SetTabColorHiSelected(const QColor &c);
    QColor TabColorLoSelected() const { return m_loSel; }
    void SetTabColorLoSelected(const QColor &c);
    void SetTabHeight(int h);
    int TabHeight() const { return m_tabHeight; }
    // The page's rectangle for the current size and border width.
    QRect PageRect() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void Changed();
    void PlaceTabs();
    void FitTabs();
    void FillList();

    QTabBar *m_tabs = nullptr;
    // The tab row's own style; m_tabs->style() is not it under an application
    // style sheet, which wraps every widget's style.
    QProxyStyle *m_tabStyle = nullptr;
    QToolButton *m_list = nullptr;
    QMenu *m_listMenu = nullptr;
    QWidget *m_page = nullptr;
    int m_borderWidth = 3;
    QColor m_border, m_hi, m_lo, m_hiSel, m_loSel;
    bool m_themeAware = true;
    bool m_themeColors = true;
    int m_tabCurve = 8;
    int m_tabHeight = 27;
};

} // namespace quillpad
