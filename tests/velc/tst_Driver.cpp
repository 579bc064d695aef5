// The velc program as the IDE runs it: banner and version probe, options, the files
// written and their names, exit codes, messages with lines, the assembler step's
// failures (missing gpasm, gpasm errors in MPASM form), and sources as users save
// them (CRLF, Latin-1).
#include "VelcTestUtil.h"
#include "cDevice.h"
#include <QTemporaryDir>

using namespace velctest;

namespace {

struct TProc {
    int Code = -1;
    QStringList Lines;
};

TProc RunVelc(const QStringList &args, const QString &cwd = QDir::tempPath(),
              const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setProcessEnvironment(env);
    p.start(Velc(), args);
    TProc r;
    if (!p.waitForFinished(120000))
        return r;
    r.Code = p.exitCode();
    r.Lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return r;
}

// An environment in which no gpasm can be found, or only the one in `folder`.
QProcessEnvironment EnvWithAssemblerIn(const QString &folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", "/nonexistent");
    env.insert("PBP_MPASM", folder);
    return env;
}

// No I/O statements: the driver's part does not hang on the runtime's.
const char *const Hello = "X VAR BYTE\n"
                          "W VAR WORD\n"
                          "X = 5\n"
                          "W = X * 300\n"
                          "HIGH PORTB.0\n"
                          "END\n";

} // namespace

TEST(Driver, BannerVersionProbeAndHelp) {
    // The IDE's probe passes an empty file name and reads the first line's number.
    TProc probe = RunVelc({""});
    EXPECT_EQ(probe.Code, 0);
    ASSERT_FALSE(probe.Lines.isEmpty());
    EXPECT_TRUE(probe.Lines[0].startsWith("velc 1.0.0.1 - the Velmar BASIC compiler"))
        << probe.Lines[0].toStdString();
    EXPECT_TRUE(probe.Lines[0].contains("not PICBASIC PRO"));

    TProc version = RunVelc({"--version"});
    EXPECT_EQ(version.Code, 0);
    EXPECT_EQ(version.Lines, QStringList{QStringLiteral("velc (Velmar Studio) " VELMAR_VERSION)});

    TProc help = RunVelc({"--help"});
    EXPECT_EQ(help.Code, 0);
    EXPECT_EQ(help.Lines.value(0), probe.Lines[0]);
    EXPECT_TRUE(help.Lines.join('\n').contains("-p<device>"));
    EXPECT_TRUE(help.Lines.join('\n').contains("PBP_MPASM"));

    TProc two = RunVelc({"-p16F628A", "a.bas", "b.bas"});
    EXPECT_EQ(two.Code, 1);
    EXPECT_EQ(two.Lines.value(1), "ERROR: More than one source file given: b.bas");
}

TEST(Driver, DeviceListBesideTheProgram) {
    const QString list = QFileInfo(Velc()).absolutePath() + "/1.DEVICES";
    const QStringList lines = QString::fromLatin1(ReadFile(list)).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << list.toStdString();
    EXPECT_TRUE(lines[0].startsWith(';'));
    for (const char *d : {"PIC16F628A", "PIC16F877A", "PIC16F1825", "PIC18F452", "PIC18F4550"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(d))) << d;
    EXPECT_FALSE(lines.contains("PIC16F54")); // a baseline part
    EXPECT_EQ(lines.size() - 1, velc::SupportedDevices().size());
}

