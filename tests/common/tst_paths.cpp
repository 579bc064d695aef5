/*
 * Tests path string helpers on literal strings and file-system helpers inside a temporary folder.
 * Each file-system case builds its files first, then checks the result against what is now on
 * disk.
 */
#include "cFolders.h"
#include "cPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmar;

namespace {
// Creates the parent folders first so deep paths can be written; the ASSERT returns only from this
// helper.
void touch(const QString &path, const QByteArray &data = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}
} // namespace

TEST(Paths, StringRules) {
    struct Case {
        QString in, stripExt, changed;
    };
    // StripExtension cuts at the last dot even inside a folder name ("/a.dir/noext" gives "/a")
    // and gives empty without a dot; ChangeExtension appends when the file name has none.
    const Case cases[] = {
        {"C:\\pbp\\blink.bas", "C:\\pbp\\blink", "C:\\pbp\\blink.hex"},
        {"/home/u/my.prog.bas", "/home/u/my.prog", "/home/u/my.prog.hex"},
        {"noext", "", "noext.hex"},
        {"/a.dir/noext", "/a", "/a.dir/noext.hex"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StripExtension(c.in), c.stripExt) << c.in.toStdString();
        EXPECT_EQ(ChangeExtension(c.in, ".hex"), c.changed) << c.in.toStdString();
    }
    // Trailing separators of either kind go, but a lone root "/" stays.
    EXPECT_EQ(StripTrailingBackslashes("C:\\pbp\\\\"), "C:\\pbp");
    EXPECT_EQ(StripTrailingBackslashes("/tmp/x//"), "/tmp/x");
    EXPECT_EQ(StripTrailingBackslashes("/"), "/");
    EXPECT_EQ(IntToBin(5, 8), "00000101");
    // The width is only a minimum: 0x1FF needs 9 digits, more than 4.
    EXPECT_EQ(IntToBin(0x1FF, 4), "111111111");
    EXPECT_EQ(BinToHex("11111111"), "FF");
    EXPECT_EQ(BinToHex("1010"), "A");
    // A digit other than 0 or 1, or no digits at all, gives an empty result.
    EXPECT_EQ(BinToHex("102"), "");
    EXPECT_EQ(BinToHex(""), "");
    // Tab and the accented letter become dots; '~' is printable and stays.
    EXPECT_EQ(ReplaceNonPrintable(QString("a\tb") + QChar(0xE9) + "c~"), "a.b.c~");
    EXPECT_EQ(ExtractFileName("/x/y/z.bas"), "z.bas");
    EXPECT_EQ(ExtractFilePath("/x/y/z.bas"), "/x/y/");
    EXPECT_EQ(ExtractFileExt("/x.y/z"), "");
}

TEST(Paths, FileSystemRules) {
    QTemporaryDir tmp;
    const QString d = tmp.path();
    EXPECT_EQ(UniqueFileName(d, "VLXMonitor.bas"), "VLXMonitor.bas");
    touch(d + "/VLXMonitor.bas");
    // Each clash adds a "1" before the extension: with VLXMonitor1.bas also taken the next name is
    // VLXMonitor11.bas.
    EXPECT_EQ(UniqueFileName(d, "VLXMonitor.bas"), "VLXMonitor1.bas");
    touch(d + "/VLXMonitor1.bas");
    EXPECT_EQ(UniqueFileName(d, "VLXMonitor.bas"), "VLXMonitor11.bas");

    // A missing file and a folder both read as size 0.
    EXPECT_EQ(FileSizeOf(d + "/missing"), 0);
    touch(d + "/five", "12345");
    EXPECT_EQ(FileSizeOf(d + "/five"), 5);
    EXPECT_EQ(FileSizeOf(d), 0);

    QDir().mkpath(d + "/Inc");
    // The list is split on ';' and searched in order: the first folder that exists wins, although
    // x.bas was never created; with no such folder the result is empty.
    EXPECT_EQ(FindInFolderList("x.bas", d + "/nothere;" + d + "/Inc;" + d), d + "/Inc/x.bas");
    EXPECT_EQ(FindInFolderList("x.bas", d + "/nothere"), "");

    QDir().mkpath(d + "/MixedCase/Sub");
    touch(d + "/MixedCase/Sub/File.BAS");
    // Each part of the path takes the spelling it has on disk.
    EXPECT_EQ(TrueCasePath(d + "/mixedcase/SUB/file.bas"), d + "/MixedCase/Sub/File.BAS");
}

TEST(Folders, SampleCopyNeverOverwrites) {
    QTemporaryDir tmp;
    const QString shared = tmp.path() + "/shared", docs = tmp.path() + "/docs";
    touch(shared + "/samples/blink.bas", "new");
    touch(shared + "/samples/deep/serial.bas", "new");
    touch(shared + "/samples/readme.txt", "not a source");
    touch(shared + "/icdsamples/icd.bas", "new");
    touch(docs + "/Samples/blink.bas", "user edited");
    // Only .bas files are copied, into Samples and ICDSamples; the user's blink.bas is skipped, so
    // the count is 2 (serial.bas and icd.bas), and a second run copies nothing.
    EXPECT_EQ(CopySampleTrees(shared, docs), 2);
    QFile f(docs + "/Samples/blink.bas");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "user edited");
    EXPECT_TRUE(QFile::exists(docs + "/Samples/deep/serial.bas"));
    EXPECT_TRUE(QFile::exists(docs + "/ICDSamples/icd.bas"));
    EXPECT_FALSE(QFile::exists(docs + "/Samples/readme.txt"));
    EXPECT_EQ(CopySampleTrees(shared, docs), 0);
}

TEST(Folders, PrivateTempFolderIsOwnerOnly) {
    const QString dir = MakePrivateTempFolder("velmar");
    ASSERT_FALSE(dir.isEmpty());
    const auto perms = QFileInfo(dir).permissions();
    // Others may neither read nor write and the group may not write.
    EXPECT_FALSE(perms &
                 (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::WriteGroup));
    // The folder is not under a QTemporaryDir, so the test removes it itself.
    EXPECT_TRUE(QDir(dir).removeRecursively());
}
