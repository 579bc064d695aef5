// Shell rules without windows: captions, history, start-up files, command line,
// registry values, editor options, file header, atomic writes, exports.
#include "ShellTestUtil.h"
#include "cExporter.h"
#include "cFileHistory.h"
#include "cFileIO.h"
#include "cFileNames.h"
#include "cStartupFiles.h"
#include "cWindowSettings.h"

#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmar;

using namespace shelltest;
using namespace quillpad;

// Each row pairs a path with its caption after opening and after Save As. Opening stops at the
// first dot of the file's own name, while Save As drops only the last extension. Dots in folder
// names never count, so "/p.d/x.y/a.b.c.inc" gives "a" and "a.b.c".
TEST(ShellCore, TabCaptions) {
    struct {
        const char *file, *opened, *savedAs;
    } cases[] = {
        {"/p/readme", "readme", "readme"},    {"/p/my.prog.bas", "my", "my.prog"},
        {"/p/blink.bas", "blink", "blink"},   {"Untitled.bas", "Untitled", "Untitled"},
        {"/p.d/x.y/a.b.c.inc", "a", "a.b.c"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CaptionOnOpen(QString::fromLatin1(c.file)), QString::fromLatin1(c.opened))
            << c.file;
        EXPECT_EQ(CaptionAfterSaveAs(QString::fromLatin1(c.file)), QString::fromLatin1(c.savedAs))
            << c.file;
    }
}

TEST(ShellCore, HistoryKeepsSixMostRecentWithoutDuplicates) {
    TFileHistory h;
    for (int i = 1; i <= 7; ++i)
        h.Add(QStringLiteral("/f%1").arg(i));
    // The history holds six entries, newest first, so the seventh add pushes out "/f1", the
    // oldest.
    EXPECT_EQ(h.Items(), (QStringList{"/f7", "/f6", "/f5", "/f4", "/f3", "/f2"}));
    // Adding a name that is already listed moves it to the front instead of adding a copy, so the
    // list stays at six entries.
    h.Add(QStringLiteral("/f4"));
    EXPECT_EQ(h.Items(), (QStringList{"/f4", "/f7", "/f6", "/f5", "/f3", "/f2"}));
    // Names are compared as strings: another letter case is another entry.
    h.Add(QStringLiteral("/F4"));
    EXPECT_EQ(h.Items().first(), QStringLiteral("/F4"));
    // "/f4" still appears exactly once, so the name in another letter case went in as a new entry
    // and did not replace it.
    EXPECT_EQ(h.Items().count(QStringLiteral("/f4")), 1);
}

TEST(ShellCore, StartupFiles) {
    QTemporaryDir dir;
    const QString d = dir.path();
    // With no default.ini or asm.ini in the folder, the built-in target and the asm and lst
    // extensions come back. An empty default.ini gives the same default.
    EXPECT_EQ(ReadDefaultTarget(d), QStringLiteral("16F628A"));
    EXPECT_EQ(ReadAssemblerExtensions(d), (QStringList{"asm", "lst"}));
    WriteFile(d + "/default.ini", "");
    EXPECT_EQ(ReadDefaultTarget(d), QStringLiteral("16F628A"));
    // Only the first line of default.ini counts. It is trimmed and upper-cased, so "  18f4550 "
    // becomes "18F4550" and "16F84" is ignored.
    WriteFile(d + "/default.ini", "  18f4550 \r\n16F84\r\n");
    EXPECT_EQ(ReadDefaultTarget(d), QStringLiteral("18F4550"));
    // The expected list shows what asm.ini keeps. Lines starting with an apostrophe, blank lines
    // and the line with a trailing comment are dropped. Names are trimmed and lower-cased, and
    // "LST" merges with the default "lst" rather than repeating.
    WriteFile(d + "/asm.ini",
              "' comment line\r\n  LST \r\n\r\nasm\r\n   \r\ninc ' not this\r\nS\r\n");
    EXPECT_EQ(ReadAssemblerExtensions(d), (QStringList{"asm", "lst", "s"}));
}

// Arguments are joined with single spaces, so a path split at its blank comes back whole. A lone "
// -W " is trimmed, kept in the result and sets the floppy flag.
TEST(ShellCore, CommandLineJoinsArgumentsAndFindsFloppySwitch) {
    bool floppy = false;
    EXPECT_EQ(JoinCommandLine({"/home/me/My", "Projects/blink.bas"}, floppy),
              QStringLiteral("/home/me/My Projects/blink.bas"));
    EXPECT_FALSE(floppy);
    EXPECT_EQ(JoinCommandLine({" -W "}, floppy), QStringLiteral("-W"));
    EXPECT_TRUE(floppy);
}

