// Compile and Program through the main window when things go wrong: errors in
// included files, programmers that fail, the port the programmer gets, the
// stand-in compiler and the settings kept at exit.
#include "MainFixture.h"

#include "cSimPty.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTest>

using namespace velmar;

using namespace chipsim;

using namespace shelltest;
using namespace quillpad;

namespace {
QByteArray Sample(const char *name) {
    return ReadFile(QStringLiteral(VELMAR_SOURCE_DIR) + "/data/root/samples/" + name);
}
QStringList Rows(TMainForm &form) {
    QStringList rows;
    for (int i = 0; i < form.Results()->List()->count(); ++i)
        rows << form.Results()->List()->item(i)->text();
    return rows;
}
QString CurrentName(TMainForm &form) {
    return form.Documents().Current() ? form.Documents().Current()->FileName : QString();
}
} // namespace

// The second line of lib/sub.bas uses Nowhere, which nothing declares, so the compiler reports
// sub.bas(2); the decoy sub.bas beside main.bas proves the file is found through the include path
// and not by its bare name.
TEST_F(MainFixture, AnErrorInAnIncludedFileOfASubFolderOpensThatFile) {
    const QString main =
        File("main.bas", "X VAR BYTE\r\nINCLUDE \"lib/sub.bas\"\r\nX = 1\r\nX = 2\r\n");
    File("lib/sub.bas", "Y VAR BYTE\r\nY = Nowhere + 1\r\n");
    // A file of the same bare name beside the main file must not be taken.
    File("sub.bas", "' not this one\r\n");
    // The window is created only after every file exists, so the include and the decoy are both on
    // disk when the compiler runs.
    Create();
    form->DocumentCommands().Open(main);
    Idle();
    // Compiling jumps to the first error, so the current document switches to lib/sub.bas and
    // CaretLine reports 2, the same number shown in sub.bas(2).
    form->CompileCommand();
    EXPECT_EQ(form->Status().Text(0), QStringLiteral("Compilation errors"))
        << Rows(*form).join('\n').toStdString();
    // The full path with lib/ is what separates the included file from the decoy of the same bare
    // name.
    EXPECT_EQ(CurrentName(*form), dir.path() + "/lib/sub.bas");
    EXPECT_EQ(CaretLine(), 2);
    // Double-clicking the entry from the main file gets there too.
    form->DocumentCommands().Open(main);
    Idle();
    // The row shows only the bare name sub.bas, yet activating it must still reach lib/sub.bas; a
    // row matching "[ERROR] sub.bas(2)" is activated.
    for (int i = 0; i < form->Results()->List()->count(); ++i)
        if (form->Results()->List()->item(i)->text().startsWith("[ERROR] sub.bas(2)"))
            form->Results()->ActivateRow(i);
    EXPECT_EQ(CurrentName(*form), dir.path() + "/lib/sub.bas");
    EXPECT_EQ(CaretLine(), 2);
}

// Two kinds of failure are checked: a script that starts but exits with code 2 after writing to
// stderr, and a file that cannot be started at all.
TEST_F(MainFixture, AProgrammerThatFailsIsToldInTheStatusBarAndTheResults) {
    const QString src = File("blink.bas", Sample("blink.bas"));
    WriteScript(dir.path() + "/tools/failing",
                "echo 'Connecting...'; echo 'No bootloader answered' >&2; exit 2");
    // noexec is written with WriteFile rather than WriteScript, and the message expected below
    // says it is not executable.
    WriteFile(dir.path() + "/tools/noexec", "#!/bin/sh\nexit 0\n");
    Create();
    // Add takes a name, a folder, a parameter template and a file name; the recorder test shows
    // $long-hex-filename$ expanding to the hex file's full path.
    form->Programmer().Add("Failing", dir.path() + "/tools", "$long-hex-filename$", "failing");
    form->Programmer().Add("NoExec", dir.path() + "/tools", "$long-hex-filename$", "noexec");
    form->DocumentCommands().Open(src);
    Idle();

    ASSERT_TRUE(form->Programmer().Select("Failing"));
    form->CompileProgramCommand();
    const QString failed = "Programmer Failing failed (exit code 2)";
    // The programmer runs as a separate process, so the status is polled for up to 10000 ms
    // instead of being read at once.
    EXPECT_TRUE(WaitFor([&] { return form->Status().Text(0) == failed; }, 10000))
        << form->Status().Text(0).toStdString();
    EXPECT_EQ(form->Status().Icon(), int(TStatusPanel::siFailed));
    EXPECT_TRUE(form->Layout().ResultsShown());
    const QStringList rows = Rows(*form);
    EXPECT_TRUE(rows.contains(failed)) << rows.join('\n').toStdString();
    // The script's stderr line shows among the results indented by four spaces; its stdout line is
    // not asserted.
    EXPECT_TRUE(rows.contains("    No bootloader answered")) << rows.join('\n').toStdString();

    ASSERT_TRUE(form->Programmer().Select("NoExec"));
    // The status is read right after the command with no wait, so a programmer that cannot start
    // must be reported before CompileProgramCommand returns.
    form->CompileProgramCommand();
    const QString cannot = "Unable to start programmer NoExec: " + dir.path() +
                           "/tools/noexec is not executable (allow it with chmod +x)";
    EXPECT_EQ(form->Status().Text(0), cannot);
    EXPECT_TRUE(Rows(*form).contains(cannot));
}

