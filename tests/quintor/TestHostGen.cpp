// hostgen run as the real program: generate.ini in, Visual Basic 6 project and
// host.err out.
#include "QuintorTestUtil.h"
#include "cHostGen.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using hostgen::ReplaceFirst;
using hostgen::VisualBasicNumber;
using hostgen::WithCrLf;

namespace {
QString hostgenProgram() {
    return QuintorOutFolder() + "/CodeGenerators/hostgen/hostgen";
}

// Builds a complete generate.ini whose output goes to Path, Name and TargetFolder in turn. Callers
// pass Path with a trailing slash, and VendorID and ProductID default to decimal text.
QByteArray iniText(const QString &path, const QByteArray &name = "USBProject",
                   const QByteArray &vid = "4660", const QByteArray &pid = "2000") {
    return "[DEVICE]\nCompanyName=MyCompany\nProductName=MyProduct\nSerialNumber=\nVendorID=" +
           vid + "\nProductID=" + pid +
           "\nPollingInput=10\nPollingOutput=10\nBusPower=50\nBufferInput=16\nBufferOutput=32\n"
           "[PROJECT]\nName=" +
           name + "\nPath=" + path.toUtf8() +
           "\n[USBDEVICE]\nTargetFolder=PBP\nDevice=18F4550\nServiceInterrupt=1\n"
           "[HOST]\nTargetFolder=VB\nTrayApplication=0\n";
}

// True only when the data is non-empty, ends in CRLF and every LF follows a CR. For example,
// a\r\nb\n fails at its last LF, and the i == 0 test keeps b[-1] from being read.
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
    // Where hostgen writes its one-line error, inside the folder given as TEMP.
    QString hostErr() const { return temp.path() + "/host.err"; }
};
} // namespace

TEST_F(HostGenTest, WritesTheFourFilesIntoProjectAndTargetFolders) {
    // A stale host.err from an earlier run must be removed by a successful run, not left to look
    // like a fresh error.
    ASSERT_TRUE(WriteText(hostErr(), "Left from an earlier run\r\n"));
    ASSERT_TRUE(WriteText(temp.path() + "/generate.ini", iniText(work.path() + "/")));
    ASSERT_TRUE(RunWithTemp(hostgenProgram(), temp.path()));
    EXPECT_FALSE(QFileInfo::exists(hostErr())); // an earlier host.err is removed, none written

    const QDir out(work.path() + "/USBProject/VB");
    ASSERT_TRUE(out.exists());
    EXPECT_EQ(
        out.entryList(QDir::Files, QDir::Name),
        QStringList({"FormMain.frm", "USBProject.vbp", "USBProject.vbw", "vxHIDInterface.bas"}));
    // Every output file must use CRLF on every line, including the last.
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
    // With decimal IDs, any '$' left in the project file would be text the generator did not
    // replace.
    EXPECT_FALSE(vbp.contains('$'));

    EXPECT_EQ(ReadAll(out.filePath("USBProject.vbw")),
              "MainForm = 44, 58, 643, 514, , 22, 29, 621, 485, C\r\nHIDDLLInterface = 0, 0, 0, 0, "
              "C\r\n");

    const QString frm = QString::fromLatin1(ReadAll(out.filePath("FormMain.frm")));
    for (const char *line :
         {"Private Const VendorID = 4660\r\n", "Private Const ProductID = 2000\r\n",
          "Private Const BufferInSize = 16\r\n", "Private Const BufferOutSize = 32\r\n",
          "Attribute VB_Name = \"MainForm\"\r\n", "Caption         =   \"Quintor Template\"\r\n",
          "ClientWidth     =   3930\r\n", "ClientHeight    =   1485\r\n",
          "Private BufferIn(0 To BufferInSize) As Byte\r\n"})
        EXPECT_TRUE(frm.contains(QLatin1String(line))) << line;
    EXPECT_FALSE(frm.contains("$"));

    const QString bas = QString::fromLatin1(ReadAll(out.filePath("vxHIDInterface.bas")));
    EXPECT_TRUE(bas.startsWith("Attribute VB_Name = \"HIDDLLInterface\"\r\n"));
    // Captures the statement kind, the declared name and the DLL entry point of each vxHID.dll
    // declaration, one per line.
    static const QRegularExpression decl(
        R"re(^Public Declare (Function|Sub) (hid\w+) Lib "vxHID\.dll" Alias "(\w+)")re",
        QRegularExpression::MultilineOption);
    QStringList names;
    for (auto it = decl.globalMatch(bas); it.hasNext();) {
        const auto m = it.next();
        names << m.captured(2);
        // Declared names are the entry names with hid in front, e.g. Alias "SetReadNotify"
        // declares hidSetReadNotify.
        EXPECT_EQ("hid" + m.captured(3), m.captured(2)); // entry = declared name without "hid"
        // hidSetReadNotify is the one Sub; every other declaration must be a Function.
        EXPECT_EQ(m.captured(1) == "Sub", m.captured(2) == "hidSetReadNotify");
    }
    EXPECT_EQ(names.size(), 20);
    // removeDuplicates returns how many entries it dropped, so 0 means the 20 names are distinct.
    EXPECT_EQ(names.removeDuplicates(), 0);
    for (const char *c :
         {"WM_APP = 32768", "GWL_WNDPROC = -4", "WM_HID_EVENT = WM_APP + 200", "NOTIFY_READ = 4",
          "Function ConnectToHID(ByVal pHostWin As Long)", "Function DisconnectFromHID()",
          "Alias \"CallWindowProcA\"", "Alias \"SetWindowLongA\"", "MainForm.OnRead lParam"})
        EXPECT_TRUE(bas.contains(QLatin1String(c))) << c;
}

