// TProgrammer: defaults, registry load/save with the loader repairs,
// placeholders, port texts and the programmer start.
#include "Util.h"
#include "cProgrammer.h"
#include "cSettings.h"
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velmar;
using namespace quillpad;

namespace {
// TRegistry storage outlives each TProgrammer. The three keys are wiped before and after every
// test so that no saved list, current choice or old key leaks between tests.
struct ProgrammerTest : ::testing::Test {
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        TRegistry reg;
        reg.DeleteKey(TProgrammer::AvailableKey);
        reg.DeleteKey(TProgrammer::CurrentKey);
        reg.DeleteKey(TProgrammer::OldKey);
        reg.Sync();
    }
    // Writes one numbered subkey under AvailableKey. A null name leaves DisplayName out, which
    // builds an entry that Load cannot read. The ASSERT inside returns only from this helper.
    static void WriteEntry(int i, const QString &name, const QString &file, const QString &path,
                           const QString &params) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(TProgrammer::AvailableKey + "\\" + QString::number(i), true));
        if (!name.isNull())
            reg.WriteString("DisplayName", name);
        reg.WriteString("Filename", file);
        reg.WriteString("Path", path);
        reg.WriteString("Params", params);
        reg.Sync();
    }
    static void WriteCount(int n) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(TProgrammer::AvailableKey, true));
        reg.WriteInteger("Count", n);
        reg.Sync();
    }
    // Collects the display names in list order.
    static QStringList Names(const TProgrammer &p) {
        QStringList l;
        p.DisplayNames(l);
        return l;
    }
};
} // namespace

// A fresh TProgrammer holds two entries with the loader first and current. FindByName ignores
// case, and the port defaults to "1".
TEST_F(ProgrammerTest, Defaults) {
    TProgrammer p;
    EXPECT_EQ(Names(p), (QStringList{"Velmar Loader", "microEngineering Labs Programmer"}));
    EXPECT_EQ(p.Current.DisplayName, "Velmar Loader");
    EXPECT_EQ(p.Current.Filename, "vxloader");
    EXPECT_EQ(p.Current.Path, "[not-defined]");
    EXPECT_EQ(p.Current.Params, "$long-hex-filename$ -com$com$ -dPIC$target-device$");
    EXPECT_EQ(p.FindByName("MICROENGINEERING LABS PROGRAMMER")->Filename, "meprog.exe");
    EXPECT_EQ(p.ComPort, "1");
}

// Each case builds a full parameter string with a leading space. The long placeholders are quoted,
// and each placeholder is replaced only once, so "$com$$com$" gives "3$com$". Bracketed text is
// dropped, leaving " " when nothing else remains. A bracket with no close is kept as typed.
TEST_F(ProgrammerTest, ParametersFromPlaceholders) {
    struct Case {
        QString filename, params, expected;
    } cases[] = {
        {"vxloader", "$long-hex-filename$ -com$com$ -dPIC$target-device$",
         " \"/p/BLINK.HEX\" -com3 -dPIC16F628A"},
        {"meprog.exe", "/DPIC\"$target-device$\" $long-hex-filename$",
         " /DPIC\"16F628A\" \"/p/BLINK.HEX\""},
        {"x", "$hex-filename$ $hex-filename$", " /p/BLINK.HEX $hex-filename$"},
        {"x", "-x [mode=2, start=true]", " -x"},
        {"x", "$asm-filename$ $long-asm-filename$ $com$$com$",
         " /p/BLINK.asm \"/p/BLINK.asm\" 3$com$"},
        {"x", "[only brackets]", " "},
        {"x", "-y [unclosed", " -y [unclosed"},
    };
    for (const Case &c : cases) {
        TProgrammer p;
        p.UpdateCurrent("/bin", c.filename, c.params);
        p.HexFile = "/p/BLINK.HEX";
        p.TargetDevice = "16F628A";
        // "COM3" becomes "3" before it fills $com$.
        p.SetComPort("COM3");
        EXPECT_EQ(p.BuildParameters(), c.expected) << c.params.toStdString();
    }
}

