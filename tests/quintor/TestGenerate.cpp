// Generation runs with stand-in generators: order, TEMP hand-over, error files,
// messages, clean-up of generate.ini and the cleaning tool.
#include "QuintorTestUtil.h"
#include "cGenerate.h"
#include "cLanguage.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct RecordingUi : TGenerationUi {
    QStringList events;
    void HighlightStep(int step) override { events << QString("step %1").arg(step); }
    void SetStepTitle(int step, const QString &t) override { events << QString("title %1 %2").arg(step).arg(t); }
    void ShowFailure(const QString &text) override { events << "failure " + text; }
    void ShowComplete() override { events << "complete"; }
};

class GenerateTest : public ::testing::Test {
protected:
    QTemporaryDir program; // stands for Quintor's folder
    QTemporaryDir work;    // what the stand-ins record
    TLanguage lang;
    TWizardFields fields;

    void SetUp() override {
        WriteText(program.path() + "/CodeGenerators/dev/dev.ini",
                  "[LANGUAGE]\nType=usbdevice\nDisplayName=Dev\nExeName=dev/devgen\nTargetFolder=FW\n"
                  "[DEVICE_LIST]\n18F4550=defaultitem\n");
        WriteText(program.path() + "/CodeGenerators/host/host.ini",
                  "[LANGUAGE]\nType=host\nDisplayName=Host\nExeName=host/hostgen\nTargetFolder=PC\n");
        fields.DeviceGenerator = "Dev";
        fields.HostGenerator = "Host";
        fields.Microcontroller = "18F4550";
        fields.VendorID = "4660";
        fields.ProductID = "2000";
        fields.ProjectFolder = work.path() + "/";
    }
    // A stand-in that records its name, its TEMP and the generate.ini it saw.
    void generator(const char *which, const QByteArray &extra = "") {
        const QString log = work.path() + "/order.log";
        WriteScript(program.path() + "/CodeGenerators/" + which,
                    "echo \"" + QByteArray(which) + " $# $TEMP\" >> '" + log.toUtf8() + "'\n"
                    "cp \"$TEMP/generate.ini\" '" + work.path().toUtf8() + "/seen-" +
                        QByteArray(which).replace('/', '-') + ".ini'\n" + extra);
    }
    QString run(RecordingUi &ui) {
        lang.Load(program.path());
        TGenerationRun r(program.path(), lang);
        r.StepPauseMs = 0;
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
    EXPECT_EQ(ui.events, QStringList({"step 0", "step 1", "step 2", "step 3", "complete"}));

    const QStringList order = QString::fromUtf8(ReadAll(work.path() + "/order.log")).trimmed().split('\n');
    ASSERT_EQ(order.size(), 2);
    EXPECT_EQ(order[0], "dev/devgen 0 " + temp); // no arguments, TEMP = the private folder
    EXPECT_EQ(order[1], "host/hostgen 0 " + temp);
    EXPECT_TRUE(temp.startsWith(QDir::tempPath() + "/quintor-")) << temp.toStdString();
    EXPECT_FALSE(QFileInfo::exists(temp)); // generate.ini and the folder are gone

    const QByteArray seen = ReadAll(work.path() + "/seen-dev-devgen.ini");
    EXPECT_TRUE(seen.contains("TargetFolder=FW")) << seen.constData();
    EXPECT_TRUE(seen.contains("TargetFolder=PC"));
    EXPECT_TRUE(seen.contains("Path=" + work.path().toUtf8() + "/"));
    EXPECT_EQ(seen, ReadAll(work.path() + "/seen-host-hostgen.ini"));
    EXPECT_FALSE(cleaned);
}

TEST_F(GenerateTest, ErrorFilesAreCheckedDeviceFirst) {
    const struct {
        QByteArray device, host; // shell lines writing the error files
        const char *expected;
    } cases[] = {
        {"printf 'Bad device\\r\\nsecond\\n' > \"$TEMP/device.err\"", "echo 'Bad host' > \"$TEMP/host.err\"",
         "Device Generation Error : Bad device"},
        {"", "echo 'Unable to locate project folder' > \"$TEMP/host.err\"",
         "Host Generation Error : Unable to locate project folder"},
        {"echo > \"$TEMP/device.err\"", "", "Device Generation Error : "}, // empty first line counts
        {": > \"$TEMP/device.err\"", ": > \"$TEMP/host.err\"", ""},       // zero-length files do not
    };
    for (const auto &c : cases) {
        generator("dev/devgen", c.device);
        generator("host/hostgen", c.host);
        RecordingUi ui;
        const QString result = run(ui);
        EXPECT_EQ(result.toStdString(), c.expected);
        if (*c.expected) {
            EXPECT_EQ(ui.events, QStringList({"step 0", "step 1", "step 2", QString("failure ") + c.expected}));
        } else {
            EXPECT_EQ(ui.events.last(), "complete");
        }
        EXPECT_FALSE(QFileInfo::exists(temp));
    }
}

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
        {"Host", "Dev", false, false, "Quintor Error : Unable to locate device item"}, // wrong kinds
        {"Dev", "Host", false, true, "Unable to locate host application device generator"},
        {"Dev", "Host", true, true, "Unable to locate USB device generator"},
    };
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

