// Mapping the help names the programs use onto the manual's pages, and the
// manual itself: every topic the suite asks for is a page, every link lands.
#include "HelpTestUtil.h"
#include "cHelpBook.h"
#include "cHint.h"
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmar;

using namespace helptest;
using namespace quillpad;

namespace {
// A small manual: a contents page, two books, one page of each spelling.
struct SmallManual : ::testing::Test {
    QTemporaryDir dir;
    QString help;
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The manual sits in a "help" folder inside a "tree" folder, so later tests can look for
        // it from program folders within the tree. The test can also place outside.html next to
        // "help" to check that a topic never reaches a file outside the manual.
        help = dir.path() + "/tree/help";
        // The quillpad book has one page ending in .htm and one in .html, so the test can ask for
        // each page with the other spelling and check it still resolves.
        for (const char *page :
             {"index.html", "quillpad/index.html", "quillpad/options.htm", "quillpad/define.html",
              "quintor/index.html", "vxloader/index.html"})
            ASSERT_TRUE(WriteFile(help + "/" + page, "<html><title>t</title></html>"));
        // This file is the target of the "../outside.html" case below, and resolving that case
        // must not land on it.
        ASSERT_TRUE(WriteFile(dir.path() + "/tree/outside.html", "x"));
    }
    // Rel works like helptest::Relative but is measured against this temporary manual. For
    // example, a URL for .../tree/help/quintor/index.html with the fragment ConfigurationDetails
    // gives "quintor/index.html#ConfigurationDetails".
    QString Rel(const THelpPage &p) const {
        QString r = QDir(help).relativeFilePath(p.Url.toLocalFile());
        return p.Url.hasFragment() ? r + "#" + p.Url.fragment() : r;
    }
};
} // namespace

TEST_F(SmallManual, TopicsResolveToBookPagesOrTheContents) {
    struct Case {
        const char *file, *topic, *page;
        bool exact;
    };
    // The book file name is matched without regard to case, and any folders in it are ignored, as
    // the second case shows. When Exact is false, the topic was not found and the result falls
    // back to the contents page index.html. A topic is looked up only within its own book, and
    // only as a plain page name.
    const Case cases[] = {
        {"QuillpadPlus.chm", "options.htm", "quillpad/options.htm", true},
        {"C:/Program Files/x/QUILLPADPLUS.CHM", "options.htm", "quillpad/options.htm", true},
        {"QuillpadPlus.chm", "options.html", "quillpad/options.htm", true}, // spelling swapped
        {"QuillpadPlus.chm", "define.htm", "quillpad/define.html", true},
        {"QuillpadPlus.chm", "", "quillpad/index.html", true}, // the book's first page
        {"vxLoader.chm", "", "vxloader/index.html", true},
        {"Quintor.chm", "index.html#ConfigurationDetails",
         "quintor/index.html#ConfigurationDetails", true},
        {"QuillpadPlus.chm", "nosuchpage.html", "index.html", false}, // missing: the contents
        {"Quintor.chm", "options.htm", "index.html", false},          // another book's page
        {"QuillpadPlus.chm", "../outside.html", "index.html", false}, // never a path
        {"QuillpadPlus.chm", "quillpad/options.htm", "index.html", false},
        {"Other.chm", "", "index.html", true}, // unknown file: the manual
    };
    for (const Case &c : cases) {
        const THelpPage p = ResolveHelpTopic(help, c.file, c.topic);
        EXPECT_EQ(Rel(p), c.page) << c.file << " " << c.topic;
        EXPECT_EQ(p.Exact, c.exact) << c.file << " " << c.topic;
    }
    // Two cases give an empty URL rather than a guess: a folder that holds no manual, and an empty
    // manual path.
    EXPECT_TRUE(
        ResolveHelpTopic(dir.path() + "/none", "QuillpadPlus.chm", "options.htm").Url.isEmpty());
    EXPECT_TRUE(ResolveHelpTopic(QString(), "QuillpadPlus.chm", "").Url.isEmpty());
}

TEST_F(SmallManual, TheManualIsFoundFromEveryProgramFolder) {
    const QString tree = dir.path() + "/tree";
    // These folders are up to three levels below the tree, and each must find tree/help.
    for (const char *sub : {"", "/VXLoader", "/Bin/ICD", "/Quintor/CodeGenerators/pbpgen"}) {
        ASSERT_TRUE(QDir().mkpath(tree + sub));
        EXPECT_EQ(HelpFolder(tree + sub), QDir::cleanPath(help)) << sub;
    }
    // The manual is dir/tree/help, two levels below dir.path(), so nothing is found from there. As
    // these cases show, the "help" folder is found in the given folder or one above it, never in a
    // deeper one.
    EXPECT_EQ(HelpFolder(dir.path()), QString());
    // SetHelpFolder fixes the value that HelpFolder() returns when called with no argument.
    SetHelpFolder(help);
    EXPECT_EQ(HelpFolder(), help);
    // The folder is a process-wide setting, so it is cleared here so that it does not leak into
    // later tests.
    SetHelpFolder(QString());
}