// SetComPort trims the text and strips a "COM" prefix in any case. Device paths and bare numbers
// are kept as given.
TEST_F(ProgrammerTest, ComPortTexts) {
    const QPair<QString, QString> cases[] = {{"COM3", "3"},
                                             {"com12", "12"},
                                             {" Com4 ", "4"},
                                             {"/dev/ttyUSB0", "/dev/ttyUSB0"},
                                             {" /dev/pts/3 ", "/dev/pts/3"},
                                             {"7", "7"}};
    for (const auto &c : cases) {
        TProgrammer p;
        p.SetComPort(c.first);
        EXPECT_EQ(p.ComPort, c.second);
    }
}

// Count says 3, but index 1 has no key, so Load skips it. The loader entry is repaired: its
// parameters gain the missing "-dPIC$target-device$" and its ".exe" suffix is removed.
TEST_F(ProgrammerTest, LoadRepairsTheLoaderEntry) {
    WriteCount(3);
    WriteEntry(0, "Velmar Loader", "vxloader.exe", "/opt/vx", "$long-hex-filename$ -com$com$");
    // index 1 has no key at all
    WriteEntry(2, "Other", "other", "/opt/o", "-p $hex-filename$");
    {
        TRegistry reg;
        // The current programmer is stored by display name and matched without regard to case, so
        // "other" selects "Other".
        reg.OpenKey(TProgrammer::CurrentKey, true);
        reg.WriteString("DisplayName", "other");
        reg.Sync();
    }
    TProgrammer p;
    p.Load();
    EXPECT_EQ(Names(p), (QStringList{"Velmar Loader", "Other"}));
    const TProgrammerObject *l = p.FindByName("Velmar Loader");
    EXPECT_EQ(l->Params, "$long-hex-filename$ -com$com$ -dPIC$target-device$");
    EXPECT_EQ(l->Filename, "vxloader"); // a list saved on Windows runs the native loader here
    EXPECT_EQ(p.Current.DisplayName, "Other");
}

// An entry without DisplayName is dropped. When no loader is in the stored list, Load puts one
// first with LoaderParams and NotDefined, and with no CurrentKey the loader becomes current.
TEST_F(ProgrammerTest, LoadInsertsAMissingLoaderAndDropsUnreadableEntries) {
    WriteCount(2);
    WriteEntry(0, QString(), "broken", "/x", "p"); // no DisplayName: dropped
    WriteEntry(1, "Mine", "mine", "/opt/m", "$hex-filename$");
    TProgrammer p;
    p.Load();
    EXPECT_EQ(Names(p), (QStringList{"Velmar Loader", "Mine"}));
    EXPECT_EQ(p.List[0]->Params, TProgrammer::LoaderParams);
    EXPECT_EQ(p.List[0]->Path, "[not-defined]");
    EXPECT_EQ(p.Current.DisplayName, "Velmar Loader");

    // An unreadable Count keeps the defaults.
    Clear();
    {
        TRegistry reg;
        reg.OpenKey(TProgrammer::AvailableKey, true);
        // A Count that is not a number makes Load keep the two built-in entries.
        reg.WriteString("Count", "many");
        reg.Sync();
    }
    TProgrammer d;
    d.Load();
    EXPECT_EQ(Names(d), (QStringList{"Velmar Loader", "microEngineering Labs Programmer"}));
}

// Save removes OldKey. After Extra2 is removed, the list holds three entries (indices 0 to 2), so
// Save must also delete the index 3 subkey left by the first save.
TEST_F(ProgrammerTest, SaveRoundTripDeletesOldKeysAndStaleEntries) {
    {
        TRegistry reg;
        reg.OpenKey(TProgrammer::OldKey, true);
        reg.WriteString("x", "y");
        reg.Sync();
    }
    TProgrammer p;
    p.Add("Extra", "/opt/e", "-e", "extra");
    p.Add("Extra2", "/opt/e2", "-e2", "extra2");
    // Selection ignores case, so "extra" selects "Extra".
    p.Select("extra");
    p.Save();
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists(TProgrammer::OldKey));

    p.Remove("Extra2");
    p.Save();
    EXPECT_FALSE(reg.KeyExists(TProgrammer::AvailableKey + "\\3"));

    // A second instance reads back the list order and the current entry with its path and
    // parameters.
    TProgrammer q;
    q.Load();
    EXPECT_EQ(Names(q),
              (QStringList{"Velmar Loader", "microEngineering Labs Programmer", "Extra"}));
    EXPECT_EQ(q.Current.DisplayName, "Extra");
    EXPECT_EQ(q.Current.Path, "/opt/e");
    EXPECT_EQ(q.Current.Params, "-e");
}

