// Interrupts compiled by velc and run on gpsim: ON INTERRUPT GOTO with a BASIC
// handler counting timer overflows while the main program computes and prints,
// DISABLE regions holding the handler off, assembler handlers (DEFINE INTHAND,
// INTLHAND) with their context saving, and the errors for what velc refuses.
// Expected counts worked out from the timer's period: TMR0 overflows every
// 256 x prescaler instruction cycles (4 cycles a clock period).
#include "ChipRun.h"
#include "FrontTestUtil.h"
#include "VelcTestUtil.h"
#include "cCodeGen.h"
#include "cDevice.h"

#include <QRegularExpression>

namespace {

struct TTimer {
    QString Device;
    double Osc;
    QString Setup; // TMR0 running from the instruction clock with the prescaler
    int Expected;  // overflows in 500 ms
};

// TMR0 with 1:64 at 4 MHz: 16384 cycles (16.384 ms) a period, so 500 ms
// (500000 cycles) hold 30 overflows (491520; the 31st comes at 507904). With
// 1:256 at 20 MHz: 65536 cycles, 2500000 cycles hold 38 (2490368; the 39th at
// 2555904). The handler's own cycles (some tens a run) and the statements around
// the PAUSE stay far inside those margins.
const std::vector<TTimer> &Timers() {
    static const std::vector<TTimer> rows = {
        // OPTION_REG: T0CS = 0 (instruction clock), PSA = 0, PS = 101 (1:64) / 111 (1:256)
        {"16F628A", 4, "OPTION_REG = $85", 30},
        {"16F877A", 20, "OPTION_REG = $87", 38},
        {"16F1825", 4, "OPTION_REG = $85", 30},
        // T0CON: TMR0ON, 8-bit, instruction clock, prescaler 1:64
        {"18F452", 4, "T0CON = $C5", 30},
    };
    return rows;
}

// The main loop's checked computation: S = sum over I = 1..150 of
// (I * 1000) / 7 (through DIV32) + (I * 37) // 101, modulo 65536: 52479. The
// array keeps the last I of each ten: A[3] = 39, A[15] = 150.
const char *Compute = "FOR R = 1 TO 3\n"
                      "  S = 0\n"
                      "  FOR I = 1 TO 150\n"
                      "    Q = I * 1000\n"
                      "    Q = DIV32 7\n"
                      "    S = S + Q + (I * 37) // 101\n"
                      "    A[I / 10] = I\n"
                      "  NEXT I\n"
                      "  HSEROUT [DEC S, \" \"]\n"
                      "NEXT R\n";
const char *ComputeVars = "R VAR BYTE\n"
                          "I VAR WORD\n"
                          "Q VAR WORD\n"
                          "S VAR WORD\n"
                          "A VAR WORD[16]\n";
const QByteArray ComputeText = "52479 52479 52479 A39 150";

chiprun::TChipRun RunProgram(const QString &program, const TTimer &t, double seconds) {
    const auto c = velctest::Compile(program, t.Device);
    EXPECT_EQ(c.ExitCode, 0) << c.Output.toStdString();
    if (c.ExitCode != 0)
        return {};
    chiprun::TChipRunRequest req;
    req.Hex = c.Hex;
    req.Device = t.Device;
    req.OscMHz = t.Osc;
    req.LimitCycles = uint64_t(seconds * t.Osc * 1e6 / 4);
    req.LogPorts = false;
    return chiprun::RunOnChip(req);
}

// The BASIC handler counts; while Heavy is set it also multiplies and divides, so
// that it uses the system registers the main program's statements use.
// `pad` statements that never run stand before the handler, to move it into
// another code page.
QString OnInterruptProgram(const TTimer &t, int pad = 0) {
    return QStringLiteral("DEFINE OSC %1\n"
                          "DEFINE HSER_BAUD 9600\n"
                          "Ticks VAR WORD\n"
                          "Heavy VAR BIT\n"
                          "Junk VAR WORD\n"
                          "T1 VAR WORD\n"
                          "T2 VAR WORD\n"
                          "T3 VAR WORD\n"
                          "%3"
                          "%2\n"
                          "Heavy = 0\n"
                          "ON INTERRUPT GOTO Tick\n"
                          "TMR0 = 0\n"
                          "INTCON.2 = 0\n"
                          "Ticks = 0\n"
                          "INTCON = $A0\n"
                          // the handler runs within a millisecond inside the PAUSE
                          "PAUSE 500\n"
                          "T1 = Ticks\n"
                          "HSEROUT [\"P\", DEC T1, \" \"]\n"
                          // several overflows while disabled: one pending interrupt
                          "T1 = Ticks\n"
                          "DISABLE\n"
                          "PAUSE 100\n"
                          "T2 = Ticks\n"
                          "ENABLE\n"
                          "T3 = Ticks\n"
                          "HSEROUT [\"D\", DEC T2 - T1, \" \", DEC T3 - T2, \" \"]\n"
                          "Heavy = 1\n"
                          "T1 = Ticks\n"
                          "%4"
                          "T2 = Ticks - T1\n"
                          "HSEROUT [\"A\", DEC A[3], \" \", DEC A[15]]\n"
                          "IF T2 > 0 THEN HSEROUT [\" H\"]\n"
                          "INTCON = 0\n"
                          "END\n"
                          "DISABLE\n"
                          "%5"
                          "Tick:\n"
                          "  Ticks = Ticks + 1\n"
                          "  IF Heavy THEN\n"
                          "    Junk = Ticks * 13 / 7 + T3 // 3\n"
                          "  ENDIF\n"
                          "  INTCON.2 = 0\n"
                          "  RESUME\n"
                          "ENABLE\n")
        .arg(t.Osc)
        .arg(t.Setup)
        .arg(QLatin1String(ComputeVars))
        .arg(QLatin1String(Compute))
        .arg(QStringLiteral("Junk = Junk * 3 + T3\n").repeated(pad));
}

// The address of a label from the listing's symbol table ("_Tick   000008F0").
int LabelAddress(const velctest::TCompiled &c, const QString &label) {
    const QRegularExpression re(QStringLiteral("^%1\\s+([0-9A-F]{8})$").arg(label),
                                QRegularExpression::MultilineOption);
    const auto m = re.match(c.ListingText());
    return m.hasMatch() ? m.captured(1).toInt(nullptr, 16) : -1;
}

TEST(RunInterrupt, OnInterruptCountsWhileTheMainLoopComputes) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    for (const TTimer &t : Timers()) {
        SCOPED_TRACE(t.Device.toStdString());
        const auto run = RunProgram(OnInterruptProgram(t), t, 3);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        // P: the count after PAUSE 500; D: no change across the DISABLE region, then
        // the one pending interrupt at the first statement after ENABLE; the three
        // sums and the array unchanged by the handler; H: it ran during them.
        EXPECT_EQ(run.Uart.toStdString(), QStringLiteral("P%1 D0 1 %2 H")
                                              .arg(t.Expected)
                                              .arg(QLatin1String(ComputeText))
                                              .toStdString());
    }
    // The handler in the 16F877A's second code page: the checks, RESUME and the
    // cut PAUSE select the pages.
    const TTimer t{"16F877A", 4, "OPTION_REG = $85", 30};
    const QString program = OnInterruptProgram(t, 200);
    const auto c = velctest::Compile(program, t.Device);
    ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
    EXPECT_GE(LabelAddress(c, QStringLiteral("_Tick")), 0x800);
    const auto run = RunProgram(program, t, 3);
    ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
    EXPECT_EQ(run.Uart.toStdString(),
              QStringLiteral("P30 D0 1 %1 H").arg(QLatin1String(ComputeText)).toStdString());
}

