// The platform policy as this (POSIX) build applies it: programs without a
// suffix, "/" between folders, file names that tell case apart, and Windows
// program names recognised on their own.
#include "cPlatform.h"

#include <gtest/gtest.h>

TEST(Platform, PosixNamesAndSeparators) {
    if (velmar::kWindows)
        GTEST_SKIP() << "the POSIX policy";
    EXPECT_EQ(velmar::ExeSuffix(), QString());
    EXPECT_EQ(velmar::ExecutableName("vxloader"), "vxloader");
    EXPECT_EQ(velmar::NativeSeparator(), QLatin1Char('/'));
    EXPECT_EQ(velmar::NativeSep(), "/");
    EXPECT_EQ(velmar::PathCase(), Qt::CaseSensitive);
    EXPECT_TRUE(velmar::SamePathName("/opt/PBP", "/opt/PBP"));
    EXPECT_FALSE(velmar::SamePathName("/opt/PBP", "/opt/pbp"));
    EXPECT_EQ(velmar::FoldPathCase("/home/Me/Source"), "/home/Me/Source");
}

TEST(Platform, WindowsProgramNames) {
    const struct {
        const char *name;
        bool windows;
    } cases[] = {
        {"pbpx.exe", true}, {"C:\\PBP\\PBPX.EXE", true}, {"mplab.Exe", true}, {"pbpx", false},
        {"exe", false},     {"pbpx.exe.bak", false},     {"pbpxexe", false},  {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(velmar::IsWindowsProgramName(c.name), c.windows) << c.name;
    EXPECT_EQ(velmar::WindowsExeSuffix(), ".exe");
}
