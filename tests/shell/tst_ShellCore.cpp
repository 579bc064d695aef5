// Shell rules without windows: captions, history, start-up files, command line,
// registry values, editor options, file header, atomic writes, exports.
#include "ShellTestUtil.h"
#include "cExporter.h"
#include "cShellCore.h"

#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace shelltest;

TEST(ShellCore, TabCaptions) {
    struct {
        const char *file, *opened, *savedAs;
    } cases[] = {
        {"/p/readme", "readme", "readme"},
        {"/p/my.prog.bas", "my", "my.prog"},
        {"/p/blink.bas", "blink", "blink"},
        {"Untitled.bas", "Untitled", "Untitled"},
        {"/p.d/x.y/a.b.c.inc", "a", "a.b.c"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CaptionOnOpen(QString::fromLatin1(c.file)), QString::fromLatin1(c.opened)) << c.file;
        EXPECT_EQ(CaptionAfterSaveAs(QString::fromLatin1(c.file)), QString::fromLatin1(c.savedAs)) << c.file;
    }
}

TEST(ShellCore, HistoryKeepsSixMostRecentWithoutDuplicates) {
    TFileHistory h;
    for (int i = 1; i <= 7; ++i)
        h.Add(QStringLiteral("/f%1").arg(i));
    EXPECT_EQ(h.Items(), (QStringList{"/f7", "/f6", "/f5", "/f4", "/f3", "/f2"}));
    h.Add(QStringLiteral("/f4"));
    EXPECT_EQ(h.Items(), (QStringList{"/f4", "/f7", "/f6", "/f5", "/f3", "/f2"}));
    // Names are compared as strings: another letter case is another entry.
    h.Add(QStringLiteral("/F4"));
    EXPECT_EQ(h.Items().first(), QStringLiteral("/F4"));
    EXPECT_EQ(h.Items().count(QStringLiteral("/f4")), 1);
}

TEST(ShellCore, StartupFiles) {
    QTemporaryDir dir;
    const QString d = dir.path();
    EXPECT_EQ(ReadDefaultTarget(d), QStringLiteral("16F628A"));
    EXPECT_EQ(ReadAssemblerExtensions(d), (QStringList{"asm", "lst"}));
    WriteFile(d + "/default.ini", "");
    EXPECT_EQ(ReadDefaultTarget(d), QStringLiteral("16F628A"));
    WriteFile(d + "/default.ini", "  18f4550 \r\n16F84\r\n");
    EXPECT_EQ(ReadDefaultTarget(d), QStringLiteral("18F4550"));
    WriteFile(d + "/asm.ini", "' comment line\r\n  LST \r\n\r\nasm\r\n   \r\ninc ' not this\r\nS\r\n");
    EXPECT_EQ(ReadAssemblerExtensions(d), (QStringList{"asm", "lst", "s"}));
}

TEST(ShellCore, CommandLineJoinsArgumentsAndFindsFloppySwitch) {
    bool floppy = false;
    EXPECT_EQ(JoinCommandLine({"/home/me/My", "Projects/blink.bas"}, floppy), QStringLiteral("/home/me/My Projects/blink.bas"));
    EXPECT_FALSE(floppy);
    EXPECT_EQ(JoinCommandLine({" -W "}, floppy), QStringLiteral("-W"));
    EXPECT_TRUE(floppy);
}

TEST(ShellCore, MainWindowSettingsDefaultsAndRoundTrip) {
    ClearSettings();
    TMainWindowSettings s;
    s.Load(1600, 1200);
    EXPECT_TRUE(s.FirstStart);
    EXPECT_TRUE(s.Maximized);
    EXPECT_TRUE(s.LargeIcons && s.LockToolbar && s.LargeTabs);
    EXPECT_FALSE(s.DesaturateIcons);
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
    EXPECT_FALSE(r.FirstStart);
    EXPECT_FALSE(r.Maximized);
    EXPECT_EQ(QRect(r.Left, r.Top, r.Width, r.Height), QRect(11, 22, 333, 444));
    EXPECT_FALSE(r.LargeTabs);
    EXPECT_EQ(r.History, (QStringList{"/a.bas", "/b.bas"}));
    EXPECT_EQ(r.CurrentFilename, QStringLiteral("/b.bas"));
    EXPECT_EQ(r.Target, QStringLiteral("16F877A"));
    EXPECT_EQ(r.FileItems, QStringList{"/z.bas"});
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TMainWindowSettings::RootKey + "\\Editor", false));
    EXPECT_EQ(reg.ReadStringDef("LastFile", ""), QStringLiteral("/b.bas"));
    ClearSettings();
}