// PAUSE in an enabled region is cut into milliseconds: without interrupts it still
// waits its time (a few cycles more, never less); RESUME label goes on elsewhere.
TEST(RunInterrupt, PauseInEnabledRegionKeepsItsTimeAndResumeLabel) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    for (const TTimer &t : Timers()) {
        SCOPED_TRACE(t.Device.toStdString());
        const char port = t.Device == QLatin1String("16F1825") ? 'C' : 'B';
        const QString program =
            QStringLiteral("DEFINE OSC %1\n"
                           "DEFINE HSER_BAUD 9600\n"
                           "N VAR BYTE\n"
                           "%2\n"
                           "ON INTERRUPT GOTO Tick\n"
                           "LOW PORT%3.0\n"
                           "HIGH PORT%3.0\n"
                           "PAUSE 20\n"
                           "LOW PORT%3.0\n"
                           // an interrupt: the handler leaves for Again, not the loop
                           "N = 0\n"
                           "TMR0 = 0\n"
                           "INTCON = $A0\n"
                           "Spin:\n"
                           "  N = N + 1\n"
                           "  GOTO Spin\n"
                           "Again:\n"
                           "IF N > 0 THEN HSEROUT [\"R\"]\n"
                           "HSEROUT [DEC INTCON.7]\n"
                           "INTCON = 0\n"
                           "END\n"
                           "DISABLE\n"
                           "Tick:\n"
                           "  INTCON.2 = 0\n"
                           "  RESUME Again\n"
                           "ENABLE\n")
                .arg(t.Osc)
                .arg(t.Setup)
                .arg(QLatin1Char(port));
        const auto c = velctest::Compile(program, t.Device);
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = t.Device;
        req.OscMHz = t.Osc;
        req.LimitCycles = uint64_t(0.5 * t.Osc * 1e6 / 4);
        const auto run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        const auto high = run.CyclesBetween(port, 0x01, 0, 1);
        ASSERT_TRUE(high.has_value());
        const double wanted = 20e-3 * t.Osc * 1e6 / 4;
        EXPECT_GE(double(*high), wanted);
        EXPECT_LE(double(*high), wanted + 40);
        EXPECT_EQ(run.Uart.toStdString(), "R1");
    }
}