TEST_F(SmallManual, ContentsIndexAndSearch) {
    // contents.txt holds "Title|page" lines, and each two spaces of indent add one level. Lines
    // starting with "#" and blank lines are skipped, and both CRLF and LF line endings are read.
    // That leaves 4 entries: Top at level 0, Child at 1, Grandchild at 2 and Next at 0.
    ASSERT_TRUE(
        WriteFile(help + "/contents.txt",
                  "# comment\r\nTop|index.html\r\n  Child|quillpad/index.html\r\n"
                  "    Grandchild|quillpad/options.htm#x\r\n\r\nNext|vxloader/index.html\n"));
    const QList<THelpContentsEntry> toc = ReadHelpContents(help);
    ASSERT_EQ(toc.size(), 4);
    EXPECT_EQ(toc[0].Level, 0);
    EXPECT_EQ(toc[2].Level, 2);
    EXPECT_EQ(toc[2].Title, "Grandchild");
    EXPECT_EQ(toc[2].Page, "quillpad/options.htm#x");
    EXPECT_EQ(toc[3].Level, 0);

    // The page is rewritten with entities, a keywords list that ends in a comma, and a style
    // block. These check decoding, empty-keyword trimming and what the page text holds.
    ASSERT_TRUE(WriteFile(
        help + "/quillpad/define.html",
        "<html><head><title>DEFINE &amp; co</title>\n<meta name=\"keywords\" content=\"define, "
        "OSC,\">"
        "<style>bootloader</style></head><body><p>Sets the <b>clock</b> for the LOADER_USED\n"
        "bootloader &lt;option&gt;</p></body></html>"));
    const QList<THelpPageText> pages = ReadHelpPages(help);
    auto at = [&](const QString &page) {
        for (int i = 0; i < pages.size(); ++i)
            if (pages[i].Page == page)
                return i;
        return -1;
    };
    const int define = at("quillpad/define.html");
    ASSERT_GE(define, 0);
    // Entities are decoded in the title, so "&amp;" becomes "&".
    EXPECT_EQ(pages[define].Title, "DEFINE & co");
    // The keywords are split at commas and trimmed, and the empty item after the trailing comma is
    // dropped.
    EXPECT_EQ(pages[define].Keywords, (QStringList{"define", "OSC"}));
    // The page text has its tags removed, its entities decoded and its line breaks turned into
    // spaces, and it is all lower case.
    EXPECT_TRUE(
        pages[define].Text.contains("sets the clock for the loader_used bootloader <option>"));
    // The query ignores case and repeated spaces. Each word must be on the page, so both words
    // together still find only this page.
    EXPECT_EQ(SearchHelpPages(pages, "Clock  BOOTLOADER"), QList<int>{define});
    EXPECT_TRUE(SearchHelpPages(pages, "clock nowhere").isEmpty());
    // A query with nothing but spaces finds nothing.
    EXPECT_TRUE(SearchHelpPages(pages, "   ").isEmpty());
}

// The pages a reader is after come first: the word in the title, then in a
// heading or keyword, then in the text (more mentions first), then page order.
TEST_F(SmallManual, SearchRanksTitleAndHeadingHitsFirst) {
    const struct {
        const char *page, *html;
    } files[] = {
        {"a/body1.html", "<title>Other</title><p>bootloader once</p>"},
        {"a/body3.html", "<title>Other</title><p>bootloader, bootloader and bootloader</p>"},
        {"a/heading.html", "<title>Other</title><h2>The <i>Bootloader</i> wire</h2><p>x</p>"},
        {"a/keyword.html",
         "<head><title>Other</title><meta name=\"keywords\" content=\"serial, BOOTLOADER\">"
         "</head><p>the bootloader</p>"},
        {"b/title.html", "<title>vxloader, the bootloader host</title><p>no word here</p>"},
        {"b/none.html", "<title>Nothing</title><h1>boot loader</h1>"},
    };
    for (const auto &f : files)
        ASSERT_TRUE(WriteFile(help + "/" + f.page, f.html));
    const QList<THelpPageText> pages = ReadHelpPages(help);
    QStringList found;
    for (int i : SearchHelpPages(pages, "bootloader"))
        found << pages[i].Page;
    // The title page comes first even though its body lacks the word. body3 comes before body1
    // because it has three mentions to one. none.html is left out because "boot loader" is two
    // words and does not match "bootloader".
    EXPECT_EQ(found, (QStringList{"b/title.html", "a/heading.html", "a/keyword.html",
                                  "a/body3.html", "a/body1.html"}));
    int heading = -1;
    for (int i = 0; i < pages.size(); ++i)
        if (pages[i].Page == "a/heading.html")
            heading = i;
    ASSERT_GE(heading, 0);
    // Headings holds the heading text with its inner tags removed, in lower case.
    EXPECT_EQ(pages[heading].Headings, "the bootloader wire");
    // Every word of the query must be on the page; the rank takes all of them.
    found.clear();
    // "wire" is only in the heading of a/heading.html, so that page is the only one with both
    // words.
    for (int i : SearchHelpPages(pages, "bootloader wire"))
        found << pages[i].Page;
    EXPECT_EQ(found, QStringList{"a/heading.html"});
}

