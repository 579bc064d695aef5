// hintdoc: writes the manual's statement reference: one page per help topic
// of the editor's command hint table (and per further page source), each from
// its source in doc/manual/statements/, and "statements.html", the index.
//   hintdoc PAGESOURCES OUTDIR
// Every help topic of the editor's table needs a page source, so that F1 on a
// word always lands on a page; the table's parameter texts are shown on the
// page as the editor shows them.
#include "cHint.h"
#include "cStatementPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <cstdio>
using namespace quillpad;
using namespace hintdoc;

namespace {

QString Esc(const QString &s) {
    return s.toHtmlEscaped();
}

// Starts every page. The title and the keywords meta line are HTML-escaped here, so callers pass
// plain text.
QString Head(const QString &title, const QString &keywords) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>%1</title>\n"
               "<meta name=\"keywords\" content=\"%2\">\n</head><body>\n")
        .arg(Esc(title), Esc(keywords));
}

// QSaveFile writes to a temporary file and only replaces the target on commit(), so a failed write
// leaves the previous file where it was; the result is commit's.
bool Write(const QString &path, const QString &text) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    return f.commit();
}

// What an example's output block is, in words.
QString CheckCaption(const QString &check) {
    const QStringList p = check.split(QLatin1Char(':'));
    if (p[0] == QLatin1String("serial"))
        return QStringLiteral("Received from %1 at %2 baud%3")
            .arg(p[1], p[2], p.size() > 3 ? QStringLiteral(", inverted") : QString());
    if (p[0] == QLatin1String("lcd"))
        return QStringLiteral("The display shows");
    if (p[0] == QLatin1String("shift"))
        return QStringLiteral("The bits at the clock's active edges");
    if (p[0] == QLatin1String("pins"))
        return QStringLiteral("The pins at each change (%1)").arg(p[1]);
    if (p[0] == QLatin1String("tones"))
        return QStringLiteral("The tones on %1, a line for each burst, with its length").arg(p[1]);
    if (p[0] == QLatin1String("pins-ms") || p[0] == QLatin1String("pins-us"))
        return QStringLiteral("The pins at each change (%1), time from the first in %2")
            .arg(p[1], p[0].mid(5));
    return QStringLiteral("Sent on the hardware serial port");
}

// Turns the table's "| a | b |" rows into HTML; the first row becomes heading cells (th) and the
// rest td.
QString TableHtml(const QStringList &rows) {
    QString out = QStringLiteral("<table border=\"1\" cellpadding=\"3\" cellspacing=\"0\">\n");
    bool first = true;
    for (const QString &row : rows) {
        // A backslash before a bar keeps it inside its cell.
        QString r = row.trimmed();
        // An escaped bar is swapped for \x01 before the split and restored after it. "| a \| b | c
        // |" gives the cells " a | b " and " c ".
        r.replace(QStringLiteral("\\|"), QStringLiteral("\x01"));
        QStringList cells = r.split(QLatin1Char('|'));
        cells.replaceInStrings(QStringLiteral("\x01"), QStringLiteral("|"));
        // The outer bars leave empty first and last pieces; these are dropped, so a row with n
        // bars yields n - 1 cells.
        if (!cells.isEmpty() && cells.first().trimmed().isEmpty())
            cells.removeFirst();
        if (!cells.isEmpty() && cells.last().trimmed().isEmpty())
            cells.removeLast();
        const QString tag = first ? QStringLiteral("th") : QStringLiteral("td");
        out += QStringLiteral("<tr>");
        for (const QString &c : cells)
            out += QStringLiteral("<%1>%2</%1>").arg(tag, InlineHtml(c.trimmed()));
        out += QStringLiteral("</tr>\n");
        first = false;
    }
    return out + QStringLiteral("</table>\n");
}

