// The driver's part of whole programs on gpsim: a program built by the velc program
// (folder with blanks and non-ASCII letters) runs on each core's device and sends
// what the dialect says; configuration from @ DEVICE lines and #CONFIG blocks gives a
// program that runs. Expected transcripts are written out by hand.
#include "VelcTestUtil.h"

using namespace velctest;

namespace {
TRunOptions Uart(double seconds, int baud) {
    TRunOptions o;
    o.Seconds = seconds;
    o.Baud = baud;
    return o;
}
} // namespace

TEST(RunDriver, HelloOnEveryCore) {
    if (!ChipsimRuns())
        GTEST_SKIP() << "this chipsim has no --run";
    const QString program = "DEFINE HSER_BAUD 9600\n"
                            "X VAR BYTE\n"
                            "W VAR WORD\n"
                            "X = 42\n"
                            "W = 1000\n"
                            "HSEROUT [\"velc \", DEC X, \" \", DEC W, 13, 10]\n"
                            "END\n";
    for (const QString &d : RunDevices()) {
        SCOPED_TRACE(d.toStdString());
        EXPECT_EQ(CompileAndRun(program, d, Uart(0.2, 9600)), "velc 42 1000\r\n");
    }
}

TEST(RunDriver, ConfiguredProgramsRun) {
    if (!ChipsimRuns())
        GTEST_SKIP() << "this chipsim has no --run";
    // 16F628A at 20 MHz from @ DEVICE; 18F452 with its own #CONFIG block.
    EXPECT_EQ(CompileAndRun("DEFINE OSC 20\n@ DEVICE PIC16F628A, HS_OSC, WDT_OFF\n"
                            "DEFINE HSER_BAUD 9600\nHSEROUT [\"ok\"]\nEND\n",
                            "16F628A", Uart(0.1, 9600)),
              "ok");
    EXPECT_EQ(CompileAndRun("#CONFIG\n  __config _CONFIG1H, _HS_OSC_1H\n"
                            "  __config _CONFIG2H, _WDT_OFF_2H\n#ENDCONFIG\n"
                            "DEFINE OSC 20\nDEFINE HSER_BAUD 9600\nHSEROUT [\"ok\"]\nEND\n",
                            "18F452", Uart(0.1, 9600)),
              "ok");
}

// The loops inside a statement jump without selecting the code page, so a
// statement that a page boundary cuts (or that starts past one before any page
// selection) must be placed so that they still land: with the filler moving
// the two REP statements across 0x800 word by word, every build sends the same
// text (REP with 0 sends nothing, with 2 two characters).
TEST(RunDriver, LoopsNextToACodePageBoundary) {
    if (!ChipsimRuns())
        GTEST_SKIP() << "this chipsim has no --run";
    for (const QString &device : QStringList{"16F877A", "16F1825"}) {
        bool moved = false;
        for (int filler = 1968; filler <= 2012; filler += 4) {
            SCOPED_TRACE((device + QStringLiteral(" filler %1").arg(filler)).toStdString());
            QString program = "DEFINE HSER_BAUD 9600\nN VAR BYTE\nN = 0\nHSEROUT [\"s\"]\nASM\n";
            for (int i = 0; i < filler; ++i)
                program += " nop\n";
            program += "ENDASM\nHSEROUT [REP \"*\"\\N, \"e\"]\nN = 2\n"
                       "HSEROUT [REP \"+\"\\N, \"f\"]\nEND\n";
            const TCompiled c = Compile(program, device);
            ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
            moved = moved || c.AsmText().contains(QLatin1String("org 0x800"));
            TRunOptions o;
            o.Seconds = 0.1;
            o.Baud = 9600;
            const TRunResult r = velctest::Run(c, o);
            EXPECT_EQ(r.ExitCode, 0) << r.Errors.toStdString();
            EXPECT_EQ(r.Transcript, "se++f");
        }
        // The filler's range is wide enough that some build had a statement cut.
        EXPECT_TRUE(moved) << device.toStdString();
    }
}
