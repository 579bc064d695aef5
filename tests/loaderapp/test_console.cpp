// vxloader --console against a simulated chip on a pseudo-terminal: the real
// binary, its output streams and its exit codes.
#include "AppTestUtil.h"
#include "cConsoleMode.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace chipsim;
using namespace vxloader;

namespace {
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        home = dir.filePath("home");
        QDir().mkpath(home);
        hex16 = Assemble("blink16", dir.path());
        hex18 = Assemble("blink18", dir.path());
        ASSERT_FALSE(hex16.isEmpty());
        ASSERT_FALSE(hex18.isEmpty());
    }
    TRunResult run(QStringList args, int interruptAfterMs = -1) {
        args << "--console";
        return RunVxloader(VxloaderPath(), args, home, 60000, interruptAfterMs);
    }
    static TSimChipConfig chip(const char *device) {
        TSimChipConfig c;
        c.device = device;
        return c;
    }
    // Every code word and EEPROM byte of the file landed in the chip.
    static void expectContent(TChip &c, const QString &hex, bool pic18) {
        const TFileContent f = ReadHexContent(hex, pic18);
        ASSERT_FALSE(f.code.empty());
        for (const auto &[addr, word] : f.code)
            EXPECT_EQ(c.Word(addr), word) << "code word " << addr;
        for (const auto &[addr, byte] : f.eeprom)
            EXPECT_EQ(c.Eeprom(addr), byte) << "EEPROM byte " << addr;
    }

    QTemporaryDir dir;
    QString home, hex16, hex18;
};
} // namespace

TEST_F(Console, ProgramWritesBothFamiliesAndExitsZero) {
    for (const auto &[device, pic18] :
         {std::pair{"PIC16F877", false}, std::pair{"PIC18F452", true}}) {
        SCOPED_TRACE(device);
        TChip c(chip(device));
        ASSERT_TRUE(c.ok);
        const QString hex = pic18 ? hex18 : hex16;
        const TRunResult r = run({hex, "-com" + c.Path()});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(r.err.contains("Programming...")) << r.err.constData();
        EXPECT_TRUE(r.err.contains("100%"));
        expectContent(c, hex, pic18);
        // RunAfterProgram is on by default: the chip runs the user program.
        EXPECT_TRUE(c.UserMode());
    }
}