TEST(ShellCore, AtomicWriteKeepsBytesAndNeverTruncates) {
    QTemporaryDir dir;
    const QString f = dir.path() + "/latin.bas";
    const QByteArray latin("x = 1 ' caf\xe9 \xb0\r\n", 17);
    WriteFile(f, latin);
    QString text, err;
    TTextEncoding enc;
    ASSERT_TRUE(ReadTextFile(f, text, enc, err));
    EXPECT_EQ(enc, TTextEncoding::Latin1);
    ASSERT_TRUE(WriteTextFileAtomic(f, text, enc, err));
    EXPECT_EQ(ReadFile(f), latin) << "bytes the user did not touch come back unchanged";

    // A write whose replacement step fails is reported and leaves what was there.
    const QString occupied = dir.path() + "/occupied.bas";
    QDir().mkpath(occupied + "/inside");
    TTextEncoding e8 = TTextEncoding::Utf8;
    err.clear();
    EXPECT_FALSE(WriteTextFileAtomic(occupied, "text\n", e8, err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_TRUE(QFileInfo(occupied + "/inside").isDir());

    // A write that cannot complete leaves the old file whole.
    const QString ro = dir.path() + "/ro";
    QDir().mkpath(ro);
    const QString g = ro + "/keep.bas";
    WriteFile(g, "original\n");
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TTextEncoding u = TTextEncoding::Utf8;
    const bool wrote = WriteTextFileAtomic(g, "replacement\n", u, err);
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!wrote) {
        EXPECT_FALSE(err.isEmpty());
        EXPECT_EQ(ReadFile(g), QByteArray("original\n"));
    } else {
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
}

TEST(ShellCore, ExportsWriteShownTokenTexts) {
    TSynPICBasic hl;
    hl.SetKeywordCase(kcUpper);
    hl.SetIdentifierHook([](std::string_view t, std::string &shown) {
        if (t == "myvar") {
            shown = "MyVar";
            return true;
        }
        return false;
    });
    const QString text = "pause 100 ' <note>\nmyvar = 1\n";
    const QString html = QString::fromUtf8(ExportDocument(TExportFormat::Html, text, &hl, nullptr, "my.htm"));
    EXPECT_TRUE(html.contains("<title>my.htm</title>"));
    EXPECT_TRUE(html.contains(">PAUSE<")) << html.toStdString();
    EXPECT_TRUE(html.contains("MyVar"));
    EXPECT_FALSE(html.contains("myvar"));
    EXPECT_TRUE(html.contains("&lt;note&gt;"));
    EXPECT_TRUE(html.contains("<font color=\"#008000\"><i>")) << "comments green and italic";
    const QString rtf = QString::fromLatin1(ExportDocument(TExportFormat::Rtf, text, &hl, nullptr, ""));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains(" PAUSE}"));
    EXPECT_TRUE(rtf.contains("\\red0\\green128\\blue0;"));

    TSynPicASM as;
    as.SetKeywordCase(kcUpper);
    const QString asmHtml = QString::fromUtf8(ExportDocument(TExportFormat::Html, "  movwf PORTB ; x\n", nullptr, &as, "a"));
    EXPECT_TRUE(asmHtml.contains("MOVWF"));
}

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
        {"lib/sub.bas", doc + "/lib/sub.bas"},   // the sub-folder is kept
        {"lib\\sub.bas", doc + "/lib/sub.bas"},  // as a Windows program writes it
        {doc + "/lib/sub.bas", doc + "/lib/sub.bas"},
        {"sub.bas", doc + "/sub.bas"},
        {"inc/dev.bas", comp + "/inc/dev.bas"},  // below the compiler folder
        {"other/modedefs.bas", comp + "/modedefs.bas"}, // bare name as the last resort
        {doc + "/gone/sub.bas", ""},             // an absolute name is taken as it is
        {"", ""},
        {"nothere.bas", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindNearFile(c.name, doc + "/", comp), c.expected) << c.name.toStdString();
}