TEST(ShellCore, MainWindowSettingsDefaultsAndRoundTrip) {
    // Stored values are cleared first, so Load must fall back to defaults worked out for a 1600 x
    // 1200 screen.
    ClearSettings();
    TMainWindowSettings s;
    s.Load(1600, 1200);
    EXPECT_TRUE(s.FirstStart);
    EXPECT_TRUE(s.Maximized);
    EXPECT_TRUE(s.LargeIcons && s.LockToolbar && s.LargeTabs);
    EXPECT_FALSE(s.DesaturateIcons);
    // For that screen the default window sits at 100,150 and measures 1400 x 800.
    EXPECT_EQ(s.Left, 100);
    EXPECT_EQ(s.Top, 150);
    EXPECT_EQ(s.Width, 1400);
    EXPECT_EQ(s.Height, 800);
    EXPECT_FALSE(s.HasFileItems);

    s.Maximized = false;
    s.Left = 11, s.Top = 22, s.Width = 333, s.Height = 444;
    s.LargeTabs = false;
    s.History = {"/a.bas", "/b.bas"};
    s.CurrentFilename = "/b.bas";
    s.Target = "16F877A";
    s.FileItems = {"/a.bas", "/b.bas", "/c.bas"};
    s.Save();
    s.FileItems = {"/z.bas"}; // fewer documents: the stale numbers go
    s.Save();

    TMainWindowSettings r;
    r.Load(1600, 1200);
    // After one Save, the next Load no longer reports a first start.
    EXPECT_FALSE(r.FirstStart);
    EXPECT_FALSE(r.Maximized);
    EXPECT_EQ(QRect(r.Left, r.Top, r.Width, r.Height), QRect(11, 22, 333, 444));
    EXPECT_FALSE(r.LargeTabs);
    EXPECT_EQ(r.History, (QStringList{"/a.bas", "/b.bas"}));
    EXPECT_EQ(r.CurrentFilename, QStringLiteral("/b.bas"));
    EXPECT_EQ(r.Target, QStringLiteral("16F877A"));
    EXPECT_EQ(r.FileItems, QStringList{"/z.bas"});
    // Besides the window values, the current file name is also readable as "LastFile" under the
    // Editor subkey of RootKey.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TMainWindowSettings::RootKey + "\\Editor", false));
    EXPECT_EQ(reg.ReadStringDef("LastFile", ""), QStringLiteral("/b.bas"));
    // Clearing again keeps these stored values from reaching later tests.
    ClearSettings();
}

