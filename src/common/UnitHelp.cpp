#include "UnitHelp.h"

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

namespace {
QPointer<THelpViewer> &Viewer() {
    static QPointer<THelpViewer> v;
    return v;
}
THelpRequestHook &Hook() {
    static THelpRequestHook h;
    return h;
}
const int kPageRole = Qt::UserRole + 1;
} // namespace

THelpViewer::THelpViewer(const QString &helpFolder, QWidget *parent)
    : QMainWindow(parent, parent ? Qt::Window : Qt::WindowFlags()), fFolder(helpFolder) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Velmar Studio Help"));
    // The help window never keeps a program running after its own window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(900, 640);

    fBrowser = new QTextBrowser(this);
    fBrowser->setObjectName(QStringLiteral("HelpPage"));
    fBrowser->setOpenExternalLinks(true);
    if (!fFolder.isEmpty())
        fBrowser->setSearchPaths({fFolder});

    fTabs = new QTabWidget(this);
    fContents = new QTreeWidget(fTabs);
    fContents->setObjectName(QStringLiteral("HelpContents"));
    fContents->setHeaderHidden(true);
    fTabs->addTab(fContents, QStringLiteral("Contents"));

    auto *indexPage = new QWidget(fTabs);
    auto *indexLay = new QVBoxLayout(indexPage);
    fIndexFilter = new QLineEdit(indexPage);
    fIndexFilter->setPlaceholderText(QStringLiteral("Type a keyword"));
    fIndexFilter->setClearButtonEnabled(true);
    fIndex = new QListWidget(indexPage);
    fIndex->setObjectName(QStringLiteral("HelpIndex"));
    indexLay->addWidget(fIndexFilter);
    indexLay->addWidget(fIndex);
    fTabs->addTab(indexPage, QStringLiteral("Index"));

    auto *searchPage = new QWidget(fTabs);
    auto *searchLay = new QVBoxLayout(searchPage);
    auto *searchRow = new QHBoxLayout;
    fSearchBox = new QLineEdit(searchPage);
    fSearchBox->setPlaceholderText(QStringLiteral("Words to find"));
    auto *searchButton = new QPushButton(QStringLiteral("Search"), searchPage);
    searchRow->addWidget(fSearchBox);
    searchRow->addWidget(searchButton);
    fSearchResults = new QListWidget(searchPage);
    fSearchResults->setObjectName(QStringLiteral("HelpSearchResults"));
    searchLay->addLayout(searchRow);
    searchLay->addWidget(fSearchResults);
    fTabs->addTab(searchPage, QStringLiteral("Search"));

    auto *split = new QSplitter(this);
    split->addWidget(fTabs);
    split->addWidget(fBrowser);
    split->setStretchFactor(1, 3);
    split->setSizes({250, 650});
    setCentralWidget(split);

    QToolBar *bar = addToolBar(QStringLiteral("Navigation"));
    bar->setMovable(false);
    QAction *back =
        bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Back"));
    QAction *forward =
        bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Forward"));
    QAction *home =
        bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("Contents"));
    back->setShortcut(QKeySequence::Back);
    forward->setShortcut(QKeySequence::Forward);
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, fBrowser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, fBrowser, &QTextBrowser::forward);
    connect(fBrowser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(fBrowser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(home, &QAction::triggered, this, [this] { openPage(QStringLiteral("index.html")); });
    connect(fBrowser, &QTextBrowser::sourceChanged, this, [this] {
        setWindowTitle(CurrentTitle().isEmpty()
                           ? QStringLiteral("Velmar Studio Help")
                           : CurrentTitle() + QStringLiteral(" - Velmar Studio Help"));
    });
    auto *closeKey = new QAction(this);
    closeKey->setShortcut(Qt::Key_Escape);
    connect(closeKey, &QAction::triggered, this, &QWidget::close);
    addAction(closeKey);

    connect(fContents, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { openPage(item->data(0, kPageRole).toString()); });
    connect(fContents, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { openPage(item->data(0, kPageRole).toString()); });
    auto openListItem = [this](QListWidgetItem *item) {
        openPage(item->data(kPageRole).toString());
    };
    connect(fIndex, &QListWidget::itemActivated, this, openListItem);
    connect(fIndex, &QListWidget::itemClicked, this, openListItem);
    connect(fSearchResults, &QListWidget::itemActivated, this, openListItem);
    connect(fSearchResults, &QListWidget::itemClicked, this, openListItem);
    connect(fIndexFilter, &QLineEdit::textChanged, this, &THelpViewer::filterIndex);
    connect(fIndexFilter, &QLineEdit::returnPressed, this, [this] {
        // The entry the filter picked (the first that starts with the text),
        // else the first one shown.
        if (fIndex->currentItem() && !fIndex->currentItem()->isHidden()) {
            openPage(fIndex->currentItem()->data(kPageRole).toString());
            return;
        }
        for (int i = 0; i < fIndex->count(); ++i) {
            if (!fIndex->item(i)->isHidden()) {
                openPage(fIndex->item(i)->data(kPageRole).toString());
                return;
            }
        }
    });
    connect(fTabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == 1)
            fIndexFilter->setFocus();
        else if (tab == 2)
            fSearchBox->setFocus();
    });
    connect(fSearchBox, &QLineEdit::returnPressed, this, &THelpViewer::RunSearch);
    connect(searchButton, &QPushButton::clicked, this, &THelpViewer::RunSearch);

    fPages = ReadHelpPages(fFolder);
    buildContents();
    buildIndex();
}

