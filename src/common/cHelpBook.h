#pragma once
// The suite's manual: HTML pages shipped in the "help" folder of the installed
// tree, one book folder per program. The programs name their help the way the
// suite always has (a help file name such as "QuillpadPlus.chm" and a topic
// page such as "options.htm"); this maps those names onto the pages.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace velmar {

// The manual folder: "help" in the application folder or in one of its
// parents (programs live one or two folders below the tree's root). "" when
// none holds the manual.
QString HelpFolder(const QString &appFolder);
// The manual folder of the running program: the one set with SetHelpFolder,
// else the one found from the application folder.
QString HelpFolder();
// Points the programs at a manual elsewhere (tests, relocated trees); "" goes
// back to the search.
void SetHelpFolder(const QString &folder);

// The book folder (below the manual folder) of a help file name, letter case
// ignored: "QuillpadPlus.chm" -> "quillpad", "vxloader.chm" -> "vxloader",
// "Quintor.chm" -> "quintor", "Forgemark.chm" -> "forgemark"; "" for others.
QString HelpBook(const QString &helpFile);

struct THelpPage {
    QUrl Url;           // the page to show (with the topic's anchor, if any)
    bool Exact = false; // false when the topic was missing and the contents stand in
};

// The page of a topic: the book's page of that name (".htm" and ".html" are
// taken for one another), the book's own first page for an empty topic, the
// manual's contents for a topic that does not exist. Url is empty only when
// the manual folder itself is missing.
THelpPage ResolveHelpTopic(const QString &helpFolder, const QString &helpFile,
                           const QString &topic);

// One entry of the manual's contents file ("contents.txt": one line per entry,
// two blanks of indent per level, "Title|page").
struct THelpContentsEntry {
    int Level = 0;
    QString Title;
    QString Page; // relative to the manual folder
};
QList<THelpContentsEntry> ReadHelpContents(const QString &helpFolder);

// Page texts for the index and the search.
struct THelpPageText {
    QString Page;         // relative to the manual folder
    QString Title;        // the page's <title>
    QStringList Keywords; // <meta name="keywords">, comma separated
    QString Headings;     // the texts of its <h1>..<h6>, lower case, one line each
    QString Text;         // the page without markup, lower case
};
QList<THelpPageText> ReadHelpPages(const QString &helpFolder);
// Pages whose text holds every word of the query (letter case ignored); an
// empty query finds nothing. The pages a reader is after come first: those
// with the words in their title, then in a heading or keyword, then the rest;
// within each, the more mentions the earlier, then page order.
QList<int> SearchHelpPages(const QList<THelpPageText> &pages, const QString &query);

} // namespace velmar