// Select returns false for a name not in the list. Removing the current entry makes the loader
// current, so the later SetPath changes the loader's path.
TEST_F(ProgrammerTest, RemovingTheCurrentEntrySelectsTheLoader) {
    TProgrammer p;
    p.Add("Extra", "/opt/e", "-e", "extra");
    ASSERT_TRUE(p.Select("EXTRA"));
    EXPECT_FALSE(p.Select("nobody"));
    p.Remove("extra");
    EXPECT_EQ(p.Current.DisplayName, "Velmar Loader");
    EXPECT_EQ(p.FindByName("Extra"), nullptr);
    p.SetPath("/opt/vx");
    EXPECT_EQ(p.FindByName("Velmar Loader")->Path, "/opt/vx");
}

TEST_F(ProgrammerTest, RemoveChecks) {
    TProgrammer p;
    TProgrammer::TMessageText m;
    // The refusal text repeats the name as the caller spelled it.
    EXPECT_EQ(p.CanRemove("velmar loader", m), TProgrammer::TRemoveCheck::DefaultEntry);
    EXPECT_EQ(m.Title, "Unable to remove...");
    EXPECT_EQ(m.Text, "velmar loader is a default Velmar Studio programmer and cannot be deleted.");
    EXPECT_EQ(p.CanRemove(TProgrammer::MeLabsName, m), TProgrammer::TRemoveCheck::Allowed);
    EXPECT_EQ(m.Title, "Remove programmer...");
    EXPECT_EQ(m.Text, "Are you sure you want to remove microEngineering Labs Programmer");
    // The microEngineering Labs entry is removable. Removing it leaves the loader plus "Only"
    // after the Add.
    p.Remove(TProgrammer::MeLabsName);
    p.Add("Only", "/x", "", "only");
    // The loader is erased straight from List, which bypasses CanRemove and leaves a single entry,
    // so the last-entry check applies.
    p.List.erase(p.List.begin()); // a list left with a single entry
    EXPECT_EQ(p.CanRemove("Only", m), TProgrammer::TRemoveCheck::LastEntry);
    EXPECT_EQ(m.Text, "Unable to remove, at least one programmer entry must be active.");
}

