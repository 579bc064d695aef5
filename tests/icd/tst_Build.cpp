// Monitor build: identification code, program OSC, binding for each model
// version, the program rewrite, the monitor file name, and whole debug builds
// through pbpsim with the user's file kept safe.
#include "IcdTestUtil.h"
#include "cICDThread.h"
#include "cSettings.h"

using namespace velmar;

using namespace icdtest;
using namespace quillpad;

namespace {
// Each test gets a fresh temporary folder that is removed with the fixture.
struct BuildTest : ::testing::Test {
    QTemporaryDir dir;
    QString P(const QString &n) { return dir.path() + "/" + n; }
};

} // namespace

TEST_F(BuildTest, IdentificationCode) {
    WriteFile(P("p.bas"), QByteArray(1234, 'x'));
    QString code;
    ASSERT_EQ(icdbuild::IdentificationCode(P("p.bas"), "16F877A", code), 0);
    int x = 0;
    for (char c : QByteArray("16F877A"))
        x ^= c;
    // The code is the XOR of the device name's characters as two uppercase hex digits, then the
    // file size as four: 1234 bytes gives "04D2".
    EXPECT_EQ(code, QString("%1").arg(x, 2, 16, QChar('0')).toUpper() + "04D2");
    WriteFile(P("empty.bas"), "");
    EXPECT_EQ(icdbuild::IdentificationCode(P("empty.bas"), "16F877A", code),
              ICD_ERROR_MODEL_NOCHIPID);
    EXPECT_EQ(icdbuild::IdentificationCode(P("none.bas"), "16F877A", code),
              ICD_ERROR_MODEL_NOCHIPID);
}

TEST_F(BuildTest, ProgramOscFromProgramOrInclude) {
    struct Case {
        QByteArray main, inc;
        int osc;
    };
    // Without a numeric define the speed is 4; a define in an include counts, but the one met
    // first wins, as in the case where 10 comes before the include's 8.
    const Case cases[] = {
        {"DEFINE OSC 20\n", "", 20},
        {"X VAR BYTE\n", "", 4},
        {"INCLUDE \"inc.bas\"\n", "DEFINE OSC 8\n", 8},
        {"DEFINE OSC 10\nINCLUDE \"inc.bas\"\n", "DEFINE OSC 8\n", 10},
        {"DEFINE OSC ABC\n", "", 4},
    };
    for (const Case &c : cases) {
        WriteFile(P("m.bas"), c.main);
        WriteFile(P("inc.bas"), c.inc);
        EXPECT_EQ(icdbuild::ProgramOSC(P("m.bas")), c.osc) << c.main.constData();
    }
}

TEST_F(BuildTest, BindVersion3) {
    WriteFile(P("p.bas"), "DEFINE OSC 20\nX VAR BYTE\n");
    struct Case {
        int eepromEnd;
        bool extendedEE, noEE;
    };
    // The EEPROM size decides which of the two defines stay active.
    const Case cases[] = {{127, false, false}, {1023, true, false}, {0, false, true}};
    for (const Case &c : cases) {
        ModelSpec spec;
        spec.eepromEnd = c.eepromEnd;
        spec.monitor = {"#DEFINE _OSC_XX",     "#DEFINE _EXTENDED_ADDRESS",
                        "#DEFINE _SINGLE_FSR", "#DEFINE _EXTENDED_EEPROM",
                        "#DEFINE _NO_EEPROM",  "ID $CHIPID$"};
        MakeModel(dir.path(), "16F628A", spec);
        TICDModel model;
        model.SetBaseFolder(dir.path());
        QStringList out;
        ASSERT_EQ(icdbuild::BindMonitor(model, P("p.bas"), "16F628A", out), 0);
        QString id;
        icdbuild::IdentificationCode(P("p.bas"), "16F628A", id);
        // With extended 0, _EXTENDED_ADDRESS is commented out with a quote; _SINGLE_FSR stays
        // because the default registers have no FSR0L. 127 leaves both EEPROM defines commented,
        // 1023 keeps _EXTENDED_EEPROM, and 0 keeps _NO_EEPROM.
        EXPECT_EQ(out, (QStringList{
                           "#DEFINE _OSC_20", "'#DEFINE _EXTENDED_ADDRESS", "#DEFINE _SINGLE_FSR",
                           QString(c.extendedEE ? "" : "'") + "#DEFINE _EXTENDED_EEPROM",
                           QString(c.noEE ? "" : "'") + "#DEFINE _NO_EEPROM", "ID " + id}));
        // Binding also stores the code and the program's speed in the model.
        EXPECT_EQ(model.IdentificationCode(), id);
        EXPECT_EQ(model.OSC(), 20);
    }
    // With FSR0L the single-FSR define goes; an extended device keeps its address define.
    ModelSpec spec;
    spec.extended = 1;
    spec.sfrs << TSFRItem{"FSR0L", 0xFE9};
    spec.monitor = {"#define _osc_xx", "#DEFINE _EXTENDED_ADDRESS", "#DEFINE _SINGLE_FSR",
                    "$CHIPID$"};
    MakeModel(dir.path(), "18F4520", spec);
    TICDModel model;
    model.SetBaseFolder(dir.path());
    QStringList out;
    ASSERT_EQ(icdbuild::BindMonitor(model, P("p.bas"), "18F4520", out), 0);
    // The lowercase define keeps its spelling, but the placeholder still matches and is replaced
    // by the uppercase _OSC_20.
    EXPECT_EQ(out[0], "#define _OSC_20");
    EXPECT_EQ(out[1], "#DEFINE _EXTENDED_ADDRESS");
    EXPECT_EQ(out[2], "'#DEFINE _SINGLE_FSR");
}