// words are both the keywords meta line and, through the first of them, the word named in the velc
// notice; with no words the title stands in.
QString PageHtml(const TStatementPage &page, const QStringList &words,
                 const QList<const THintEntry *> &hints) {
    QString h = Head(page.Title, words.join(QStringLiteral(", ")));
    h += QStringLiteral("<h1>%1</h1>\n<p><i>%2</i></p>\n")
             .arg(Esc(page.Title), InlineHtml(page.Summary));
    const QString first = words.isEmpty() ? page.Title : words.first();
    if (page.Velc == TVelc::No)
        h += QStringLiteral(
                 "<p><b>velc does not compile %1 yet.</b> A program that uses it stops with "
                 "the error \"%1 is not supported yet by velc\" on its line. To build it, "
                 "compile with PICBASIC PRO (see <a href=\"../tools/velc.html\">velc</a>).</p>\n")
                 .arg(Esc(first));
    else if (page.Velc == TVelc::Never)
        h += QStringLiteral("<p><b>velc does not compile %1.</b> To build a program that uses "
                            "it, compile with PICBASIC PRO (see "
                            "<a href=\"../tools/velc.html\">velc</a>).</p>\n")
                 .arg(Esc(first));
    for (const TPageSection &s : page.Sections) {
        // Only the first, unnamed section has an empty Heading, so it gets no h2.
        if (!s.Heading.isEmpty())
            h += QStringLiteral("<h2>%1</h2>\n").arg(InlineHtml(s.Heading));
        for (const TPageBlock &b : s.Blocks) {
            switch (b.Kind) {
            case TPageBlock::Paragraph:
                h += QStringLiteral("<p>%1</p>\n").arg(InlineHtml(b.Lines.join(QLatin1Char(' '))));
                break;
            case TPageBlock::List:
                h += QStringLiteral("<ul>\n");
                for (const QString &item : b.Lines)
                    h += QStringLiteral("<li>%1</li>\n").arg(InlineHtml(item));
                h += QStringLiteral("</ul>\n");
                break;
            case TPageBlock::Table:
                h += TableHtml(b.Lines);
                break;
            case TPageBlock::Pre:
                // Preformatted lines are only escaped, without InlineHtml, so backquotes in them
                // stay literal.
                h += QStringLiteral("<pre>%1</pre>\n").arg(Esc(b.Lines.join(QLatin1Char('\n'))));
                break;
            case TPageBlock::Example: {
                const TPageExample &e = page.Examples[b.ExampleIndex];
                // chopped(1) removes the final '\n' that ParsePage added, so the pre blocks don't
                // end in a blank line. QString::number prints 4 as "4" and 20 as "20".
                h += QStringLiteral("<p>For the %1 at %2 MHz:</p>\n<pre>%3</pre>\n"
                                    "<p>%4:</p>\n<pre>%5</pre>\n")
                         .arg(Esc(e.Device), QString::number(e.OscMHz), Esc(e.Program.chopped(1)),
                              Esc(CheckCaption(e.Check)), Esc(e.Expected.chopped(1)));
                break;
            }
            }
        }
    }
    // The editor's pop-up texts, with the anchors the editor's F1 opens.
    QString cards, anchors;
    QStringList seen;
    // Several editor entries can share one anchor, and seen makes sure each anchor is written
    // once. Only entries with parameters add a line to the pop-up text.
    for (const THintEntry *e : hints) {
        const QString anchor = e->HelpTopic.section(QLatin1Char('#'), 1);
        if (!anchor.isEmpty() && !seen.contains(anchor)) {
            anchors += QStringLiteral("<a name=\"%1\"></a>").arg(Esc(anchor));
            seen << anchor;
        }
        if (!e->Params.isEmpty())
            cards += Esc(e->Keyword.toUpper() + QLatin1Char(' ') +
                         e->Params.join(QStringLiteral(", "))) +
                     QLatin1Char('\n');
    }
    // The "In the editor" section only appears when at least one entry gave an anchor or
    // parameters.
    if (!cards.isEmpty() || !anchors.isEmpty()) {
        h += QStringLiteral("<h2>In the editor</h2>\n") + anchors + QLatin1Char('\n');
        if (!cards.isEmpty())
            h += QStringLiteral("<p>Typing the word and a blank shows its parameters:</p>\n"
                                "<pre>%1</pre>\n")
                     .arg(cards.chopped(1));
    }
    h += QStringLiteral("<p><a href=\"statements.html\">All statements</a> &middot; "
                        "<a href=\"../tools/velc.html\">velc</a></p>\n</body></html>\n");
    return h;
}

} // namespace