// Each row decodes bytes and checks the detected encoding and the binary flag. Text rows are then
// encoded again and must give back exactly the original bytes.
TEST(ShellCore, DocumentsComeBackByteForByte) {
    const QByteArray cp1252("' Temp\xe9rature 25\xb0"
                            "C \xa9 Caf\xe9 \x80 \x81\r\nx = 1\r\n");
    const QByteArray utf8("' na\xc3\xafve \xe2\x9c\x93\nx VAR BYTE\n");
    const QByteArray bom("\xef\xbb\xbf' gr\xc3\xb6\xc3\x9f"
                         "e\r\n");
    struct {
        const char *what;
        QByteArray bytes;
        QString encoding;
        bool binary;
        QString text; // empty: not checked
    } cases[] = {
        {"Windows-1252 with CRLF", cp1252, "Windows-1252", false,
         QString::fromUtf8(
             "' Temp\u00e9rature 25\u00b0C \u00a9 Caf\u00e9 \u20ac \u0081\r\nx = 1\r\n")},
        {"UTF-8", utf8, "UTF-8", false, QString::fromUtf8(utf8)},
        {"UTF-8 with BOM", bom, "UTF-8 BOM", false, QString::fromUtf8("' gr\u00f6\u00dfe\r\n")},
        {"plain ASCII", "END\r\n", "UTF-8", false, "END\r\n"},
        {"empty", "", "UTF-8", false, ""},
        {"NUL byte", QByteArray("abc\0def\r\n", 10), "UTF-8", true, {}},
        {"control bytes",
         QByteArray("\x01\x02\x03\x04\x05\x06"
                    "ab"),
         "UTF-8",
         true,
         {}},
        {"UTF-16",
         QByteArray("\xff\xfe"
                    "a\0b\0",
                    6),
         "Windows-1252",
         true,
         {}},
    };
    for (const auto &c : cases) {
        const TDecodedText d = DecodeDocument(c.bytes);
        EXPECT_EQ(d.Encoding.DisplayName(), c.encoding) << c.what;
        EXPECT_EQ(d.Binary, c.binary) << c.what;
        // A null text skips the check. The binary rows use {}, while the "empty" row's "" is not
        // null, so its empty text is still compared.
        if (!c.text.isNull()) {
            EXPECT_EQ(d.Text, c.text) << c.what;
        }
        // Binary results are never encoded again, so only text rows take part in the round trip.
        if (c.binary)
            continue;
        QByteArray back;
        ASSERT_TRUE(EncodeDocument(d.Text, d.Encoding, back)) << c.what;
        EXPECT_EQ(back, c.bytes) << c.what;
    }
    // The same bytes in another code page the user chose.
    const TDecodedText cz = DecodeDocument("p\xf8\xedli\x9a \xe8", "windows-1250", true);
    EXPECT_EQ(cz.Text, QString::fromUtf8("p\u0159\u00edli\u0161 \u010d"));
    EXPECT_EQ(cz.Encoding.DisplayName(), QStringLiteral("Windows-1250"));
    const TDecodedText forcedUtf8 = DecodeDocument("caf\xc3\xa9", "windows-1252", true);
    EXPECT_EQ(forcedUtf8.Text, QString::fromUtf8("caf\u00c3\u00a9"))
        << "valid UTF-8 read as the chosen code page";
    // With no page chosen, plain ASCII with CRLF is reported as UTF-8.
    EXPECT_EQ(DecodeDocument("a\r\nb").Encoding.DisplayName(), QStringLiteral("UTF-8"));

    // A character the code page cannot hold is named, and nothing is produced.
    QByteArray out("x");
    QString bad;
    EXPECT_FALSE(EncodeDocument(QString::fromUtf8("ok \u00e9 \u03a9 \U0001F600"),
                                TTextEncoding::Page("windows-1252"), out, &bad));
    // Only the first character the page cannot hold is reported. The é fits Windows-1252, the Ω
    // does not, and the emoji after it goes unnamed.
    EXPECT_EQ(bad, QString::fromUtf8("\u03a9"));
    EXPECT_TRUE(out.isEmpty());
    // A character beyond the basic plane is reported whole, not as one half of a surrogate pair.
    EXPECT_FALSE(EncodeDocument(QString::fromUtf8("\U0001F600"),
                                TTextEncoding::Page("windows-1252"), out, &bad));
    EXPECT_EQ(bad, QString::fromUtf8("\U0001F600"));

    struct {
        QByteArray bytes;
        int eol;
    } eols[] = {{"a\r\nb\n", 0}, {"a\rb", 1}, {"a\nb\r\n", 2}, {"none", 7}, {"", 7}};
    for (const auto &e : eols)
        EXPECT_EQ(DetectLineEnding(e.bytes, 7), e.eol) << e.bytes.constData();
}

