// Generator descriptors: discovery below CodeGenerators, parsing and lookups.
#include "QuintorTestUtil.h"
#include "cLanguage.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quintor;

namespace {
// Each test gets a fresh temporary folder, which is passed to Load as the program folder; gen
// builds paths below its CodeGenerators subfolder.
class LanguageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString gen(const QString &rel) { return dir.path() + "/CodeGenerators/" + rel; }
};

// Describes a device generator with keys in mixed case. Two of its device entries carry the
// default marker in different case, so the test can check that the first marked entry wins.
const QByteArray kDevice = "[language]\n"
                           "type=USBDevice\n"
                           "DISPLAYNAME=Device A\n"
                           "exename=a/devA\n"
                           "TargetFolder=FW\n"
                           "ServiceInterrupt=1\n"
                           "[Device_List]\n"
                           "18F2550=\n"
                           "18F4550=DefaultItem\n"
                           "18F2455=defaultitem\n";
} // namespace

TEST_F(LanguageTest, NestedFoldersMixedCaseKeysAndDroppedDescriptors) {
    // This descriptor sits under "a/", and the test expects it as Item(0), ahead of the one under
    // "b/c/d/".
    ASSERT_TRUE(WriteText(gen("a/deva.ini"), kDevice));
    // Found at depth three, upper-case extension.
    ASSERT_TRUE(WriteText(gen("b/c/d/generator.INI"),
                          "[LANGUAGE]\nType=Host\nDisplayName=Host B\nExeName=b/hostB\n"
                          "TargetFolder=VB\nServiceInterrupt=1\nTrayApplication=1\n"));
    // A device generator without a device list is dropped.
    ASSERT_TRUE(WriteText(
        gen("e/nolist.ini"),
        "[LANGUAGE]\nType=usbdevice\nDisplayName=No list\nExeName=e/x\nTargetFolder=F\n"));
    // Unknown kind, missing texts, not an .ini at all.
    ASSERT_TRUE(
        WriteText(gen("f/other.ini"),
                  "[LANGUAGE]\nType=firmware\nDisplayName=Other\nExeName=f/x\nTargetFolder=F\n"));
    // This descriptor has no TargetFolder key, and the test expects it to be dropped.
    ASSERT_TRUE(WriteText(gen("g/notarget.ini"),
                          "[LANGUAGE]\nType=host\nDisplayName=NoTarget\nExeName=g/x\n"));
    // The contents are valid, but the ".txt" extension keeps this file from being read.
    ASSERT_TRUE(WriteText(gen("h/readme.txt"),
                          "[LANGUAGE]\nType=host\nDisplayName=Txt\nExeName=x\nTargetFolder=T\n"));

    TLanguage lang;
    lang.Load(dir.path());
    // Only a/deva.ini and b/c/d/generator.INI pass, so exactly two items are expected.
    ASSERT_EQ(lang.Count(), 2);

    const TLanguageItem &dev = lang.Item(0);
    EXPECT_EQ(dev.Kind, TLanguageKind::UsbDevice);
    EXPECT_EQ(dev.DisplayName, "Device A");
    EXPECT_EQ(dev.ExeName, "a/devA");
    EXPECT_EQ(dev.TargetFolder, "FW");
    EXPECT_TRUE(dev.ServiceInterrupt);
    EXPECT_EQ(dev.Devices, QStringList({"18F2550", "18F4550", "18F2455"}));
    EXPECT_EQ(dev.DefaultDevice, "18F4550"); // the first "defaultitem", any case

    const TLanguageItem &host = lang.Item(1);
    EXPECT_EQ(host.Kind, TLanguageKind::Host);
    EXPECT_TRUE(host.TrayApplication);
    EXPECT_FALSE(host.ServiceInterrupt); // read for device generators only
    EXPECT_TRUE(host.Devices.isEmpty());

    // The list starts with a stale entry, which shows that Names replaces the list rather than
    // appending to it.
    QStringList names{"stale"};
    lang.Names(TLanguageKind::UsbDevice, names);
    EXPECT_EQ(names, QStringList({"Device A"}));
    lang.Names(TLanguageKind::Host, names);
    EXPECT_EQ(names, QStringList({"Host B"}));
    // No item has kind None, so the list comes back empty.
    lang.Names(TLanguageKind::None, names);
    EXPECT_TRUE(names.isEmpty());
}

// Both generators are hosts, and their display names differ only in case.
TEST_F(LanguageTest, LookupsIgnoreCaseAndReturnTheFirstFound) {
    ASSERT_TRUE(
        WriteText(gen("1/one.ini"),
                  "[LANGUAGE]\nType=host\nDisplayName=Same\nExeName=1/One\nTargetFolder=A\n"));
    ASSERT_TRUE(
        WriteText(gen("2/two.ini"),
                  "[LANGUAGE]\nType=host\nDisplayName=SAME\nExeName=2/two\nTargetFolder=B\n"));
    TLanguage lang;
    lang.Load(dir.path());
    ASSERT_EQ(lang.Count(), 2);
    const TLanguageItem *found = lang.FindByDisplayName("same");
    ASSERT_NE(found, nullptr);
    // TargetFolder "A" identifies the descriptor under "1/", so the first one loaded is returned.
    EXPECT_EQ(found->TargetFolder, "A");
    EXPECT_EQ(lang.FindByDisplayName("other"), nullptr);
    // ExeName lookup also ignores case: "1/ONE" matches "1/One".
    EXPECT_EQ(lang.DisplayNameForExe("1/ONE"), "Same");
    EXPECT_EQ(lang.DisplayNameForExe("2/TWO"), "SAME");
    // With no match, the result is an empty string rather than an error.
    EXPECT_EQ(lang.DisplayNameForExe("3/three"), "");
}

TEST_F(LanguageTest, MissingFolderOrFileYieldsNothing) {
    TLanguage lang;
    // A folder that does not exist leaves the list empty.
    lang.Load(dir.path() + "/nowhere");
    EXPECT_EQ(lang.Count(), 0);
    TLanguageItem item;
    EXPECT_FALSE(item.LoadFromFile(dir.path() + "/gone.ini"));
}

// This test has no fixture and reads the descriptors shipped in the build output folder.
TEST(ShippedDescriptors, HostgenAndPbpgenAreFound) {
    TLanguage lang;
    lang.Load(QuintorOutFolder());
    const TLanguageItem *host = nullptr, *device = nullptr;
    for (int i = 0; i < lang.Count(); ++i) {
        if (lang.Item(i).ExeName == "hostgen/hostgen")
            host = &lang.Item(i);
        if (lang.Item(i).ExeName == "pbpgen/pbpgen")
            device = &lang.Item(i);
    }
    ASSERT_NE(host, nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(host->Kind, TLanguageKind::Host);
    EXPECT_EQ(device->Kind, TLanguageKind::UsbDevice);
    EXPECT_EQ(device->Devices, QStringList({"18F2455", "18F2550", "18F4455", "18F4550"}));
    EXPECT_EQ(device->DefaultDevice, "18F4550");
    EXPECT_TRUE(device->ServiceInterrupt);
    // The device and host projects must be written to different subfolders.
    EXPECT_NE(device->TargetFolder, host->TargetFolder);
}