TEST_F(BuildTest, BindVersions1And2AndErrors) {
    WriteFile(P("p.bas"), "X VAR BYTE\n");
    const QStringList v12 = {"$DEBUGSTACK_VAR$", "$DEBUGSTACK_SET$", "SPBRG = $SPBRG$",
                             "TXSTA = $TXSTA$", "$CHIPID$"};
    for (int version : {1, 2}) {
        ModelSpec spec;
        spec.version = version;
        spec.monitor = v12;
        spec.oscillators = {TOscItem{4, 9600, 25, 36}};
        MakeModel(dir.path(), "16F628A", spec);
        TICDModel model;
        model.SetBaseFolder(dir.path());
        QStringList out;
        ASSERT_EQ(icdbuild::BindMonitor(model, P("p.bas"), "16F628A", out), 0) << version;
        // The program has no OSC define, so the speed is 4, and the entry for 4 supplies SPBRG 25
        // and TXSTA 36.
        EXPECT_EQ(out.mid(0, 4), (QStringList{"DEBUG_STACK     var     byte bank0 system",
                                              "DEBUG_STACK = 0", "SPBRG = 25", "TXSTA = 36"}));
        EXPECT_EQ(out[4], model.IdentificationCode());
    }
    struct Case {
        const char *what;
        int version;
        QStringList monitor;
        QList<TOscItem> osc;
        int code;
    };
    // A version-2 model with no oscillator entry fails with NOOSC, an empty monitor with
    // NOMONITOR, and a monitor without a required placeholder with BIND.
    const Case cases[] = {
        {"no oscillator entry", 2, v12, {}, ICD_ERROR_MODEL_NOOSC},
        {"no monitor", 3, {}, {}, ICD_ERROR_MODEL_NOMONITOR},
        {"no _OSC_XX", 3, {"$CHIPID$"}, {}, ICD_ERROR_MODEL_BIND},
        {"no $CHIPID$", 3, {"_OSC_XX"}, {}, ICD_ERROR_MODEL_BIND},
        {"no $TXSTA$",
         1,
         {"$DEBUGSTACK_VAR$", "$DEBUGSTACK_SET$", "$SPBRG$", "$CHIPID$"},
         {{4, 9600, 25, 36}},
         ICD_ERROR_MODEL_BIND},
    };
    for (const Case &c : cases) {
        ModelSpec spec;
        spec.version = c.version;
        spec.monitor = c.monitor;
        spec.oscillators = c.osc;
        MakeModel(dir.path(), "16F628A", spec);
        TICDModel model;
        model.SetBaseFolder(dir.path());
        QStringList out;
        EXPECT_EQ(icdbuild::BindMonitor(model, P("p.bas"), "16F628A", out), c.code) << c.what;
    }
    TICDModel model;
    model.SetBaseFolder(dir.path());
    QStringList out;
    // An unknown device fails with NOMODEL; a missing program fails on its identification code
    // even when the model exists.
    EXPECT_EQ(icdbuild::BindMonitor(model, P("p.bas"), "16F999", out), ICD_ERROR_MODEL_NOMODEL);
    EXPECT_EQ(icdbuild::BindMonitor(model, P("missing.bas"), "16F628A", out),
              ICD_ERROR_MODEL_NOCHIPID);
}

