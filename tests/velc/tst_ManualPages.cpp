// The built statement reference, as the help window shows it: every page
// generated from a page source is balanced HTML, renders in a QTextBrowser (the
// help viewer's widget) with its title, its example programs and their outputs
// as text, and the index links every page.
#include "cStatementPage.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

const QString Built = QStringLiteral(VELMAR_OUT_DIR "/help/quillpad");

QString Read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The built page of a source: the editor's topics keep ".htm" where they name it.
QString BuiltPage(const QString &name) {
    for (const char *ext : {".html", ".htm"}) {
        const QString path = Built + QLatin1Char('/') + name + QLatin1String(ext);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

TEST(ManualPagesBuilt, RenderWithTheirExamplesAndAreListed) {
    QList<hintdoc::TStatementPage> pages;
    QString error;
    ASSERT_TRUE(hintdoc::ReadPages(QStringLiteral(VELMAR_SOURCE_DIR "/doc/manual/statements"),
                                   pages, error))
        << error.toStdString();
    const QString index = Read(Built + QStringLiteral("/statements.html"));
    ASSERT_FALSE(index.isEmpty()) << "the statement reference is not built";
    QTextBrowser browser;
    browser.resize(800, 600);
    for (const hintdoc::TStatementPage &p : pages) {
        SCOPED_TRACE(p.Name.toStdString());
        const QString path = BuiltPage(p.Name);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_TRUE(index.contains(QStringLiteral("href=\"%1\"").arg(QFileInfo(path).fileName())));
        const QString html = Read(path);
        for (const char *tag : {"p", "pre", "table", "tr", "ul", "li", "h1", "h2", "code", "a"}) {
            const QRegularExpression open(QStringLiteral("<%1[ >]").arg(QLatin1String(tag)));
            EXPECT_EQ(html.count(open), html.count(QStringLiteral("</%1>").arg(QLatin1String(tag))))
                << tag;
        }
        browser.setSource(QUrl::fromLocalFile(path));
        const QString text = browser.toPlainText();
        EXPECT_TRUE(text.contains(p.Title)) << text.left(200).toStdString();
        for (const hintdoc::TPageExample &e : p.Examples) {
            const QStringList lines =
                (e.Program + e.Expected).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &line : lines) {
                EXPECT_TRUE(text.contains(line)) << line.toStdString();
            }
        }
        if (p.Velc == hintdoc::TVelc::No) {
            EXPECT_TRUE(text.contains(QStringLiteral("not supported yet by velc")));
        }
        EXPECT_FALSE(browser.grab().toImage().isNull());
    }
}

} // namespace
