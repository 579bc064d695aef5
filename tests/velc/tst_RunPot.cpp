// POT, and RCTIME against a capacitor, on gpsim with chipsim's rc device (a
// capacitor C from the pin to ground, a resistor R across it or to 5 V; the
// output's 50 Ohm in series while the chip drives the pin; gpsim's pins read
// low below 1.0 V and high above 2.0 V).
//
// By hand:
//   POT pin, scale, v   the pin driven high for 1 ms charges C to
//                       V0 = 5 V x R / (R + 50); let go, it reads high for
//                       t = R C ln(V0 / 1.0 V); the count N = t / 10 cycles, and
//                       v = N x scale / 256 (rounded down), 255 when above 255.
//   RCTIME pin, 1, v    after HIGH and PAUSE 1 (C charged as above): N.
//   RCTIME pin, 0, v    R to 5 V, after LOW and PAUSE 1 (C at 5 x 50 / (R + 50)):
//                       t = R C ln((5 - V0) / (5 - 2.0)), N = t / 10 cycles.
// The circuits (rs 50 Ohm):
//   A: 10k, 100n to ground: V0 = 4.9751 V, t = 1 ms x ln 4.9751 = 1604.45 us
//   B: 47k, 100n to ground: V0 = 4.9947 V, t = 4.7 ms x ln 4.9947 = 7559.36 us
//   C: 1M, 1u to ground: t = 1 s x ln 5.0 = 1.61 s, past the count's 65535 units
//      at every oscillator here: N stays at 65535, x 1 / 256 = 255.99: 255
//   D: 10k to 5 V, 100n: V0 = 0.0249 V, t = 1 ms x ln(4.9751 / 3) = 505.84 us
// A count is the number of 10-cycle looks that found the pin high, the first
// look a few cycles after the pin turned input, so N is t / 10 cycles within
// one; a count one off moves N x scale / 256 by less than 1: each value is
// checked within 1 of the one worked out here (the thresholds are gpsim's own,
// exact).
#include "ChipRun.h"
#include "VelcTestUtil.h"

namespace {

struct TPotRow {
    QString Device;
    int Osc;
    QString Setup;
    QString PinA, PinB, PinC, PinD;
    int ScaleA1, ScaleA2, ScaleB; // ScaleA2 goes through a variable
    // Worked out by hand (see the top) for this oscillator:
    int PotA1, PotA2, PotB;
    int RcA, RcD;
};

QString PotProgram(const TPotRow &r) {
    return QStringLiteral("DEFINE OSC %1\nDEFINE HSER_BAUD 9600\n"
                          "A1 VAR BYTE\nA2 VAR WORD\nA0 VAR BYTE\nB VAR BYTE\nC VAR WORD\n"
                          "RA VAR WORD\nRD VAR WORD\nS VAR BYTE\n%2\n"
                          "S = %3\n"
                          "POT %4, %5, A1\n"
                          "POT %4, S, A2\n"
                          "POT %4, 0, A0\n"
                          "POT %6, %7, B\n"
                          "POT %8, 1, C\n"
                          "HIGH %4\nPAUSE 1\nRCTIME %4, 1, RA\n"
                          "LOW %9\nPAUSE 1\nRCTIME %9, 0, RD\n"
                          "HSEROUT [DEC A1, \",\", DEC A2, \",\", DEC A0, \",\", DEC B, \",\", "
                          "DEC C, \",\", DEC RA, \",\", DEC RD, 13, 10]\nEND\n")
        .arg(r.Osc)
        .arg(r.Setup)
        .arg(r.ScaleA2)
        .arg(r.PinA)
        .arg(r.ScaleA1)
        .arg(r.PinB)
        .arg(r.ScaleB)
        .arg(r.PinC)
        .arg(r.PinD);
}

TEST(RunPot, PotAndRctimeTimeACapacitorOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    // N for A: 1604.45 us x OSC / 40 = 160.45 at 4 MHz, 320.89 at 8, 802.23 at 20;
    // for B: 755.94 at 4, 1511.87 at 8, 3779.68 at 20; for D: 50.58, 101.17, 252.92.
    const TPotRow rows[] = {
        // 160.45 x 128 / 256 = 80.2; x 200 / 256 = 125.3; B 755.94 x 64 / 256 = 189.0.
        {"16F628A", 4, "CMCON = 7", "PORTB.0", "PORTB.3", "PORTB.4", "PORTB.5", 128, 200, 64, 80,
         125, 189, 160, 51},
        // 802.23 x 50 / 256 = 156.7; x 70 / 256 = 219.4; B 3779.68 x 13 / 256 = 191.9.
        {"16F877A", 20, "ADCON1 = 7", "PORTB.0", "PORTB.1", "PORTB.2", "PORTB.3", 50, 70, 13, 156,
         219, 191, 802, 253},
        // 320.89 x 128 / 256 = 160.4; x 200 / 256 = 250.7; B 1511.87 x 32 / 256 = 189.0.
        {"16F1825", 8, "ANSELA = 0 : ANSELC = 0", "PORTC.0", "PORTC.1", "PORTC.2", "PORTC.3", 128,
         200, 32, 160, 250, 189, 321, 101},
        {"18F452", 20, "ADCON1 = 7", "PORTB.0", "PORTB.1", "PORTB.2", "PORTB.3", 50, 70, 13, 156,
         219, 191, 802, 253},
    };
    for (const TPotRow &r : rows) {
        SCOPED_TRACE(r.Device.toStdString() + " at " + std::to_string(r.Osc) + " MHz");
        const auto c = velctest::Compile(PotProgram(r), r.Device);
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = r.Device;
        req.OscMHz = r.Osc;
        // C's count runs out after 65536 units: 0.66 s at 4 MHz.
        req.LimitCycles = uint64_t(1.0 * r.Osc * 1e6 / 4);
        req.Extra << QStringLiteral("--attach")
                  << QStringLiteral("rc:pin=%1,r=10k,c=100n").arg(r.PinA)
                  << QStringLiteral("--attach")
                  << QStringLiteral("rc:pin=%1,r=47k,c=100n").arg(r.PinB)
                  << QStringLiteral("--attach") << QStringLiteral("rc:pin=%1,r=1M,c=1u").arg(r.PinC)
                  << QStringLiteral("--attach")
                  << QStringLiteral("rc:pin=%1,r=10k,c=100n,to=vdd").arg(r.PinD);
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        const QStringList v = QString::fromLatin1(run.Uart).trimmed().split(QLatin1Char(','));
        ASSERT_EQ(v.size(), 7) << run.Uart.toStdString();
        EXPECT_NEAR(v[0].toInt(), r.PotA1, 1) << "POT A, constant scale";
        EXPECT_NEAR(v[1].toInt(), r.PotA2, 1) << "POT A, scale in a variable";
        EXPECT_EQ(v[2], QStringLiteral("0")) << "POT A, scale 0";
        EXPECT_NEAR(v[3].toInt(), std::min(r.PotB, 255), 1) << "POT B";
        EXPECT_EQ(v[4], QStringLiteral("255")) << "POT C: the count runs out";
        EXPECT_NEAR(v[5].toInt(), r.RcA, 1) << "RCTIME A, state 1";
        EXPECT_NEAR(v[6].toInt(), r.RcD, 1) << "RCTIME D, state 0";
    }
}

} // namespace