// Exits with 2 on a wrong argument count and with 1 on any other failure.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: hintdoc PAGESOURCES OUTDIR\n");
        return 2;
    }
    QList<TStatementPage> pages;
    QString error;
    if (!ReadPages(args[1], pages, error)) {
        std::fprintf(stderr, "hintdoc: %s\n", qPrintable(error));
        return 1;
    }
    // Maps a page's source name to its index in pages.
    QMap<QString, int> byName;
    for (int i = 0; i < pages.size(); ++i)
        byName.insert(pages[i].Name, i);

    // The editor's entries by page (the topic's file name without its anchor).
    const THint hint;
    QMap<int, QList<const THintEntry *>> hintsOf;
    QMap<int, QString> fileOf;
    QStringList missing;
    // A topic such as "for-next.html#step" gives the file "for-next.html" and the stem "for-next".
    // Stems without a page are collected once each.
    for (const THintEntry &e : hint.Entries()) {
        const QString file = e.HelpTopic.section(QLatin1Char('#'), 0, 0);
        const QString stem = QFileInfo(file).completeBaseName();
        if (!byName.contains(stem)) {
            if (!missing.contains(stem))
                missing << stem;
            continue;
        }
        hintsOf[byName[stem]] << &e;
        // The page is written under the file name from the topic, so F1 opens it. Pages that no
        // entry names fall back to Name + ".html" below.
        fileOf[byName[stem]] = file;
    }
    // All missing page sources are reported together, and nothing is written while any is missing.
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "hintdoc: no page source for the help topics: %s\n",
                     qPrintable(missing.join(QLatin1Char(' '))));
        return 1;
    }
    // mkpath also creates any missing parent folders and succeeds if the folder already exists.
    if (!QDir().mkpath(args[2])) {
        std::fprintf(stderr, "hintdoc: cannot create %s\n", qPrintable(args[2]));
        return 1;
    }

    // Indexed by int(Velc): Yes 0, No 1, Never 2, the same order as headings and anchors below.
    // Keys are lowercased titles with '#' removed, so QMap's key order gives a case-blind
    // alphabetical index.
    QMap<QString, QString> rows[3]; // by title, so that the index reads alphabetically
    for (int i = 0; i < pages.size(); ++i) {
        const TStatementPage &p = pages[i];
        const QString file = fileOf.value(i, p.Name + QStringLiteral(".html"));
        // The editor's keywords come first, uppercased and deduplicated, followed by the page's
        // own words that are not already among them.
        QStringList words;
        for (const THintEntry *e : hintsOf.value(i))
            if (!words.contains(e->Keyword.toUpper()))
                words << e->Keyword.toUpper();
        for (const QString &w : p.Words)
            if (!words.contains(w.toUpper()))
                words << w.toUpper();
        // Pages are written one by one, and the run stops at the first one that cannot be written.
        if (!Write(QDir(args[2]).filePath(file), PageHtml(p, words, hintsOf.value(i)))) {
            std::fprintf(stderr, "hintdoc: cannot write %s\n", qPrintable(file));
            return 1;
        }
        rows[int(p.Velc)][p.Title.toLower().remove(QLatin1Char('#'))] =
            QStringLiteral(
                "<tr><td><a href=\"%1\">%2</a></td><td><code>%3</code></td><td>%4</td></tr>\n")
                .arg(Esc(file), Esc(p.Title), Esc(words.join(QStringLiteral(" "))),
                     InlineHtml(p.Summary));
    }

    QString list =
        Head(QStringLiteral("Statement reference"),
             QStringLiteral("statements, commands, reference")) +
        QStringLiteral(
            "<h1>Statement reference</h1>\n"
            "<p>The PICBASIC PRO commands, functions and operators Quillpad knows, one page "
            "each (a page covers the words that belong together: <code>FOR</code>, "
            "<code>TO</code>, <code>STEP</code> and <code>NEXT</code> are one loop). Typing "
            "one of them followed by a blank shows its parameters in a yellow pop-up; F1 on "
            "the word opens its page. Parameters in braces <code>{ }</code> are optional, "
            "<code>...</code> means the item may be repeated. Unless its page says otherwise, "
            "velc compiles a statement for every 14-bit, enhanced 14-bit and PIC18 part.</p>\n"
            "<p>Every example program on these pages is compiled by <a "
            "href=\"../tools/velc.html\">velc</a> and run on the simulated chip each time the "
            "suite is tested, and its output is compared with the one printed here.</p>\n");
    const char *const headings[3] = {"Compiled by velc", "Not compiled by velc yet",
                                     "Not compiled by velc"};
    const char *const anchors[3] = {"velc", "velc-not-yet", "velc-never"};
    // A group with no pages gets no heading; values() returns the rows in key order.
    for (int k = 0; k < 3; ++k) {
        if (rows[k].isEmpty())
            continue;
        list += QStringLiteral("<h2><a name=\"%1\"></a>%2</h2>\n<table border=\"0\" "
                               "cellpadding=\"3\">\n%3</table>\n")
                    .arg(QLatin1String(anchors[k]), QLatin1String(headings[k]),
                         rows[k].values().join(QString()));
    }
    list += QStringLiteral("</body></html>\n");
    // The index is written last, after every page has been written.
    if (!Write(QDir(args[2]).filePath(QStringLiteral("statements.html")), list)) {
        std::fprintf(stderr, "hintdoc: cannot write statements.html\n");
        return 1;
    }
    return 0;
}