// The blank in the project name is dropped for the folder and file names, $ hex IDs are rewritten
// in Visual Basic form, and an existing FormMain.frm is replaced.
TEST_F(HostGenTest, NameBlanksHexIdsAndExistingFiles) {
    // The project folder is made one level below an existing Path; old files are replaced.
    ASSERT_TRUE(WriteText(work.path() + "/MyProject/VB/FormMain.frm", "old"));
    ASSERT_TRUE(WriteText(temp.path() + "/generate.ini",
                          iniText(work.path() + "/", "My Project", "$1234", "$07D0")));
    ASSERT_TRUE(RunWithTemp(hostgenProgram(), temp.path()));
    EXPECT_FALSE(QFileInfo::exists(hostErr()));
    const QString frm = QString::fromLatin1(ReadAll(work.path() + "/MyProject/VB/FormMain.frm"));
    // Visual Basic's own hexadecimal form; a bare "$1234" would not compile.
    EXPECT_TRUE(frm.contains("Private Const VendorID = &H1234&\r\n"));
    EXPECT_TRUE(frm.contains("Private Const ProductID = &H07D0&\r\n"));
    // The executable name follows the blank-free project name.
    EXPECT_TRUE(QString::fromLatin1(ReadAll(work.path() + "/MyProject/VB/MyProject.vbp"))
                    .contains("ExeName32=\"MyProject.exe\""));
}

// Each failure leaves one CRLF-ended line in host.err and creates no folder. The failures are: no
// generate.ini, a Path that is missing or is a file, and a project folder blocked by a file of
// that name.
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
        // Removed so that the first case, which writes none, really has no generate.ini.
        QFile::remove(temp.path() + "/generate.ini");
        if (!c.ini.isEmpty()) {
            ASSERT_TRUE(WriteText(temp.path() + "/generate.ini", c.ini));
        }
        ASSERT_TRUE(RunWithTemp(hostgenProgram(), temp.path()));
        // host.err is not cleared between cases, so the exact match shows that each run replaces
        // the file rather than appending to it.
        EXPECT_EQ(ReadAll(hostErr()), QByteArray(c.line) + "\r\n");
    }
    // Only the two prepared entries exist afterwards, so no case created a folder.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"blocked", "file.txt"}));
    EXPECT_EQ(QDir(work.path() + "/blocked").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"USBProject"}));
}

