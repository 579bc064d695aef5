// TMPLAB: device codes, development mode, project file and template overrides.
#include "Util.h"
#include "cMPLAB.h"
#include "cProgrammer.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
using namespace quillpad;

// Device lookup trims the name and ignores case, so " 12c508 " and "16f84a" find their entries.
// Unknown names and the empty string give "0x0000".
TEST(MPLAB, BuiltInTables) {
    QTemporaryDir app;
    TMPLAB m(app.path());
    EXPECT_EQ(TMPLAB::BuiltInDeviceCount(), 154);
    EXPECT_EQ(TMPLAB::BuiltInTemplateLines(), 65);
    const QPair<QString, QString> cases[] = {{"16F877A", "0x877A"},  {"16f84a", "0x6F84"},
                                             {"18F25K20", "0x0000"}, {" 12c508 ", "0x2508"},
                                             {"14000", "0x4000"},    {"16F876A", "0x876A"},
                                             {"", "0x0000"}};
    for (const auto &c : cases)
        EXPECT_EQ(m.DeviceCode(c.first), c.second) << c.first.toStdString();
    // The template is loaded before it is read. Its first line is the section header and its last
    // line is the last of the 65 built-in lines.
    m.LoadTemplate();
    EXPECT_EQ(m.Template().first(), "[PROJECT]");
    EXPECT_EQ(m.Template().last(), "CodeCoverageReset=1");
}

TEST(MPLAB, DevelopmentMode) {
    // DevelopmentMode reads "mode=N" from the comma-separated ParameterText, ignoring spaces and
    // case. With no mode it is 1. A later mode replaces an earlier one ("mode=2, mode=5" gives 5),
    // and an unreadable value yields 1 even after a valid one ("mode=4,mode=?").
    const QPair<QString, int> cases[] = {{"maximize=true, start=true, mode=2", 2},
                                         {"", 1},
                                         {"maximize=true", 1},
                                         {"mode=x", 1},
                                         {"mode=2, mode=5", 5},
                                         {" MODE = 3 ", 3},
                                         {"mode=4,mode=?", 1}};
    for (const auto &c : cases) {
        // An empty folder is enough here, because only ParameterText feeds DevelopmentMode.
        TMPLAB m(QString{});
        m.ParameterText = c.first;
        EXPECT_EQ(m.DevelopmentMode(), c.second) << c.first.toStdString();
    }
}

TEST(MPLAB, ProjectFileBesideTheHexFile) {
    QTemporaryDir dir;
    // The hex file sits in a subfolder whose name has a space, to show the project goes beside it
    // with the same base name and a .pjt extension.
    const QString hex = dir.path() + "/My Projects/blink.hex";
    WriteFile(hex, ":00000001FF\n");
    TMPLAB m(dir.path());
    m.ParameterText = "maximize=true, start=false, mode=2";
    const QString project = m.WriteProject(hex, "16F877A");
    EXPECT_EQ(project, dir.path() + "/My Projects/blink.pjt");
    const QStringList lines = ReadLines(project);
    // No template file exists in the folder, so the project has exactly the 65 built-in template
    // lines.
    ASSERT_EQ(lines.size(), 65);
    // The Target line holds only the file name, not its folder. The mode comes from ParameterText,
    // and Processor comes from the device table.
    EXPECT_EQ(lines[1], "Target=blink.hex");
    EXPECT_EQ(lines[2], "Development_Mode=2");
    EXPECT_EQ(lines[3], "Processor=0x877A");
}

TEST(MPLAB, TemplateFilesReplaceTheBuiltInTables) {
    QTemporaryDir dir;
    // Four lines give three entries. The hex 0x1234 and the decimal 4660 both read back as
    // "0x1234", and a value that is not a number looks up as "0x0000".
    WriteFile(dir.path() + "/mplab-device.tpl",
              "16F84A = 0x1234\n18F4550=4660\nbad line\n16F88 = nope\n");
    // Each placeholder is replaced only at its first occurrence on a line. $target-device$ becomes
    // the device code rather than the device name, and $hex-filename$ becomes the bare file name.
    WriteFile(dir.path() + "/mplab.tpl",
              "[P]\nT=$hex-filename$\nD=$target-device$ $target-device$\n");
    TMPLAB m(dir.path());
    // Once the device template is loaded, the built-in table is no longer consulted at all.
    m.LoadDeviceCodes();
    EXPECT_EQ(m.DeviceCodeCount(), 3);
    EXPECT_EQ(m.DeviceCode("16f84a"), "0x1234");
    EXPECT_EQ(m.DeviceCode("18F4550"), "0x1234");
    EXPECT_EQ(m.DeviceCode("16F88"), "0x0000");
    EXPECT_EQ(m.DeviceCode("16F877A"), "0x0000"); // the built-in table is not consulted
    WriteFile(dir.path() + "/x.hex", "");
    const QString project = m.WriteProject(dir.path() + "/x.hex", "16F84A");
    EXPECT_EQ(ReadLines(project), (QStringList{"[P]", "T=x.hex", "D=0x1234 $target-device$"}));
}

TEST(MPLAB, ProgrammerStartsMplabWithTheProject) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/b.hex", ":00000001FF\n");
    TProgrammer p;
    p.ApplicationFolder = dir.path();
    // Add takes the display name, path, parameters and file name in that order. Here the mode is
    // written inside brackets.
    p.Add("MPLAB", "/opt/mplab", "[mode=3]", "MPLAB.EXE");
    ASSERT_TRUE(p.Select("MPLAB"));
    p.HexFile = dir.path() + "/b.hex";
    p.TargetDevice = "16F628";
    // For MPLAB, BuildParameters writes the project beside HexFile and returns its path after a
    // leading space.
    EXPECT_EQ(p.BuildParameters(), " " + dir.path() + "/b.pjt");
    const QStringList lines = ReadLines(dir.path() + "/b.pjt");
    EXPECT_TRUE(lines.contains("Processor=0x6628"));
    EXPECT_TRUE(lines.contains(
        "Development_Mode=1")); // the mode stands inside the brackets, which are dropped

    // UpdateCurrent replaces the path, file name and parameters of the selected entry. Each
    // BuildParameters call rewrites the project, so the unbracketed mode=3 now reaches it.
    p.UpdateCurrent("/opt/mplab", "mplab.exe", "mode=3");
    p.BuildParameters();
    EXPECT_TRUE(ReadLines(dir.path() + "/b.pjt").contains("Development_Mode=3"));
}