TEST_F(GenerateTest, MissingTemporaryFolder) {
    generator("dev/devgen");
    generator("host/hostgen");
    const QByteArray saved = qgetenv("TEMP");
    qputenv("TEMP", (work.path() + "/no/such/folder").toUtf8());
    RecordingUi ui;
    const QString result = run(ui);
    if (saved.isNull())
        qunsetenv("TEMP");
    else
        qputenv("TEMP", saved);
    EXPECT_EQ(result, "Quintor Error : Unable to create project INI file");
    EXPECT_EQ(ui.events, QStringList({"failure Quintor Error : Unable to create project INI file"}));
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/order.log"));
}

TEST_F(GenerateTest, GeneratorThatCannotStartIsSkipped) {
    generator("host/hostgen");
    WriteText(program.path() + "/CodeGenerators/dev/devgen", "not a program"); // not executable
    RecordingUi ui;
    EXPECT_EQ(run(ui), "");
    EXPECT_EQ(QString::fromUtf8(ReadAll(work.path() + "/order.log")).trimmed(), "host/hostgen 0 " + temp);
}

TEST_F(GenerateTest, HungGeneratorIsEndedAfterTheTimeout) {
    generator("dev/devgen", "exec sleep 30");
    generator("host/hostgen");
    lang.Load(program.path());
    TGenerationRun r(program.path(), lang);
    r.StepPauseMs = 0;
    r.GeneratorTimeoutMs = 300;
    RecordingUi ui;
    EXPECT_EQ(r.Execute(fields, ui), "");
    EXPECT_EQ(QString::fromUtf8(ReadAll(work.path() + "/order.log")).count('\n'), 2); // host still ran
}

TEST_F(GenerateTest, CleaningToolParametersAndPermission) {
    generator("dev/devgen");
    generator("host/hostgen");
    const QString args = work.path() + "/devsweep.args";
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

TEST(GenerateHelpers, AdministrativeIdentityAndTexts) {
    EXPECT_TRUE(IsAdministrativeIdentity(0, {}));
    EXPECT_TRUE(IsAdministrativeIdentity(1000, {"users", "sudo"}));
    EXPECT_TRUE(IsAdministrativeIdentity(1000, {"wheel"}));
    EXPECT_TRUE(IsAdministrativeIdentity(1000, {"admin"}));
    EXPECT_FALSE(IsAdministrativeIdentity(1000, {"users", "Sudo", "adm", "sudoers"}));
    EXPECT_EQ(CleaningToolArguments("$1234", "2000", false), QStringList({"$1234", "2000"}));

    TWizardFields f;
    f.Microcontroller = "18F2550";
    f.DeviceGenerator = "PICBASIC PRO";
    f.HostGenerator = "Visual Basic 6";
    EXPECT_EQ(StepTitle(0, f), "USB Device Project (18F2550)");
    EXPECT_EQ(StepDetail(0, f), "Generating PICBASIC PRO project, please wait...");
    EXPECT_EQ(StepTitle(1, f), "Host Application Project");
    EXPECT_EQ(StepDetail(1, f), "Generating Visual Basic 6 project, please wait...");
    EXPECT_EQ(StepTitle(2, f), "Checking for Generation Errors");
    EXPECT_EQ(StepDetail(2, f), "Please wait...");
    EXPECT_EQ(StepTitle(3, f), "Generation Complete");
    EXPECT_EQ(StepDetail(3, f), "No errors found");
}
