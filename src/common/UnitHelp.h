#pragma once
// The suite's help window: the shipped manual in a text browser, with its
// contents, an index and a full-text search. It needs no web browser.
#include "cHelpBook.h"
#include <QMainWindow>
#include <functional>

class QTextBrowser;
class QTreeWidget;
class QListWidget;
class QLineEdit;
class QTabWidget;
class QLabel;

namespace velmar {

class THelpViewer : public QMainWindow {
    Q_OBJECT
public:
    explicit THelpViewer(const QString &helpFolder, QWidget *parent = nullptr);

    // Shows a page of the manual (or a note that the manual is missing).
    void ShowPage(const QUrl &url);
    QUrl CurrentPage() const;
    QString CurrentTitle() const;
    QString Folder() const { return m_folder; }

    QTextBrowser *Browser() const { return m_browser; }
    QTreeWidget *Contents() const { return m_contents; }
    QListWidget *Index() const { return m_index; }
    QLineEdit *IndexFilter() const { return m_indexFilter; }
    QLineEdit *SearchBox() const { return m_searchBox; }
    QListWidget *SearchResults() const { return m_searchResults; }
    QTabWidget *Tabs() const { return m_tabs; }

    void RunSearch();

private:
    void buildContents();
    void buildIndex();
    void filterIndex(const QString &text);
    void openPage(const QString &relativePage);

    QString m_folder;
    QList<THelpPageText> m_pages;
    QTextBrowser *m_browser = nullptr;
    QTreeWidget *m_contents = nullptr;
    QListWidget *m_index = nullptr;
    QLineEdit *m_indexFilter = nullptr;
    QLineEdit *m_searchBox = nullptr;
    QListWidget *m_searchResults = nullptr;
    QTabWidget *m_tabs = nullptr;
};

// Opens a help topic in the help window, the way every program of the suite
// asks for it: the help file name ("QuillpadPlus.chm", "vxloader.chm",
// "Quintor.chm"; any folder in front is ignored) and a topic page ("" for the
// book's first page). A missing topic shows the contents. Always opens
// something; true when the window shows.
bool ShowHelpTopic(const QString &helpFile, const QString &topic);

// The open help window, if any (tests look at what it shows).
THelpViewer *HelpViewerWindow();

// Tests and other front ends receive the requests instead of a window.
using THelpRequestHook = std::function<void(const QString &helpFile, const QString &topic)>;
void SetHelpRequestHook(THelpRequestHook hook);

} // namespace velmar
