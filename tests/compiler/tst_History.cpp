// TCompilerHistory and the options' ListCompilers / SwitchCompiler.
#include "TestUtil.h"
#include "cCompilerOptions.h"
#include "cSettings.h"
#include <gtest/gtest.h>

using namespace velmar;

using namespace testutil;
using namespace quillpad;

namespace {
// The history key is removed before and after each test, so recorded versions never pass from one
// test to the next.
struct HistoryTest : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        TRegistry reg;
        reg.DeleteKey(TCompilerHistory::KeyPath);
        reg.Sync();
    }
    // Creates a one-byte file, with any missing parent folders, and returns its path.
    QString File(const QString &name) {
        WriteFile(dir.path() + "/" + name, "x");
        return dir.path() + "/" + name;
    }
};
} // namespace

// A version is accepted only once: a second path for it, even spelled "V3.1", is refused and the
// first path is kept. A blank version, or a path to a file that does not exist, is also refused.
// FileNameOf gives an empty string for an unknown version.
TEST_F(HistoryTest, RecordKeepsTheFirstFolderAndRefusesEmptyOrMissing) {
    TCompilerHistory h;
    const QString a = File("a/pbpx.exe"), b = File("b/pbpx.exe");
    EXPECT_TRUE(h.Record("3.0.7.4", a));
    EXPECT_FALSE(h.Record("3.0.7.4", b));
    EXPECT_TRUE(h.Record("v3.1", a));
    EXPECT_FALSE(h.Record("V3.1", b));
    EXPECT_FALSE(h.Record("  ", b));
    EXPECT_FALSE(h.Record("3.1.0.0", dir.path() + "/missing.exe"));
    EXPECT_EQ(h.FileNameOf("3.0.7.4"), a);
    EXPECT_EQ(h.FileNameOf("9.9"), "");
}

TEST_F(HistoryTest, SaveDropsVanishedExecutablesAndLoadStopsAtAGap) {
    TCompilerHistory h;
    const QString a = File("a/pbpx.exe"), b = File("b/pbpx.exe"), c = File("c/pbpx.exe");
    h.Record("1.0", a);
    h.Record("2.0", b);
    h.Record("3.0", c);
    QFile::remove(b);
    QStringList v;
    // Versions lists only entries whose file still exists, and Save writes only those, so loading
    // back gives two names with their paths in the same order.
    h.Versions(v);
    EXPECT_EQ(v, (QStringList{"1.0", "3.0"}));
    h.Save();
    TCompilerHistory l;
    l.Load();
    EXPECT_EQ(l.Names, (QStringList{"1.0", "3.0"}));
    EXPECT_EQ(l.FileNames, (QStringList{a, c}));

    TRegistry reg;
    reg.DeleteKey(TCompilerHistory::KeyPath);
    ASSERT_TRUE(reg.OpenKey(TCompilerHistory::KeyPath, true));
    // Entries are stored as Name_i and Filename_i with index 2 absent; Load reads from 0 upward
    // and stops at the first gap, so v3 is never reached.
    for (int i : {0, 1, 3}) {
        reg.WriteString(QString("Name_%1").arg(i), QString("v%1").arg(i));
        reg.WriteString(QString("Filename_%1").arg(i), a);
    }
    reg.Sync();
    l.Load();
    EXPECT_EQ(l.Names, (QStringList{"v0", "v1"}));
}

TEST_F(HistoryTest, ListAndSwitchCompilers) {
    QTemporaryDir app;
    // compiler.txt in the application folder names the executable to look for, and each folder's
    // script prints a line from which the version number is taken.
    WriteFile(app.path() + "/compiler.txt", "fakepbp\n");
    const QString one = dir.path() + "/one", two = dir.path() + "/two";
    QDir().mkpath(one);
    QDir().mkpath(two);
    WriteScript(one, "fakepbp", "echo 'Fake 2.6.0.1'");
    WriteScript(two, "fakepbp", "echo 'Fake 3.0.7.4'");
    TCompilerOptions o;
    o.ApplicationFolder = app.path();
    // Both folders are set in turn, so both are known, and the last one set, one, is current.
    o.SetCompilerFolder(two);
    o.SetCompilerFolder(one);
    QList<TCompilerOptions::TCompilerEntry> list;
    o.ListCompilers(list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Version, "3.0.7.4");
    EXPECT_FALSE(list[0].Current);
    EXPECT_EQ(list[1].Version, "2.6.0.1");
    EXPECT_TRUE(list[1].Current);

    // SwitchCompiler returns true only when it changes the compiler: the current version and an
    // unknown version both give false and leave Path as it was.
    EXPECT_FALSE(o.SwitchCompiler("2.6.0.1")); // the current one: nothing changes
    EXPECT_EQ(o.Path, one);
    EXPECT_FALSE(o.SwitchCompiler("9.9.9.9"));
    EXPECT_TRUE(o.SwitchCompiler("3.0.7.4"));
    EXPECT_EQ(o.Path, two);
    EXPECT_EQ(o.Version, "3.0.7.4");

    // A deleted executable is no longer listed.
    QFile::remove(one + "/fakepbp");
    // Once its executable is deleted, a version drops out of the list and can no longer be
    // switched to.
    o.ListCompilers(list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Version, "3.0.7.4");
    EXPECT_FALSE(o.SwitchCompiler("2.6.0.1"));
}