TEST(Rewrite, SerialStatementsAndDefines) {
    const QString id = "A1B2C3"; // 65,49,66,50,67,51
    const QString term = "0,65,49,66,50,67,51,0";
    struct Case {
        QString in, out;
        bool extended = false;
    };
    // HSER_ defines become lowercase ICD_ defines, with the original text kept after a quote.
    // HSEROUT items get a 255,255 prefix (255,255,255 on extended) and a 0, id bytes, 0 suffix.
    // HSERIN gets a 255,254 HSEROUT in front, while HSEROUT2, HSERIN2, empty brackets and string
    // text stay unchanged.
    const Case cases[] = {
        {"DEFINE HSER_BAUD 9600", "define ICD_hser_baud 9600 ' DEFINE HSER_BAUD 9600"},
        {"  Define HSER_RCSTA 90h : DEFINE HSER_TXSTA 24h ' setup",
         "  define ICD_hser_rcsta 90h : define ICD_hser_txsta 24h ' Define HSER_RCSTA 90h : DEFINE "
         "HSER_TXSTA 24h ' setup"},
        {"DEFINE OSC 20", "DEFINE OSC 20"},
        {"DEFINE HSER_CLROERR 1", "DEFINE HSER_CLROERR 1"},
        {"HSEROUT [\"Hi\",13]", "HSEROUT [255,255,\"Hi\",13," + term + "]"},
        {"HSEROUT [\"a]b\", X]", "HSEROUT [255,255,\"a]b\", X," + term + "]"},
        {"HSEROUT [X] : HSEROUT [Y]",
         "HSEROUT [255,255,X," + term + "] : HSEROUT [255,255,Y," + term + "]"},
        {"HSEROUT [X]", "HSEROUT [255,255,255,X," + term + "]", true},
        {"HSEROUT [ ]", "HSEROUT [ ]"},
        {"HSEROUT2 [X]", "HSEROUT2 [X]"},
        {"HSERIN2 [X]", "HSERIN2 [X]"},
        {"HSERIN [X]", "hserout [255,254] : HSERIN [X]"},
        {"HSERIN 100, Timeout, [X, Y]", "hserout [255,254] : HSERIN 100, Timeout, [X, Y]"},
        {"HSERIN [X]", "hserout [255,255,254] : HSERIN [X]", true},
        {"Text = \"hserin [x]\"", "Text = \"hserin [x]\""},
    };
    for (const Case &c : cases) {
        QStringList lines{c.in};
        icdbuild::RewriteProgram(lines, c.extended, id);
        EXPECT_EQ(lines.value(0), c.out) << c.in.toStdString();
    }
}

TEST(Rewrite, EndAndStopLoopThroughTheMonitor) {
    struct Case {
        QStringList in, out;
    };
    // Each END or STOP becomes a jump to its own label, numbered in the order met. Text after a
    // quote, string literals, ENDIF, END IF, longer words, and assembler lines (after @ or between
    // ASM and ENDASM) stay unchanged.
    const Case cases[] = {
        {{"END"}, {"VLXEnd1: GOTO VLXEnd1"}},
        {{"  end ' done: end"}, {"  VLXEnd1: GOTO VLXEnd1 ' done: end"}},
        {{"X = 1 : End"}, {"X = 1 : VLXEnd1: GOTO VLXEnd1"}},
        {{"Done: STOP"}, {"Done: VLXEnd1: GOTO VLXEnd1"}},
        {{"END", "X = 2", "end"}, {"VLXEnd1: GOTO VLXEnd1", "X = 2", "VLXEnd2: GOTO VLXEnd2"}},
        {{"Text = \"x: end\"", "ENDIF", "END IF", "Ending = 1", "@ end"},
         {"Text = \"x: end\"", "ENDIF", "END IF", "Ending = 1", "@ end"}},
        {{"ASM", " end", "ENDASM", "END"}, {"ASM", " end", "ENDASM", "VLXEnd1: GOTO VLXEnd1"}},
    };
    for (const Case &c : cases) {
        QStringList lines = c.in;
        icdbuild::RewriteProgram(lines, false, "A1B2C3");
        EXPECT_EQ(lines, c.out) << c.in.join('|').toStdString();
    }
}

TEST_F(BuildTest, MonitorFileNameIsMadeUnique) {
    EXPECT_EQ(icdbuild::MonitorFileName(dir.path()), "VLXMonitor.bas");
    WriteFile(P("VLXMonitor.bas"), "x");
    WriteFile(P("VLXMonitor1.bas"), "x");
    // Each taken name adds another 1 to the stem: VLXMonitor, then VLXMonitor1, then VLXMonitor11.
    EXPECT_EQ(icdbuild::MonitorFileName(dir.path()), "VLXMonitor11.bas");
}

