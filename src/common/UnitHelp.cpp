/*
 * Builds the suite's help window and routes every help request to it. THelpViewer puts a tab
 * widget (contents tree, filtered keyword index, full-text search) beside a QTextBrowser. Each
 * tree and list item keeps its relative page under kPageRole, and activating one goes through
 * openPage, which builds a file URL for ShowPage. The page list read once in the constructor feeds
 * both the index and the search. ShowHelpTopic keeps one viewer in a function-static guarded
 * pointer and rebuilds it when the modal parent or help folder changes, unless a hook set by
 * SetHelpRequestHook takes the request instead.
 */
#include "UnitHelp.h"
#include "cIconProvider.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace velmar {

namespace {
// Created on first use; the QPointer turns null when the viewer is deleted, for example together
// with its parent dialog, so a destroyed window is never reused.
QPointer<THelpViewer> &Viewer() {
    static QPointer<THelpViewer> v;
    return v;
}
THelpRequestHook &Hook() {
    static THelpRequestHook h;
    return h;
}
// Role under which every contents, index and search item stores its page path relative to the help
// folder, possibly with "#anchor".
const int kPageRole = Qt::UserRole + 1;
} // namespace

THelpViewer::THelpViewer(const QString &helpFolder, QWidget *parent)
    : QMainWindow(parent, parent ? Qt::Window : Qt::WindowFlags()), m_folder(helpFolder) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Velmar Studio Help"));
    // The help window never keeps a program running after its own window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(900, 640);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpPage"));
    m_browser->setOpenExternalLinks(true);
    // Lets relative links inside the pages resolve against the help folder.
    if (!m_folder.isEmpty())
        m_browser->setSearchPaths({m_folder});

    m_tabs = new QTabWidget(this);
    m_contents = new QTreeWidget(m_tabs);
    m_contents->setObjectName(QStringLiteral("HelpContents"));
    m_contents->setHeaderHidden(true);
    m_tabs->addTab(m_contents, QStringLiteral("Contents"));

    auto *indexPage = new QWidget(m_tabs);
    auto *indexLay = new QVBoxLayout(indexPage);
    m_indexFilter = new QLineEdit(indexPage);
    m_indexFilter->setPlaceholderText(QStringLiteral("Type a keyword"));
    m_indexFilter->setClearButtonEnabled(true);
    m_index = new QListWidget(indexPage);
    m_index->setObjectName(QStringLiteral("HelpIndex"));
    indexLay->addWidget(m_indexFilter);
    indexLay->addWidget(m_index);
    m_tabs->addTab(indexPage, QStringLiteral("Index"));

    auto *searchPage = new QWidget(m_tabs);
    auto *searchLay = new QVBoxLayout(searchPage);
    auto *searchRow = new QHBoxLayout;
    m_searchBox = new QLineEdit(searchPage);
    m_searchBox->setPlaceholderText(QStringLiteral("Words to find"));
    auto *searchButton = new QPushButton(QStringLiteral("Search"), searchPage);
    searchRow->addWidget(m_searchBox);
    searchRow->addWidget(searchButton);
    m_searchResults = new QListWidget(searchPage);
    m_searchResults->setObjectName(QStringLiteral("HelpSearchResults"));
    searchLay->addLayout(searchRow);
    searchLay->addWidget(m_searchResults);
    m_tabs->addTab(searchPage, QStringLiteral("Search"));

    auto *split = new QSplitter(this);
    split->addWidget(m_tabs);
    split->addWidget(m_browser);
    // The browser takes any extra width when the window grows; the initial sizes split the
    // 900-pixel width set above.
    split->setStretchFactor(1, 3);
    split->setSizes({250, 650});
    setCentralWidget(split);

    QToolBar *bar = addToolBar(QStringLiteral("Navigation"));
    bar->setMovable(false);
    QAction *back =
        bar->addAction(VelmarIcon(QStringLiteral("go-previous")), QStringLiteral("Back"));
    QAction *forward =
        bar->addAction(VelmarIcon(QStringLiteral("go-next")), QStringLiteral("Forward"));
    QAction *home =
        bar->addAction(VelmarIcon(QStringLiteral("go-home")), QStringLiteral("Contents"));
    back->setShortcut(QKeySequence::Back);
    forward->setShortcut(QKeySequence::Forward);
    // Both start disabled; the browser's backwardAvailable and forwardAvailable signals then keep
    // them in step with its history.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(home, &QAction::triggered, this, [this] { openPage(QStringLiteral("index.html")); });
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
        setWindowTitle(CurrentTitle().isEmpty()
                           ? QStringLiteral("Velmar Studio Help")
                           : CurrentTitle() + QStringLiteral(" - Velmar Studio Help"));
    });
    auto *closeKey = new QAction(this);
    closeKey->setShortcut(Qt::Key_Escape);
    connect(closeKey, &QAction::triggered, this, &QWidget::close);
    addAction(closeKey);

    // A single click is enough to open a page; itemActivated also covers Enter and double-click.
    connect(m_contents, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { openPage(item->data(0, kPageRole).toString()); });
    connect(m_contents, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { openPage(item->data(0, kPageRole).toString()); });
    auto openListItem = [this](QListWidgetItem *item) {
        openPage(item->data(kPageRole).toString());
    };
    connect(m_index, &QListWidget::itemActivated, this, openListItem);
    connect(m_index, &QListWidget::itemClicked, this, openListItem);
    connect(m_searchResults, &QListWidget::itemActivated, this, openListItem);
    connect(m_searchResults, &QListWidget::itemClicked, this, openListItem);
    connect(m_indexFilter, &QLineEdit::textChanged, this, &THelpViewer::filterIndex);
    connect(m_indexFilter, &QLineEdit::returnPressed, this, [this] {
        // The entry the filter picked (the first that starts with the text),
        // else the first one shown.
        if (m_index->currentItem() && !m_index->currentItem()->isHidden()) {
            openPage(m_index->currentItem()->data(kPageRole).toString());
            return;
        }
        for (int i = 0; i < m_index->count(); ++i) {
            if (!m_index->item(i)->isHidden()) {
                openPage(m_index->item(i)->data(kPageRole).toString());
                return;
            }
        }
    });
    // Tabs 1 and 2 are the index and search pages, in the order they were added above.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == 1)
            m_indexFilter->setFocus();
        else if (tab == 2)
            m_searchBox->setFocus();
    });
    connect(m_searchBox, &QLineEdit::returnPressed, this, &THelpViewer::RunSearch);
    connect(searchButton, &QPushButton::clicked, this, &THelpViewer::RunSearch);

    // Must come before buildIndex, which reads m_pages; RunSearch uses the same list later.
    m_pages = ReadHelpPages(m_folder);
    buildContents();
    buildIndex();
}

