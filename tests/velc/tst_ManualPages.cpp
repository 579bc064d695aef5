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

// Root of the built help pages. VELMAR_OUT_DIR must expand to a string literal, because it is
// joined to the path by literal concatenation.
const QString Built = QStringLiteral(VELMAR_OUT_DIR "/help/quillpad");

// Reads a whole file as UTF-8. A file that cannot be opened gives an empty string, which is how a
// missing index is detected below.
QString Read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The built page of a source: the editor's topics keep ".htm" where they name it.
QString BuiltPage(const QString &name) {
    // ".html" is tried first, so it wins when both files exist. When neither exists the result is
    // empty, and the test asserts against that.
    for (const char *ext : {".html", ".htm"}) {
        const QString path = Built + QLatin1Char('/') + name + QLatin1String(ext);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// Reads every page source, then checks each built page. The page must exist and be linked from the
// index by its built file name. Every listed tag must open as often as it closes. The rendered
// text must hold the title and each non-empty line of every example program and expected output.
// Pages marked velc: no must also carry the velc note.
TEST(ManualPagesBuilt, RenderWithTheirExamplesAndAreListed) {
    QList<hintdoc::TStatementPage> pages;
    QString error;
    // An unreadable source directory stops the test with the reader's message, instead of passing
    // with zero pages checked.
    ASSERT_TRUE(hintdoc::ReadPages(QStringLiteral(VELMAR_SOURCE_DIR "/doc/manual/statements"),
                                   pages, error))
        << error.toStdString();
    const QString index = Read(Built + QStringLiteral("/statements.html"));
    ASSERT_FALSE(index.isEmpty()) << "the statement reference is not built";
    // One browser is reused for all pages; each setSource call replaces the document it shows. The
    // fixed size gives grab a non-empty area to paint.
    QTextBrowser browser;
    browser.resize(800, 600);
    for (const hintdoc::TStatementPage &p : pages) {
        SCOPED_TRACE(p.Name.toStdString());
        const QString path = BuiltPage(p.Name);
        ASSERT_FALSE(path.isEmpty());
        // The link must name the file actually built, so a ".htm" topic is matched against an
        // ".htm" link.
        EXPECT_TRUE(index.contains(QStringLiteral("href=\"%1\"").arg(QFileInfo(path).fileName())));
        const QString html = Read(path);
        // This counts tags, it does not check nesting. An opening tag is "<tag" followed by a
        // space or '>'. So "<pre>" never counts as a "p", while "<a href=...>" counts as an "a".
        // Example: "<p>x</p><pre>y</pre>" gives p 1 open and 1 close, and pre 1 and 1.
        for (const char *tag : {"p", "pre", "table", "tr", "ul", "li", "h1", "h2", "code", "a"}) {
            const QRegularExpression open(QStringLiteral("<%1[ >]").arg(QLatin1String(tag)));
            EXPECT_EQ(html.count(open), html.count(QStringLiteral("</%1>").arg(QLatin1String(tag))))
                << tag;
        }
        browser.setSource(QUrl::fromLocalFile(path));
        // The checks below run on the rendered plain text, so entities and markup no longer hide a
        // line. For example, "x &lt; 1" in the HTML reads "x < 1" here.
        const QString text = browser.toPlainText();
        EXPECT_TRUE(text.contains(p.Title)) << text.left(200).toStdString();
        for (const hintdoc::TPageExample &e : p.Examples) {
            // Program and output are joined and split into lines. Each non-empty line only has to
            // appear somewhere in the page; their order and adjacency are not checked.
            const QStringList lines =
                (e.Program + e.Expected).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &line : lines) {
                EXPECT_TRUE(text.contains(line)) << line.toStdString();
            }
        }
        if (p.Velc == hintdoc::TVelc::No) {
            EXPECT_TRUE(text.contains(QStringLiteral("not supported yet by velc")));
        }
        // Forces a paint of the loaded page. The only check is that the grab yields an image at
        // all.
        EXPECT_FALSE(browser.grab().toImage().isNull());
    }
}

} // namespace