namespace {
struct DebugBuildTest : BuildTest {
    // Every build test gets a default version-3 model for 16F628A, and its program has CRLF line
    // ends.
    void SetUp() override { MakeModel(dir.path(), "16F628A", ModelSpec{}); }
    const QByteArray program =
        "X VAR BYTE\r\nMain:\r\nHSEROUT [\"x\"]\r\nX = X + 1\r\nGOTO Main\r\n";
};
} // namespace

// The user's VLXMonitor.bas makes the build use VLXMonitor1.bas, which is removed afterwards along
// with the backup, while the hex and symbol files stay.
TEST_F(DebugBuildTest, BuildCompilesTheRewrittenProgramAndRestoresTheUsersFile) {
    WriteFile(P("VLXMonitor.bas"), "' the user's own file of that name stays\n");
    WriteFile(P("prog.bas"), program);
    QString messages;
    ASSERT_TRUE(BuildForDebug(dir.path(), P("prog.bas"), "16F628A", &messages))
        << messages.toStdString();
    EXPECT_EQ(ReadAll(P("prog.bas")), program);
    EXPECT_FALSE(QFileInfo::exists(P("VLXMonitor1.bas")));
    EXPECT_EQ(ReadAll(P("VLXMonitor.bas")), "' the user's own file of that name stays\n");
    EXPECT_FALSE(QFileInfo::exists(icdbuild::BackupPathFor(P("prog.bas"))));
    EXPECT_TRUE(QFileInfo::exists(P("prog.hex")));
    EXPECT_TRUE(QFileInfo::exists(P("prog.sym")));
    // The compiled text was the rewritten one: the listing holds the framed HSEROUT
    // and the include of the uniquely named monitor.
    const QByteArray lst = ReadAll(P("prog.lst"));
    EXPECT_TRUE(lst.contains("HSEROUT [255,255,\"x\",0,")) << lst.left(400).constData();
    EXPECT_TRUE(lst.contains("_VLXMonitor"));
    // A finished build leaves no backup listed as pending.
    EXPECT_TRUE(icdbuild::RestorePendingICDBackups().isEmpty());
}

TEST_F(DebugBuildTest, EmptyDocumentIsASingleIncludeLine) {
    WriteFile(P("empty.bas"), "' x\n");
    TICDModel model;
    model.SetBaseFolder(dir.path());
    QStringList compiled;
    TICDMonitorBuild build(model);
    build.Compile = [&](const QString &p) {
        compiled = QString::fromLatin1(ReadAll(p)).split('\n', Qt::SkipEmptyParts);
        return true;
    };
    const QStringList none;
    // An empty line list is compiled in place of the file's text, so only the monitor include
    // remains, and the file on disk keeps its bytes.
    EXPECT_TRUE(build.BuildForDebug(P("empty.bas"), "16F628A", &none));
    EXPECT_EQ(compiled, QStringList{"include \"VLXMonitor.bas\""});
    EXPECT_EQ(ReadAll(P("empty.bas")), "' x\n");
}