// An assembler handler at the vector (DEFINE INTHAND) counts the overflows. It
// interrupts the main program anywhere, inside runtime routines too: the context
// velc saves (14-bit: W, STATUS, PCLATH, FSR; the enhanced core and PIC18 in
// hardware) keeps the computation right. The handler's few cycles do not move the
// count: 30 (38) overflows in PAUSE 500, as above.
QString IntHandProgram(const TTimer &t) {
    return QStringLiteral("DEFINE OSC %1\n"
                          "DEFINE HSER_BAUD 9600\n"
                          "DEFINE INTHAND MyInt\n"
                          "Ovf VAR BYTE\n"
                          "C1 VAR BYTE\n"
                          "%3"
                          "%2\n"
                          "TMR0 = 0\n"
                          "INTCON.2 = 0\n"
                          "Ovf = 0\n"
                          "INTCON = $A0\n"
                          "PAUSE 500\n"
                          "C1 = Ovf\n"
                          "HSEROUT [\"C\", DEC C1, \" \"]\n"
                          "%4"
                          "HSEROUT [\"A\", DEC A[3], \" \", DEC A[15]]\n"
                          "IF Ovf <> C1 THEN HSEROUT [\" H\"]\n"
                          "INTCON = 0\n"
                          "END\n"
                          "ASM\n"
                          "MyInt\n"
                          "    banksel _Ovf\n"
                          "    incf _Ovf, F\n"
                          "    bcf INTCON, 2\n"
                          "    INT_RETURN\n"
                          "ENDASM\n")
        .arg(t.Osc)
        .arg(t.Setup)
        .arg(QLatin1String(ComputeVars))
        .arg(QLatin1String(Compute));
}

TEST(RunInterrupt, IntHandAssemblerHandlerOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    for (const TTimer &t : Timers()) {
        SCOPED_TRACE(t.Device.toStdString());
        const auto run = RunProgram(IntHandProgram(t), t, 3);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        EXPECT_EQ(run.Uart.toStdString(), QStringLiteral("C%1 %2 H")
                                              .arg(t.Expected)
                                              .arg(QLatin1String(ComputeText))
                                              .toStdString());
    }
}

