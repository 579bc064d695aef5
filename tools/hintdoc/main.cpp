// hintdoc: writes the manual's statement reference from the editor's command
// hint table, so that the pages and the hints can never disagree.
//   hintdoc DESCRIPTIONS OUTDIR
// DESCRIPTIONS holds one "keyword|description" line per command word; every
// word of the table needs one. OUTDIR receives one page per help topic of the
// table and "statements.html", the list of all of them.
#include "cHint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>
using namespace quillpad;

namespace hintdoc {
namespace {
QString Esc(const QString &s) {
    return s.toHtmlEscaped();
}

QString Head(const QString &title, const QString &keywords) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>%1</title>\n"
               "<meta name=\"keywords\" content=\"%2\">\n</head><body>\n")
        .arg(Esc(title), Esc(keywords));
}

bool Write(const QString &path, const QString &text) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    return f.commit();
}
} // namespace
} // namespace hintdoc

int main(int argc, char **argv) {
    using namespace hintdoc;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: hintdoc DESCRIPTIONS OUTDIR\n");
        return 2;
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "hintdoc: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QMap<QString, QString> described;
    for (const QString &line : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1String("//")))
            continue;
        described.insert(t.section(QLatin1Char('|'), 0, 0).trimmed().toLower(),
                         t.section(QLatin1Char('|'), 1).trimmed());
    }

    const THint hint;
    // Pages in the order of their first word; each page lists its words in
    // table order, with an anchor where the topic names one.
    QMap<QString, QList<const THintEntry *>> pages;
    QStringList missing;
    for (const THintEntry &e : hint.Entries()) {
        pages[e.HelpTopic.section(QLatin1Char('#'), 0, 0)] << &e;
        if (described.value(e.Keyword).isEmpty())
            missing << e.Keyword;
    }
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "hintdoc: no description for: %s\n",
                     qPrintable(missing.join(QLatin1Char(' '))));
        return 1;
    }
    if (!QDir().mkpath(args[2])) {
        std::fprintf(stderr, "hintdoc: cannot create %s\n", qPrintable(args[2]));
        return 1;
    }

    QString list =
        Head(QStringLiteral("Statement reference"),
             QStringLiteral("statements, commands, reference")) +
        QStringLiteral(
            "<h1>Statement reference</h1>\n"
            "<p>The PICBASIC PRO commands, functions and operators Quillpad knows. "
            "Typing one of them followed by a blank shows its parameters in a yellow "
            "pop-up; F1 on the word opens its page. Parameters in braces <code>{ }</code> "
            "are optional, <code>...</code> means the item may be repeated.</p>\n"
            "<table border=\"0\" cellpadding=\"3\">\n");
    QList<const THintEntry *> all;
    for (const THintEntry &e : hint.Entries())
        all << &e;
    for (const THintEntry *e : all) {
        list += QStringLiteral("<tr><td><a href=\"%1\"><code>%2</code></a></td><td>%3</td></tr>\n")
                    .arg(Esc(e->HelpTopic), Esc(e->Keyword.toUpper()),
                         Esc(described.value(e->Keyword)));
    }
    list += QStringLiteral("</table>\n</body></html>\n");
    if (!Write(QDir(args[2]).filePath(QStringLiteral("statements.html")), list)) {
        std::fprintf(stderr, "hintdoc: cannot write statements.html\n");
        return 1;
    }

    for (auto it = pages.begin(); it != pages.end(); ++it) {
        QStringList words;
        for (const THintEntry *e : it.value())
            words << e->Keyword.toUpper();
        QString page = Head(words.join(QStringLiteral(", ")), words.join(QStringLiteral(", ")));
        page += QStringLiteral("<h1>%1</h1>\n").arg(Esc(words.join(QStringLiteral(", "))));
        QString lastAnchor;
        for (const THintEntry *e : it.value()) {
            const QString anchor = e->HelpTopic.section(QLatin1Char('#'), 1);
            if (!anchor.isEmpty() && anchor != lastAnchor)
                page += QStringLiteral("<a name=\"%1\"></a>\n").arg(Esc(anchor));
            lastAnchor = anchor;
            if (it.value().size() > 1)
                page += QStringLiteral("<h2>%1</h2>\n").arg(Esc(e->Keyword.toUpper()));
            if (!e->Params.isEmpty())
                page +=
                    QStringLiteral("<pre>%1 %2</pre>\n")
                        .arg(Esc(e->Keyword.toUpper()), Esc(e->Params.join(QStringLiteral(", "))));
            page += QStringLiteral("<p>%1</p>\n").arg(Esc(described.value(e->Keyword)));
        }
        page += QStringLiteral(
            "<p><a href=\"statements.html\">All statements</a></p>\n</body></html>\n");
        if (!Write(QDir(args[2]).filePath(it.key()), page)) {
            std::fprintf(stderr, "hintdoc: cannot write %s\n", qPrintable(it.key()));
            return 1;
        }
    }
    return 0;
}
