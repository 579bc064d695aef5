// Generation runs with stand-in generators: order, TEMP hand-over, error files,
// messages, clean-up of generate.ini and the cleaning tool.
#include "QuintorTestUtil.h"
#include "cGenerate.h"
#include "cLanguage.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quintor;

namespace {
// Records every callback as a line of text in call order, so tests can compare the whole sequence
// of steps, titles, failures and completion; AskConflict returns the preset answer and keeps the
// file list it was asked about.
struct RecordingUi : TGenerationUi {
    QStringList events;
    void HighlightStep(int step) override { events << QString("step %1").arg(step); }
    void SetStepTitle(int step, const QString &t) override {
        events << QString("title %1 %2").arg(step).arg(t);
    }
    void ShowFailure(const QString &text) override { events << "failure " + text; }
    QStringList beside, backups;
    // The two lists the completion page receives are kept for the regeneration test: files written
    // beside the user's own, and backups of replaced files.
    void ShowComplete(const QStringList &b, const QStringList &k) override {
        events << "complete";
        beside = b;
        backups = k;
    }
    // Cancel by default, so a test that does not expect a conflict sees an unexpected one as a
    // cancelled run.
    TConflictAnswer answer = TConflictAnswer::Cancel;
    QStringList asked;
    TConflictAnswer AskConflict(const QStringList &files) override {
        asked = files;
        events << "asked";
        return answer;
    }
};

class GenerateTest : public ::testing::Test {
protected:
    QTemporaryDir program; // stands for Quintor's folder
    QTemporaryDir work;    // what the stand-ins record
    TLanguage lang;
    TWizardFields fields;

    // Writes two descriptors: a usbdevice one listing 18F4550 and a host one, with target folders
    // FW and PC that the generator scripts mirror. The fields pick them by DisplayName, and the
    // project goes into the work folder.
    void SetUp() override {
        WriteText(
            program.path() + "/CodeGenerators/dev/dev.ini",
            "[LANGUAGE]\nType=usbdevice\nDisplayName=Dev\nExeName=dev/devgen\nTargetFolder=FW\n"
            "[DEVICE_LIST]\n18F4550=defaultitem\n");
        WriteText(
            program.path() + "/CodeGenerators/host/host.ini",
            "[LANGUAGE]\nType=host\nDisplayName=Host\nExeName=host/hostgen\nTargetFolder=PC\n");
        fields.DeviceGenerator = "Dev";
        fields.HostGenerator = "Host";
        fields.Microcontroller = "18F4550";
        fields.VendorID = "4660";
        fields.ProductID = "2000";
        fields.ProjectFolder = work.path() + "/";
    }
    // A stand-in that records its name, its TEMP and the generate.ini it saw,
    // and writes out.txt (text: content) into its target folder as a generator does.
    void generator(const char *which, const QByteArray &extra = "",
                   const QByteArray &content = "generated") {
        // Both scripts append to this one log, one line per start, so the start order can be read
        // back.
        const QString log = work.path() + "/order.log";
        // The target folder follows the script's name, so the out.txt path matches the
        // descriptor's TargetFolder.
        const QByteArray target = QByteArray(which).startsWith("dev") ? "FW" : "PC";
        // Script steps: log its name, argument count and TEMP; copy generate.ini aside as
        // seen-dev-devgen.ini or seen-host-hostgen.ini; build p from the ini's Path and Name plus
        // the target, with CRs stripped so CRLF line ends do not leak into the path (e.g.
        // <temp>/stage/USBProject/FW); write content to p/out.txt; then run extra, which can undo
        // or replace that result.
        WriteScript(program.path() + "/CodeGenerators/" + which,
                    "echo \"" + QByteArray(which) + " $# $TEMP\" >> '" + log.toUtf8() +
                        "'\n"
                        "cp \"$TEMP/generate.ini\" '" +
                        work.path().toUtf8() + "/seen-" + QByteArray(which).replace('/', '-') +
                        ".ini'\n"
                        "p=$(tr -d '\\r' < \"$TEMP/generate.ini\" | sed -n 's/^Path=//p')"
                        "$(tr -d '\\r' < \"$TEMP/generate.ini\" | sed -n 's/^Name=//p')/" +
                        target +
                        "\n"
                        "mkdir -p \"$p\" && printf '%s' '" +
                        content + "' > \"$p/out.txt\"\n" + extra);
    }
    // Descriptors are reloaded on every call so that scripts or descriptors rewritten between
    // cases are seen. The private temp folder and the cleaning flag are copied out because the run
    // object ends with this call.
    QString run(RecordingUi &ui) {
        lang.Load(program.path());
        TGenerationRun r(program.path(), lang);
        r.StepPauseMs = 0;
        // Cleaning is permitted here, yet it still runs only when default.ini asks for it, and
        // only the cleaning test writes that file.
        r.CleaningAllowed = [] { return true; };
        const QString result = r.Execute(fields, ui);
        temp = r.LastTempFolder();
        cleaned = r.CleaningRan();
        return result;
    }
    QString temp;
    bool cleaned = false;
};
} // namespace