namespace {
// A programmer that records its folder and arguments.
QString MakeRecorder(const QString &folder, const QString &name) {
    // The script writes its working folder and then each argument, one per line, into ran.txt
    // beside itself. A run with N arguments therefore gives N+1 lines.
    const QString path = folder + "/" + name;
    WriteFile(path,
              "#!/bin/sh\npwd > \"$(dirname \"$0\")/ran.txt\"\nfor a in \"$@\"; do echo \"$a\" >> "
              "\"$(dirname \"$0\")/ran.txt\"; done\n");
    // The owner execute bit is added so the script can be started directly.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}
// Programmers run in their own process, so this polls up to 200 times at 20 ms (4 s) for the file
// to reach n lines.
bool WaitForLines(const QString &file, int n) {
    for (int i = 0; i < 200; ++i) {
        if (ReadLines(file).size() >= n)
            return true;
        QThread::msleep(20);
    }
    return false;
}
} // namespace

// The loader's path starts as "[not-defined]". RunProgrammer finds it under the application's
// VXLoader folder, stores that folder as its path and starts it there, without changing this
// process's current folder.
TEST_F(ProgrammerTest, RunProgrammerFindsTheExecutableAndStartsItInItsFolder) {
    QTemporaryDir dir;
    const QString app = dir.path() + "/app", comp = dir.path() + "/compiler",
                  hex = dir.path() + "/my blink.hex";
    QDir().mkpath(app + "/VXLoader");
    QDir().mkpath(comp);
    WriteFile(hex, ":00000001FF\n");
    MakeRecorder(app + "/VXLoader", "vxloader");
    TProgrammer p;
    p.ApplicationFolder = app;
    QStringList statuses;
    p.OnStatus = [&](const QString &s) { statuses << s; };
    const QString before = QDir::currentPath();
    // A pseudo-terminal stands for the adapter.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const QString pty = QString::fromLocal8Bit(ptsname(master));
    EXPECT_EQ(p.RunProgrammer(hex, "16F628A", pty, comp), TProgrammer::TRunResult::Started);
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_EQ(p.Current.Path, app + "/VXLoader");
    ASSERT_TRUE(WaitForLines(app + "/VXLoader/ran.txt", 4));
    // The quoted hex path arrives as a single argument despite the space in "my blink.hex".
    EXPECT_EQ(ReadLines(app + "/VXLoader/ran.txt"),
              (QStringList{app + "/VXLoader", hex, "-com" + pty, "-dPIC16F628A"}));
    close(master);
    EXPECT_TRUE(statuses.isEmpty());

    // The compiler folder comes before VXLoader.
    MakeRecorder(comp, "vxloader");
    TProgrammer q;
    q.ApplicationFolder = app;
    // "COM2" is turned into "2" for the argument, giving "-com2".
    EXPECT_EQ(q.RunProgrammer(hex, "18F25K20", "COM2", comp), TProgrammer::TRunResult::Started);
    EXPECT_EQ(q.Current.Path, comp);
    ASSERT_TRUE(WaitForLines(comp + "/ran.txt", 4));
    EXPECT_EQ(ReadLines(comp + "/ran.txt").value(2), "-com2");
}

// The folder search is asked before the hex file is checked. A missing hex file therefore still
// triggers a search for "vxloader", but returns NoHexFile without any status.
TEST_F(ProgrammerTest, RunProgrammerFailures) {
    QTemporaryDir dir;
    TProgrammer p;
    p.ApplicationFolder = dir.path();
    QStringList statuses;
    QString askedCaption, askedFile;
    p.OnStatus = [&](const QString &s) { statuses << s; };
    p.OnFolderSearch = [&](const QString &caption, const QString &file, QString &) {
        askedCaption = caption;
        askedFile = file;
        return false;
    };
    // No hex file: nothing at all is said.
    EXPECT_EQ(p.RunProgrammer(dir.path() + "/none.hex", "16F628A", "COM1", dir.path()),
              TProgrammer::TRunResult::NoHexFile);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(askedCaption, "Searching for programmer, please wait...");
    EXPECT_EQ(askedFile, "vxloader");

    // With a hex file present and the search declined, the run ends as NotLocated and a single
    // status line.
    WriteFile(dir.path() + "/a.hex", ":00000001FF\n");
    EXPECT_EQ(p.RunProgrammer(dir.path() + "/a.hex", "16F628A", "COM1", dir.path()),
              TProgrammer::TRunResult::NotLocated);
    EXPECT_EQ(statuses, QStringList{"Unable to locate programmer"});

    // The search dialog's folder is taken.
    const QString found = dir.path() + "/found";
    QDir().mkpath(found);
    MakeRecorder(found, "vxloader");
    TProgrammer q;
    q.ApplicationFolder = dir.path();
    // A search that returns true supplies the folder, which becomes the entry's path and is where
    // the programmer starts.
    q.OnFolderSearch = [&](const QString &, const QString &, QString &folder) {
        folder = found;
        return true;
    };
    EXPECT_EQ(q.RunProgrammer(dir.path() + "/a.hex", "16F628A", "COM1", dir.path()),
              TProgrammer::TRunResult::Started);
    EXPECT_EQ(q.Current.Path, found);
    EXPECT_TRUE(WaitForLines(found + "/ran.txt", 4));
}

// A failed search is remembered for that programmer, so three runs ask only once.
TEST_F(ProgrammerTest, AProgrammerNotFoundIsNotSearchedForAgain) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/a.hex", ":00000001FF\n");
    TProgrammer p;
    p.ApplicationFolder = dir.path();
    int searches = 0;
    p.OnFolderSearch = [&](const QString &, const QString &, QString &) {
        ++searches;
        return false;
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.RunProgrammer(dir.path() + "/a.hex", "16F628A", "COM1", dir.path()),
                  TProgrammer::TRunResult::NotLocated);
    EXPECT_EQ(searches, 1);
    // Another programmer is searched for once of its own.
    p.Add("Other", TProgrammer::NotDefined, "", "other");
    ASSERT_TRUE(p.Select("Other"));
    p.RunProgrammer(dir.path() + "/a.hex", "16F628A", "COM1", dir.path());
    EXPECT_EQ(searches, 2);
}