TEST(Driver, FilesWrittenAndTheirNames) {
    // "<name up to the last dot>.asm/.lst", "<name up to the first dot>.hex".
    TCompileOptions o;
    o.FileName = "mein prog.v2.bas";
    TCompiled c = Compile(Hello, "16F628A", o);
    ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
    EXPECT_TRUE(c.Hex.endsWith("/mein prog.hex"));
    EXPECT_TRUE(c.AsmFile.endsWith("/mein prog.v2.asm"));
    EXPECT_TRUE(QFileInfo::exists(c.Hex));
    EXPECT_TRUE(QFileInfo::exists(c.AsmFile));
    EXPECT_TRUE(QFileInfo::exists(c.Listing));
    EXPECT_FALSE(QFileInfo::exists(c.Folder + "/mein prog.v2.err"));
    EXPECT_FALSE(QFileInfo::exists(c.Folder + "/mein prog.v2.cod"));
    EXPECT_FALSE(QFileInfo::exists(c.Folder + "/mein prog.v2.hex"));
    const QStringList out = c.Output.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(out.size(), 1) << c.Output.toStdString(); // the banner only
    // The asm names the part and its header; the listing is gpasm's.
    EXPECT_TRUE(c.AsmText().contains("\tlist p=16F628A\n\t#include <p16f628a.inc>\n"));
    EXPECT_TRUE(c.ListingText().contains("SYMBOL TABLE"));
    // No temporary files of the atomic write are left.
    EXPECT_EQ(QDir(c.Folder).entryList(QDir::Files).size(), 4)
        << QDir(c.Folder).entryList(QDir::Files).join(", ").toStdString();

    // Without -ol the listing goes.
    o.Args = {};
    c = Compile(Hello, "16F628A", o);
    ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(c.Listing));
    EXPECT_TRUE(QFileInfo::exists(c.Hex));
}

TEST(Driver, ConfigurationWordInTheHex) {
    // The default word of a 16F628A at 4 MHz: XT, watchdog off, LVP off = 0x3F69; with
    // DEFINE OSC 20: HS = 0x3F6A. The hex holds it at byte address 0x400E.
    for (const auto &[program, word] : {std::pair<QString, QString>{Hello, ":02400E00693F"},
                                        {QString("DEFINE OSC 20\n") + Hello, ":02400E006A3F"}}) {
        const TCompiled c = Compile(program, "16F628A");
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        EXPECT_TRUE(QString::fromLatin1(ReadFile(c.Hex)).contains(word)) << word.toStdString();
    }
}

TEST(Driver, SourceErrorsNameFileAndLineAndLeaveNoHex) {
    TCompiled c = Compile(Hello, "16F628A");
    ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
    ASSERT_TRUE(QFileInfo::exists(c.Hex));
    // The same folder and name, now with errors: the old hex must not stay behind as
    // if it were this program's.
    ASSERT_TRUE(WriteFile(c.Source, "X VAR BYTE\nX = 5\nGOTO Nowhere\nUSBSERVICE\n"));
    QProcess p;
    p.start(Velc(), {"-p16F628A", c.Source});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    const QStringList out =
        QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(out.size(), 3) << out.join('\n').toStdString();
    const QString prefix = QFileInfo(c.Source).absoluteFilePath();
    EXPECT_TRUE(out.contains(prefix + "(3) ERROR: Undefined label Nowhere"))
        << out.join('\n').toStdString();
    EXPECT_TRUE(out.filter(prefix + "(4) ERROR: ").size() == 1) << out.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(c.Hex));
}

TEST(Driver, UnknownDevice) {
    TCompiled c = Compile(Hello, "16F999");
    EXPECT_EQ(c.ExitCode, 1);
    const QStringList out = c.Output.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 2);
    EXPECT_TRUE(out[1].startsWith(QFileInfo(c.Source).absoluteFilePath() +
                                  "(1) ERROR: velc does not support the device 16F999"))
        << out[1].toStdString();
    EXPECT_FALSE(QFileInfo::exists(c.Hex));
    // A baseline part says why.
    c = Compile(Hello, "16F54");
    EXPECT_EQ(c.ExitCode, 1);
    EXPECT_TRUE(c.Output.contains("not a 14-bit, enhanced 14-bit or PIC18 part"));
}