void THelpViewer::buildContents() {
    QList<QTreeWidgetItem *> parents;
    for (const THelpContentsEntry &e : ReadHelpContents(m_folder)) {
        // parents holds the last item at each depth. Level 0 makes a top-level item; level 1 a
        // child of parents[0]. A jump from level 0 to 3 is clamped to parents.size(), here 1, so
        // the entry becomes a child of the last item instead of failing.
        const int level = std::min<int>(e.Level, parents.size());
        parents.resize(level);
        auto *item = parents.isEmpty() ? new QTreeWidgetItem(m_contents)
                                       : new QTreeWidgetItem(parents.last());
        item->setText(0, e.Title);
        item->setData(0, kPageRole, e.Page);
        parents << item;
    }
    m_contents->expandToDepth(0);
}

void THelpViewer::buildIndex() {
    // Every page gives one entry for its title and one for each keyword, all leading to that page.
    QList<QPair<QString, QString>> entries;
    for (const THelpPageText &p : m_pages) {
        entries.append({p.Title, p.Page});
        for (const QString &k : p.Keywords)
            entries.append({k, p.Page});
    }
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        const int c = a.first.compare(b.first, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.second < b.second;
    });
    // Removes only exact duplicates, with the same text and the same page; texts that differ only
    // in case stay.
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    QHash<QString, QString> titles;
    for (const THelpPageText &p : m_pages)
        titles.insert(p.Page, p.Title);
    for (int i = 0; i < entries.size(); ++i) {
        // A keyword of several pages names the page it leads to.
        const auto same = [&](int j) {
            return j >= 0 && j < entries.size() &&
                   entries[j].first.compare(entries[i].first, Qt::CaseInsensitive) == 0;
        };
        QString text = entries[i].first;
        if (same(i - 1) || same(i + 1))
            text += QStringLiteral(" - ") + titles.value(entries[i].second);
        auto *item = new QListWidgetItem(text, m_index);
        item->setData(kPageRole, entries[i].second);
    }
}

