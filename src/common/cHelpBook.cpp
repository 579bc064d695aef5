/*
 * Finds the suite's HTML manual and answers help requests from it. HelpFolder climbs from the
 * application folder, or uses a folder set with SetHelpFolder. ResolveHelpTopic maps a help file
 * name to a book subfolder, then a topic to a page URL, falling back to the manual's contents
 * page. ReadHelpContents parses the indented contents.txt. ReadHelpPages strips every page down to
 * lower-case title, keyword, heading and body text. SearchHelpPages ranks the results of
 * ReadHelpPages, so the indices it returns refer to that list.
 */
#include "cHelpBook.h"

#include "cFolders.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace velmar {

namespace {
// This page marks a folder as the manual in HelpFolder, and is also the fallback page in
// ResolveHelpTopic.
const char *const kContentsPage = "index.html";

QString ReadText(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The manual is small; a stray huge file is cut rather than read whole.
    return QString::fromUtf8(f.read(4 << 20));
}

QString Unescape(QString s) {
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // "&amp;" is replaced last, so "&amp;lt;" becomes the literal text "&lt;" rather than "<".
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}
} // namespace

QString HelpFolder(const QString &appFolder) {
    QDir dir(appFolder);
    // For "/opt/app/bin" this tries /opt/app/bin/help, then /opt/app/help, /opt/help and /help. It
    // stops early when cdUp fails at the root.
    for (int up = 0; up < 4; ++up) {
        const QString candidate = dir.filePath(QStringLiteral("help"));
        if (QFileInfo(candidate + QLatin1Char('/') + QLatin1String(kContentsPage)).isFile())
            return QDir::cleanPath(candidate);
        if (!dir.cdUp())
            break;
    }
    return {};
}

namespace {
QString &FolderOverride() {
    // An empty override means HelpFolder() searches from the application folder.
    static QString f;
    return f;
}
} // namespace

QString HelpFolder() {
    return FolderOverride().isEmpty() ? HelpFolder(ApplicationFolder()) : FolderOverride();
}

void SetHelpFolder(const QString &folder) {
    FolderOverride() = folder;
}

QString HelpBook(const QString &helpFile) {
    // Only the base name, lower-cased, is compared, so the extension and the letter case do not
    // matter. Any other name gives "", and its pages are then looked for at the top of the manual
    // folder.
    const QString base = QFileInfo(helpFile).completeBaseName().toLower();
    if (base == QLatin1String("quillpadplus"))
        return QStringLiteral("quillpad");
    if (base == QLatin1String("vxloader") || base == QLatin1String("quintor") ||
        base == QLatin1String("forgemark"))
        return base;
    return {};
}