TEST(ShellCore, AtomicWriteKeepsBytesPermissionsAndNeverTruncates) {
    QTemporaryDir dir;
    const QString f = dir.path() + "/Mes programmes/\u00e9t\u00e9 caf\u00e9.bas";
    const QByteArray latin("x = 1 ' caf\xe9 \xb0\r\n", 17);
    WriteFile(f, latin);
    // The owner execute bit makes the mode unusual, so keeping it shows the rewrite carries the
    // permissions over.
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ExeOwner;
    ASSERT_TRUE(QFile::setPermissions(f, perms));
    TDecodedText d;
    QString err;
    ASSERT_TRUE(ReadDocumentFile(f, d, err));
    EXPECT_EQ(d.Encoding, TTextEncoding::Page("windows-1252"));
    // Writing uses the encoding the file was read with, so the bytes the user did not touch come
    // back unchanged.
    ASSERT_TRUE(WriteTextFileAtomic(f, d.Text + "y = 2\r\n", d.Encoding, err));
    EXPECT_EQ(ReadFile(f), latin + "y = 2\r\n")
        << "bytes the user did not touch come back unchanged";
    EXPECT_EQ(QFile::permissions(f) & 0x7077, perms & 0x7077) << "the file keeps its permissions";

    // A character the file's encoding cannot hold: nothing is written.
    EXPECT_FALSE(WriteTextFileAtomic(f, d.Text + QString::fromUtf8("\u03a9"), d.Encoding, err));
    // The error names the failing character by its code point in lower-case hex.
    EXPECT_TRUE(err.contains("U+03a9")) << err.toStdString();
    EXPECT_EQ(ReadFile(f), latin + "y = 2\r\n");

    // A write whose replacement step fails is reported and leaves what was there.
    TTextEncoding e8;
    // A folder with content stands where the file should go, so the replacing step must fail, and
    // the folder and its content must survive.
    const QString occupied = dir.path() + "/occupied.bas";
    QDir().mkpath(occupied + "/inside");
    err.clear();
    EXPECT_FALSE(WriteTextFileAtomic(occupied, "text\n", e8, err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_TRUE(QFileInfo(occupied + "/inside").isDir());

    // A write that cannot complete leaves the old file whole.
    const QString ro = dir.path() + "/ro";
    QDir().mkpath(ro);
    const QString g = ro + "/keep.bas";
    WriteFile(g, "original\n");
    // The folder is left readable and searchable but not writable, so the write cannot complete
    // there. Write access is given back before the checks so that the temporary folder can still
    // be removed.
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool wrote = WriteTextFileAtomic(g, "replacement\n", e8, err);
    QFile::setPermissions(ro,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!wrote) {
        EXPECT_FALSE(err.isEmpty());
        EXPECT_EQ(ReadFile(g), QByteArray("original\n"));
    } else {
        // The test is skipped rather than failed when the process can write in spite of the
        // folder's mode.
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
}

TEST(ShellCore, ExportsWriteShownTokenTexts) {
    TSynPICBasic hl;
    hl.SetKeywordCase(kcUpper);
    // The hook changes how an identifier is shown. The export must write the shown text, here
    // "MyVar", and never the source spelling "myvar".
    hl.SetIdentifierHook([](std::string_view t, std::string &shown) {
        if (t == "myvar") {
            shown = "MyVar";
            return true;
        }
        return false;
    });
    const QString text = "pause 100 ' <note>\nmyvar = 1\n";
    // ExportDocument is given the BASIC highlighter or the assembler one, with the other passed as
    // null, plus the name used as the HTML title.
    const QString html =
        QString::fromUtf8(ExportDocument(TExportFormat::Html, text, &hl, nullptr, "my.htm"));
    EXPECT_TRUE(html.contains("<title>my.htm</title>"));
    EXPECT_TRUE(html.contains(">PAUSE<")) << html.toStdString();
    EXPECT_TRUE(html.contains("MyVar"));
    EXPECT_FALSE(html.contains("myvar"));
    // Comment text is HTML-escaped, so the angle brackets of "<note>" do not become markup.
    EXPECT_TRUE(html.contains("&lt;note&gt;"));
    EXPECT_TRUE(html.contains("<font color=\"#008000\"><i>")) << "comments green and italic";
    const QString rtf =
        QString::fromLatin1(ExportDocument(TExportFormat::Rtf, text, &hl, nullptr, ""));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains(" PAUSE}"));
    // The RTF colour table carries the same green that the HTML export uses for comments.
    EXPECT_TRUE(rtf.contains("\\red0\\green128\\blue0;"));

    TSynPicASM as;
    as.SetKeywordCase(kcUpper);
    const QString asmHtml = QString::fromUtf8(
        ExportDocument(TExportFormat::Html, "  movwf PORTB ; x\n", nullptr, &as, "a"));
    EXPECT_TRUE(asmHtml.contains("MOVWF"));
}

// The rows show how a name in a compiler message is looked up. A relative name is tried under the
// document folder, keeping its sub-folder and accepting backslashes, and then under the compiler
// folder. A bare file name in the compiler folder is the last resort. An absolute name is checked
// only where it points, and an empty or unfound name gives an empty string.
TEST(ShellCore, TheFileOfACompilerMessage) {
    QTemporaryDir dir;
    const QString doc = dir.path() + "/proj", comp = dir.path() + "/pbp";
    WriteFile(doc + "/lib/sub.bas", "x");
    WriteFile(doc + "/sub.bas", "x");
    WriteFile(doc + "/main.bas", "x");
    WriteFile(comp + "/modedefs.bas", "x");
    WriteFile(comp + "/inc/dev.bas", "x");
    struct Case {
        QString name, expected;
    } cases[] = {
        {"lib/sub.bas", doc + "/lib/sub.bas"},  // the sub-folder is kept
        {"lib\\sub.bas", doc + "/lib/sub.bas"}, // as a Windows program writes it
        {doc + "/lib/sub.bas", doc + "/lib/sub.bas"},
        {"sub.bas", doc + "/sub.bas"},
        {"inc/dev.bas", comp + "/inc/dev.bas"},         // below the compiler folder
        {"other/modedefs.bas", comp + "/modedefs.bas"}, // bare name as the last resort
        {doc + "/gone/sub.bas", ""},                    // an absolute name is taken as it is
        {"", ""},
        {"nothere.bas", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindNearFile(c.name, doc + "/", comp), c.expected) << c.name.toStdString();
}
