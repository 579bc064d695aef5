// vxloader --console against a simulated chip on a pseudo-terminal: the real
// binary, its output streams and its exit codes.
#include "AppTestUtil.h"
#include "cConsoleMode.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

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
    TFormProgram engine(&view);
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