namespace {
// The executable flag can be left off to produce a script that cannot be started.
QString MakeScript(const QString &folder, const QString &name, const QByteArray &body,
                   bool executable = true) {
    const QString path = folder + "/" + name;
    WriteFile(path, "#!/bin/sh\n" + body + "\n");
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}
// Restores PATH at the end of a test that changes it.
struct PathGuard {
    // Captured when the guard is built, and put back in the destructor even if an ASSERT ends the
    // test early.
    QByteArray saved = qgetenv("PATH");
    ~PathGuard() { qputenv("PATH", saved); }
};
} // namespace

// BuildArguments gives one argument per placeholder. Surrounding quotes are removed, and a folder
// with a space stays whole. A placeholder inside a word stays joined to its prefix, as in "-F"
// plus the path. For MPLAB, the only argument is the project path.
TEST_F(ProgrammerTest, EachPlaceholderStaysOneArgumentForEveryShippedEntry) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/My Proj";
    const QString hex = folder + "/blink.hex", asmFile = folder + "/blink.asm";
    WriteFile(hex, ":00000001FF\n");
    struct Case {
        QString filename, params;
        QStringList expected;
    } cases[] = {
        {"vxloader",
         "$long-hex-filename$ -com$com$ -dPIC$target-device$",
         {hex, "-com/dev/ttyACM0", "-dPIC16F628A"}},
        {"meprog.exe", "/DPIC\"$target-device$\" $long-hex-filename$", {"/DPIC16F628A", hex}},
        {"pk2cmd",
         "-PPIC$target-device$ -F$hex-filename$ -M -R",
         {"-PPIC16F628A", "-F" + hex, "-M", "-R"}},
        {"ipecmd.sh",
         "-TPPK4 -P$target-device$ -F$hex-filename$ -M",
         {"-TPPK4", "-P16F628A", "-F" + hex, "-M"}},
        {"epicwin.exe", "-pPIC$target-device$ $hex-filename$", {"-pPIC16F628A", hex}},
        {"x", "$asm-filename$ \"$long-asm-filename$\" -x [mode=2]", {asmFile, asmFile, "-x"}},
        {"mplab.exe", "option-screen", {folder + "/blink.pjt"}},
    };
    for (const Case &c : cases) {
        TProgrammer p;
        p.ApplicationFolder = dir.path();
        p.UpdateCurrent("/bin", c.filename, c.params);
        p.HexFile = hex;
        p.TargetDevice = "16F628A";
        p.SetComPort("/dev/ttyACM0");
        EXPECT_EQ(p.BuildArguments(), c.expected) << c.params.toStdString();
    }

    // And so they reach the programmer.
    MakeRecorder(dir.path(), "pk2cmd");
    TProgrammer p;
    p.Add("PICkit 2", dir.path(), "-PPIC$target-device$ -F$hex-filename$ -M -R", "pk2cmd");
    ASSERT_TRUE(p.Select("PICkit 2"));
    EXPECT_EQ(p.RunProgrammer(hex, "16F628A", "COM1", dir.path()),
              TProgrammer::TRunResult::Started);
    ASSERT_TRUE(WaitForLines(dir.path() + "/ran.txt", 5));
    EXPECT_EQ(ReadLines(dir.path() + "/ran.txt"),
              (QStringList{dir.path(), "-PPIC16F628A", "-F" + hex, "-M", "-R"}));
}