TEST_F(GenerateTest, RunsDeviceThenHostWithPrivateTempAndCleansUp) {
    generator("dev/devgen");
    generator("host/hostgen");
    RecordingUi ui;
    EXPECT_EQ(run(ui), "");
    // Steps 0 and 1 are the two generators, 2 is the error check and 3 is the last page; no title
    // changes when cleaning does not run.
    EXPECT_EQ(ui.events, QStringList({"step 0", "step 1", "step 2", "step 3", "complete"}));

    const QStringList order =
        QString::fromUtf8(ReadAll(work.path() + "/order.log")).trimmed().split('\n');
    ASSERT_EQ(order.size(), 2);
    // $# is 0, so the generators get no arguments and find their input only through TEMP.
    EXPECT_EQ(order[0], "dev/devgen 0 " + temp); // no arguments, TEMP = the private folder
    EXPECT_EQ(order[1], "host/hostgen 0 " + temp);
    EXPECT_TRUE(temp.startsWith(QDir::tempPath() + "/quintor-")) << temp.toStdString();
    EXPECT_FALSE(QFileInfo::exists(temp)); // generate.ini and the folder are gone

    const QByteArray seen = ReadAll(work.path() + "/seen-dev-devgen.ini");
    EXPECT_TRUE(seen.contains("TargetFolder=FW")) << seen.constData();
    EXPECT_TRUE(seen.contains("TargetFolder=PC"));
    // The generators write into a staging folder; the project reaches the
    // user's folder only after both succeeded.
    EXPECT_TRUE(seen.contains("Path=" + temp.toUtf8() + "/stage/")) << seen.constData();
    // Both generators saw the same generate.ini, so the host run gets no rewritten copy between
    // the two.
    EXPECT_EQ(seen, ReadAll(work.path() + "/seen-host-hostgen.ini"));
    // Staged output reached ProjectFolder/Name, with each generator's target folder below it.
    EXPECT_EQ(ReadAll(work.path() + "/USBProject/FW/out.txt"), "generated");
    EXPECT_EQ(ReadAll(work.path() + "/USBProject/PC/out.txt"), "generated");
    EXPECT_FALSE(cleaned);
}

