// Compile, Compile and Program and Program through the main window, with the
// stand-in compiler and a script that records its arguments as the programmer.
#include "MainFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

using namespace shelltest;

namespace {
QByteArray Sample(const char *name) {
    return ReadFile(QStringLiteral(VELMAR_SOURCE_DIR) + "/data/root/samples/" + name);
}
} // namespace

TEST_F(MainFixture, CompileSuccessShowsMemoryUsed) {
    const QString src = File("blink.bas", Sample("blink.bas"));
    Create();
    form->OpenFile(src);
    form->Editor()->append("' saved before compiling\r\n");
    Idle();
    ASSERT_EQ(form->TargetCombo()->currentText(), QStringLiteral("16F628A"));
    form->SpeedCompileClick();
    EXPECT_TRUE(form->StatusText(0).startsWith("Success : ")) << form->StatusText(0).toStdString();
    EXPECT_TRUE(form->StatusText(0).endsWith(" words used."));
    EXPECT_EQ(form->StatusIcon(), int(TMainForm::siReady));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/blink.hex"));
    EXPECT_TRUE(ReadFile(src).endsWith("' saved before compiling\r\n"));
    EXPECT_FALSE(form->Editor()->isModified());
    EXPECT_FALSE(form->Editor()->isUndoAvailable()) << "ClearUndo after a good compile";
    EXPECT_EQ(form->Results()->HexFile(), dir.path() + "/blink.hex");
}

TEST_F(MainFixture, CompileErrorJumpsToTheLineAndHighlightsIt) {
    const QString src = File("bad.bas", "x VAR BYTE\r\nMain:\r\n  x = 1\r\n  FROB x\r\n  GOTO Main\r\n");
    Create();
    form->OpenFile(src);
    Idle();
    form->SpeedCompileClick();
    EXPECT_EQ(form->StatusText(0), QStringLiteral("Compilation errors"));
    EXPECT_EQ(form->StatusIcon(), int(TMainForm::siFailed));
    EXPECT_TRUE(form->ResultsVisible());
    EXPECT_EQ(CaretLine(), 4);
    EXPECT_EQ(form->HighlightedLine(), 4);
    QListWidget *list = form->Results()->List();
    ASSERT_GT(list->count(), 0);
    bool redBold = false;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith("[ERROR] bad.bas(4)"))
            redBold = list->item(i)->foreground().color() == QColor(0xFF, 0, 0) && list->item(i)->font().bold();
    EXPECT_TRUE(redBold);
    // Moving the caret ends the highlight; a double-click brings it back.
    form->Editor()->setCursorPosition(0, 0);
    EXPECT_TRUE(WaitFor([&] { return form->HighlightedLine() == 0; }, 3000));
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith("[ERROR]"))
            form->Results()->ActivateRow(i);
    EXPECT_EQ(form->HighlightedLine(), 4);
}

TEST_F(MainFixture, AssemblerDocumentIsRefused) {
    const QString src = File("prog.asm", "  movwf PORTB\r\n");
    Create();
    form->OpenFile(src);
    form->Editor()->append("  nop\r\n");
    Idle();
    form->SpeedCompileClick();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Title, QStringLiteral("Not a valid program..."));
    EXPECT_EQ(Shown()[0].Text, "Unable to compile. The file '" + src + "' is not a valid PICBASIC program.");
    EXPECT_EQ(ReadFile(src), QByteArray("  movwf PORTB\r\n")) << "nothing saved";
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/prog.hex"));
}

TEST_F(MainFixture, ProcessorScanSelectsTheTarget) {
    const QString src = File("scan.bas", "x VAR BYTE\r\n");
    File("scan.asm", "; generated\r\n\tLIST\r\n\tPROCESSOR 16f877a\r\n");
    Create();
    form->OpenFile(src);
    Idle();
    EXPECT_EQ(form->TargetCombo()->currentText(), QStringLiteral("16F877A"));
}

TEST_F(MainFixture, ProgramStartsTheProgrammerWithExpandedParameters) {
    const QString src = File("blink.bas", Sample("blink.bas"));
    const QString record = dir.path() + "/args.txt";
    WriteScript(dir.path() + "/tools/recorder", "for a in \"$@\"; do echo \"$a\" >> '" + record.toUtf8() + "'; done");
    Create();
    form->Programmer().Add("Recorder", dir.path() + "/tools", "$long-hex-filename$ -com$com$ -dPIC$target-device$",
                           "recorder");
    ASSERT_TRUE(form->Programmer().Select("Recorder"));
    form->OpenFile(src);
    Idle();

    // No hex yet: Program offers to compile first.
    Answers() = {TMsgResult::Yes};
    form->PopProgramClick();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Title, QStringLiteral("Unable to find *.hex file..."));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(record).count('\n') >= 3; }, 5000)) << form->StatusText(0).toStdString();
    const QString hex = dir.path() + "/blink.hex";
    EXPECT_EQ(QString::fromUtf8(ReadFile(record)).split('\n', Qt::SkipEmptyParts),
              (QStringList{hex, "-com1", "-dPIC16F628A"}));

    // Compile and Program with another target.
    QFile::remove(record);
    form->SetTargetProcessor("16F84A");
    form->SpeedCompileProgramClick();
    ASSERT_TRUE(WaitFor([&] { return ReadFile(record).count('\n') >= 3; }));
    EXPECT_EQ(QString::fromUtf8(ReadFile(record)).split('\n', Qt::SkipEmptyParts),
              (QStringList{hex, "-com1", "-dPIC16F84A"}));
}

TEST_F(MainFixture, CommandLineEnterCompilesWithTheDocumentsOptions) {
    const QString src = File("blink.bas", Sample("blink.bas"));
    Create();
    form->OpenFile(src);
    Idle();
    form->CommandLineEdit()->setText("-p18F4550");
    form->EditCommandLineEnter();
    EXPECT_TRUE(form->StatusText(0).startsWith("Success")) << form->StatusText(0).toStdString();
    EXPECT_TRUE(form->Results()->Core().Console.LastCommandLine.endsWith(
        "-p18F4550 \"" + src + "\""))
        << form->Results()->Core().Console.LastCommandLine.toStdString();
}
