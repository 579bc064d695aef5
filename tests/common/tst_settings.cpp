/*
 * Exercises TRegistry, a key and value store addressed by backslash paths, under a private test
 * root. Reads report Ok, Missing or Unreadable separately, so a caller can tell an absent value
 * from one of the wrong type. Key paths and value names match without regard to case, and value
 * names keep the order in which they were written. The last test checks that writes land in a
 * .conf file under XDG_CONFIG_HOME.
 */
#include "cSettings.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace velmar;

namespace {
const QString kRoot = "\\Software\\TenburyUK\\VelmarTest";
}

// Values written through one TRegistry are read through another opened with different letter case.
// "maybe" is no bool and "blink.bas" no integer, giving Unreadable, while an absent name gives
// Missing. ReadIntegerDef falls back to its default for an unreadable value.
TEST(Settings, MissingIsNotUnreadable) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot + "\\Options", true));
    reg.WriteString("Flag", "maybe");
    reg.WriteBool("On", true);
    reg.WriteInteger("Size", -42);
    reg.WriteString("Name", "blink.bas");
    reg.CloseKey();

    TRegistry r;
    ASSERT_TRUE(r.OpenKey("\\software\\tenburyuk\\VelmarTest\\OPTIONS", false));
    bool b = false;
    int i = 0;
    QString s;
    EXPECT_EQ(r.ReadBool("Flag", b), TReadResult::Unreadable);
    EXPECT_EQ(r.ReadBool("Nothing", b), TReadResult::Missing);
    EXPECT_EQ(r.ReadBool("on", b), TReadResult::Ok);
    EXPECT_TRUE(b);
    EXPECT_EQ(r.ReadInteger("size", i), TReadResult::Ok);
    EXPECT_EQ(i, -42);
    EXPECT_EQ(r.ReadInteger("Name", i), TReadResult::Unreadable);
    EXPECT_EQ(r.ReadString("NAME", s), TReadResult::Ok);
    EXPECT_EQ(s, "blink.bas");
    EXPECT_EQ(r.ReadIntegerDef("Flag", 7), 7);
}

// GetValueNames keeps write order, not sorted order: "10" comes before "2" and "zeta" before
// "alpha". Writing "ALPHA" overwrites "alpha" without adding a name, and DeleteValue also matches
// another spelling.
TEST(Settings, KeysOrderAndDeletion) {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(kRoot + "\\Absent", false));
    EXPECT_FALSE(reg.KeyExists(kRoot + "\\Absent"));

    ASSERT_TRUE(reg.OpenKey(kRoot + "\\FileItems", true));
    EXPECT_TRUE(reg.KeyExists(kRoot + "\\FileItems")); // exists once created, even empty
    for (const char *name : {"zeta", "alpha", "10", "2"})
        reg.WriteString(name, QString(name).toUpper());
    reg.WriteString("ALPHA", "again"); // same value, other spelling: no new entry
    EXPECT_EQ(reg.GetValueNames(), QStringList({"zeta", "alpha", "10", "2"}));
    EXPECT_TRUE(reg.DeleteValue("Zeta"));
    EXPECT_EQ(reg.GetValueNames(), QStringList({"alpha", "10", "2"}));
    reg.CloseKey();

    // Opening with create set makes the intermediate keys, so FileItems lists only its direct
    // child Deep.
    ASSERT_TRUE(reg.OpenKey(kRoot + "\\FileItems\\Deep\\Deeper", true));
    reg.WriteInteger("x", 1);
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(kRoot + "\\FileItems", false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList({"Deep"}));
    reg.CloseKey();

    // DeleteKey removes the whole subtree, given in another letter case.
    EXPECT_TRUE(reg.DeleteKey(kRoot + "\\fileitems"));
    EXPECT_FALSE(reg.KeyExists(kRoot + "\\FileItems"));
    EXPECT_FALSE(reg.KeyExists(kRoot + "\\FileItems\\Deep\\Deeper"));
}

TEST(Settings, WritesStayInsideTheRedirectedHome) {
    // The shared test main points HOME and XDG_CONFIG_HOME at a private folder.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot, true));
    reg.WriteBool("VLXFTU", false);
    // Sync forces the write to disk before the file named after the root key is looked for under
    // XDG_CONFIG_HOME.
    reg.Sync();
    const QString cfg = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(cfg.isEmpty());
    EXPECT_TRUE(QFile::exists(cfg + "/TenburyUK/VelmarTest.conf"));
}
