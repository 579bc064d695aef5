// hostgen run as the real program: generate.ini in, Visual Basic 6 project and
// host.err out.
#include "QuintorTestUtil.h"
#include "cHostGen.h"
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QString hostgen() { return QuintorOutFolder() + "/CodeGenerators/hostgen/hostgen"; }

QByteArray iniText(const QString &path, const QByteArray &name = "USBProject", const QByteArray &vid = "4660",
                   const QByteArray &pid = "2000") {
    return "[DEVICE]\nCompanyName=MyCompany\nProductName=MyProduct\nSerialNumber=\nVendorID=" + vid +
           "\nProductID=" + pid +
           "\nPollingInput=10\nPollingOutput=10\nBusPower=50\nBufferInput=16\nBufferOutput=32\n"
           "[PROJECT]\nName=" + name + "\nPath=" + path.toUtf8() +
           "\n[USBDEVICE]\nTargetFolder=PBP\nDevice=18F4550\nServiceInterrupt=1\n"
           "[HOST]\nTargetFolder=VB\nTrayApplication=0\n";
}

bool allLinesCrLf(const QByteArray &b) {
    if (b.isEmpty() || !b.endsWith("\r\n"))
        return false;
    for (qsizetype i = 0; i < b.size(); ++i)
        if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r'))
            return false;
    return true;
}

class HostGenTest : public ::testing::Test {
protected:
    QTemporaryDir temp, work;
    QString hostErr() const { return temp.path() + "/host.err"; }
};
} // namespace

TEST_F(HostGenTest, WritesTheFourFilesIntoProjectAndTargetFolders) {
    ASSERT_TRUE(WriteText(hostErr(), "Left from an earlier run\r\n"));
    ASSERT_TRUE(WriteText(temp.path() + "/generate.ini", iniText(work.path() + "/")));
    ASSERT_TRUE(RunWithTemp(hostgen(), temp.path()));
    EXPECT_FALSE(QFileInfo::exists(hostErr())); // an earlier host.err is removed, none written

    const QDir out(work.path() + "/USBProject/VB");
    ASSERT_TRUE(out.exists());
    EXPECT_EQ(out.entryList(QDir::Files, QDir::Name),
              QStringList({"FormMain.frm", "USBProject.vbp", "USBProject.vbw", "vxHIDInterface.bas"}));
    for (const QString &f : out.entryList(QDir::Files))
        EXPECT_TRUE(allLinesCrLf(ReadAll(out.filePath(f)))) << f.toStdString();

    const QString vbp = QString::fromLatin1(ReadAll(out.filePath("USBProject.vbp")));
    EXPECT_TRUE(vbp.startsWith("Type=Exe\r\n"));
    EXPECT_TRUE(vbp.contains("\r\nExeName32=\"USBProject.exe\"\r\n"));
    EXPECT_TRUE(vbp.contains("\r\nForm=FormMain.frm\r\n"));
    EXPECT_TRUE(vbp.contains("\r\nModule=HIDDLLInterface; vxHIDInterface.bas\r\n"));
    EXPECT_TRUE(vbp.contains("{00020430-0000-0000-C000-000000000046}#2.0#"));
    EXPECT_TRUE(vbp.contains("\r\nStartup=\"MainForm\"\r\n"));
    EXPECT_TRUE(vbp.contains("\r\nVersionCompanyName=\"Tenbury\"\r\n"));
    EXPECT_TRUE(vbp.endsWith("[MS Transaction Server]\r\nAutoRefresh=1\r\n"));
    EXPECT_FALSE(vbp.contains('$'));

    EXPECT_EQ(ReadAll(out.filePath("USBProject.vbw")),
              "MainForm = 44, 58, 643, 514, , 22, 29, 621, 485, C\r\nHIDDLLInterface = 0, 0, 0, 0, C\r\n");

    const QString frm = QString::fromLatin1(ReadAll(out.filePath("FormMain.frm")));
    for (const char *line : {"Private Const VendorID = 4660\r\n", "Private Const ProductID = 2000\r\n",
                             "Private Const BufferInSize = 16\r\n", "Private Const BufferOutSize = 32\r\n",
                             "Attribute VB_Name = \"MainForm\"\r\n", "Caption         =   \"Quintor Template\"\r\n",
                             "ClientWidth     =   3930\r\n", "ClientHeight    =   1485\r\n",
                             "Private BufferIn(0 To BufferInSize) As Byte\r\n"})
        EXPECT_TRUE(frm.contains(QLatin1String(line))) << line;
    EXPECT_FALSE(frm.contains("$"));

    const QString bas = QString::fromLatin1(ReadAll(out.filePath("vxHIDInterface.bas")));
    EXPECT_TRUE(bas.startsWith("Attribute VB_Name = \"HIDDLLInterface\"\r\n"));
    static const QRegularExpression decl(R"re(^Public Declare (Function|Sub) (hid\w+) Lib "vxHID\.dll" Alias "(\w+)")re",
                                         QRegularExpression::MultilineOption);
    QStringList names;
    for (auto it = decl.globalMatch(bas); it.hasNext();) {
        const auto m = it.next();
        names << m.captured(2);
        EXPECT_EQ("hid" + m.captured(3), m.captured(2)); // entry = declared name without "hid"
        EXPECT_EQ(m.captured(1) == "Sub", m.captured(2) == "hidSetReadNotify");
    }
    EXPECT_EQ(names.size(), 20);
    EXPECT_EQ(names.removeDuplicates(), 0);
    for (const char *c : {"WM_APP = 32768", "GWL_WNDPROC = -4", "WM_HID_EVENT = WM_APP + 200", "NOTIFY_READ = 4",
                          "Function ConnectToHID(ByVal pHostWin As Long)", "Function DisconnectFromHID()",
                          "Alias \"CallWindowProcA\"", "Alias \"SetWindowLongA\"", "MainForm.OnRead lParam"})
        EXPECT_TRUE(bas.contains(QLatin1String(c))) << c;
}

