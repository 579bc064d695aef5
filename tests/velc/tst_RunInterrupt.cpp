// Interrupts compiled by velc and run on gpsim: ON INTERRUPT GOTO with a BASIC
// handler counting timer overflows while the main program computes and prints,
// DISABLE regions holding the handler off, assembler handlers (DEFINE INTHAND,
// INTLHAND) with their context saving, and the errors for what velc refuses.
// Expected counts worked out from the timer's period: TMR0 overflows every
// 256 x prescaler instruction cycles (4 cycles a clock period).
#include "ChipRun.h"
#include "VelcTestUtil.h"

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
QString OnInterruptProgram(const TTimer &t) {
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
        .arg(QLatin1String(Compute));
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

} // namespace
