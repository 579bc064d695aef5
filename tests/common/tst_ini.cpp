/*
 * Tests the ini reader on text given in memory, then an in-place update of a file on disk that
 * must keep its comments, line endings and key spelling.
 */
#include "cIniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmar;

static QByteArray readAll(const QString &p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(IniFile, WindowsReadingRules) {
    // An empty path: SetText loads the content without any file.
    TIniFile ini("");
    ini.SetText("; leading comment\n"
                "[Generator]\n"
                "  Name  =  Host Code  \n"
                "; a comment = not a key\n"
                "TYPE=usbhost\n"
                "Count=0x10\n"
                "Bad=12abc\n"
                "\n"
                "[second]\n"
                "z=1\n"
                "a=2\n");
    // Sections and keys match in any case, spaces around keys and values are trimmed, and comment
    // lines never become keys.
    EXPECT_EQ(ini.ReadString("generator", "name", "?"), "Host Code");
    EXPECT_EQ(ini.ReadString("GENERATOR", "Type", "?"), "usbhost");
    EXPECT_EQ(ini.ReadString("Generator", "; a comment", "?"), "?");
    EXPECT_EQ(ini.ReadString("Missing", "Name", "dflt"), "dflt");
    // "0x10" reads as hex, 16; "12abc" is not a whole number, so the default comes back.
    EXPECT_EQ(ini.ReadInteger("Generator", "Count", 0), 16);
    EXPECT_EQ(ini.ReadInteger("Generator", "Bad", -1), -1);
    // Sections and keys come back in file order and with their own spelling.
    EXPECT_EQ(ini.ReadSections(), QStringList({"Generator", "second"}));
    EXPECT_EQ(ini.ReadSection("SECOND"), QStringList({"z", "a"}));
    EXPECT_TRUE(ini.ValueExists("second", "A"));
    EXPECT_FALSE(ini.SectionExists("third"));
}

TEST(IniFile, UpdatesInPlaceAndAtomically) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/programmer.ini";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("; shipped list\r\n[Loader]\r\nFilename=vxloader\r\n\r\n[Other]\r\nx=1\r\n");
    }
    TIniFile ini(path);
    ASSERT_TRUE(ini.Exists());
    ini.WriteString("loader", "PARAMS", "$hex$");
    ini.WriteString("Loader", "filename", "vxloader2");
    ini.WriteInteger("New", "Count", 3);
    ini.DeleteKey("Other", "x");
    ASSERT_TRUE(ini.UpdateFile());
    // The file's own "Filename" spelling survives, a new key goes to the end of its section before
    // the blank line, a deleted key leaves its section header, and a new section is appended last.
    EXPECT_EQ(readAll(path), QByteArray("; shipped list\r\n[Loader]\r\nFilename=vxloader2\r\n"
                                        "PARAMS=$hex$\r\n\r\n[Other]\r\n[New]\r\nCount=3\r\n"));
    TIniFile again(path);
    EXPECT_EQ(again.ReadInteger("new", "count", 0), 3);

    // A file in a folder that does not exist: the write fails and UpdateFile reports false.
    TIniFile nowhere(tmp.path() + "/no/such/dir/x.ini");
    nowhere.WriteString("a", "b", "c");
    EXPECT_FALSE(nowhere.UpdateFile());
}
