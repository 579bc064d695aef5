// TConsole: the compiler run with its output, the option string and PBP_MPASM.
#include "TestUtil.h"
#include "cCompilerOptions.h"
#include "cConsole.h"
#include "cSettings.h"
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace velmar;

using namespace testutil;
using namespace quillpad;

namespace {
// Each test gets a fresh temporary folder for its scripts and source paths, removed when the
// fixture ends.
struct ConsoleTest : ::testing::Test {
    QTemporaryDir dir;
    QString Folder() const { return dir.path(); }
};
} // namespace

// Folder and executable are joined with a slash, the options follow, and the source comes last in
// double quotes.
TEST_F(ConsoleTest, CommandLineTextIsFolderExecutableOptionsAndQuotedSource) {
    EXPECT_EQ(TConsole::CommandLine("/opt/pbp", "pbpx.exe", "/p/blink.bas", "-p16F628A -c"),
              "/opt/pbp/pbpx.exe -p16F628A -c \"/p/blink.bas\"");
    // The version probe: empty options and source end in a blank, a blank and two quotes.
    EXPECT_TRUE(TConsole::CommandLine("/opt/pbp", "pbpx.exe", "", "").endsWith("pbpx.exe  \"\""));
}

// The script prints each argument it receives in brackets. The option string is split at blanks,
// and its double blank gives no empty argument, while the source path with its blank stays one
// argument.
TEST_F(ConsoleTest, ChildGetsOptionsAsSeparateArgumentsAndTheSourceAsOne) {
    WriteScript(Folder(), "args", "for a in \"$@\"; do echo \"[$a]\"; done");
    TConsole c;
    c.ExecutePBP(Folder(), "args", Folder() + "/my file.bas", "-p16F628A -os  -c");
    EXPECT_EQ(c.Output,
              (QStringList{"[-p16F628A]", "[-os]", "[-c]", "[" + Folder() + "/my file.bas]"}));
    // The probe passes one empty source argument.
    c.ExecutePBP(Folder(), "args", "", "");
    // Output is replaced by each run, not appended to, so only the single empty-argument line
    // remains.
    EXPECT_EQ(c.Output, QStringList{"[]"});
}

// No output may be lost at any size: none, one 1023-character line ended by echo, and 209716 lines
// of 99 characters, 20,761,884 characters in all, which the child can only write if the parent
// keeps draining its pipe.
TEST_F(ConsoleTest, OutputSizesAreCollectedWhole) {
    struct Case {
        const char *name;
        QByteArray script;
        int lines;
        qint64 chars; // total characters of all lines
    } cases[] = {
        {"none", "exit 0", 0, 0},
        {"exact1024", "head -c 1023 /dev/zero | tr '\\0' a; echo", 1, 1023},
        // 20 MB in lines of 100 characters: far beyond any pipe buffer.
        {"big",
         "i=0; line=$(head -c 99 /dev/zero | tr '\\0' x); "
         "yes \"$line\" | head -n 209716",
         209716, 209716LL * 99},
    };
    for (const Case &k : cases) {
        WriteScript(Folder(), k.name, k.script);
        TConsole c;
        c.ExecutePBP(Folder(), k.name, Folder() + "/src.bas", "");
        qint64 total = 0;
        for (const QString &l : c.Output)
            total += l.size();
        EXPECT_EQ(c.Output.size(), k.lines) << k.name;
        // The total counts line text only, so line endings are stripped from Output.
        EXPECT_EQ(total, k.chars) << k.name;
        EXPECT_FALSE(c.TimedOut) << k.name;
    }
}

// The script exits with 3, and prog.err sits beside the source, named after it. The err file's
// lines, with their CR LF endings removed, come after the standard output lines, and the child's
// exit code is returned.
TEST_F(ConsoleTest, ErrFileLinesFollowStandardOutputAndExitCodeIsReturned) {
    WriteScript(Folder(), "cc", "echo first; echo second; exit 3");
    WriteFile(Folder() + "/prog.err",
              "Error[113]   prog.asm 4 : bad\r\nWarning[1] prog.asm 5 : w\r\n");
    TConsole c;
    EXPECT_EQ(c.ExecutePBP(Folder(), "cc", Folder() + "/prog.bas", ""), 3);
    EXPECT_EQ(c.Output, (QStringList{"first", "second", "Error[113]   prog.asm 4 : bad",
                                     "Warning[1] prog.asm 5 : w"}));
}