void THelpViewer::filterIndex(const QString &text) {
    const QString t = text.trimmed();
    bool scrolled = false;
    for (int i = 0; i < m_index->count(); ++i) {
        QListWidgetItem *item = m_index->item(i);
        // Matches anywhere in the text, ignoring case; an empty filter shows every entry.
        const bool show = t.isEmpty() || item->text().contains(t, Qt::CaseInsensitive);
        item->setHidden(!show);
        // Only the first shown entry that starts with the filter becomes current. Filter "con"
        // selects "Configuration"; if only "Icon" matches, nothing is current, and Enter opens the
        // first shown entry.
        if (show && !scrolled && !t.isEmpty() && item->text().startsWith(t, Qt::CaseInsensitive)) {
            m_index->setCurrentItem(item);
            m_index->scrollToItem(item);
            scrolled = true;
        }
    }
    // Clears a current item left by an earlier filter text, so Enter does not open a page the new
    // text did not pick.
    if (!scrolled)
        m_index->setCurrentItem(nullptr);
}

void THelpViewer::RunSearch() {
    m_searchResults->clear();
    // The hits are indices into m_pages.
    const QList<int> hits = SearchHelpPages(m_pages, m_searchBox->text());
    for (int i : hits) {
        auto *item = new QListWidgetItem(m_pages[i].Title, m_searchResults);
        item->setData(kPageRole, m_pages[i].Page);
    }
    statusBar()->showMessage(hits.isEmpty() ? QStringLiteral("No page holds these words")
                                            : QStringLiteral("%1 pages found").arg(hits.size()));
}

void THelpViewer::openPage(const QString &relativePage) {
    // No page or no folder gives nothing to open, so the call does nothing.
    if (relativePage.isEmpty() || m_folder.isEmpty())
        return;
    // "timers.html#tmr0" gives the file timers.html in the help folder with fragment "tmr0";
    // section(…, 1) keeps everything after the first '#'.
    const QString page = relativePage.section(QLatin1Char('#'), 0, 0);
    QUrl url = QUrl::fromLocalFile(m_folder + QLatin1Char('/') + page);
    const QString anchor = relativePage.section(QLatin1Char('#'), 1);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    ShowPage(url);
}

void THelpViewer::ShowPage(const QUrl &url) {
    // An empty URL shows the note about the missing manual instead of loading anything.
    if (url.isEmpty()) {
        m_browser->setHtml(
            QStringLiteral("<h1>Help</h1><p>The manual was not found. It is installed in the "
                           "folder <b>help</b> of the Velmar Studio installation, beside "
                           "or above the programs; install the suite again to restore it.</p>"));
        return;
    }
    m_browser->setSource(url);
}

QUrl THelpViewer::CurrentPage() const {
    return m_browser->source();
}

QString THelpViewer::CurrentTitle() const {
    return m_browser->documentTitle();
}

bool ShowHelpTopic(const QString &helpFile, const QString &topic) {
    // Only the file name counts: "C:/x/vxloader.chm" becomes "vxloader.chm".
    const QString file = QFileInfo(helpFile).fileName();
    // While a hook is set it takes every request and no window is made.
    if (Hook()) {
        Hook()(file, topic);
        return true;
    }
    // A modal dialog blocks every window but its own: the help it asks for
    // becomes a window of that dialog, so that it can be read and scrolled.
    QWidget *modal = QApplication::activeModalWidget();
    const QString folder = HelpFolder();
    QPointer<THelpViewer> &v = Viewer();
    // The viewer is reused only with the same parent and folder; otherwise it is rebuilt so that
    // it becomes a window of the current modal dialog, or top-level when there is none.
    if (v && (v->parentWidget() != modal || v->Folder() != folder)) {
        delete v.data();
        v.clear();
    }
    if (!v) {
        v = new THelpViewer(folder, modal);
        // A parentless viewer has no owner to delete it, so it is deleted when the application
        // quits; one owned by a dialog dies with that dialog.
        if (!modal)
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, v.data(),
                             [] { delete Viewer().data(); });
    }
    const THelpPage page = ResolveHelpTopic(folder, file, topic);
    v->ShowPage(page.Url);
    // Shown only when a named topic was not found exactly; otherwise the message left by an
    // earlier request is cleared.
    if (!page.Exact && !topic.isEmpty())
        v->statusBar()->showMessage(
            QStringLiteral("The page \"%1\" is not in the manual; here are its contents.")
                .arg(topic));
    else
        v->statusBar()->clearMessage();
    // Raising and activating bring an already open window to the front as well.
    v->show();
    v->raise();
    v->activateWindow();
    return true;
}

THelpViewer *HelpViewerWindow() {
    return Viewer().data();
}

void SetHelpRequestHook(THelpRequestHook hook) {
    // An empty function removes the hook, because Hook() is tested as a boolean.
    Hook() = std::move(hook);
}

} // namespace velmar