namespace {

// The page reader: what a page author writes wrongly is refused with its line, so
// that a page can never lose an example's check in silence.
TEST(ManualPageReader, RefusesMalformedPagesWithTheLine) {
    const struct {
        const char *text;
        const char *error;
    } rows[] = {
        {"summary: s\n", "line 1: the page has no title"},
        {"title: T\n", "line 1: the page has no summary"},
        {"title: T\nsummary: s\ncolour: red\n", "line 3: unknown header key \"colour\""},
        {"title: T\nsummary: s\nvelc: maybe\n", "line 3: velc: is yes, no or never"},
        {"title: T\nsummary: s\n\nexample: device=16F877A\n    END\n",
         "line 4: the example has no \"output:\""},
        {"title: T\nsummary: s\n\nexample:\noutput:\n    x\n",
         "line 4: the example has no program"},
        {"title: T\nsummary: s\n\nexample:\n    END\noutput:\n\ntext\n",
         "line 4: the example's output is empty"},
        {"title: T\nsummary: s\n\nexample: check=serial:PORTB.9:2400\n    END\noutput:\n    x\n",
         "line 4: bad example setting \"check=serial:PORTB.9:2400\""},
        {"title: T\nsummary: s\n\nexample: check=pins:RB0\n    END\noutput:\n    x\n",
         "line 4: bad example setting \"check=pins:RB0\""},
        {"title: T\nsummary: s\n\nexample: check=tones:PORTB.0,PORTB.1\n    END\noutput:\n    x\n",
         "line 4: bad example setting \"check=tones:PORTB.0,PORTB.1\""},
        {"title: T\nsummary: s\n\nexample: osc=fast\n    END\noutput:\n    x\n",
         "line 4: bad example setting \"osc=fast\""},
        {"title: T\nsummary: s\n\nexample: baud=9600\n    END\noutput:\n    x\n",
         "line 4: bad example setting \"baud=9600\""},
    };
    // Each row gets a fresh page and error string. Messages are compared exactly, so any change in
    // the reader's wording must be mirrored in these rows.
    for (const auto &r : rows) {
        hintdoc::TStatementPage page;
        QString error;
        EXPECT_FALSE(
            hintdoc::ParsePage(QString::fromLatin1(r.text), QStringLiteral("t"), page, error))
            << r.text;
        EXPECT_EQ(error, QLatin1String(r.error)) << r.text;
    }
}

// The source uses CRLF line ends throughout, and no expected value contains a carriage return. The
// "\\r" in input=7\\r is a backslash followed by 'r' in the page text. It is kept as written,
// which is a different thing from the line ends.
TEST(ManualPageReader, ReadsSectionsBlocksAndExamples) {
    const QString text = QStringLiteral(
        "title: FOR ... NEXT\r\nsummary: Loops.\r\nvelc: no\r\nwords: STEP\r\nprobe: FOR\r\n\r\n"
        "## Syntax\r\n    FOR I = 1 TO 2\r\n\r\n    NEXT\r\n"
        "## What it does\r\nOne\r\nparagraph.\r\n\r\n- item one\r\n  goes on\r\n- item two\r\n"
        "| a | b \\| c |\r\n| 1 | 2 |\r\n\r\n"
        "example: device=18F452 osc=20 seconds=0.5 input=7\\r check=pins-us:PORTD.1,PORTD.2\r\n"
        "    DEFINE OSC 20\r\n\r\n    END\r\n\r\noutput:\r\n    0 us: PORTD.1=1 PORTD.2=0\r\n\r\n"
        "    5 us: PORTD.1=0 PORTD.2=0\r\nAfter.\r\n");
    hintdoc::TStatementPage p;
    QString error;
    ASSERT_TRUE(hintdoc::ParsePage(text, QStringLiteral("for-next"), p, error))
        << error.toStdString();
    EXPECT_EQ(p.Title, QStringLiteral("FOR ... NEXT"));
    EXPECT_EQ(p.Velc, hintdoc::TVelc::No);
    EXPECT_EQ(p.Words, QStringList{QStringLiteral("STEP")});
    EXPECT_EQ(p.Probe, QStringLiteral("FOR"));
    ASSERT_EQ(p.Sections.size(), 2);
    // The indented lines and the blank line between them stay one Pre block. The indent is removed
    // and the blank line is kept as an empty string.
    ASSERT_EQ(p.Sections[0].Blocks.size(), 1);
    EXPECT_EQ(p.Sections[0].Blocks[0].Kind, hintdoc::TPageBlock::Pre);
    EXPECT_EQ(p.Sections[0].Blocks[0].Lines,
              (QStringList{QStringLiteral("FOR I = 1 TO 2"), QString(), QStringLiteral("NEXT")}));
    // "What it does" yields five blocks. A paragraph keeps its two lines as separate entries. The
    // list joins its continuation "  goes on" to its item with one space. Then come the table (its
    // escaped "\\|" stays inside a cell), the example, and the closing paragraph.
    const auto &b = p.Sections[1].Blocks;
    ASSERT_EQ(b.size(), 5);
    EXPECT_EQ(b[0].Lines, (QStringList{QStringLiteral("One"), QStringLiteral("paragraph.")}));
    EXPECT_EQ(b[1].Kind, hintdoc::TPageBlock::List);
    EXPECT_EQ(b[1].Lines,
              (QStringList{QStringLiteral("item one goes on"), QStringLiteral("item two")}));
    EXPECT_EQ(b[2].Kind, hintdoc::TPageBlock::Table);
    EXPECT_EQ(b[3].Kind, hintdoc::TPageBlock::Example);
    EXPECT_EQ(b[4].Lines, QStringList{QStringLiteral("After.")});
    ASSERT_EQ(p.Examples.size(), 1);
    const hintdoc::TPageExample &e = p.Examples[0];
    // Lines counted in the source: headers 1-5, blank 6, "## Syntax" 7, pre 8-10, "## What it
    // does" 11, paragraph 12-13, blank 14, list 15-17, table 18-19, blank 20. That puts "example:"
    // at 21.
    EXPECT_EQ(e.Line, 21);
    EXPECT_EQ(e.Device, QStringLiteral("18F452"));
    EXPECT_EQ(e.OscMHz, 20);
    // Compared exactly, which is sound because 0.5 is exactly representable as a double.
    EXPECT_EQ(e.Seconds, 0.5);
    EXPECT_EQ(e.Input, QStringLiteral("7\\r"));
    EXPECT_EQ(e.Check, QStringLiteral("pins-us:PORTD.1,PORTD.2"));
    // The indent and carriage returns are stripped, and inner blank lines are kept. The blank line
    // before "output:" is not part of the program, so the program ends "END\n".
    EXPECT_EQ(e.Program, QStringLiteral("DEFINE OSC 20\n\nEND\n"));
    EXPECT_EQ(e.Expected,
              QStringLiteral("0 us: PORTD.1=1 PORTD.2=0\n\n5 us: PORTD.1=0 PORTD.2=0\n"));
    // A pair of backticks becomes a code span whose content is HTML-escaped. The lone third
    // backtick has no partner and stays a literal character.
    EXPECT_EQ(hintdoc::InlineHtml(QStringLiteral("a `x<y` b ` c")),
              QStringLiteral("a <code>x&lt;y</code> b ` c"));
}

} // namespace