TEST_F(HostGenTest, NameBlanksHexIdsAndExistingFiles) {
    // The project folder is made one level below an existing Path; old files are replaced.
    ASSERT_TRUE(WriteText(work.path() + "/MyProject/VB/FormMain.frm", "old"));
    ASSERT_TRUE(WriteText(temp.path() + "/generate.ini", iniText(work.path() + "/", "My Project", "$1234", "$07D0")));
    ASSERT_TRUE(RunWithTemp(hostgen(), temp.path()));
    EXPECT_FALSE(QFileInfo::exists(hostErr()));
    const QString frm = QString::fromLatin1(ReadAll(work.path() + "/MyProject/VB/FormMain.frm"));
    // Visual Basic's own hexadecimal form; a bare "$1234" would not compile.
    EXPECT_TRUE(frm.contains("Private Const VendorID = &H1234&\r\n"));
    EXPECT_TRUE(frm.contains("Private Const ProductID = &H07D0&\r\n"));
    EXPECT_TRUE(QString::fromLatin1(ReadAll(work.path() + "/MyProject/VB/MyProject.vbp"))
                    .contains("ExeName32=\"MyProject.exe\""));
}

TEST_F(HostGenTest, FailuresWriteOneLineAndNoProject) {
    const struct {
        QByteArray ini; // "" : no generate.ini at all
        const char *line;
    } cases[] = {
        {"", "Unable to read initialisation file"},
        {iniText(work.path() + "/missing/"), "Unable to locate project folder"},
        {iniText(work.path() + "/file.txt/"), "Unable to locate project folder"},
        {iniText(work.path() + "/blocked/"), "Unable to create target folder"},
    };
    ASSERT_TRUE(WriteText(work.path() + "/file.txt", "x"));
    // A file where the project folder should be: neither folder can be made.
    ASSERT_TRUE(WriteText(work.path() + "/blocked/USBProject", "x"));
    for (const auto &c : cases) {
        QFile::remove(temp.path() + "/generate.ini");
        if (!c.ini.isEmpty()) {
            ASSERT_TRUE(WriteText(temp.path() + "/generate.ini", c.ini));
        }
        ASSERT_TRUE(RunWithTemp(hostgen(), temp.path()));
        EXPECT_EQ(ReadAll(hostErr()), QByteArray(c.line) + "\r\n");
    }
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"blocked", "file.txt"}));
    EXPECT_EQ(QDir(work.path() + "/blocked").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"USBProject"}));
}

TEST(HostGenBinding, HelpersReplaceFirstAndConvertHex) {
    EXPECT_EQ(ReplaceFirst("a $X$ b $X$", "$X$", "1"), "a 1 b $X$");
    EXPECT_EQ(VisualBasicNumber("4660"), "4660");
    EXPECT_EQ(VisualBasicNumber("$ffff"), "&HFFFF&");
    EXPECT_EQ(VisualBasicNumber("$"), "$");
    EXPECT_EQ(WithCrLf("a\nb\r\nc"), "a\r\nb\r\nc\r\n");
}