// PIC18 with priorities: TMR0 high (INTHAND, fast return), TMR1 low (INTLHAND, W,
// STATUS and BSR saved by velc's code at 0x0018). TMR1 at 1:1 overflows every 65536
// cycles: 7 times in 500000 (458752; the 8th at 524288). TMR0 as above: 30.
TEST(RunInterrupt, IntLHandLowPriorityOnPic18) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const TTimer t{"18F452", 4, "T0CON = $C5", 30};
    const QString program = QStringLiteral("DEFINE OSC 4\n"
                                           "DEFINE HSER_BAUD 9600\n"
                                           "DEFINE INTHAND HighInt\n"
                                           "DEFINE INTLHAND LowInt\n"
                                           "HiN VAR BYTE\n"
                                           "LoN VAR BYTE\n"
                                           "H1 VAR BYTE\n"
                                           "L1 VAR BYTE\n"
                                           "%1"
                                           "T0CON = $C5\n"
                                           "T1CON = 0\n"
                                           "TMR0L = 0\n"
                                           "TMR1H = 0\n"
                                           "TMR1L = 0\n"
                                           "PIR1 = 0\n"
                                           "INTCON = 0\n"
                                           "HiN = 0\n"
                                           "LoN = 0\n"
                                           "RCON.7 = 1\n"    // IPEN
                                           "IPR1.0 = 0\n"    // TMR1IP: low
                                           "INTCON2.2 = 1\n" // TMR0IP: high
                                           "PIE1.0 = 1\n"    // TMR1IE
                                           "T1CON = 1\n"     // TMR1ON, 1:1, instruction clock
                                           "INTCON = $E0\n"  // GIEH, GIEL, TMR0IE
                                           "PAUSE 500\n"
                                           "H1 = HiN\n"
                                           "L1 = LoN\n"
                                           "HSEROUT [\"H\", DEC H1, \" L\", DEC L1, \" \"]\n"
                                           "%2"
                                           "HSEROUT [\"A\", DEC A[3], \" \", DEC A[15]]\n"
                                           "INTCON = 0\n"
                                           "END\n"
                                           "ASM\n"
                                           "HighInt\n"
                                           "    movlb high _HiN\n"
                                           "    incf _HiN, F, BANKED\n"
                                           "    bcf INTCON, 2, ACCESS\n"
                                           "    INT_RETURN\n"
                                           "LowInt\n"
                                           "    movlb high _LoN\n"
                                           "    incf _LoN, F, BANKED\n"
                                           "    bcf PIR1, 0, ACCESS\n"
                                           "    INTL_RETURN\n"
                                           "ENDASM\n")
                                .arg(QLatin1String(ComputeVars))
                                .arg(QLatin1String(Compute));
    const auto run = RunProgram(program, t, 3);
    ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
    EXPECT_EQ(run.Uart.toStdString(),
              QStringLiteral("H30 L7 %1").arg(QLatin1String(ComputeText)).toStdString());
}

// What velc refuses, each with its line.
TEST(RunInterrupt, ErrorsWithTheirLines) {
    struct TRow {
        const char *Device;
        const char *Program;
        int Line;
        const char *Text;
    } rows[] = {
        {"16F628A", "ON INTERRUPT GOTO Handler\nHandler:\nRESUME\n", 2,
         "The ON INTERRUPT handler Handler must stand in a DISABLE region"},
        {"16F628A", "X VAR BYTE\nX = 1\nRESUME\n", 3,
         "RESUME outside an ON INTERRUPT handler: the program has no ON INTERRUPT GOTO"},
        {"18F452", "ON INTERRUPT GOTO H\nDISABLE\nH:\nENABLE\nRESUME\n", 5,
         "RESUME outside an ON INTERRUPT handler: it stands where interrupts are enabled"},
        {"16F1825", "DEFINE INTHAND H\nON INTERRUPT GOTO H\nDISABLE\nH:\nRESUME\nENABLE\n", 2,
         "ON INTERRUPT GOTO and DEFINE INTHAND cannot share the interrupt vector"},
        {"16F877A", "DEFINE INTLHAND L\nL:\n", 1, "DEFINE INTLHAND needs a PIC18 part"},
        {"18F452", "DEFINE INTLHAND L\nASM\nL\n  INTL_RETURN\nENDASM\n", 1,
         "DEFINE INTLHAND needs a high-priority handler too"},
        {"16F628A", "DEFINE INTHAND H\nX VAR BYTE\nASM\nH\n  incf _X, F\n  retfie\nENDASM\n", 6,
         "retfie does not put back the registers velc saved for DEFINE INTHAND"},
        {"16F877A", "DEFINE INTHAND Nowhere\nX VAR BYTE\n", 1, "Undefined label Nowhere"},
        {"18F452", "ON INTERRUPT GOTO Nowhere\n", 1, "Undefined label Nowhere"},
        {"16F628A", "ON INTERRUPT GOTO H\nDISABLE\nH:\nRESUME Nowhere\nENABLE\n", 4,
         "Undefined label Nowhere"},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Program);
        const auto c = velctest::Compile(QString::fromLatin1(r.Program), r.Device);
        EXPECT_EQ(c.ExitCode, 1);
        EXPECT_TRUE(c.Output.contains(
            QStringLiteral("(%1) ERROR: %2").arg(r.Line).arg(QLatin1String(r.Text))))
            << c.Output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.Hex));
    }
}