TEST_F(DebugBuildTest, FailuresNeverLeaveTheRewrittenProgram) {
    struct Case {
        const char *what;
        std::function<bool(const QString &)> compile;
        bool ok;
    };
    const Case cases[] = {
        {"compile fails", [](const QString &) { return false; }, false},
        {"compile throws", [](const QString &) -> bool { throw std::runtime_error("boom"); },
         false},
        {"compile succeeds", [](const QString &) { return true; }, true},
    };
    for (const Case &c : cases) {
        WriteFile(P("prog.bas"), program);
        TICDModel model;
        model.SetBaseFolder(dir.path());
        TICDMonitorBuild build(model);
        bool sawRewritten = false;
        build.Compile = [&](const QString &p) {
            // The include shares the first line with a colon, so the program's lines keep their
            // numbers in the compiled text.
            sawRewritten = ReadAll(p).startsWith("include \"VLXMonitor.bas\":X VAR BYTE");
            // While the rewritten program is in place, its backup holds the user's text.
            EXPECT_EQ(ReadAll(icdbuild::BackupPathFor(p)), program);
            return c.compile(p);
        };
        EXPECT_EQ(build.BuildForDebug(P("prog.bas"), "16F628A"), c.ok) << c.what;
        EXPECT_TRUE(sawRewritten) << c.what;
        EXPECT_EQ(ReadAll(P("prog.bas")), program) << c.what;
        // Every outcome, a throw included, removes the monitor file and the backup and puts the
        // user's text back.
        EXPECT_FALSE(QFileInfo::exists(P("VLXMonitor.bas"))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(icdbuild::BackupPathFor(P("prog.bas")))) << c.what;
    }
    // A bind failure writes nothing at all.
    WriteFile(P("prog.bas"), program);
    TICDModel model;
    model.SetBaseFolder(dir.path());
    TICDMonitorBuild build(model);
    bool compiled = false;
    build.Compile = [&](const QString &) { return compiled = true; };
    EXPECT_FALSE(build.BuildForDebug(P("prog.bas"), "16F999"));
    EXPECT_EQ(build.ErrorCode(), ICD_ERROR_MODEL_NOMODEL);
    EXPECT_FALSE(compiled);
    // Only the program remains: no monitor, backup or output file was written.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"prog.bas"}));
    // A failed save stops the build before anything is written.
    build.SaveAll = [] { return false; };
    EXPECT_FALSE(build.BuildForDebug(P("prog.bas"), "16F628A"));
    EXPECT_FALSE(compiled);
}

// A compile step that throws is a system error the user is shown, with what it
// said; one that merely fails leaves the compiler's results to speak.
TEST_F(DebugBuildTest, ACompileStepThatThrowsIsReportedAsASystemError) {
    struct Case {
        const char *what;
        std::function<bool(const QString &)> compile;
        int error;
        const char *text;
    };
    // A thrown std exception adds its message to the text, any other thrown value gives the plain
    // sentence, and a false return sets no error code and no text.
    const Case cases[] = {
        {"std exception", [](const QString &) -> bool { throw std::runtime_error("out of pipes"); },
         ICD_ERROR_SYSTEM, "The compile step failed: out of pipes"},
        {"anything else", [](const QString &) -> bool { throw 42; }, ICD_ERROR_SYSTEM,
         "The compile step failed."},
        {"compile fails", [](const QString &) { return false; }, 0, ""},
    };
    for (const Case &c : cases) {
        WriteFile(P("prog.bas"), program);
        TICDModel model;
        model.SetBaseFolder(dir.path());
        TICDMonitorBuild build(model);
        build.Compile = c.compile;
        EXPECT_FALSE(build.BuildForDebug(P("prog.bas"), "16F628A")) << c.what;
        EXPECT_EQ(build.ErrorCode(), c.error) << c.what;
        EXPECT_EQ(build.ErrorText(), c.text) << c.what;
        EXPECT_EQ(ReadAll(P("prog.bas")), program) << c.what;
    }
}

TEST_F(DebugBuildTest, BackupLeftByACrashIsRestoredAtStart) {
    WriteFile(P("prog.bas"), program);
    TICDModel model;
    model.SetBaseFolder(dir.path());
    TICDMonitorBuild build(model);
    QByteArray rewritten;
    // The process "dies" during the compile: simulate it by copying the state the
    // files are in at that moment, then putting it back after the build.
    build.Compile = [&](const QString &p) {
        rewritten = ReadAll(p);
        QFile::copy(icdbuild::BackupPathFor(p), P("saved.backup"));
        return true;
    };
    // After the build has cleaned up, the test puts back the rewritten text and the copied backup,
    // then lists the program under PendingBackups, as an interrupted build would have left them.
    ASSERT_TRUE(build.BuildForDebug(P("prog.bas"), "16F628A"));
    WriteFile(P("prog.bas"), rewritten);
    QFile::rename(P("saved.backup"), icdbuild::BackupPathFor(P("prog.bas")));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\TenburyUK\\VLXQ_5000\\ICD", true));
        reg.WriteString("PendingBackups", P("prog.bas"));
    }
    // Restoring copies the backup over the program, deletes the backup and clears the list, so a
    // second call finds nothing.
    const QStringList restored = icdbuild::RestorePendingICDBackups();
    EXPECT_EQ(restored, QStringList{P("prog.bas")});
    EXPECT_TRUE(icdbuild::RestoredNotice(restored).contains(P("prog.bas")));
    EXPECT_EQ(ReadAll(P("prog.bas")), program);
    EXPECT_FALSE(QFileInfo::exists(icdbuild::BackupPathFor(P("prog.bas"))));
    EXPECT_TRUE(icdbuild::RestorePendingICDBackups().isEmpty());
}