TEST(HostGenBinding, HelpersReplaceFirstAndConvertHex) {
    // Only the first occurrence is replaced.
    EXPECT_EQ(ReplaceFirst("a $X$ b $X$", "$X$", "1"), "a 1 b $X$");
    EXPECT_EQ(VisualBasicNumber("4660"), "4660");
    // Lowercase digits are uppercased and wrapped as &H...&; decimal text passes unchanged.
    EXPECT_EQ(VisualBasicNumber("$ffff"), "&HFFFF&");
    // A lone $ has no digits and is returned as it stands.
    EXPECT_EQ(VisualBasicNumber("$"), "$");
    // A bare LF becomes CRLF, an existing CRLF is not doubled, and a missing final line end is
    // added.
    EXPECT_EQ(WithCrLf("a\nb\r\nc"), "a\r\nb\r\nc\r\n");
}

// VendorID, ProductID and BufferInput are checked before anything is written. Empty, non-numeric
// and negative values, and the 70000 case, each produce one named error line.
TEST_F(HostGenTest, InvalidNumbersAreLoggedAndNothingIsWritten) {
    const struct {
        QByteArray vid, pid, bufferLine;
        const char *line;
    } cases[] = {
        {"", "2000", "", "Invalid value for VendorID"},
        {"abc", "2000", "", "Invalid value for VendorID"},
        {"70000", "2000", "", "Invalid value for VendorID"},
        {"-1", "2000", "", "Invalid value for VendorID"},
        {"$04D8", "", "", "Invalid value for ProductID"},
        {"$04D8", "0x1G", "", "Invalid value for ProductID"},
        {"4660", "2000", "BufferInput=lots", "Invalid value for BufferInput"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        QByteArray ini = iniText(work.path() + "/", "USBProject", c.vid, c.pid);
        // Replaces the valid buffer size so that only BufferInput is wrong.
        if (!c.bufferLine.isEmpty())
            ini.replace("BufferInput=16", c.bufferLine);
        ASSERT_TRUE(WriteText(temp.path() + "/generate.ini", ini));
        ASSERT_TRUE(RunWithTemp(hostgenProgram(), temp.path()));
        EXPECT_EQ(ReadAll(hostErr()), QByteArray(c.line) + "\r\n");
        // The work folder stays empty, so validation runs before any folder is made.
        EXPECT_TRUE(QDir(work.path()).isEmpty());
    }
    // Both hexadecimal forms are read.
    ASSERT_TRUE(WriteText(temp.path() + "/generate.ini",
                          iniText(work.path() + "/", "USBProject", "0x04d8", "$000A")));
    ASSERT_TRUE(RunWithTemp(hostgenProgram(), temp.path()));
    EXPECT_FALSE(QFileInfo::exists(hostErr()));
    const QByteArray frm = ReadAll(work.path() + "/USBProject/VB/FormMain.frm");
    EXPECT_TRUE(frm.contains("Private Const VendorID = &H04D8&\r\n")) << frm.constData();
    EXPECT_TRUE(frm.contains("Private Const ProductID = &H000A&\r\n"));
}

namespace {
QString hostcpp() {
    return QuintorOutFolder() + "/CodeGenerators/hostcpp/hostcpp";
}

// Runs a program to its end; output and exit code. false when it could not run or hung.
bool runTool(const QString &program, const QStringList &args, const QString &dir,
             QByteArray &output, int &code) {
    QProcess p;
    p.setWorkingDirectory(dir);
    // Standard error is merged into the output so that failure messages appear in the same log.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Five minutes allows for a CMake configure and build. A crash or a hang returns false, while
    // a nonzero exit code is handed back.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
        return false;
    output = p.readAll();
    code = p.exitCode();
    return true;
}
} // namespace

// The C++ host generator is listed by a host descriptor with its display name and an executable
// path below CodeGenerators.
TEST_F(HostGenTest, CppGeneratorIsFoundThroughItsDescriptor) {
    const QByteArray ini = ReadAll(QuintorOutFolder() + "/CodeGenerators/hostcpp/hostcpp.ini");
    EXPECT_TRUE(ini.contains("Type=host"));
    EXPECT_TRUE(ini.contains("DisplayName=C++ (hidapi)"));
    EXPECT_TRUE(ini.contains("ExeName=hostcpp/hostcpp"));
    EXPECT_TRUE(QFileInfo(hostcpp()).isExecutable());
}

TEST_F(HostGenTest, CppProjectBuildsWithCMakeAndListsNoDevice) {
    // The output lands in the HOST target folder; blanks in the path are harmless.
    const QString path = work.path() + "/my projects/";
    ASSERT_TRUE(QDir().mkpath(path));
    // Puts a blank in both the path and the name, and mixes the $ and 0x ID forms; TargetFolder is
    // switched to Cpp so the output lands there.
    QByteArray text = iniText(path, "Blink Demo", "$04D8", "0x003F");
    text.replace("TargetFolder=VB", "TargetFolder=Cpp");
    ASSERT_TRUE(WriteText(temp.path() + "/generate.ini", text));
    ASSERT_TRUE(RunWithTemp(hostcpp(), temp.path()));
    EXPECT_FALSE(QFileInfo::exists(hostErr())) << ReadAll(hostErr()).constData();

    // The name Blink Demo gives the folder and the file stem BlinkDemo.
    const QDir out(path + "BlinkDemo/Cpp");
    EXPECT_EQ(out.entryList(QDir::Files, QDir::Name),
              QStringList({"99-BlinkDemo.rules", "BlinkDemo.cpp", "CMakeLists.txt", "README.md"}));
    const QByteArray rule = ReadAll(out.filePath("99-BlinkDemo.rules"));
    // The udev rule carries the IDs as four lowercase hex digits: $04D8 becomes 04d8 and 0x003F
    // becomes 003f.
    EXPECT_TRUE(rule.contains(
        "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"003f\", "
        "TAG+=\"uaccess\""))
        << rule.constData();
    const QByteArray program = ReadAll(out.filePath("BlinkDemo.cpp"));
    // The report sizes come from BufferInput and BufferOutput, which are 16 and 32 in iniText.
    EXPECT_TRUE(program.contains("kInputSize = 16;"));
    EXPECT_TRUE(program.contains("kOutputSize = 32;"));
    const QByteArray readme = ReadAll(out.filePath("README.md"));
    for (const char *command :
         {"cmake -S . -B build && cmake --build build",
          "sudo cp 99-BlinkDemo.rules /etc/udev/rules.d/", "./build/BlinkDemo --list"})
        EXPECT_TRUE(readme.contains(command)) << command;

    // Built as a user would, against the system's hidapi.
    QByteArray log;
    int code = -1;
    // Built inside the generated folder with the system's CMake and hidapi, so this test needs
    // both installed.
    ASSERT_TRUE(runTool("cmake", {"-S", ".", "-B", "build"}, out.path(), log, code));
    ASSERT_EQ(code, 0) << log.constData();
    ASSERT_TRUE(runTool("cmake", {"--build", "build"}, out.path(), log, code));
    ASSERT_EQ(code, 0) << log.constData();
    const QString exe = out.filePath("build/BlinkDemo");
    ASSERT_TRUE(runTool(exe, {"--list"}, out.path(), log, code));
    EXPECT_EQ(code, 0);
    // Expects no device with these IDs to be attached; --list then exits 0 with this one line.
    EXPECT_EQ(log, "No device 04d8:003f found.\n");

    // Bad use is an error, not a quiet success.
    const struct {
        QStringList args;
        const char *says;
    } bad[] = {
        {{}, "usage:"},
        {{"--send", "zz"}, "Not a hex byte: zz"},
        {{"--send", "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11",
          "12",     "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23",
          "24",     "25", "26", "27", "28", "29", "30", "31", "32", "33"},
         "--send takes 1 to 32 hex bytes."},
        {{"--send", "01"}, "Cannot open device 04d8:003f"},
        {{"--read", "soon"}, "The time-out must be"},
        {{"--read"}, "Cannot open device 04d8:003f"},
    };
    // Every bad use must exit with code 1 and print the reason. 33 bytes is one past the 32-byte
    // limit, and a well-formed --send or --read fails only when it tries to open the device.
    for (const auto &b : bad) {
        ASSERT_TRUE(runTool(exe, b.args, out.path(), log, code));
        EXPECT_EQ(code, 1) << b.says;
        EXPECT_TRUE(log.contains(b.says)) << log.constData();
    }
}