TEST_F(ConsoleTest, TimeOutEndsTheChildKeepsItsOutputAndCallsOnWaitEveryFifthPoll) {
    // The script records its own pid and then execs sleep, so the recorded pid is the sleeping
    // process that the time-out must end.
    WriteScript(Folder(), "hang",
                "echo started; echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 60");
    TConsole c;
    c.MaxPoll = 10; // polls 0..10
    int waits = 0;
    c.OnWait = [&] { ++waits; };
    // -1 reports the time-out in place of an exit code, and the line printed before the hang is
    // still kept.
    EXPECT_EQ(c.ExecutePBP(Folder(), "hang", Folder() + "/x.bas", ""), -1);
    EXPECT_TRUE(c.TimedOut);
    EXPECT_EQ(c.Output, QStringList{"started"});
    EXPECT_EQ(waits, 3); // after polls 0, 5 and 10
    const QString pid = ReadLines(Folder() + "/pid").value(0).trimmed();
    ASSERT_FALSE(pid.isEmpty());
    // No /proc entry for the recorded pid shows that the child had ended by the time ExecutePBP
    // returned.
    EXPECT_FALSE(QFileInfo::exists("/proc/" + pid + "/cmdline")) << "child still running";
}

TEST_F(ConsoleTest, TimeOutEndsWhatTheCompilerStartedToo) {
    // The "assembler" is a child of the compiler that outlives the compiler's own end.
    WriteScript(Folder(), "cc", "sleep 60 & echo $! > \"$(dirname \"$0\")/child\"; exec sleep 60");
    TConsole c;
    c.MaxPoll = 5;
    EXPECT_EQ(c.ExecutePBP(Folder(), "cc", Folder() + "/x.bas", ""), -1);
    EXPECT_TRUE(c.TimedOut);
    const QString pid = ReadLines(Folder() + "/child").value(0).trimmed();
    ASSERT_FALSE(pid.isEmpty());
    // Ended: gone, or a zombie until init reaps it.
    auto ended = [&] {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray s = stat.readAll();
        // The state letter follows the ") " that closes the command name in /proc/<pid>/stat, and
        // searching for the last ")" copes with names that contain brackets. A missing stat file
        // counts as ended.
        const int close = int(s.lastIndexOf(')'));
        return close > 0 && s.mid(close + 2, 1) == "Z";
    };
    bool gone = false;
    // Up to 100 polls at 50 ms, about five seconds, because the child does not end at once.
    for (int i = 0; i < 100 && !(gone = ended()); ++i)
        QThread::msleep(50);
    EXPECT_TRUE(gone) << "the compiler's child still runs";
}

TEST_F(ConsoleTest, MissingProgramGivesEmptyOutput) {
    TConsole c;
    // A leftover x.err lies beside the source; a program that cannot start returns -1 and must not
    // pick up that file's lines.
    WriteFile(Folder() + "/x.err", "left over\n");
    EXPECT_EQ(c.ExecutePBP(Folder(), "no-such-compiler", Folder() + "/x.bas", "-c"), -1);
    EXPECT_TRUE(c.Output.isEmpty());
}

TEST_F(ConsoleTest, WindowsCompilerWithoutWineIsNotStarted) {
    WriteScript(Folder(), "pbpx.exe", "echo should not run");
    // A PATH without wine.
    QDir().mkpath(Folder() + "/empty");
    const QByteArray path = qgetenv("PATH");
    // With only an empty folder on PATH, wine cannot be found, so a name recognised as a Windows
    // program is refused before anything starts, and StartFailure carries the text for the user.
    qputenv("PATH", (Folder() + "/empty").toLocal8Bit());
    TConsole c;
    EXPECT_EQ(c.ExecutePBP(Folder(), "pbpx.exe", Folder() + "/x.bas", "-c"), -1);
    qputenv("PATH", path);
    EXPECT_TRUE(c.Output.isEmpty());
    EXPECT_EQ(c.StartFailure,
              "pbpx.exe is a Windows program and needs wine, which is not installed. Install wine "
              "(Debian, Ubuntu: sudo apt install wine) or choose a Linux program.");
}

TEST_F(ConsoleTest, AWindowsCompilerRunsThroughWineOnThePath) {
    // A stand-in wine that runs the program it is given.
    const QString bin = Folder() + "/bin";
    // This wine prints the base name of its first argument, then each later argument in brackets.
    // That shows the compiler is handed to wine first, followed by the options and the source path
    // as one argument.
    WriteScript(bin, "wine",
                "echo \"wine:$(basename \"$1\")\"; shift; for a in \"$@\"; do echo \"[$a]\"; done");
    WriteScript(Folder(), "pbpx.exe", "exit 0");
    const QByteArray path = qgetenv("PATH");
    // bin goes first on PATH so this wine is the one found; PATH is restored straight after the
    // run, before the checks.
    qputenv("PATH", bin.toLocal8Bit() + ":" + path);
    TConsole c;
    c.ExecutePBP(Folder(), "pbpx.exe", Folder() + "/my x.bas", "-c");
    qputenv("PATH", path);
    EXPECT_EQ(c.Output, (QStringList{"wine:pbpx.exe", "[-c]", "[" + Folder() + "/my x.bas]"}));
}

namespace {
// Overrides the start step to report a failed pipe without starting anything, so the fallback
// output can be checked.
struct PipeFailConsole : TConsole {
    TStart StartChild(QProcess &, const QString &, const QStringList &) override {
        return TStart::PipeFailed;
    }
};
} // namespace

