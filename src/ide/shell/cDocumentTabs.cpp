/*
 * Keeps a QTabBar and a TDocumentList in the same order, index for index. Selection changes made
 * by the user reach the host as StoreShown followed by ShowSelected. Changes made by code set
 * m_switching so the currentChanged handler stays quiet, and the code then tells the host itself
 * what to show. Opening appends to the list before adding the tab, so both get the same index.
 * Each tab keeps its bare caption in its tab data, and RefreshMarks rebuilds the visible text from
 * it with a "*" for a modified document.
 */
#include "cDocumentTabs.h"

#include "cDocuments.h"
#include "cFileNames.h"

#include <QMouseEvent>
#include <QTabBar>

namespace quillpad {

TDocumentTabs::TDocumentTabs(QTabBar *tabs, TDocumentList &docs, TDocumentTabsHost &host)
    : QObject(tabs), m_tabs(tabs), m_docs(docs), m_host(host) {
    m_tabs->installEventFilter(this);
    connect(m_tabs, &QTabBar::tabCloseRequested, this, [this](int index) {
        // The close button may belong to a tab that is not selected; it is selected first because
        // the host closes only the selected document.
        Select(index);
        if (index == Current())
            m_host.CloseSelected();
    });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int) {
        // Selection set by code: the caller has already arranged what is shown.
        if (m_switching)
            return;
        m_host.StoreShown();
        m_host.ShowSelected();
    });
}

bool TDocumentTabs::eventFilter(QObject *watched, QEvent *event) {
    // A right click on a tab selects it first, so its pop-up acts on that document.
    if (watched == m_tabs && event->type() == QEvent::MouseButtonPress) {
        const auto *m = static_cast<QMouseEvent *>(event);
        if (m->button() == Qt::RightButton) {
            const int index = m_tabs->tabAt(m->position().toPoint());
            if (index >= 0)
                Select(index);
        }
    }
    return QObject::eventFilter(watched, event);
}

TDocumentTabs::TShown TDocumentTabs::Show(const QString &fileName, THow how) {
    const int open = m_docs.Find(fileName);
    if (open >= 0) {
        Select(open);
        return TShown::Activated;
    }
    return Open(fileName, how);
}

TDocumentTabs::TShown TDocumentTabs::Open(const QString &fileName, THow how) {
    // The old document's state is stored and the host clears its marks before the list grows.
    m_host.StoreShown();
    m_host.BeforeOpen();
    TFileItem *item = m_docs.Add(fileName, how == THow::FromDisk);
    if (!item)
        return TShown::Failed;
    // addTab on an empty bar and setCurrentIndex both emit currentChanged; the flag keeps the
    // handler from storing and showing halfway through the open.
    m_switching = true;
    const int index = m_tabs->addTab(CaptionOnOpen(fileName));
    SetCaption(index, CaptionOnOpen(fileName));
    m_tabs->setCurrentIndex(index);
    m_switching = false;
    // The editor gets the new item's text first, then the list records its index as the shown one.
    m_host.ShowItem(*item);
    m_docs.SetShown(index);
    m_host.Opened(*item);
    return TShown::Opened;
}

bool TDocumentTabs::Append(const QString &fileName) {
    if (!m_docs.Add(fileName, true))
        return false;
    m_switching = true;
    // Nothing is selected here: the caller decides whether to show the tab, as OpenDropped does
    // with SelectQuietly.
    SetCaption(m_tabs->addTab(CaptionOnOpen(fileName)), CaptionOnOpen(fileName));
    m_switching = false;
    return true;
}

int TDocumentTabs::Current() const {
    return m_tabs->currentIndex();
}

int TDocumentTabs::Count() const {
    return m_docs.Count();
}

void TDocumentTabs::Select(int index) {
    // Out-of-range indexes and the current tab are ignored, so no currentChanged is emitted for
    // them.
    if (index < 0 || index >= Count() || index == Current())
        return;
    m_tabs->setCurrentIndex(index); // stores and shows through currentChanged
}

void TDocumentTabs::Next() {
    // Wraps round: with three tabs and the third current, (2 + 1) % 3 selects the first.
    if (Count() >= 2)
        Select((Current() + 1) % Count());
}

void TDocumentTabs::SelectQuietly(int index) {
    m_switching = true;
    m_tabs->setCurrentIndex(index);
    m_switching = false;
}

QString TDocumentTabs::Caption(int index) const {
    return m_tabs->tabData(index).toString();
}

void TDocumentTabs::SetCaption(int index, const QString &caption) {
    // The tab data keeps the caption without the mark; RefreshMarks adds "*" from it.
    m_tabs->setTabData(index, caption);
    if (index >= 0 && index < Count())
        m_tabs->setTabToolTip(index, m_docs.Item(index)->FileName);
    m_tabs->setTabText(index, caption);
    RefreshMarks();
}

void TDocumentTabs::RefreshMarks() {
    // Only indexes that both the list and the bar have are touched, and the text is set only when
    // it differs, which avoids needless repaints.
    for (int i = 0; i < Count() && i < m_tabs->count(); ++i) {
        const bool modified = m_docs.ItemModified(m_docs.Item(i));
        const QString text = Caption(i) + (modified ? QStringLiteral("*") : QString());
        if (m_tabs->tabText(i) != text)
            m_tabs->setTabText(i, text);
    }
}

bool TDocumentTabs::CloseCurrent(bool prompt) {
    TFileItem *it = m_docs.Current();
    if (!it)
        return true;
    // The document to close is shown first when the editor holds another, so ItemModified reads
    // the editor's own flag for it.
    if (m_docs.Shown() != Current()) {
        m_host.ShowItem(*it);
        m_docs.SetShown(Current());
    }
    // A cancelled question, or a Yes whose save did not happen, leaves the document open.
    if (!m_docs.QueryClose(prompt))
        return false;
    const int index = Current();
    // Neither the removal nor the new selection reaches the host; the caller shows what is
    // selected. Closing tab 2 of 4 selects tab 1, and closing tab 0 selects the new tab 0.
    m_switching = true;
    m_docs.Remove(index); // the editor shows no document now
    m_tabs->removeTab(index);
    if (Count() > 0)
        m_tabs->setCurrentIndex(index > 0 ? index - 1 : 0);
    m_switching = false;
    return true;
}

bool TDocumentTabs::CloseAll(bool prompt) {
    const TFileItem *cur = m_docs.Current();
    const QString current = cur ? cur->FileName : QString();
    m_host.StoreShown();
    // The names of the documents closed by the loop are collected afresh by Remove.
    m_docs.ClearOpenAtClose();
    bool ok = true;
    // The first tab is selected quietly and closed, again and again, until none is left or one
    // stays open.
    while (Count() > 0 && ok) {
        SelectQuietly(0);
        ok = CloseCurrent(prompt);
    }
    // After a cancel the editor may hold no document, because Remove clears the shown index, so
    // the remaining selection is shown when it is not the shown one or not the file that was
    // current before.
    if (Count() > 0) {
        const TFileItem *sel = m_docs.Current();
        if (sel && (m_docs.Shown() != Current() || !SameFile(sel->FileName, current)))
            m_host.ShowSelected();
    }
    return ok;
}

} // namespace quillpad