// Every part velc builds for has interrupts; one without is refused by name.
TEST(RunInterrupt, PartWithoutInterruptsIsRefused) {
    velc::TDevice dev;
    QString why;
    ASSERT_TRUE(velc::FindDevice(QStringLiteral("16F628A"), dev, why)) << why.toStdString();
    dev.Registers.remove(QStringLiteral("INTCON"));
    for (const char *program :
         {"ON INTERRUPT GOTO H\nDISABLE\nH:\nRESUME\n", "DEFINE INTHAND H\nH:\n"}) {
        const auto parsed = velc::test::ParseText(program);
        ASSERT_TRUE(parsed.Ok);
        velc::TDiagnostics diag;
        QStringList body;
        EXPECT_FALSE(velc::GenerateProgram(parsed.Program, dev, {}, diag, body));
        ASSERT_FALSE(diag.All().empty());
        EXPECT_EQ(diag.All()[0].Line, 1);
        EXPECT_TRUE(diag.All()[0].Text.endsWith(QStringLiteral("needs interrupts, and the "
                                                               "16F628A has none")))
            << diag.All()[0].Text.toStdString();
    }
}

// The vector's RAM must be seen from every bank; a part without such RAM is
// refused at the statement that needs it.
TEST(RunInterrupt, NoRamSeenFromEveryBankIsRefused) {
    velc::TDevice dev;
    QString why;
    ASSERT_TRUE(velc::FindDevice(QStringLiteral("16F628A"), dev, why)) << why.toStdString();
    dev.Shared.clear();
    for (const char *program : {"X VAR BYTE\nON INTERRUPT GOTO H\nDISABLE\nH:\nRESUME\n",
                                "X VAR BYTE\nDEFINE INTHAND H\nH:\n"}) {
        SCOPED_TRACE(program);
        const auto parsed = velc::test::ParseText(program);
        ASSERT_TRUE(parsed.Ok);
        velc::TDiagnostics diag;
        QStringList body;
        EXPECT_FALSE(velc::GenerateProgram(parsed.Program, dev, {}, diag, body));
        ASSERT_EQ(diag.All().size(), 1u);
        EXPECT_EQ(diag.All()[0].Line, 2);
        EXPECT_TRUE(diag.All()[0].Text.startsWith(QStringLiteral("Not enough RAM seen from "
                                                                 "every bank for")))
            << diag.All()[0].Text.toStdString();
    }
}

// The DEBUG and INTERRUPT forms of DISABLE/ENABLE in the debugger's build: the
// monitor call (DCALL) and the interrupt check (I) before each statement, where
// their regions allow; the digits are the statements X = n.
TEST(RunInterrupt, DebugAndInterruptRegionsInTheDebuggerBuild) {
    const QString program = QStringLiteral("DEBUG_ADDRESS VAR WORD SYSTEM\n"
                                           "ON DEBUG GOTO Mon\n"
                                           "ON INTERRUPT GOTO Tick\n"
                                           "X VAR BYTE\n"
                                           "GOTO Start\n"
                                           "DISABLE\n"
                                           "Mon:\n"
                                           "DEBUG RESUME\n"
                                           "ENABLE\n"
                                           "Start:\n"
                                           "X = 1\n"
                                           "DISABLE DEBUG\n"
                                           "X = 2\n"
                                           "ENABLE DEBUG\n"
                                           "DISABLE INTERRUPT\n"
                                           "X = 3\n"
                                           "ENABLE INTERRUPT\n"
                                           "GOTO Start\n"
                                           "DISABLE\n"
                                           "Tick:\n"
                                           "X = 4\n"
                                           "RESUME\n"
                                           "ENABLE\n");
    for (const char *device : {"16F628A", "18F452"}) {
        SCOPED_TRACE(device);
        velctest::TCompileOptions o;
        o.Args = {QStringLiteral("-ol"), QStringLiteral("-om+")};
        const auto c = velctest::Compile(program, device, o);
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        const QStringList lines = c.AsmText().split(QLatin1Char('\n'));
        QString seen, lastLiteral;
        bool code = false;
        for (const QString &l : lines) {
            if (l == QLatin1String("V?Init"))
                code = true;
            if (!code)
                continue;
            if (l.contains(QLatin1String("btfsc V?INT")))
                seen += QLatin1Char('I');
            else if (l.startsWith(QLatin1String("\tDCALL?L")))
                seen += QLatin1Char('D');
            else if (l.startsWith(QLatin1String("\tmovlw 0x0")))
                lastLiteral = l.right(1);
            else if (l.startsWith(QLatin1String("\tmovwf _X")))
                seen += lastLiteral;
        }
        EXPECT_EQ(seen.toStdString(), "IDID1I2D3ID4");
    }
}

} // namespace