TEST_F(ConsoleTest, PipeFailureGivesTheFixedLine) {
    WriteScript(Folder(), "cc", "echo hi");
    PipeFailConsole c;
    c.ExecutePBP(Folder(), "cc", "/p/blink.bas", "");
    EXPECT_EQ(c.Output, QStringList{"/p/blink.bas ERROR : VLX System -> ExecutePBP()"});
}

// Each row sets the option fields and the device and compares the whole string. The assembler
// choice comes first, then -p with the device, the switches, -c, and last the user's command line
// and the extra text. Blank user and extra texts add nothing, as in the third row. The fourth
// row's extra text keeps its leading blank, giving two blanks before -d2.
TEST(BuildCompilerOptions, PiecesInOrder) {
    struct Case {
        bool x, close, list, macro, pbpl, coff, icd;
        QString user, extra, device, expected;
    } cases[] = {
        {false, true, true, true, false, false, false, "", "", "16F628A",
         "-aMPASMWIN -p16F628A -os -ol -om+ -c"},
        {true, true, false, false, true, true, true, "-v", "", "18F25K20",
         "-aMPASMX -p18F25K20 -os -ol -om+ -n -k# -c -v"},
        {false, false, false, false, false, false, false, "  ", " ", "16F84A",
         "-aMPASMWIN -p16F84A -c"},
        {false, false, true, false, false, false, false, "-u1", " -d2", "12F675",
         "-aMPASMWIN -p12F675 -ol -c -u1  -d2"},
        {false, false, false, true, false, false, false, "", "-z", "16F88",
         "-aMPASMWIN -p16F88 -om+ -c -z"},
    };
    for (const Case &k : cases) {
        TCompilerOptions o;
        o.MPASMXUsed = k.x;
        o.MPASMClose = k.close;
        o.MPASMListingFile = k.list;
        o.MPASMMacroExpansion = k.macro;
        o.PBPLUsed = k.pbpl;
        o.COFF = k.coff;
        o.CommandLine = k.user;
        EXPECT_EQ(BuildCompilerOptions(o, k.device, k.icd, k.extra), k.expected);
    }
}

// A folder is appended to PBP_MPASM after a ";" unless it is already listed. An empty folder is
// ignored, and a trailing slash is kept as given.
TEST(AddAssemblerPath, AppendsNewFoldersOnce) {
    qputenv("PBP_MPASM", "/already/there");
    TConsole::AddAssemblerPath("/already/there");
    EXPECT_EQ(qEnvironmentVariable("PBP_MPASM"), "/already/there");
    TConsole::AddAssemblerPath("/new/folder/");
    EXPECT_EQ(qEnvironmentVariable("PBP_MPASM"), "/already/there;/new/folder/");
    TConsole::AddAssemblerPath("/new/folder/");
    TConsole::AddAssemblerPath("");
    EXPECT_EQ(qEnvironmentVariable("PBP_MPASM"), "/already/there;/new/folder/");
    qunsetenv("PBP_MPASM");
    TConsole::AddAssemblerPath("/x");
    // When the variable was unset, the separator is still written first, so the result starts with
    // ";".
    EXPECT_EQ(qEnvironmentVariable("PBP_MPASM"), ";/x");
    qunsetenv("PBP_MPASM");
}

// With nothing recorded, both lookups fall back to the folder that holds gpasm on PATH, returned
// with a trailing slash.
TEST(FindAssembler, RegisteredFolderFirstThenGpasmOnThePath) {
    const QString gpasm = QStandardPaths::findExecutable("gpasm");
    ASSERT_FALSE(gpasm.isEmpty()) << "gputils is needed";
    const QString gpDir = QFileInfo(gpasm).absolutePath() + "/";
    EXPECT_EQ(FindMPLABAssembler(), gpDir);
    EXPECT_EQ(FindMPLABXAssembler(), gpDir);

    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/MPASM Suite");
    QDir().mkpath(dir.path() + "/MPLABX/MPASMX");
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Microchip\\MPLAB IDE\\Tool Locations", true));
        reg.WriteString("T_MPASM.MPASM", dir.path() + "/MPASM Suite/mpasmwin.exe");
        reg.CloseKey();
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Microchip\\MPLAB X", true));
        reg.WriteString("InstallDir", dir.path() + "/MPLABX/");
        reg.Sync();
    }
    // Once the two tool locations are stored and synced, the lookups return them instead: the
    // folder of the recorded assembler file, and the MPASMX subfolder of the install folder.
    EXPECT_EQ(FindMPLABAssembler(), dir.path() + "/MPASM Suite/");
    EXPECT_EQ(FindMPLABXAssembler(), dir.path() + "/MPLABX/MPASMX/");
    TRegistry reg;
    // The keys are deleted afterwards so later tests see the PATH fallback again.
    reg.DeleteKey("\\SOFTWARE\\Microchip\\MPLAB IDE");
    reg.DeleteKey("\\SOFTWARE\\Microchip\\MPLAB X");
    reg.Sync();
}