TEST_F(Console, VerifyReadRunInformation) {
    TChip c(chip("PIC16F877"));
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(run({hex16, "-com" + c.Path()}).exitCode, 0);
    c.server->Reset(); // back into the bootloader after the run

    TRunResult r = run({hex16, "-com" + c.Path(), "-iverify"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Verifying..."));

    // Read needs no file; the read-back listings go to stdout.
    r = run({"", "-com" + c.Path(), "-iread"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.split('\n');
    EXPECT_TRUE(r.out.startsWith("$00000 - $0528")) << r.out.left(200).constData();
    EXPECT_TRUE(r.out.contains("\n$0000 - $01 $02 $03 $55")) << r.out.right(400).constData();
    // 7936 code words in lines of eight, 256 EEPROM bytes in lines of eight, one blank between.
    EXPECT_EQ(lines.size(), 992 + 1 + 32 + 1);

    r = run({"", "-com" + c.Path(), "-iinformation"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("Firmware Version -2.2\nPIC16F877\n"));

    r = run({"", "-com" + c.Path(), "-irun"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(c.UserMode());
}

TEST_F(Console, VerifyMismatchFailsWithTheDialogOnStderr) {
    TChip c(chip("PIC16F877"));
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(run({hex16, "-com" + c.Path()}).exitCode, 0);
    c.server->Reset();
    c.server->WithChip([](TSimBootloader &b) { b.SetUserWord(5, 0x1234); });
    const TRunResult r = run({hex16, "-com" + c.Path(), "-iverify"});
    EXPECT_EQ(r.exitCode, EXIT_FAILED);
    EXPECT_TRUE(r.err.contains("Program Verification Error")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("$000005")) << r.err.constData();
}

TEST_F(Console, CorruptedChipFailsProgramming) {
    TSimChipConfig cfg = chip("PIC16F877");
    cfg.corruptEcho = 3;
    cfg.corruptAlways = true;
    TChip c(cfg);
    ASSERT_TRUE(c.ok);
    const TRunResult r = run({hex16, "-com" + c.Path()});
    EXPECT_EQ(r.exitCode, EXIT_FAILED);
    EXPECT_TRUE(r.err.contains("Programming Error")) << r.err.constData();
    EXPECT_FALSE(c.UserMode()); // no run after a failed program
}

TEST_F(Console, EraseBlanksPic18AndIsRefusedOnChipsWithoutErase) {
    TChip c18(chip("PIC18F452"));
    ASSERT_TRUE(c18.ok);
    TSimChipConfig noRun = chip("PIC18F452");
    ASSERT_EQ(run({hex18, "-com" + c18.Path()}).exitCode, 0);
    c18.server->Reset();
    ASSERT_NE(c18.Word(0), 0xFFFF);
    TRunResult r = run({"", "-com" + c18.Path(), "-ierase"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Erasing..."));
    for (const auto &[addr, word] : ReadHexContent(hex18, true).code)
        EXPECT_EQ(c18.Word(addr), 0xFFFF) << addr;

    TChip c16(chip("PIC16F877A"));
    ASSERT_TRUE(c16.ok);
    r = run({"", "-com" + c16.Path(), "-ierase"});
    EXPECT_EQ(r.exitCode, EXIT_FAILED);
    EXPECT_TRUE(r.err.contains("Microcontroller Erase")) << r.err.constData();
}

TEST_F(Console, CouldNotStart) {
    // Program and verify need the file; nothing is sent then.
    TChip c(chip("PIC16F877"));
    ASSERT_TRUE(c.ok);
    for (const char *op : {"-iprogram", "-iverify"}) {
        const TRunResult r = run({dir.filePath("missing.hex"), "-com" + c.Path(), op});
        EXPECT_EQ(r.exitCode, EXIT_NO_FILE) << op;
        EXPECT_TRUE(r.err.contains("File Read Error")) << r.err.constData();
    }
    // A corrupt record: not programmed.
    const QString bad = dir.filePath("bad.hex");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(":020000000528D1\n:0800080009008316860183123F\n:00000001FF\n");
    f.close();
    TRunResult r = run({bad, "-com" + c.Path()});
    EXPECT_EQ(r.exitCode, EXIT_NO_FILE);
    EXPECT_EQ(c.Word(0), 0x3FFF);
    // A named port that does not exist is never swapped for another one.
    r = run({hex16, "-com/dev/vx-no-such-port"});
    EXPECT_EQ(r.exitCode, EXIT_NO_PORT);
    EXPECT_TRUE(r.err.contains("Port Access Error"));
    // A port that exists but is no serial device cannot be opened.
    r = run({"", "-com/dev/null", "-iinformation"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("Port Access Error")) << r.err.constData();
}

TEST_F(Console, ResetDialogKeepsPingingUntilTheChipAnswers) {
    TSimChipConfig cfg = chip("PIC16F877");
    cfg.startInUserMode = true;
    TChip c(cfg);
    ASSERT_TRUE(c.ok);
    std::thread resetLater([&] {
        QThread::msleep(1500);
        c.server->Reset();
    });
    const TRunResult r = run({hex16, "-com" + c.Path()});
    resetLater.join();
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Reset Required"));
    expectContent(c, hex16, false);
}

TEST_F(Console, CtrlCEndsTheWaitForTheBootloader) {
    TSimChipConfig cfg = chip("PIC16F877");
    cfg.startInUserMode = true;
    TChip c(cfg);
    ASSERT_TRUE(c.ok);
    const TRunResult r = run({hex16, "-com" + c.Path()}, 1500);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, EXIT_CANCELLED);
    EXPECT_TRUE(r.err.contains("Reset Required"));
    EXPECT_TRUE(r.err.contains("Cancelled."));
    EXPECT_EQ(c.Word(0), 0x3FFF);
}

TEST_F(Console, WindowAndOptionsOperationsPrintWithoutAWindow) {
    TRunResult r = run({hex16, "-iwindow"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("$00000 - $0528\n$00004 - $0900")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("$0000 - $01 $02 $03 $55"));
    r = run({"", "-ioptions"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("ProgramCode=on\n")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("SoftwareReset=on\n"));
}

// The real chipsim program as the target, as a production line would use it.
TEST_F(Console, ProgramsTheChipsimProgram) {
    QProcess sim;
    const QString dump = dir.filePath("dump.txt");
    sim.start(ChipsimPath(), {"--bootloader", "--device", "PIC16F877", "--dump", dump});
    ASSERT_TRUE(sim.waitForStarted(10000));
    ASSERT_TRUE(sim.waitForReadyRead(10000));
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(pty.startsWith("/dev/")) << pty.toStdString();
    const TRunResult r = run({hex16, "-com" + pty, "-dPIC16F877"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    sim.write("quit\n");
    sim.closeWriteChannel();
    ASSERT_TRUE(sim.waitForFinished(10000));
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    for (const auto &[addr, word] : ReadHexContent(hex16, false).code) {
        const QString line = QStringLiteral("C %1 %2\n")
                                 .arg(addr, 5, 16, QChar('0'))
                                 .arg(word, 4, 16, QChar('0'))
                                 .toUpper();
        EXPECT_TRUE(text.contains(line.toLatin1())) << line.toStdString() << " in\n"
                                                    << text.constData();
    }
    for (const auto &[addr, byte] : ReadHexContent(hex16, false).eeprom)
        EXPECT_TRUE(text.contains(QStringLiteral("E %1 %2\n")
                                      .arg(addr, 4, 16, QChar('0'))
                                      .arg(byte, 2, 16, QChar('0'))
                                      .toUpper()
                                      .toLatin1()));
}

// The console's reset wait gives up on its own (30 s in use; shortened here)
// and the progress bar and dialogs land on stderr, nothing on stdout.
TEST(ConsoleView, ResetWaitEndsAfterItsTimeoutAndDialogsGoToStderr) {
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    ASSERT_TRUE(out && err);
    TConsoleView view(out, err);
    TLoaderEngine engine(&view);
    view.SetEngine(&engine);
    view.SetResetTimeout(200);
    TLoaderDialog reset;
    reset.heading = "Reset Required";
    reset.text =
        "Please reset the target microcontroller in order to access the bootloader process...";
    view.ResetDialogShow(reset);
    view.ProcessMessages();
    EXPECT_FALSE(view.ResetTimedOut());
    QThread::msleep(250);
    view.ProcessMessages();
    EXPECT_TRUE(view.ResetTimedOut());
    EXPECT_FALSE(engine.Continuing()); // the engine was told to stop

    view.StatusShow(1, "Programming...");
    view.StatusProgress(50);
    TLoaderDialog d;
    d.heading = "Microcontroller Series Mismatch";
    d.text = "text";
    d.links = {"Continue programming anyway", "Cancel"};
    EXPECT_EQ(view.ShowDialog(d), 1); // the cancelling link
    d.links = {"Return"};
    EXPECT_EQ(view.ShowDialog(d), -1); // no cancelling link: as Escape
    EXPECT_EQ(view.DialogsShown(), 2);
    auto text = [](std::FILE *f) {
        std::fflush(f);
        std::rewind(f);
        std::string s;
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        return s;
    };
    const std::string e = text(err);
    EXPECT_NE(e.find("Reset Required\nPlease reset"), std::string::npos) << e;
    EXPECT_NE(e.find("Programming...   [####################....................]  "
                     "50%\nMicrocontroller Series Mismatch\ntext\n"),
              std::string::npos)
        << e;
    EXPECT_EQ(text(out), "");
    std::fclose(out);
    std::fclose(err);
}

// The IDE's programmer line without --console: the window stays hidden, the chip
// is programmed, the process ends by itself with exit code 0.
TEST_F(Console, CommandModeWithoutConsoleProgramsAndEnds) {
    TChip c(chip("PIC16F877"));
    ASSERT_TRUE(c.ok);
    const TRunResult r = RunVxloader(VxloaderPath(), {hex16, "-com" + c.Path(), "-dPIC16F877"},
                                     home, 60000, -1, true);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    expectContent(c, hex16, false);
    EXPECT_TRUE(c.UserMode());
}

TEST_F(Console, HelpListsEveryOptionAndExitCode) {
    for (const char *flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        // Without --console too: no window, no display needed.
        const TRunResult r = RunVxloader(VxloaderPath(), {flag}, home);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0);
        for (const char *word :
             {"-com", "-d", "-iprogram", "-iverify", "-iread", "-ierase", "-irun", "-iinformation",
              "-ioptions", "-iwindow", "-winshow", "-winhide", "--console", "--help", "--version"})
            EXPECT_TRUE(r.out.contains(word)) << word;
        for (int code = 0; code <= 5; ++code)
            EXPECT_TRUE(r.out.contains(QStringLiteral("\n  %1  ").arg(code).toLatin1())) << code;
    }
}

TEST_F(Console, SuccessEndsWithOneSummaryLine) {
    TChip c(chip("PIC16F877"));
    ASSERT_TRUE(c.ok);
    const TRunResult r = run({hex16, "-com" + c.Path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.err.trimmed().split('\n');
    const int words = static_cast<int>(ReadHexContent(hex16, false).code.size() +
                                       ReadHexContent(hex16, false).eeprom.size());
    EXPECT_TRUE(lines.last().startsWith(
        QStringLiteral("Programmed: %1 words written and %1 verified in ").arg(words).toLatin1()))
        << lines.last().constData();
    EXPECT_TRUE(lines.last().endsWith(" s.")) << lines.last().constData();
    EXPECT_EQ(r.err.count("Programmed:"), 1);
}

// A text file that holds no data record is no hex file: nothing is sent.
TEST_F(Console, FileWithoutDataRecordsIsAFileError) {
    TChip c(chip("PIC16F877"));
    ASSERT_TRUE(c.ok);
    const QByteArray texts[] = {"", "Release notes\r\nversion 2\r\n", ":00000001FF\r\n"};
    for (const QByteArray &t : texts) {
        SCOPED_TRACE(t.constData());
        const QString path = dir.filePath("notes.hex");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(t);
        f.close();
        const TRunResult r = run({path, "-com" + c.Path()});
        EXPECT_EQ(r.exitCode, EXIT_NO_FILE) << r.err.constData();
        EXPECT_TRUE(r.err.contains("File Read Error")) << r.err.constData();
        EXPECT_TRUE(r.err.contains("No code")) << r.err.constData();
        EXPECT_FALSE(r.err.contains("Programming..."));
        EXPECT_FALSE(c.UserMode()); // never reset into a run
        EXPECT_EQ(c.Word(0), 0x3FFF);
    }
}

// Hex files shaped like other toolchains' output: records at odd addresses,
// odd lengths, a word split between two records. The chip must hold exactly
// the file's bytes at their byte addresses.
TEST_F(Console, ByteGranularFilesProgramExactly) {
    struct Case {
        const char *device;
        bool pic18;
        QByteArray text;
    };
    QByteArray t16 = HexRecord(0, 4, QByteArray::fromHex("0000"));
    t16 += HexRecord(0x0021, 0, QByteArray::fromHex("280530")); // odd start
    t16 += HexRecord(0x0040, 0, QByteArray::fromHex("053006")); // odd length ...
    t16 += HexRecord(0x0043, 0, QByteArray::fromHex("300730")); // ... the word's other half
    t16 += HexRecord(0x0061, 0, QByteArray::fromHex("0B"));     // one high byte alone
    t16 += HexRecord(0x400E, 0, QByteArray::fromHex("723F"));   // configuration
    t16 += HexRecord(0, 1, {});
    QByteArray t18 = HexRecord(0, 4, QByteArray::fromHex("0000"));
    t18 += HexRecord(0x0101, 0, QByteArray::fromHex("12EFD400")); // odd start, ends in a low half
    t18 += HexRecord(0x0105, 0, QByteArray::fromHex("0BF0"));     // its high half, then a low one
    t18 += HexRecord(0x0140, 0, QByteArray::fromHex("A5"));       // a low byte alone
    t18 += HexRecord(0, 4, QByteArray::fromHex("0030"));
    t18 += HexRecord(0, 0, QByteArray::fromHex("00220E0E")); // configuration
    t18 += HexRecord(0, 1, {});
    const Case cases[] = {{"PIC16F877", false, t16}, {"PIC18F452", true, t18}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.device);
        TChip c(chip(k.device));
        ASSERT_TRUE(c.ok);
        const QString path = dir.filePath(QStringLiteral("xc8 style %1.hex").arg(k.device));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(k.text);
        f.close();
        const TRunResult r = run({path, "-com" + c.Path()});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const std::map<int, uint16_t> want = ExpectedWords(k.text, k.pic18);
        ASSERT_FALSE(want.empty());
        // Every word of the touched range, the erased ones between included.
        const uint16_t erased = k.pic18 ? 0xFFFF : 0x3FFF;
        for (int a = want.begin()->first - 2; a <= want.rbegin()->first + 2; ++a) {
            const auto it = want.find(a);
            EXPECT_EQ(c.Word(a), it == want.end() ? erased : it->second)
                << "word " << std::hex << a;
        }
    }
}

// SIGINT / SIGTERM while a slow chip is programmed: the loader stops between
// blocks, says the chip holds a partial program, saves its settings and exits
// non-zero, in console and in command mode alike.
TEST_F(Console, InterruptionStopsAndSaysTheChipIsPartial) {
    // 16 KB of PIC18 code at 19200 baud on a paced line: about 20 s of work.
    QByteArray text = HexRecord(0, 4, QByteArray::fromHex("0000"));
    for (int a = 0x40; a < 0x4040; a += 16) {
        QByteArray data;
        for (int i = 0; i < 16; ++i)
            data.append(static_cast<char>((a + i) * 7));
        text += HexRecord(static_cast<uint16_t>(a), 0, data);
    }
    text += HexRecord(0, 1, {});
    const QString path = dir.filePath("big18.hex");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    struct Case {
        bool console;
        int signal;
    };
    for (const Case &k : {Case{true, SIGTERM}, Case{false, SIGINT}, Case{false, SIGTERM}}) {
        SCOPED_TRACE(std::string(k.console ? "console " : "command mode ") +
                     std::to_string(k.signal));
        const QString caseHome =
            dir.filePath(QStringLiteral("home%1%2").arg(k.console).arg(k.signal));
        QDir().mkpath(caseHome);
        TChip c(chip("PIC18F452"), 1000);
        ASSERT_TRUE(c.ok);
        QStringList args = {path, "-com" + c.Path()};
        if (k.console)
            args << "--console";
        const TRunResult r =
            RunVxloader(VxloaderPath(), args, caseHome, 20000, 2500, !k.console, k.signal);
        ASSERT_TRUE(r.finished) << "still running after the signal";
        EXPECT_EQ(r.exitCode, EXIT_CANCELLED) << r.err.constData();
        EXPECT_TRUE(r.err.contains("the chip holds a partial program and must be programmed again"))
            << r.err.constData();
        EXPECT_NE(c.Word(0x20), 0xFFFF);   // the first block landed ...
        EXPECT_EQ(c.Word(0x201F), 0xFFFF); // ... the last one never did
        EXPECT_FALSE(c.UserMode());
        // The settings were saved on the way out (the port is among them).
        bool saved = false;
        QDirIterator it(caseHome, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext() && !saved) {
            QFile s(it.next());
            saved = s.open(QIODevice::ReadOnly) && s.readAll().contains(c.Path().toUtf8());
        }
        EXPECT_TRUE(saved);
    }
}

// A port the user may not open: the message says how to get access.
TEST_F(Console, PermissionDeniedExplainsTheDialoutGroup) {
    TChip c(chip("PIC16F877"));
    ASSERT_TRUE(c.ok);
    // Nobody but its owner may use the port now; root is not stopped by modes,
    // so as root the loader runs as user "nobody".
    ASSERT_EQ(::chmod(c.Path().toLocal8Bit().constData(), 0600), 0);
    const QString nobodyHome = dir.filePath("nobody");
    QDir().mkpath(nobodyHome);
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    ::chmod(nobodyHome.toLocal8Bit().constData(), 0777);
    QStringList args = {"", "-com" + c.Path(), "-iinformation", "--console"};
    QString program = VxloaderPath();
    if (::geteuid() == 0) {
        args.prepend(program);
        args.prepend("--clear-groups");
        args.prepend("--regid=65534");
        args.prepend("--reuid=65534");
        program = "setpriv";
    } else {
        ASSERT_EQ(::chmod(c.Path().toLocal8Bit().constData(), 0), 0);
    }
    const TRunResult r = RunVxloader(program, args, nobodyHome);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, EXIT_FAILED) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Port Access Error")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("dialout")) << r.err.constData();
}

// A typo in an operation or an option: refused before the port is opened, in
// console and in command mode, with the usage line and exit code 5; the chip
// keeps its erased memory and stays in the bootloader.
TEST_F(Console, UnknownOptionsAndOperationsAreRefusedBeforeThePortOpens) {
    TChip c(chip("PIC16F877"));
    ASSERT_TRUE(c.ok);
    const QString port = "-com" + c.Path();
    const struct {
        QStringList args;
        const char *named; // what the message names
    } rows[] = {
        {{hex16, port, "-iverfy", "--console"}, "-iverfy"},
        {{hex16, port, "-iverfy"}, "-iverfy"}, // command mode: no window either
        {{hex16, port, "--bogus", "--console"}, "--bogus"},
        {{hex16, port, "-x"}, "-x"},
        {{hex16, port, "-ifoo", "--console"}, "-ifoo"},
        {{hex16, port, "-winmax", "--console"}, "-winmax"},
        {{hex16, port, "second.hex", "--console"}, "second.hex"},
        // The file is the first argument: a switch there was meant as one.
        {{"-ioptions", "--console"}, "the first argument is always the hex file"},
        {{port, "-iread"}, "the first argument is always the hex file"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.args.join(' ').toStdString());
        const TRunResult r = RunVxloader(VxloaderPath(), row.args, home, 20000, -1, true);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, EXIT_USAGE) << r.err.constData();
        EXPECT_TRUE(r.err.contains(row.named)) << r.err.constData();
        EXPECT_TRUE(r.err.contains("Usage: vxloader FILE.hex [options]")) << r.err.constData();
        EXPECT_FALSE(r.err.contains("Programming")) << r.err.constData();
    }
    EXPECT_EQ(c.Word(0), 0x3FFF); // nothing was written
    EXPECT_FALSE(c.UserMode());
    // An empty first argument leaves the file out; the operation then runs.
    const TRunResult options = run({"", "-ioptions"});
    EXPECT_EQ(options.exitCode, 0) << options.err.constData();
    EXPECT_TRUE(options.out.contains("ProgramCode=on\n")) << options.out.constData();
}