// Both generators always run before the error files are read. device.err wins over host.err, and
// only its first line is shown, with the CR removed. A file holding just a newline still counts as
// an error, but a zero-length file is ignored.
TEST_F(GenerateTest, ErrorFilesAreCheckedDeviceFirst) {
    const struct {
        QByteArray device, host; // shell lines writing the error files
        const char *expected;
    } cases[] = {
        {"printf 'Bad device\\r\\nsecond\\n' > \"$TEMP/device.err\"",
         "echo 'Bad host' > \"$TEMP/host.err\"", "Device Generation Error : Bad device"},
        {"", "echo 'Unable to locate project folder' > \"$TEMP/host.err\"",
         "Host Generation Error : Unable to locate project folder"},
        {"echo > \"$TEMP/device.err\"", "",
         "Device Generation Error : "},                             // empty first line counts
        {": > \"$TEMP/device.err\"", ": > \"$TEMP/host.err\"", ""}, // zero-length files do not
    };
    // Each case rewrites both scripts, which replaces the previous case's extra lines.
    for (const auto &c : cases) {
        generator("dev/devgen", c.device);
        generator("host/hostgen", c.host);
        RecordingUi ui;
        const QString result = run(ui);
        EXPECT_EQ(result.toStdString(), c.expected);
        // A failure stops after step 2, so the last page is never highlighted.
        if (*c.expected) {
            EXPECT_EQ(ui.events, QStringList({"step 0", "step 1", "step 2",
                                              QString("failure ") + c.expected}));
        } else {
            EXPECT_EQ(ui.events.last(), "complete");
        }
        EXPECT_FALSE(QFileInfo::exists(temp));
    }
}

// Every case fails before any generator starts, so there is only a failure event and no step is
// highlighted.
TEST_F(GenerateTest, MissingDescriptorsAndExecutables) {
    generator("dev/devgen");
    generator("host/hostgen");
    const struct {
        const char *device, *host;
        bool removeDevice, removeHost;
        const char *expected;
    } cases[] = {
        {"Nope", "Host", false, false, "Quintor Error : Unable to locate device item"},
        {"", "", false, false, "Quintor Error : Unable to locate device item"},
        {"Dev", "Nope", false, false, "Quintor Error : Unable to locate host item"},
        {"Host", "Dev", false, false,
         "Quintor Error : Unable to locate device item"}, // wrong kinds
        {"Dev", "Host", false, true, "Unable to locate host application device generator"},
        {"Dev", "Host", true, true, "Unable to locate USB device generator"},
    };
    // Removals are not undone, so the cases depend on their order. The host program removed in the
    // fifth case is still missing in the sixth, where the device message wins because the device
    // generator is checked first.
    for (const auto &c : cases) {
        fields.DeviceGenerator = c.device;
        fields.HostGenerator = c.host;
        if (c.removeHost)
            QFile::remove(program.path() + "/CodeGenerators/host/hostgen");
        if (c.removeDevice)
            QFile::remove(program.path() + "/CodeGenerators/dev/devgen");
        RecordingUi ui;
        EXPECT_EQ(run(ui).toStdString(), c.expected);
        EXPECT_EQ(ui.events, QStringList({QString("failure ") + c.expected}));
        EXPECT_FALSE(QFileInfo::exists(temp));
    }
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/order.log")); // nothing was started
}

// With TEMP naming a folder that does not exist, the run cannot write generate.ini and ends before
// any step or generator.
TEST_F(GenerateTest, MissingTemporaryFolder) {
    generator("dev/devgen");
    generator("host/hostgen");
    // qgetenv returns a null array when TEMP is unset, which tells unset apart from empty when
    // restoring.
    const QByteArray saved = qgetenv("TEMP");
    qputenv("TEMP", (work.path() + "/no/such/folder").toUtf8());
    RecordingUi ui;
    const QString result = run(ui);
    // Restored right after the run so later tests see the original TEMP.
    if (saved.isNull())
        qunsetenv("TEMP");
    else
        qputenv("TEMP", saved);
    EXPECT_EQ(result, "Quintor Error : Unable to create project INI file");
    EXPECT_EQ(ui.events,
              QStringList({"failure Quintor Error : Unable to create project INI file"}));
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/order.log"));
}