// Each programmer is looked for only in folder d, while the compiler folder d/bin is empty. With
// PATH limited as below, wine cannot be found. Start failures return at once with a message.
// Failures after starting are told once the process ends, together with its output lines.
TEST_F(ProgrammerTest, AProgrammerThatFailsIsReportedWithItsReason) {
    QTemporaryDir dir;
    const QString d = dir.path();
    const QString hex = d + "/blink.hex";
    WriteFile(hex, ":00000001FF\n");
    QDir().mkpath(d + "/bin");
    MakeScript(d, "noexec", "exit 0", false);
    MakeScript(d, "fails",
               "echo 'Connecting...'; echo 'No programmer found on /dev/ttyACM0' >&2; exit 2");
    MakeScript(d, "works", "echo fine");
    MakeScript(d, "crashes", "kill -SEGV $$");
    MakeScript(d, "prog.exe", "exit 0");
    PathGuard guard;
    // This PATH keeps any installed wine out of reach, so the prog.exe case gives the "needs wine"
    // message.
    qputenv("PATH", (d + "/bin:/usr/bin:/bin").toLocal8Bit()); // no wine here
    struct Case {
        QString file;
        TProgrammer::TRunResult result;
        QString message; // "" when nothing is to be told
        // For "fails", both the stdout line and the stderr line appear, in that order.
        QStringList details;
    } cases[] = {
        {"missing",
         TProgrammer::TRunResult::NotLocated,
         "Unable to locate programmer T: missing was not found. Set its folder with Edit... under "
         "Compile and Program "
         "Options.",
         {}},
        {"noexec",
         TProgrammer::TRunResult::StartFailed,
         "Unable to start programmer T: " + d +
             "/noexec is not executable (allow it with chmod +x)",
         {}},
        {"prog.exe",
         TProgrammer::TRunResult::StartFailed,
         "Unable to start programmer T: prog.exe is a Windows program and needs wine, which is not "
         "installed. Install "
         "wine (Debian, Ubuntu: sudo apt install wine) or choose a Linux program.",
         {}},
        {"fails",
         TProgrammer::TRunResult::Started,
         "Programmer T failed (exit code 2)",
         {"Connecting...", "No programmer found on /dev/ttyACM0"}},
        {"crashes", TProgrammer::TRunResult::Started, "Programmer T ended abnormally", {}},
        {"works", TProgrammer::TRunResult::Started, "", {}},
    };
    for (const Case &c : cases) {
        TProgrammer p;
        p.ApplicationFolder = d;
        p.Add("T", d, "$long-hex-filename$", c.file);
        ASSERT_TRUE(p.Select("T"));
        QStringList statuses, messages, details;
        p.OnStatus = [&](const QString &s) { statuses << s; };
        p.OnFailure = [&](const QString &m, const QStringList &l) {
            messages << m;
            details = l;
        };
        // d/bin is empty, so each programmer is found through the entry's own path d.
        EXPECT_EQ(p.RunProgrammer(hex, "16F628A", "COM1", d + "/bin"), c.result)
            << c.file.toStdString();
        if (c.result == TProgrammer::TRunResult::Started) {
            // Its end comes through the event loop.
            for (int i = 0; i < 500 && IsProcessRunning(p.LastProcess); ++i) {
                QCoreApplication::processEvents();
                QThread::msleep(10);
            }
            ASSERT_FALSE(IsProcessRunning(p.LastProcess)) << c.file.toStdString();
        }
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << c.file.toStdString();
        EXPECT_EQ(details, c.details) << c.file.toStdString();
        // A missing programmer shows only the short status. Every other failure shows the same
        // text as status and as failure message, and "works" shows nothing.
        if (c.result == TProgrammer::TRunResult::NotLocated)
            EXPECT_EQ(statuses, QStringList{"Unable to locate programmer"});
        else
            EXPECT_EQ(statuses, messages) << c.file.toStdString();
    }
}