// A pseudo-terminal is a real device path that is not a serial adapter; the recorder script
// appends each argument it gets, one per line, to args.txt so the exact command line can be
// checked.
TEST_F(MainFixture, ATypedPseudoTerminalIsThePortTheProgrammerGets) {
    TSimPty pty;
    // 9600 is the line speed, and the callback throws away whatever the programmer writes to the
    // port.
    ASSERT_TRUE(pty.Start(9600, [](const uint8_t *, size_t) {}));
    const QString port = QString::fromStdString(pty.SlavePath());
    const QString src = File("blink.bas", Sample("blink.bas"));
    const QString record = dir.path() + "/args.txt";
    WriteScript(dir.path() + "/tools/recorder",
                "for a in \"$@\"; do echo \"$a\" >> '" + record.toUtf8() + "'; done");
    Create();
    // The template expands to the hex path, then -com immediately followed by the port, which is
    // exactly the two lines expected at the end.
    form->Programmer().Add("Recorder", dir.path() + "/tools", "$long-hex-filename$ -com$com$",
                           "recorder");
    ASSERT_TRUE(form->Programmer().Select("Recorder"));
    form->DocumentCommands().Open(src);
    Idle();

    QComboBox *box = form->Mcu().PortBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isEditable());
    // A path that is no port is refused and said why.
    box->setEditText("/dev/ttyNOPE7");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form->Status().Text(0),
              QStringLiteral("/dev/ttyNOPE7 does not exist (is the adapter plugged in?)"));
    EXPECT_NE(form->Mcu().Port(), QStringLiteral("/dev/ttyNOPE7"));

    box->setEditText(port);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form->Mcu().Port(), port);
    EXPECT_EQ(box->currentText(), port);
    // The debugger's list offers it too.
    EXPECT_GE(form->Debugger()->ICDPortCombo()->findText(port), 0);

    form->CompileProgramCommand();
    // At least two newline-terminated lines mean the recorder has received both arguments.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(record).count('\n') >= 2; }, 10000))
        << form->Status().Text(0).toStdString();
    // SkipEmptyParts drops the empty piece after the last newline; the hex file is expected beside
    // blink.bas with the .hex extension.
    EXPECT_EQ(QString::fromUtf8(ReadFile(record)).split('\n', Qt::SkipEmptyParts),
              (QStringList{dir.path() + "/blink.hex", "-com" + port}));
}

TEST_F(MainFixture, TheStandInCompilerIsNamedInTheTitleAndOnceInANotice) {
    const QString src = File("blink.bas", Sample("blink.bas"));
    Create();
    form->DocumentCommands().Open(src);
    Idle();
    EXPECT_TRUE(form->windowTitle().contains("velc open compiler (not PICBASIC PRO)"))
        << form->windowTitle().toStdString();
    EXPECT_FALSE(form->windowTitle().contains("PICBASIC PRO - "))
        << form->windowTitle().toStdString();
    form->CompileCommand();
    EXPECT_TRUE(form->Status().Text(0).startsWith("Success"))
        << form->Status().Text(0).toStdString();
    // count matches whole rows, so exactly one row equal to the notice appears after the first
    // compile.
    EXPECT_EQ(Rows(*form).count(TCompilerOptions::StandInNotice), 1);
    EXPECT_TRUE(form->Layout().ResultsShown());
    form->CompileCommand();
    // The results are refilled on each compile, and this time they contain no notice, so the
    // notice is shown only once.
    EXPECT_EQ(Rows(*form).count(TCompilerOptions::StandInNotice), 0);
}