void THelpViewer::buildContents() {
    QList<QTreeWidgetItem *> parents;
    for (const THelpContentsEntry &e : ReadHelpContents(fFolder)) {
        const int level = std::min<int>(e.Level, parents.size());
        parents.resize(level);
        auto *item = parents.isEmpty() ? new QTreeWidgetItem(fContents)
                                       : new QTreeWidgetItem(parents.last());
        item->setText(0, e.Title);
        item->setData(0, kPageRole, e.Page);
        parents << item;
    }
    fContents->expandToDepth(0);
}

void THelpViewer::buildIndex() {
    QList<QPair<QString, QString>> entries;
    for (const THelpPageText &p : fPages) {
        entries.append({p.Title, p.Page});
        for (const QString &k : p.Keywords)
            entries.append({k, p.Page});
    }
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        const int c = a.first.compare(b.first, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.second < b.second;
    });
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    QHash<QString, QString> titles;
    for (const THelpPageText &p : fPages)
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
        auto *item = new QListWidgetItem(text, fIndex);
        item->setData(kPageRole, entries[i].second);
    }
}

void THelpViewer::filterIndex(const QString &text) {
    const QString t = text.trimmed();
    bool scrolled = false;
    for (int i = 0; i < fIndex->count(); ++i) {
        QListWidgetItem *item = fIndex->item(i);
        const bool show = t.isEmpty() || item->text().contains(t, Qt::CaseInsensitive);
        item->setHidden(!show);
        if (show && !scrolled && !t.isEmpty() && item->text().startsWith(t, Qt::CaseInsensitive)) {
            fIndex->setCurrentItem(item);
            fIndex->scrollToItem(item);
            scrolled = true;
        }
    }
    if (!scrolled)
        fIndex->setCurrentItem(nullptr);
}

void THelpViewer::RunSearch() {
    fSearchResults->clear();
    const QList<int> hits = SearchHelpPages(fPages, fSearchBox->text());
    for (int i : hits) {
        auto *item = new QListWidgetItem(fPages[i].Title, fSearchResults);
        item->setData(kPageRole, fPages[i].Page);
    }
    statusBar()->showMessage(hits.isEmpty() ? QStringLiteral("No page holds these words")
                                            : QStringLiteral("%1 pages found").arg(hits.size()));
}

void THelpViewer::openPage(const QString &relativePage) {
    if (relativePage.isEmpty() || fFolder.isEmpty())
        return;
    const QString page = relativePage.section(QLatin1Char('#'), 0, 0);
    QUrl url = QUrl::fromLocalFile(fFolder + QLatin1Char('/') + page);
    const QString anchor = relativePage.section(QLatin1Char('#'), 1);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    ShowPage(url);
}

void THelpViewer::ShowPage(const QUrl &url) {
    if (url.isEmpty()) {
        fBrowser->setHtml(
            QStringLiteral("<h1>Help</h1><p>The manual was not found. It is installed in the "
                           "folder <b>help</b> of the Velmar Studio installation, beside "
                           "or above the programs; install the suite again to restore it.</p>"));
        return;
    }
    fBrowser->setSource(url);
}

QUrl THelpViewer::CurrentPage() const {
    return fBrowser->source();
}

QString THelpViewer::CurrentTitle() const {
    return fBrowser->documentTitle();
}

bool ShowHelpTopic(const QString &helpFile, const QString &topic) {
    const QString file = QFileInfo(helpFile).fileName();
    if (Hook()) {
        Hook()(file, topic);
        return true;
    }
    // A modal dialog blocks every window but its own: the help it asks for
    // becomes a window of that dialog, so that it can be read and scrolled.
    QWidget *modal = QApplication::activeModalWidget();
    const QString folder = HelpFolder();
    QPointer<THelpViewer> &v = Viewer();
    if (v && (v->parentWidget() != modal || v->Folder() != folder)) {
        delete v.data();
        v.clear();
    }
    if (!v) {
        v = new THelpViewer(folder, modal);
        if (!modal)
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, v.data(),
                             [] { delete Viewer().data(); });
    }
    const THelpPage page = ResolveHelpTopic(folder, file, topic);
    v->ShowPage(page.Url);
    if (!page.Exact && !topic.isEmpty())
        v->statusBar()->showMessage(
            QStringLiteral("The page \"%1\" is not in the manual; here are its contents.")
                .arg(topic));
    else
        v->statusBar()->clearMessage();
    v->show();
    v->raise();
    v->activateWindow();
    return true;
}

THelpViewer *HelpViewerWindow() {
    return Viewer().data();
}

void SetHelpRequestHook(THelpRequestHook hook) {
    Hook() = std::move(hook);
}