TEST(Driver, MissingAssembler) {
    TCompileOptions o;
    QTemporaryDir empty;
    o.Env = EnvWithAssemblerIn(empty.path());
    const TCompiled c = Compile(Hello, "16F628A", o);
    EXPECT_EQ(c.ExitCode, 1);
    EXPECT_TRUE(c.Output.contains("ERROR: Unable to find the assembler gpasm - install gputils or "
                                  "name its folder in PBP_MPASM"))
        << c.Output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(c.Hex));
}

TEST(Driver, AssemblerFromPbpMpasmAndItsErrorsInMpasmForm) {
    // A gpasm of PBP_MPASM's folder is taken before the PATH's; its messages end in the
    // .err file in MPASM form and the build fails.
    QTemporaryDir tools;
    const QString fake = tools.path() + "/gpasm";
    ASSERT_TRUE(WriteFile(fake, "#!/bin/sh\n"
                                "for a; do f=$a; done\n"
                                "echo \"$f:7:Error[113]   Symbol not previously defined (foo)\"\n"
                                "exit 1\n"));
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TCompileOptions o;
    o.Env = EnvWithAssemblerIn("/nonexistent;" + tools.path());
    const TCompiled c = Compile(Hello, "16F628A", o);
    EXPECT_EQ(c.ExitCode, 1);
    const QString err = QString::fromLocal8Bit(ReadFile(c.AsmFile.chopped(4) + ".err"));
    EXPECT_EQ(err, "Error[113]   " + c.AsmFile + " 7 : Symbol not previously defined (foo)\r\n");
    EXPECT_FALSE(QFileInfo::exists(c.Hex));

    // The real gpasm on a wrong line of the program's own assembler.
    const TCompiled bad = Compile(QString(Hello) + "@ movwf NoSuchRegister\n", "16F628A");
    EXPECT_EQ(bad.ExitCode, 1);
    const QString realErr = QString::fromLocal8Bit(ReadFile(bad.AsmFile.chopped(4) + ".err"));
    EXPECT_TRUE(realErr.startsWith("Error[")) << realErr.toStdString();
    EXPECT_TRUE(realErr.contains(bad.AsmFile)) << realErr.toStdString();
    EXPECT_FALSE(QFileInfo::exists(bad.Hex));
}

TEST(Driver, CrlfAndLatin1Sources) {
    // A Windows editor's file: CRLF, a Latin-1 comment and string, an error on line 4.
    TCompileOptions o;
    o.Bytes = "X VAR BYTE\r\n' Z\xE4hler f\xFCr \xC4pfel\r\nX = 5\r\nGOTO Fehlt\r\n"
              "X = \"\xE4\"\r\n";
    TCompiled c = Compile(QString(), "16F628A", o);
    EXPECT_EQ(c.ExitCode, 1);
    EXPECT_TRUE(c.Output.contains(QFileInfo(c.Source).absoluteFilePath() +
                                  "(4) ERROR: Undefined label Fehlt"))
        << c.Output.toStdString();

    o.Bytes.replace("GOTO Fehlt\r\n", "\r\n");
    c = Compile(QString(), "16F628A", o);
    EXPECT_EQ(c.ExitCode, 0) << c.Output.toStdString();
    // The Latin-1 character is its own byte: movlw 0xE4 (0x30E4, little-endian in the hex).
    EXPECT_TRUE(QString::fromLatin1(ReadFile(c.Hex)).contains("E430")) << c.AsmText().toStdString();
}