THelpPage ResolveHelpTopic(const QString &helpFolder, const QString &helpFile,
                           const QString &topic) {
    THelpPage r;
    if (helpFolder.isEmpty() || !QFileInfo(helpFolder).isDir())
        return r;
    const QDir root(helpFolder);
    const QString book = HelpBook(helpFile);
    // "options.htm#colours" gives the page "options.htm" and the anchor "colours". The anchor is
    // everything after the first '#'.
    QString page = topic.section(QLatin1Char('#'), 0, 0).trimmed();
    const QString anchor = topic.section(QLatin1Char('#'), 1);
    if (page.isEmpty())
        page = QLatin1String(kContentsPage);
    // A topic names a page, never a path: anything with a separator or a
    // parent step is not one of ours.
    const bool plainName = !page.contains(QLatin1Char('/')) && !page.contains(QLatin1Char('\\')) &&
                           page != QLatin1String("..") && page != QLatin1String(".");
    QStringList candidates;
    // A name that is not plain gets no candidates, so it always ends at the contents page with
    // Exact false.
    if (plainName) {
        const QString prefix = book.isEmpty() ? QString() : book + QLatin1Char('/');
        candidates << prefix + page;
        // "options.htm" also tries "options.html", and "options.html" also tries "options.htm",
        // both inside the book folder.
        if (page.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
            candidates << prefix + page + QLatin1Char('l');
        else if (page.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
            candidates << prefix + page.chopped(1);
    }
    for (const QString &c : candidates) {
        const QString path = root.filePath(c);
        if (QFileInfo(path).isFile()) {
            r.Url = QUrl::fromLocalFile(path);
            if (!anchor.isEmpty())
                r.Url.setFragment(anchor);
            r.Exact = true;
            return r;
        }
    }
    // The fallback is the manual's top-level contents page, not the book's. When that is missing
    // too, Url stays empty.
    const QString contents = root.filePath(QLatin1String(kContentsPage));
    if (QFileInfo(contents).isFile())
        r.Url = QUrl::fromLocalFile(contents);
    return r;
}

QList<THelpContentsEntry> ReadHelpContents(const QString &helpFolder) {
    QList<THelpContentsEntry> out;
    // A missing file reads as "", which splits into one empty line and so gives an empty list.
    const QString text = ReadText(QDir(helpFolder).filePath(QStringLiteral("contents.txt")));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        QString line = raw;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        int blanks = 0;
        // Only spaces count as indent, two per level and rounded down: three spaces give level 1.
        while (blanks < line.size() && line.at(blanks) == QLatin1Char(' '))
            ++blanks;
        THelpContentsEntry e;
        e.Level = blanks / 2;
        e.Title = line.section(QLatin1Char('|'), 0, 0).trimmed();
        // A line without '|' gets an empty Page. A line with an empty title is dropped.
        e.Page = line.section(QLatin1Char('|'), 1).trimmed();
        if (!e.Title.isEmpty())
            out << e;
    }
    return out;
}

QList<THelpPageText> ReadHelpPages(const QString &helpFolder) {
    QList<THelpPageText> out;
    if (helpFolder.isEmpty())
        return out;
    // The expressions are static, so each is compiled once and reused on later calls.
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression keywords(
        QStringLiteral("<meta\\s+name=\"keywords\"\\s+content=\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression head(QStringLiteral("<head>.*?</head>"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression heading(QStringLiteral("<h[1-6][^>]*>(.*?)</h[1-6]>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList files;
    QDirIterator it(helpFolder, {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Sorting by path fixes the page order, and SearchHelpPages uses that order to break ties.
    files.sort();
    const QDir root(helpFolder);
    for (const QString &file : files) {
        const QString html = ReadText(file);
        THelpPageText p;
        p.Page = root.relativeFilePath(file);
        p.Title = Unescape(title.match(html).captured(1).simplified());
        if (p.Title.isEmpty())
            p.Title = p.Page;
        for (const QString &k :
             keywords.match(html).captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!k.trimmed().isEmpty())
                p.Keywords << Unescape(k.trimmed());
        QStringList heads;
        for (auto m = heading.globalMatch(html); m.hasNext();) {
            // Markup nested inside a heading is replaced by spaces before the text is simplified.
            QString h = m.next().captured(1);
            h.replace(tag, QStringLiteral(" "));
            heads << Unescape(h).simplified().toLower();
        }
        p.Headings = heads.join(QLatin1Char('\n'));
        QString body = html;
        // The <head> is removed so its title and meta text do not count as body text. The title is
        // matched on its own in the search.
        body.remove(head);
        body.replace(tag, QStringLiteral(" "));
        // The body is lower-cased here because the search compares it with a lower-cased query.
        p.Text = Unescape(body).replace(space, QStringLiteral(" ")).toLower();
        out << p;
    }
    return out;
}

QList<int> SearchHelpPages(const QList<THelpPageText> &pages, const QString &query) {
    QList<int> hits;
    // The query is split on single spaces only. Matching is by substring, so "print" also matches
    // "printer".
    const QStringList words = query.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return hits;
    struct TRank {
        int page, tier;
        qsizetype mentions;
    };
    std::vector<TRank> ranked;
    for (int i = 0; i < pages.size(); ++i) {
        const THelpPageText &p = pages[i];
        const QString title = p.Title.toLower();
        const QString keywords = p.Keywords.join(QLatin1Char('\n')).toLower();
        bool all = true, inTitle = true, inHeading = true;
        qsizetype mentions = 0;
        for (const QString &w : words) {
            const bool t = title.contains(w);
            // A word found in neither the body nor the title rules the page out.
            if (!p.Text.contains(w) && !t) {
                all = false;
                break;
            }
            inTitle = inTitle && t;
            inHeading = inHeading && (t || p.Headings.contains(w) || keywords.contains(w));
            mentions += p.Text.count(w);
        }
        if (all)
            ranked.push_back({i, inTitle ? 0 : inHeading ? 1 : 2, mentions});
    }
    // The sort is stable, so pages with the same tier and count keep ascending index order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const TRank &a, const TRank &b) {
        return a.tier != b.tier ? a.tier < b.tier : a.mentions > b.mentions;
    });
    for (const TRank &r : ranked)
        hits << r.page;
    return hits;
}

} // namespace velmar