// The suite's loader ends with 0 only when it programmed and verified the
// whole image: that end, and only that one, is told as "Programmed".
TEST_F(ProgrammerTest, TheLoadersExitCodeDecidesProgrammedOrFailed) {
    // Exit 0 gives only the "Programmed" status with no failure message. Any other exit code, with
    // or without stderr output, gives the same failure text as both status and message.
    QTemporaryDir dir;
    const QString hex = dir.path() + "/blink.hex";
    WriteFile(hex, ":00000001FF\n");
    const struct {
        QByteArray body;
        QStringList statuses, messages;
    } cases[] = {
        {"exit 0", {"Programmed"}, {}},
        {"echo 'Programming Error' >&2; exit 1",
         {"Programmer Velmar Loader failed (exit code 1)"},
         {"Programmer Velmar Loader failed (exit code 1)"}},
        {"exit 2",
         {"Programmer Velmar Loader failed (exit code 2)"},
         {"Programmer Velmar Loader failed (exit code 2)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.constData());
        // The same loader script is overwritten for each case.
        MakeScript(dir.path(), TProgrammer::LoaderFilename, c.body);
        TProgrammer p;
        p.ApplicationFolder = dir.path();
        // The loader is the default current entry, so SetPath points it at the folder holding the
        // script.
        p.SetPath(dir.path());
        ASSERT_EQ(p.Current.Filename, TProgrammer::LoaderFilename);
        QStringList statuses, messages;
        p.OnStatus = [&](const QString &s) { statuses << s; };
        p.OnFailure = [&](const QString &m, const QStringList &) { messages << m; };
        // /dev/null is a path that exists, so the port check lets the loader start.
        ASSERT_EQ(p.RunProgrammer(hex, "16F628A", "/dev/null", dir.path()),
                  TProgrammer::TRunResult::Started);
        for (int i = 0; i < 500 && IsProcessRunning(p.LastProcess); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        ASSERT_FALSE(IsProcessRunning(p.LastProcess));
        // The status can arrive after the process has ended, so events are processed for up to 0.5
        // s more until it does.
        for (int i = 0; i < 50 && statuses.isEmpty(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(messages, c.messages);
    }
}

// A port path that does not exist, or a blank port, is refused with PortUnavailable. A missing
// MPLAB gives NotLocated with its own explanation. All of these are reported before any program
// starts or any project file is written.
TEST_F(ProgrammerTest, AMissingPortOrMPLABIsToldBeforeAnythingStarts) {
    QTemporaryDir dir;
    const QString d = dir.path();
    const QString hex = d + "/blink.hex";
    WriteFile(hex, ":00000001FF\n");
    MakeRecorder(d, "vxloader");
    struct Case {
        QString name, filename, params, port;
        TProgrammer::TRunResult result;
        QString message;
    } cases[] = {
        {"Velmar Loader", "vxloader", "$long-hex-filename$ -com$com$", "/dev/ttyNOPE9",
         TProgrammer::TRunResult::PortUnavailable,
         "Unable to start programmer Velmar Loader: /dev/ttyNOPE9 does not exist (is the adapter "
         "plugged in?)"},
        {"Velmar Loader", "vxloader", "$long-hex-filename$ -com$com$", " ",
         TProgrammer::TRunResult::PortUnavailable,
         "Unable to start programmer Velmar Loader: no serial port is chosen (choose or type one "
         "in the Port box)"},
        {"MPLAB", "mplab.exe", "option-screen", "COM1", TProgrammer::TRunResult::NotLocated,
         "MPLAB is not installed: mplab.exe was not found, so no MPLAB project was handed over. "
         "MPLAB IDE is a "
         "Windows program (under Linux it runs through wine); set its folder with Edit... under "
         "Compile and Program "
         "Options, or choose another programmer."},
    };
    for (const Case &c : cases) {
        TProgrammer p;
        p.ApplicationFolder = d;
        p.OnFolderSearch = [](const QString &, const QString &, QString &) { return false; };
        // The loader is already in the default list, so only MPLAB is added.
        if (!p.FindByName(c.name))
            p.Add(c.name, TProgrammer::NotDefined, c.params, c.filename);
        ASSERT_TRUE(p.Select(c.name));
        // The loader gets folder d, where a recorder exists, so only the port can stop it. MPLAB
        // stays NotDefined and its search is declined.
        p.UpdateCurrent(c.filename == "vxloader" ? d : TProgrammer::NotDefined, c.filename,
                        c.params);
        QStringList messages;
        p.OnFailure = [&](const QString &m, const QStringList &) { messages << m; };
        EXPECT_EQ(p.RunProgrammer(hex, "16F628A", c.port, d), c.result) << c.name.toStdString();
        EXPECT_EQ(messages, QStringList{c.message});
    }
    // The absence of ran.txt shows the recorder never ran in either port case.
    EXPECT_FALSE(QFileInfo::exists(d + "/ran.txt"))
        << "the loader must not start on a missing port";
    // No project file was written for the MPLAB case.
    EXPECT_FALSE(QFileInfo::exists(d + "/blink.pjt"));
}