// A DEFINE velc does not know changes nothing, so a misspelt one would leave its
// setting at the default without a word: it is a warning with its line and the
// known names it is closest to; the program still builds. DEFINEs whose setting
// velc does not follow are errors.
TEST(Driver, UnknownAndRefusedDefines) {
    struct Row {
        const char *define;
        int exitCode;
        const char *message; // after "<file>(2) ", or "" for no message
    } rows[] = {
        {"DEFINE LCD_DERG PORTB", 0,
         "WARNING: DEFINE LCD_DERG is not known to velc: it has no effect (did you mean "
         "LCD_DREG?)"},
        {"define lcd_derg PORTB ' lower case", 0,
         "WARNING: DEFINE LCD_DERG is not known to velc: it has no effect (did you mean "
         "LCD_DREG?)"},
        {"DEFINE OSCC 4", 0,
         "WARNING: DEFINE OSCC is not known to velc: it has no effect (did you mean OSC?)"},
        {"DEFINE LCD_XBIT 4", 0,
         "WARNING: DEFINE LCD_XBIT is not known to velc: it has no effect (did you mean LCD_DBIT "
         "or LCD_EBIT?)"},
        {"DEFINE HSER_BUAD 9600", 0,
         "WARNING: DEFINE HSER_BUAD is not known to velc: it has no effect (did you mean "
         "HSER_BAUD?)"},
        {"DEFINE MY_SETTING 1", 0,
         "WARNING: DEFINE MY_SETTING is not known to velc: it has no effect"},
        {"DEFINE CCP0_REG PORTC", 0,
         "WARNING: DEFINE CCP0_REG is not known to velc: it has no effect (did you mean "
         "CCP1_REG?)"},
        // known: read, or accepted without effect
        {"DEFINE HSER_BAUD 9600", 0, ""},
        {"DEFINE ICD_HSER_BAUD 9600", 0, ""},
        {"DEFINE LCD_RWREG PORTB", 0, ""},
        {"DEFINE CCP2_BIT 1", 0, ""},
        {"DEFINE CCP10_REG PORTC", 0, ""},
        {"DEFINE WRITE_INT 1", 0, ""},
        {"DEFINE RESET_ORG 0", 0, ""},
        {"DEFINE SER2_BITS 8", 0, ""},
        // refused
        {"DEFINE RESET_ORG 800h", 1,
         "ERROR: DEFINE RESET_ORG is not supported yet by velc (the program is always placed "
         "from address 0)"},
        {"DEFINE SER2_BITS 7", 1,
         "ERROR: DEFINE SER2_BITS is not supported yet by velc (SERIN2 and SEROUT2 send and "
         "take 8 data bits)"},
        {"DEFINE NO_CLRWDT 1", 1,
         "ERROR: DEFINE NO_CLRWDT is not supported yet by velc (PAUSE, SLEEP and HSERIN clear "
         "the watchdog)"},
    };
    for (const Row &r : rows) {
        const TCompiled c =
            Compile(QString("X VAR BYTE\n%1\nX = 5\nEND\n").arg(r.define), "16F628A");
        EXPECT_EQ(c.ExitCode, r.exitCode) << r.define << "\n" << c.Output.toStdString();
        EXPECT_EQ(QFileInfo::exists(c.Hex), r.exitCode == 0) << r.define;
        QStringList messages = c.Output.split('\n', Qt::SkipEmptyParts);
        messages.removeFirst(); // the banner
        const QString prefix = QFileInfo(c.Source).absoluteFilePath() + "(2) ";
        const QStringList expected = *r.message ? QStringList{prefix + r.message} : QStringList{};
        EXPECT_EQ(messages, expected) << r.define;
    }
}

// ONINT_USED is the older spelling of LOADER_USED: both keep a 14-bit program's first
// words clear of the bootloader's jump (the program starts at address 4).
TEST(Driver, LoaderUsedAndItsOlderName) {
    for (const auto &[define, moved] : {std::pair<const char *, bool>{"", false},
                                        {"DEFINE LOADER_USED 1\n", true},
                                        {"DEFINE ONINT_USED 1\n", true},
                                        {"DEFINE LOADER_USED 0\n", false}}) {
        const TCompiled c = Compile(QString(define) + Hello, "16F628A");
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        EXPECT_EQ(c.AsmText().contains("\torg 0x0004\n"), moved) << define;
    }
}
