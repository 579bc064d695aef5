/*
 * Builds the window's central area: a horizontal splitter holds the code explorer beside a tab
 * control whose only page is the editor, and a vertical splitter puts that above the results
 * panel. The splitter handle between explorer and tabs is painted by an event hook so its line
 * meets the tab border. The show methods change panel visibility and always return focus to the
 * editor. ApplyTabSize keeps the explorer's header height tied to the tab height, and
 * SaveExplorerSettings keeps the explorer's width for the next start.
 */
#include "cMainLayout.h"

#include "UnitExplorer.h"
#include "UnitResults.h"
#include "cEventHook.h"
#include "cTabControl.h"

#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QSplitter>
#include <QTabBar>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

namespace quillpad {

// Parented to the window, so the layout object lives as long as the window; the tab control is
// created here and filled by BuildSplitters.
TMainLayout::TMainLayout(QMainWindow &window, QsciScintilla *editor, TFormExplorer *explorer,
                         TFormResults *results)
    : QObject(&window), m_editor(editor), m_explorer(explorer), m_results(results),
      m_tabControl(new TQRVTabControl) {
    m_tabControl->SetBorderWidth(0);
    m_tabControl->SetThemeAware(false);
    m_tabControl->SetTabHeight(27);
    m_tabControl->SetPage(editor);
    // With ActionsContextMenu, a right click on a tab shows the actions added to the tab bar.
    m_tabControl->Tabs()->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_tabControl->Tabs()->setTabsClosable(true);
    BuildSplitters(window);
}

void TMainLayout::BuildSplitters(QMainWindow &window) {
    m_hSplit = new QSplitter(Qt::Horizontal);
    m_hSplit->setHandleWidth(6);
    m_hSplit->addWidget(m_explorer);
    m_hSplit->addWidget(m_tabControl);
    m_hSplit->setStretchFactor(1, 1);
    // The explorer gets its stored width; stretch factor 1 on the tabs means extra window width
    // goes to the tabs, not the explorer.
    m_hSplit->setSizes({m_explorer->StoredWidth(), 800});
    // The explorer's edge continues the document tabs' border below its header.
    HookEvents(m_hSplit->handle(1), [this](QObject *watched, QEvent *event) {
        // Only paint events are handled; every other event goes on to the handle. Returning true
        // replaces the handle's own painting.
        if (event->type() != QEvent::Paint)
            return false;
        auto *handle = static_cast<QWidget *>(watched);
        QPainter p(handle);
        p.fillRect(handle->rect(), handle->palette().window());
        p.setPen(m_tabControl->TabColorBorder());
        // The line runs at x=0 from one pixel above the explorer's header bottom to the handle's
        // bottom, e.g. header 31 starts it at y=30; max keeps it at 0 for a zero header.
        p.drawLine(0, std::max(0, m_explorer->HeaderHeight() - 1), 0, handle->height() - 1);
        return true;
    });
    m_explorer->Tree()->setFrameShape(QFrame::NoFrame);
    m_vSplit = new QSplitter(Qt::Vertical);
    m_vSplit->setHandleWidth(6);
    m_vSplit->addWidget(m_hSplit);
    m_vSplit->addWidget(m_results);
    m_vSplit->setStretchFactor(0, 1);
    // The results panel starts at its header height plus 114 pixels; stretch factor 1 on the upper
    // part gives it the rest.
    m_vSplit->setSizes({600, m_results->HeaderHeight() + 114});
    m_results->hide();
    m_explorer->setVisible(m_explorer->StoredVisible());
    window.setCentralWidget(m_vSplit);
    // A panel dragged down to its minimum stays one pixel above it.
    m_hSplit->setChildrenCollapsible(false);
    m_vSplit->setChildrenCollapsible(false);
    m_explorer->setMinimumWidth(31);
    m_results->setMinimumHeight(37);
}

QTabBar *TMainLayout::Tabs() const {
    return m_tabControl->Tabs();
}

bool TMainLayout::ResultsShown() const {
    return !m_results->isHidden();
}

bool TMainLayout::ExplorerShown() const {
    return !m_explorer->isHidden();
}

void TMainLayout::ShowResults(bool show) {
    if (show && m_results->isHidden()) {
        m_results->show();
        // The panel takes height from the editor, so the caret line is scrolled back into view.
        m_editor->ensureCursorVisible();
    } else if (!show) {
        m_results->hide();
    }
    m_editor->setFocus();
}

void TMainLayout::ShowExplorer(bool show) {
    m_explorer->setVisible(show);
    m_editor->setFocus();
}

int TMainLayout::ApplyTabSize(bool large) {
    m_tabControl->SetTabHeight(large ? 27 : 20);
    // Example: large false sets height 20 and the explorer header 24; true gives 27 and 31. The
    // height is read back from the tab control rather than taken from the request.
    m_explorer->SetHeaderHeight(m_tabControl->TabHeight() + 4);
    return m_tabControl->TabHeight();
}

void TMainLayout::SaveExplorerSettings() const {
    // A hidden explorer saves its stored width again, not its current widget width.
    m_explorer->SaveSettings(m_explorer->isHidden() ? m_explorer->StoredWidth()
                                                    : m_explorer->width(),
                             !m_explorer->isHidden());
}

} // namespace quillpad