TEST_F(MainFixture, CompilerSettingsAndHistoryAreSavedAtExit) {
    Create();
    // A compiler folder chosen (as the first-start search does) enters the history.
    form->CompilerOptions().SetCompilerFolder(QStringLiteral(VELMAR_OUT_DIR) + "/pbpsim");
    form->CompilerOptions().CommandLine = "-z";
    form->CompilerOptions().COFF = true;
    // close must accept, and reset destroys the window, so the values read below come from what
    // was stored during exit.
    ASSERT_TRUE(form->close());
    form.reset();
    // The registry is read directly rather than through the window, which shows the values really
    // reached storage.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TCompilerOptions::CompilerKey, false));
    QString commandLine;
    bool coff = false;
    EXPECT_EQ(reg.ReadString("CommandLine", commandLine), TReadResult::Ok);
    EXPECT_EQ(commandLine, "-z");
    EXPECT_EQ(reg.ReadBool("COFF", coff), TReadResult::Ok);
    EXPECT_TRUE(coff);
    reg.CloseKey();
    // The compiler used (its version was read for the title) is in the history.
    TCompilerHistory history;
    history.Load();
    // A non-empty history is enough here; its entry comes from the folder set through
    // SetCompilerFolder.
    EXPECT_GT(history.Count(), 0);
}

// F10 end to end: pbpsim compiles, the real loader programs the simulated chip
// through the port typed into the window.
TEST_F(MainFixture, CompileAndProgramThroughATypedPortReachesTheChip) {
    // chipsim is started as a bootloader-equipped PIC16F877A that writes its memory to dump.txt
    // when it ends; the first line it prints is the port the loader must use.
    QProcess sim;
    const QString dump = dir.path() + "/dump.txt";
    sim.start(QStringLiteral(VELMAR_OUT_DIR) + "/Bin/chipsim",
              {"--bootloader", "--device", "PIC16F877A", "--dump", dump});
    ASSERT_TRUE(sim.waitForStarted(10000));
    ASSERT_TRUE(sim.waitForReadyRead(10000));
    // trimmed drops the newline, so the path can be typed into the port box unchanged.
    const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(port.startsWith("/dev/")) << port.toStdString();

    // The space in "my blink.bas" checks that a source path containing a space still reaches the
    // loader intact.
    const QString src = File("my blink.bas", Sample("blink.bas"));
    Create();
    TProgrammerObject *loader = form->Programmer().FindByName("Velmar Loader");
    ASSERT_TRUE(loader);
    // The stock "Velmar Loader" entry is pointed at the freshly built VXLoader, so its other
    // settings stay as they ship.
    loader->Path = QStringLiteral(VELMAR_OUT_DIR) + "/VXLoader";
    ASSERT_TRUE(form->Programmer().Select("Velmar Loader"));
    form->DocumentCommands().Open(src);
    Idle();
    // The device is chosen before the port is committed, matching the chip the simulator was
    // started as.
    form->Mcu().SelectDevice("16F877A");
    form->Mcu().PortBox()->setEditText(port);
    QTest::keyClick(form->Mcu().PortBox()->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(form->Mcu().Port(), port);

    form->CompileProgramCommand();
    // "Success" is the compile's status; programming continues in the process recorded in
    // LastProcess.
    ASSERT_TRUE(form->Status().Text(0).startsWith("Success"))
        << form->Status().Text(0).toStdString();
    ASSERT_FALSE(form->Programmer().LastProcess.IsEmpty());
    // Programming through the bootloader can take a while, so the wait allows up to 60000 ms.
    ASSERT_TRUE(WaitFor([&] { return !IsProcessRunning(form->Programmer().LastProcess); }, 60000));
    // The loader ended with exit code 0: the chip was programmed and verified.
    EXPECT_EQ(form->Status().Text(0), QStringLiteral("Programmed"))
        << form->Status().Text(0).toStdString();
    // "quit" on stdin followed by closing the channel makes the simulator end, and it writes the
    // dump on the way out.
    sim.write("quit\n");
    sim.closeWriteChannel();
    ASSERT_TRUE(sim.waitForFinished(10000));
    const QByteArray text = ReadFile(dump);
    // The program's first word landed in the chip (an erased word reads 3FFF).
    EXPECT_TRUE(text.contains("C 00000 ")) << text.left(400).constData();
    EXPECT_FALSE(text.contains("C 00000 3FFF")) << text.left(400).constData();
}
