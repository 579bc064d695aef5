// Starting the loader, Quintor, Forgemark, Linetalk and the help files from the
// IDE: parameters, locating the loader, the shared programmer record, closing
// earlier instances and the status texts. Small shell scripts stand in for the
// programs and record the arguments they receive.
#include "ZombieProcess.h"
#include "cCommandLine.h"
#include "cExternalTools.h"
#include "cHelp.h"
#include "cProgrammer.h"
#include "cSettings.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using namespace velmar;
using namespace quillpad;

// Lets gtest print QString values in failure messages as quoted text.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace vxloader; // the loader's command line, read back as the IDE wrote it

namespace {
// Records its arguments one per line as "[arg]" in "<script>.args", then stays
// running until closed.
const QByteArray kRecorder = "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.tmp\"\n"
                             "mv \"$0.tmp\" \"$0.args\"\nexec sleep 30\n";

// Prepends the shebang line; executable false makes a file that exists but cannot be run, and is
// also used for plain data files.
bool WriteScript(const QString &path, const QByteArray &body, bool executable = true) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\n" + body);
    f.close();
    auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        perms |= QFileDevice::ExeOwner;
    return f.setPermissions(perms);
}

// Polls up to 250 times at 20 ms, about 5 s, and returns false only if the file never appeared.
bool WaitFor(const QString &path) {
    for (int i = 0; i < 250 && !QFile::exists(path); ++i)
        QThread::msleep(20);
    return QFile::exists(path);
}

// The recorder writes to .tmp and renames it, so once .args exists it is complete. An empty result
// can mean either no arguments or a timeout; the tests use WaitFor where the difference matters.
QStringList ReadArgs(const QString &script) {
    QStringList lines;
    if (!WaitFor(script + ".args"))
        return lines;
    QFile f(script + ".args");
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    QTextStream ts(&f);
    while (!ts.atEnd())
        lines << ts.readLine();
    return lines;
}

// Wraps expected arguments in the recorder's "[arg]" form; an empty argument becomes "[]".
QStringList Bracketed(const QStringList &args) {
    QStringList l;
    for (const QString &a : args)
        l << "[" + a + "]";
    return l;
}

struct ToolsTest : ::testing::Test {
    QTemporaryDir app;
    std::unique_ptr<TProgrammer> programmer;
    std::unique_ptr<TExternalTools> tools;
    QStringList statuses;
    QStringList searches; // "caption|file"
    QString searchAnswer; // folder the search window "finds"; empty: not found

    QString App() const { return app.path(); }
    QString VxLoader() const { return App() + "/VXLoader/vxloader"; }
    // Looks the loader entry up by TProgrammer::LoaderName; the tests call it only while that
    // entry is present.
    TProgrammerObject *LoaderEntry() const {
        return programmer->FindByName(TProgrammer::LoaderName);
    }

    // The registry is cleared first, so entries left by earlier tests cannot shape the
    // programmer's state. The hooks collect status texts, record each folder search, and answer
    // each search with searchAnswer, reporting success only when it is non-empty.
    void SetUp() override {
        ClearRegistry();
        ASSERT_TRUE(app.isValid());
        programmer = std::make_unique<TProgrammer>();
        programmer->ApplicationFolder = App();
        tools = std::make_unique<TExternalTools>(*programmer, App());
        tools->OnStatus = [this](const QString &s) { statuses << s; };
        tools->OnFolderSearch = [this](const QString &caption, const QString &file,
                                       QString &folder) {
            searches << caption + "|" + file;
            folder = searchAnswer;
            return !searchAnswer.isEmpty();
        };
    }
    // Ends the processes the tools started, including the recorders left sleeping, and resets the
    // help hook and registry for the next test.
    void TearDown() override {
        tools->CloseAll();
        SetHelpHook(nullptr);
        ClearRegistry();
    }
    static void ClearRegistry() {
        TRegistry reg;
        // Removes both programmer keys; Sync writes the deletion out before the next test reads
        // them.
        reg.DeleteKey(TProgrammer::AvailableKey);
        reg.DeleteKey(TProgrammer::CurrentKey);
        reg.Sync();
    }
};
} // namespace