// Each way a generator can fail becomes a message: a signal number, an exit code, a timeout or an
// empty target folder. Its last standard-error lines are trimmed and appended, and a non-empty
// error file takes precedence over the exit code.
TEST_F(GenerateTest, FailingGeneratorsAreFailuresWithTheirReason) {
    const struct {
        const char *which;
        QByteArray script; // "" : a file that is not executable
        const char *expected;
    } cases[] = {
        {"dev/devgen", "kill -SEGV $$",
         "Device Generation Error : The generator crashed (ended by signal 11)"},
        {"dev/devgen", "exit 3", "Device Generation Error : The generator failed with exit code 3"},
        {"dev/devgen", "exec sleep 30",
         "Device Generation Error : The generator did not finish in time (1 s) and was stopped"},
        {"dev/devgen", "rm -r \"$p\"",
         "Device Generation Error : The generator wrote no files into FW"},
        {"host/hostgen", "kill -KILL $$",
         "Host Generation Error : The generator crashed (ended by signal 9)"},
        {"host/hostgen", "exit 1", "Host Generation Error : The generator failed with exit code 1"},
        // What it printed on standard error comes with the exit code (its last lines).
        {"host/hostgen",
         "echo 'reading generate.ini' >&2; echo '  Template hid.tpl not found  ' >&2; exit 4",
         "Host Generation Error : The generator failed with exit code 4: reading generate.ini\n"
         "Template hid.tpl not found"},
        {"dev/devgen", "echo 'out of memory' >&2; kill -SEGV $$",
         "Device Generation Error : The generator crashed (ended by signal 11): out of memory"},
        {"host/hostgen", "rm -r \"$p\"",
         "Host Generation Error : The generator wrote no files into PC"},
        // The generator's own message says more than its exit code.
        {"host/hostgen", "echo 'Disk full' > \"$TEMP/host.err\"; exit 2",
         "Host Generation Error : Disk full"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        // Clearing the project folder first lets the check below prove that a failed run left
        // nothing in it.
        QDir(work.path() + "/USBProject").removeRecursively();
        generator("dev/devgen");
        generator("host/hostgen");
        // The failing script replaces one of the two good ones written just above.
        generator(c.which, c.script);
        lang.Load(program.path());
        TGenerationRun r(program.path(), lang);
        r.StepPauseMs = 0;
        // A short timeout, so the sleeping script is stopped quickly.
        r.GeneratorTimeoutMs = 300;
        RecordingUi ui;
        EXPECT_EQ(r.Execute(fields, ui).toStdString(), c.expected);
        EXPECT_EQ(ui.events.last().toStdString(), std::string("failure ") + c.expected);
        EXPECT_FALSE(QFileInfo::exists(work.path() + "/USBProject")); // nothing reached the project
    }
    // Not executable: its path and the reason are named.
    WriteText(program.path() + "/CodeGenerators/dev/devgen", "not a program");
    // Owner read and write only: the file exists but cannot be executed, and the message names its
    // full path.
    QFile::setPermissions(program.path() + "/CodeGenerators/dev/devgen",
                          QFile::ReadOwner | QFile::WriteOwner);
    RecordingUi ui;
    EXPECT_EQ(run(ui).toStdString(),
              "Device Generation Error : Unable to start " +
                  (program.path() + "/CodeGenerators/dev/devgen").toStdString() +
                  ": it is not an executable program");
}

// RequestCancel, called while the device generator sleeps, stops it, skips the host generator and
// leaves the project folder untouched.
TEST_F(GenerateTest, CancelEndsTheRunningGenerator) {
    generator("dev/devgen", "exec sleep 30");
    generator("host/hostgen");
    lang.Load(program.path());
    TGenerationRun r(program.path(), lang);
    r.StepPauseMs = 0;
    // Schedules the cancel when step 0 is highlighted; the timer can only fire if Execute keeps
    // the event loop running while it waits for the generator.
    struct CancellingUi : RecordingUi {
        TGenerationRun *run = nullptr;
        void HighlightStep(int step) override {
            RecordingUi::HighlightStep(step);
            if (step == 0) // as if the user pressed Cancel while the generator runs
                QTimer::singleShot(100, [this] { run->RequestCancel(); });
        }
    } ui;
    // The UI needs the run object to cancel it, so the pointer is set before Execute.
    ui.run = &r;
    EXPECT_EQ(r.Execute(fields, ui), "Generation cancelled: the project folder was not changed");
    // There is one line in order.log, so only the device script started.
    EXPECT_EQ(QString::fromUtf8(ReadAll(work.path() + "/order.log")).count('\n'),
              1); // host never started
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/USBProject"));
}

// On regeneration, only files the user changed since the last generation are offered. Overwrite
// keeps the old text as out.bak.txt, KeepMine writes the new text beside it as out.new.txt, and
// Cancel writes nothing at all.
TEST_F(GenerateTest, RegenerationAsksBeforeReplacingEditedFiles) {
    const QString mine = work.path() + "/USBProject/FW/out.txt";
    const QString theirs = work.path() + "/USBProject/PC/out.txt";
    const struct {
        TConflictAnswer answer;
        const char *result;
        const char *mineAfter, *backup, *beside;
    } cases[] = {
        {TConflictAnswer::Overwrite, "", "v2", "my edit", nullptr},
        {TConflictAnswer::KeepMine, "", "my edit", nullptr, "v2"},
        {TConflictAnswer::Cancel, "Generation cancelled: no files were written", "my edit", nullptr,
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mineAfter);
        // Each case starts from an empty project so the first run has nothing to conflict with.
        QDir(work.path() + "/USBProject").removeRecursively();
        generator("dev/devgen");
        generator("host/hostgen");
        RecordingUi first;
        ASSERT_EQ(run(first), "");
        EXPECT_FALSE(first.events.contains("asked"));
        ASSERT_TRUE(WriteText(mine, "my edit")); // the user edits one file, not the other

        // The second generation produces v2 for both files, so the unedited PC file changes too.
        generator("dev/devgen", "", "v2");
        generator("host/hostgen", "", "v2");
        RecordingUi again;
        again.answer = c.answer;
        EXPECT_EQ(run(again).toStdString(), c.result);
        EXPECT_EQ(again.asked,
                  QStringList({"FW/out.txt"})); // the untouched file is not asked about
        EXPECT_EQ(ReadAll(mine), c.mineAfter);
        // The unedited file is replaced silently, except after Cancel, where it keeps the first
        // run's text.
        EXPECT_EQ(ReadAll(theirs), c.answer == TConflictAnswer::Cancel ? "generated" : "v2");
        // The last page names what was written beside or kept.
        EXPECT_EQ(again.beside, c.beside ? QStringList{"FW/out.new.txt"} : QStringList());
        EXPECT_EQ(again.backups, c.backup ? QStringList{"FW/out.bak.txt"} : QStringList());
        EXPECT_EQ(QFileInfo::exists(work.path() + "/USBProject/FW/out.bak.txt"),
                  c.backup != nullptr);
        if (c.backup) {
            EXPECT_EQ(ReadAll(work.path() + "/USBProject/FW/out.bak.txt"), c.backup);
        }
        EXPECT_EQ(QFileInfo::exists(work.path() + "/USBProject/FW/out.new.txt"),
                  c.beside != nullptr);
        if (c.beside) {
            EXPECT_EQ(ReadAll(work.path() + "/USBProject/FW/out.new.txt"), c.beside);
        }
    }

    // A file of the same name that the generators never wrote is the user's too.
    QDir(work.path() + "/USBProject").removeRecursively();
    // The v2 scripts from the last case are still in place. A file at a generated path that no
    // generation wrote is treated as the user's.
    ASSERT_TRUE(WriteText(mine, "written by hand"));
    RecordingUi fresh;
    fresh.answer = TConflictAnswer::KeepMine;
    EXPECT_EQ(run(fresh), "");
    EXPECT_EQ(fresh.asked, QStringList({"FW/out.txt"}));
    EXPECT_EQ(ReadAll(mine), "written by hand");

    // Kept, then generated again unchanged: asked again (the file still is not ours),
    // and the earlier ".new" file is not overwritten either.
    RecordingUi twice;
    twice.answer = TConflictAnswer::KeepMine;
    EXPECT_EQ(run(twice), "");
    EXPECT_EQ(twice.asked, QStringList({"FW/out.txt"}));
    // The earlier out.new.txt is kept, so the next free name, out.new2.txt, is used.
    EXPECT_TRUE(QFileInfo::exists(work.path() + "/USBProject/FW/out.new2.txt"));
    EXPECT_EQ(twice.beside, QStringList{"FW/out.new2.txt"});
}

// The cleaning tool runs only when default.ini sets HIDClean=1 and CleaningAllowed agrees. It
// receives VendorID and ProductID as given, plus a third argument true when LogHIDClean=1, and
// step 2's title changes to Cleaning Registry.
TEST_F(GenerateTest, CleaningToolParametersAndPermission) {
    generator("dev/devgen");
    generator("host/hostgen");
    const QString args = work.path() + "/devsweep.args";
    // The tool records its argument count and its arguments as count:args, e.g. 3:4660 2000 true.
    WriteScript(program.path() + "/devsweep", "echo \"$#:$*\" > '" + args.toUtf8() + "'\n");
    const struct {
        QByteArray ini;
        bool allowed;
        const char *expected; // "" : the tool must not run
    } cases[] = {
        {"[APPLICATION]\nHIDClean=1\nLogHIDClean=1\n", true, "3:4660 2000 true"},
        {"[APPLICATION]\nHIDClean=1\nLogHIDClean=0\n", true, "2:4660 2000"},
        {"[APPLICATION]\nHIDClean=1\nLogHIDClean=1\n", false, ""},
        {"[APPLICATION]\nHIDClean=0\nLogHIDClean=1\n", true, ""},
        {"", true, ""},
    };
    for (const auto &c : cases) {
        // A missing args file reads as empty, which is what a case where the tool must not run
        // expects.
        QFile::remove(args);
        QFile::remove(program.path() + "/default.ini");
        if (!c.ini.isEmpty())
            WriteText(program.path() + "/default.ini", c.ini);
        lang.Load(program.path());
        TGenerationRun r(program.path(), lang);
        r.StepPauseMs = 0;
        r.CleaningAllowed = [&] { return c.allowed; };
        RecordingUi ui;
        EXPECT_EQ(r.Execute(fields, ui), "");
        EXPECT_EQ(r.CleaningRan(), *c.expected != 0);
        EXPECT_EQ(ReadAll(args).trimmed().toStdString(), c.expected);
        EXPECT_EQ(ui.events.contains("title 2 Cleaning Registry"), *c.expected != 0);
    }
}

// Root is administrative whatever its groups. Otherwise only an exact, case-sensitive sudo, wheel
// or admin group counts, so Sudo, adm and sudoers do not.
TEST(GenerateHelpers, AdministrativeIdentityAndTexts) {
    EXPECT_TRUE(IsAdministrativeIdentity(0, {}));
    EXPECT_TRUE(IsAdministrativeIdentity(1000, {"users", "sudo"}));
    EXPECT_TRUE(IsAdministrativeIdentity(1000, {"wheel"}));
    EXPECT_TRUE(IsAdministrativeIdentity(1000, {"admin"}));
    EXPECT_FALSE(IsAdministrativeIdentity(1000, {"users", "Sudo", "adm", "sudoers"}));
    // A false logging flag leaves just the two IDs, passed unchanged even in $ form.
    EXPECT_EQ(CleaningToolArguments("$1234", "2000", false), QStringList({"$1234", "2000"}));

    TWizardFields f;
    f.Microcontroller = "18F2550";
    f.DeviceGenerator = "PICBASIC PRO";
    f.HostGenerator = "Visual Basic 6";
    // Only the device title names the microcontroller; the detail lines name the chosen generator.
    EXPECT_EQ(StepTitle(0, f), "USB Device Project (18F2550)");
    EXPECT_EQ(StepDetail(0, f), "Generating PICBASIC PRO project, please wait...");
    EXPECT_EQ(StepTitle(1, f), "Host Application Project");
    EXPECT_EQ(StepDetail(1, f), "Generating Visual Basic 6 project, please wait...");
    EXPECT_EQ(StepTitle(2, f), "Checking for Generation Errors");
    EXPECT_EQ(StepDetail(2, f), "Please wait...");
    EXPECT_EQ(StepTitle(3, f), "Generation Complete");
    EXPECT_EQ(StepDetail(3, f), "No errors found");
}