// In the shipped manual the bootloader host's own page leads a search for it.
TEST(BuiltManual, SearchFindsTheBootloaderHostFirst) {
    const QList<THelpPageText> pages = ReadHelpPages(BuiltManual());
    const QList<int> hits = SearchHelpPages(pages, "bootloader");
    ASSERT_GE(hits.size(), 3);
    EXPECT_EQ(pages[hits[0]].Page, "vxloader/index.html");
    QStringList order;
    for (int i : hits)
        order << pages[i].Page;
    // The command-line page must be in the first half of the hits. If it is missing, indexOf gives
    // -1, which also passes.
    EXPECT_LT(order.indexOf("vxloader/commandline.html"), order.size() / 2)
        << qPrintable(order.join(", "));
}

// Every topic a program of the suite asks for is a page of the built manual
// (with its anchor), so no Help entry lands on the contents by mistake.
TEST(BuiltManual, EveryTopicTheProgramsNameIsAPage) {
    QList<QPair<QString, QString>> topics = {
        {"QuillpadPlus.chm", ""},
        {"QuillpadPlus.chm", "printpreview.htm"},
        {"QuillpadPlus.chm", "options.htm"},
        {"QuillpadPlus.chm", "tabgeneral.htm"},
        {"QuillpadPlus.chm", "tabhighlighter.htm"},
        {"QuillpadPlus.chm", "tabheader.htm"},
        {"QuillpadPlus.chm", "ICDConnectionTimeout.html"},
        {"vxLoader.chm", ""},
        {"vxloader.chm", "vxl_MenuOptionsDialog.html"},
        {"Quintor.chm", "index.html"},
        {"Quintor.chm", "index.html#VendorAndProductIDs"},
        {"Quintor.chm", "index.html#ConfigurationDetails"},
        {"Quintor.chm", "index.html#ProjectInformation"},
        {"Forgemark.chm", ""},
    };
    const THint hint;
    // Each hint entry names a page of the QuillpadPlus book, and more than 100 of them are
    // expected.
    ASSERT_GT(hint.Entries().size(), 100u);
    for (const THintEntry &e : hint.Entries())
        topics.append({"QuillpadPlus.chm", e.HelpTopic});
    for (const auto &t : topics) {
        const THelpPage p = ResolveHelpTopic(BuiltManual(), t.first, t.second);
        EXPECT_TRUE(p.Exact) << qPrintable(t.first + " " + t.second);
        // Only exact hits that carry an anchor go on to the anchor check.
        if (!p.Exact || !p.Url.hasFragment())
            continue;
        QFile f(p.Url.toLocalFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // An anchor counts as present when the page holds the exact text name="anchor". Any id
        // attribute is not looked at.
        const QString anchor = "name=\"" + p.Url.fragment() + "\"";
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(anchor)) << qPrintable(t.second);
    }
}

TEST(BuiltManual, EveryLinkAndContentsEntryLands) {
    const QString root = BuiltManual();
    QStringList targets;
    for (const THelpContentsEntry &e : ReadHelpContents(root))
        targets << root + "/" + e.Page;
    ASSERT_GT(targets.size(), 10);
    // The pattern finds only hrefs in double quotes. Links that start with "http" are taken as
    // external and skipped.
    static const QRegularExpression href("href=\"([^\"]+)\"");
    QDirIterator it(root, {"*.html", "*.htm"}, QDir::Files, QDirIterator::Subdirectories);
    int pages = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        ++pages;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        auto m = href.globalMatch(QString::fromUtf8(f.readAll()));
        while (m.hasNext()) {
            const QString link = m.next().captured(1);
            if (link.startsWith("http"))
                continue;
            // A link is resolved against the folder of the page it appears on.
            targets << QFileInfo(file).absolutePath() + "/" + link;
        }
    }
    EXPECT_GT(pages, 100);
    for (const QString &t : targets) {
        // The part before the first "#" is the file, and everything after it is the anchor.
        const QString path = t.section('#', 0, 0);
        EXPECT_TRUE(QFileInfo(path).isFile()) << qPrintable(t);
        const QString anchor = t.section('#', 1);
        // A missing file is already reported above, so the anchor is only checked when the file
        // exists.
        if (!anchor.isEmpty() && QFileInfo(path).isFile()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("name=\"" + anchor + "\""))
                << qPrintable(t);
        }
    }
}