// Each case gives the document, the port, whether the device is listed, the device, the switch,
// the expected text, and what the loader's parser should read back. Examples: .bas becomes .hex;
// "none" gives -comnone and no port name; an unlisted device gives no -d; " com2 " is trimmed and
// lower-cased to -com2; "/work/v1.0/blink" gets .hex appended, so the dot in the folder name is
// not taken as an extension.
TEST(LoaderParameters, TextArgumentsAndWhatTheLoaderReads) {
    struct Case {
        QString doc, port;
        bool listed;
        QString device, sw, text;
        TCmdOperation op;
        QString portName;
    } cases[] = {
        {"/work/blink.bas", "COM1", true, "16F628A", "-iwindow",
         " \"/work/blink.hex\" -com1 -dPIC16F628A -iwindow", TCmdOperation::Window,
         PortNameForNumber(1)},
        {"/work/blink.bas", "none", true, "16F628A", "-ioptions",
         " \"/work/blink.hex\" -comnone -dPIC16F628A -ioptions", TCmdOperation::Options, ""},
        {"", "COM3", true, "18F4550", "-iinformation", " \"\" -com3 -dPIC18F4550 -iinformation",
         TCmdOperation::Information, PortNameForNumber(3)},
        {"/work/blink.bas", "/dev/ttyUSB0", false, "16F628A", "-iwindow",
         " \"/work/blink.hex\" -com/dev/ttyUSB0 -iwindow", TCmdOperation::Window, "/dev/ttyUSB0"},
        {"/work/v1.0/blink", " com2 ", true, "16F877", "-iinformation",
         " \"/work/v1.0/blink.hex\" -com2 -dPIC16F877 -iinformation", TCmdOperation::Information,
         PortNameForNumber(2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(LoaderParameters(c.doc, c.port, c.listed, c.device, c.sw), c.text);
        const QStringList args = LoaderArguments(c.doc, c.port, c.listed, c.device, c.sw);
        // Plain names: the list is exactly what the text stands for. Without a
        // document the empty quoted name stays an argument of its own (split
        // back from the text it would vanish and "-com" would become the file).
        if (c.doc.isEmpty())
            EXPECT_EQ(args.first(), QString());
        else
            EXPECT_EQ(args, SplitCommandLine(c.text));
        // The loader's own command line reads the operation, port and file.
        const TCommandLine cmd = TCommandLine::Parse(args);
        // The file is the first argument even when it is empty.
        EXPECT_EQ(cmd.hexFile, args.first());
        EXPECT_EQ(cmd.operation, c.op);
        EXPECT_TRUE(cmd.commandMode);
        EXPECT_EQ(cmd.showWindow, c.op == TCmdOperation::Window);
        EXPECT_EQ(cmd.portName, c.portName);
        // The parser sees the device as "PIC" + device only when it is listed.
        EXPECT_EQ(cmd.deviceText, c.listed ? "PIC" + c.device : QString());
    }
}

// The entry points at a folder that no longer exists, but vxloader sits in VXLoader under the
// application folder, so StartLoader takes that folder without a search or a status text.
TEST_F(ToolsTest, StaleLoaderFolderIsCorrectedFromVXLoaderWithoutSearch) {
    ASSERT_TRUE(WriteScript(VxLoader(), kRecorder));
    LoaderEntry()->Path = App() + "/moved-away";
    programmer->Select(TProgrammer::LoaderName);
    EXPECT_EQ(tools->StartLoader("-iwindow", App() + "/src/blink.bas", "COM1", true, "16F628A"),
              TExternalTools::TStartResult::Started);
    EXPECT_TRUE(searches.isEmpty());
    EXPECT_TRUE(statuses.isEmpty());
    // The recorder sees the .hex name beside the .bas document and the port as -com1.
    EXPECT_EQ(ReadArgs(VxLoader()),
              Bracketed({App() + "/src/blink.hex", "-com1", "-dPIC16F628A", "-iwindow"}));
    EXPECT_EQ(LoaderEntry()->Path, App() + "/VXLoader");
    EXPECT_EQ(programmer->Current.Path, App() + "/VXLoader");
    // The port is stored as its number alone.
    EXPECT_EQ(programmer->ComPort, "1");
    EXPECT_TRUE(IsProcessRunning(programmer->LastProcess));
    EXPECT_TRUE(tools->LoaderFileExists());
    // The corrected folder is stored for the next start.
    TProgrammer reloaded;
    // Load reads back from the registry, so this proves the corrected folder was stored there.
    reloaded.Load();
    EXPECT_EQ(reloaded.FindByName(TProgrammer::LoaderName)->Path, App() + "/VXLoader");
}

// No loader anywhere and an empty search answer: one search is asked for with the caption and
// loader file name, one status text is given, and nothing starts.
TEST_F(ToolsTest, LoaderMissingEverywhereAsksTheSearchThenGivesUp) {
    EXPECT_FALSE(tools->LoaderFileExists());
    EXPECT_EQ(tools->StartLoader("-iwindow", "", "COM1", true, "16F628A"),
              TExternalTools::TStartResult::NotLocated);
    EXPECT_EQ(searches,
              QStringList{"Searching for loader, please wait...|" + TProgrammer::LoaderFilename});
    EXPECT_EQ(statuses, QStringList{"Unable to locate loader"});
    EXPECT_TRUE(programmer->LastProcess.IsEmpty());

    // A folder the search reports without the executable is not taken.
    searchAnswer = App() + "/empty";
    // The folder exists but holds no vxloader, so the search's answer is refused and the entry's
    // folder is left unchanged.
    QDir().mkpath(searchAnswer);
    EXPECT_EQ(tools->StartLoader("-iwindow", "", "COM1", true, "16F628A"),
              TExternalTools::TStartResult::NotLocated);
    EXPECT_NE(LoaderEntry()->Path, searchAnswer);

    // A folder found by the search becomes the entry's folder.
    searchAnswer = App() + "/elsewhere";
    ASSERT_TRUE(WriteScript(searchAnswer + "/vxloader", kRecorder));
    statuses.clear();
    // An empty document, port "none" and an unlisted device give the arguments "", -comnone and
    // -ioptions.
    EXPECT_EQ(tools->StartLoader("-ioptions", "", "none", false, ""),
              TExternalTools::TStartResult::Started);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(LoaderEntry()->Path, searchAnswer);
    EXPECT_EQ(ReadArgs(searchAnswer + "/vxloader"), Bracketed({"", "-comnone", "-ioptions"}));

    // Without a loader entry there is nothing to search for.
    programmer->Remove(TProgrammer::LoaderName);
    searches.clear();
    statuses.clear();
    // With the entry removed no search is asked for, yet the same status text is still reported.
    EXPECT_EQ(tools->StartLoader("-iwindow", "", "COM1", true, "16F628A"),
              TExternalTools::TStartResult::NotLocated);
    EXPECT_TRUE(searches.isEmpty());
    EXPECT_EQ(statuses, QStringList{"Unable to locate loader"});
    EXPECT_FALSE(tools->LoaderFileExists());
}

// The device programmer's "$long-hex-filename$" parameter reaches the script as the full hex path.
// Starting either program closes the other, because both use programmer->LastProcess.
TEST_F(ToolsTest, LoaderAndDeviceProgrammerShareOneProcessRecord) {
    ASSERT_TRUE(WriteScript(VxLoader(), kRecorder));
    const QString progFolder = App() + "/prog";
    ASSERT_TRUE(WriteScript(progFolder + "/prog.sh", kRecorder));
    const QString hex = App() + "/blink.hex";
    ASSERT_TRUE(WriteScript(hex, ":00000001FF\n", false));
    programmer->Add("Other", progFolder, "$long-hex-filename$", "prog.sh");
    ASSERT_TRUE(programmer->Select("Other"));
    ASSERT_EQ(programmer->RunProgrammer(hex, "16F628A", "COM1", ""),
              TProgrammer::TRunResult::Started);
    const TProcess deviceProgrammer = programmer->LastProcess;
    ASSERT_EQ(ReadArgs(progFolder + "/prog.sh"), QStringList{"[" + hex + "]"});

    ASSERT_EQ(tools->StartLoader("-iwindow", App() + "/blink.bas", "COM1", true, "16F628A"),
              TExternalTools::TStartResult::Started);
    // Starting the loader ends the device programmer started before it.
    EXPECT_FALSE(IsProcessRunning(deviceProgrammer));
    const TProcess loader = programmer->LastProcess;
    EXPECT_NE(loader.ProcessId, deviceProgrammer.ProcessId);
    EXPECT_TRUE(IsProcessRunning(loader));
    // Waits until the loader script has written its arguments; the result itself is not checked.
    ReadArgs(VxLoader());

    // And the other way round: the device programmer closes the loader.
    ASSERT_EQ(programmer->RunProgrammer(hex, "16F628A", "COM1", ""),
              TProgrammer::TRunResult::Started);
    EXPECT_FALSE(IsProcessRunning(loader));
}

// The record references bind to the tools' own members, so each check sees the live process record
// after every start.
TEST_F(ToolsTest, QuintorAndForgemarkRestartTheirOwnInstanceOnly) {
    ASSERT_TRUE(WriteScript(App() + "/Quintor/Quintor", kRecorder));
    ASSERT_TRUE(WriteScript(App() + "/Bin/ICD/Forgemark", kRecorder));
    struct Case {
        QString file;
        std::function<TExternalTools::TStartResult()> start;
        TProcess &record;
        TProcess &other;
    } cases[] = {
        {App() + "/Quintor/Quintor", [this] { return tools->StartQuintor(); },
         tools->QuintorProcess, tools->ForgemarkProcess},
        {App() + "/Bin/ICD/Forgemark", [this] { return tools->StartForgemark(); },
         tools->ForgemarkProcess, tools->QuintorProcess},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ASSERT_EQ(c.start(), TExternalTools::TStartResult::Started);
        EXPECT_EQ(ReadArgs(c.file), QStringList()); // no parameters
        const TProcess first = c.record;
        // Removing .args means a file appearing afterwards can only come from the second instance.
        QFile::remove(c.file + ".args");
        ASSERT_EQ(c.start(), TExternalTools::TStartResult::Started);
        EXPECT_TRUE(WaitFor(c.file + ".args"));
        // The second start ended the first instance and tracks a new process.
        EXPECT_FALSE(IsProcessRunning(first));
        EXPECT_TRUE(IsProcessRunning(c.record));
        EXPECT_NE(c.record.ProcessId, first.ProcessId);
    }
    // Each start closed only its own program.
    EXPECT_TRUE(IsProcessRunning(tools->QuintorProcess));
    EXPECT_TRUE(IsProcessRunning(tools->ForgemarkProcess));
    EXPECT_TRUE(statuses.isEmpty());
    // CloseAll ends both programs and empties their records.
    tools->CloseAll();
    EXPECT_TRUE(tools->QuintorProcess.IsEmpty());
    EXPECT_TRUE(tools->ForgemarkProcess.IsEmpty());
}

TEST_F(ToolsTest, FailureStatuses) {
    // A loader file that cannot be run.
    ASSERT_TRUE(WriteScript(VxLoader(), kRecorder, false));
    EXPECT_EQ(tools->StartLoader("-iwindow", "", "COM1", true, "16F628A"),
              TExternalTools::TStartResult::StartFailed);
    EXPECT_EQ(statuses, QStringList{"Unable to start loader process"});
    EXPECT_TRUE(programmer->LastProcess.IsEmpty());

    // Missing wizard files start nothing and are not reported (their menu
    // entries are disabled).
    statuses.clear();
    // Missing Quintor or Forgemark files give StartFailed without any status text.
    EXPECT_FALSE(tools->QuintorExists());
    EXPECT_EQ(tools->StartQuintor(), TExternalTools::TStartResult::StartFailed);
    EXPECT_EQ(tools->StartForgemark(), TExternalTools::TStartResult::StartFailed);
    EXPECT_TRUE(statuses.isEmpty());

    // An earlier instance that will not end: nothing new is started.
    TZombie stuck;
    ASSERT_TRUE(stuck.Make());
    ASSERT_TRUE(WriteScript(VxLoader(), kRecorder));
    ASSERT_TRUE(WriteScript(App() + "/Quintor/Quintor", kRecorder));
    ASSERT_TRUE(WriteScript(App() + "/Bin/ICD/Forgemark", kRecorder));
    struct Case {
        TProcess &record;
        std::function<TExternalTools::TStartResult()> start;
        QString file, status;
    } cases[] = {
        {programmer->LastProcess,
         [this] { return tools->StartLoader("-iwindow", "", "COM1", true, "16F628A"); }, VxLoader(),
         "Unable to close programmer"},
        {tools->QuintorProcess, [this] { return tools->StartQuintor(); },
         App() + "/Quintor/Quintor", "Unable to close Quintor"},
        {tools->ForgemarkProcess, [this] { return tools->StartForgemark(); },
         App() + "/Bin/ICD/Forgemark", "Unable to close Forge Mark"},
    };
    for (Case &c : cases) {
        statuses.clear();
        // With the record pointing at the zombie, each start must close it first; it gives
        // CannotClose, reports the program's status text and keeps the record.
        c.record = stuck.Record();
        EXPECT_EQ(c.start(), TExternalTools::TStartResult::CannotClose);
        EXPECT_EQ(statuses, QStringList{c.status});
        EXPECT_EQ(c.record.ProcessId, quint32(stuck.zombie));
        // Waits 200 ms so that a new instance, had one been started, would have written its .args.
        QThread::msleep(200);
        EXPECT_FALSE(QFile::exists(c.file + ".args")) << c.status.toStdString();
        // The zombie's record is cleared so it does not carry into the next case or into TearDown.
        c.record = TProcess();
    }
}

// InformationEnabled follows the current entry's display name: true for the loader, false for
// another programmer, and false again once the name differs only in case.
TEST_F(ToolsTest, InformationFollowsTheExactLoaderName) {
    EXPECT_TRUE(programmer->Select(TProgrammer::LoaderName));
    EXPECT_TRUE(tools->InformationEnabled());
    EXPECT_TRUE(programmer->Select(TProgrammer::MeLabsName));
    EXPECT_FALSE(tools->InformationEnabled());
    // Found by name regardless of case, but the button wants the exact name.
    programmer->Current.DisplayName = "VELMAR LOADER";
    EXPECT_FALSE(tools->InformationEnabled());
}

// The document name holds quotes, ;, $( ), backticks, &, ' and |. Any shell reading it would run
// the touch commands and create the marker. The name must arrive as one argument, with .bas turned
// into .hex.
TEST_F(ToolsTest, ShellCharactersInTheDocumentNameArriveLiterally) {
    ASSERT_TRUE(WriteScript(VxLoader(), kRecorder));
    const QString marker = App() + "/pwned";
    const QString doc =
        App() + "/my src/a \"b\"; $(touch " + marker + ") `touch " + marker + "` & 'c' | d.bas";
    const QString hex =
        App() + "/my src/a \"b\"; $(touch " + marker + ") `touch " + marker + "` & 'c' | d.hex";
    ASSERT_EQ(tools->StartLoader("-iinformation", doc, "COM1", true, "16F628A"),
              TExternalTools::TStartResult::Started);
    EXPECT_EQ(ReadArgs(VxLoader()), Bracketed({hex, "-com1", "-dPIC16F628A", "-iinformation"}));
    // The marker's absence shows that no shell ran the touch commands.
    EXPECT_FALSE(QFile::exists(marker));
    const TCommandLine cmd =
        TCommandLine::Parse(LoaderArguments(doc, "COM1", true, "16F628A", "-iinformation"));
    EXPECT_EQ(cmd.hexFile, hex);
    EXPECT_EQ(cmd.operation, TCmdOperation::Information);
}

TEST_F(ToolsTest, HelpFilesAndLoaderHelpCorrectsTheFolder) {
    QStringList opened;
    // The hook records "file|topic" for each help request instead of opening a viewer.
    SetHelpHook([&](const QString &file, const QString &topic) { opened << file + "|" + topic; });

    // IDE help opens QuillpadPlus.chm in the application folder with the given topic.
    EXPECT_TRUE(tools->OpenIdeHelp("printpreview.htm"));
    EXPECT_EQ(opened, QStringList{App() + "/QuillpadPlus.chm|printpreview.htm"});

    // Stale folder, loader below the application folder: corrected, and the
    // loader becomes the current programmer.
    opened.clear();
    ASSERT_TRUE(WriteScript(VxLoader(), kRecorder));
    LoaderEntry()->Path = App() + "/moved-away";
    ASSERT_TRUE(programmer->Select(TProgrammer::MeLabsName));
    // LoaderHelp takes the VXLoader folder without a search, selects the loader as the current
    // programmer, and opens its help file with an empty topic.
    EXPECT_TRUE(tools->LoaderHelp());
    EXPECT_EQ(opened, QStringList{App() + "/VXLoader/vxLoader.chm|"});
    EXPECT_EQ(programmer->Current.DisplayName, TProgrammer::LoaderName);
    EXPECT_EQ(LoaderEntry()->Path, App() + "/VXLoader");
    EXPECT_TRUE(searches.isEmpty());

    // Without a loader entry nothing happens.
    opened.clear();
    programmer->Remove(TProgrammer::LoaderName);
    // With the loader entry removed, LoaderHelp returns false and opens nothing.
    EXPECT_FALSE(tools->LoaderHelp());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(searches.isEmpty());
}

TEST_F(ToolsTest, MenuStatesAndLinetalk) {
    EXPECT_FALSE(tools->QuintorExists());
    EXPECT_FALSE(tools->ForgemarkExists());
    EXPECT_FALSE(tools->LinetalkExists());
    // Each Exists check follows its file, and StartLinetalk returns false while Linetalk is
    // missing.
    EXPECT_FALSE(tools->StartLinetalk());
    ASSERT_TRUE(WriteScript(App() + "/Quintor/Quintor", kRecorder));
    ASSERT_TRUE(WriteScript(App() + "/Bin/ICD/Forgemark", kRecorder));
    const QString linetalk = App() + "/Linetalk/Linetalk";
    // This script appends "run" on each start and exits, unlike the recorder.
    ASSERT_TRUE(WriteScript(linetalk, "echo run >> \"$0.runs\"\n"));
    EXPECT_TRUE(tools->QuintorExists());
    EXPECT_TRUE(tools->ForgemarkExists());
    EXPECT_TRUE(tools->LinetalkExists());

    // Every choice starts another terminal; none is tracked.
    EXPECT_TRUE(tools->StartLinetalk());
    EXPECT_TRUE(tools->StartLinetalk());
    int runs = 0;
    // Polls for up to about 5 s until two runs are counted, since the starts return before the
    // scripts run.
    for (int i = 0; i < 250 && runs < 2; ++i) {
        QThread::msleep(20);
        QFile f(linetalk + ".runs");
        runs = f.open(QIODevice::ReadOnly) ? int(f.readAll().count("run")) : 0;
    }
    EXPECT_EQ(runs, 2);
    // Linetalk starts are not tracked, so all three process records stay empty.
    EXPECT_TRUE(tools->QuintorProcess.IsEmpty());
    EXPECT_TRUE(tools->ForgemarkProcess.IsEmpty());
    EXPECT_TRUE(programmer->LastProcess.IsEmpty());
}
