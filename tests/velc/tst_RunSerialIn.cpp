// SERIN, SERIN2 and DEBUGIN compiled by velc and run on gpsim: chipsim puts
// serial text bit by bit onto the input pins at set times (--serial-in), the
// program stores what it reads and reports it on the hardware UART at the end.
// Expected transcripts worked out by hand from the dialect's rules.
#include "ChipRun.h"
#include "VelcTestUtil.h"

namespace {

struct TRow {
    const char *Device;
    double Osc;
    char Port;
    int Pins[3]; // three input pins of the port, free of the UART
    const char *Setup;
    char TxPort;
    int TxBit;
};

// One program reads, in order:
//  1. SERIN T2400 on pin 0, qualifiers "AB", a byte, #W: sent 2 % slow (2352
//     baud) "xAAB!q123 " from 10 ms: "x" and the first "A" do not complete the
//     qualifiers ("AA" restarts on the second A), B = "!", #W skips "q", reads
//     123 and uses up the blank.
//  2. SERIN N300 on pin 1: "Z" inverted (idle low) from 60 ms.
//  3. SERIN2 mode 84 (104 us, 9615 baud, true) on pin 0: sent 2 % fast (9807
//     baud) "-xfE,ab\r" from 100 ms: WAIT("x") passes "-x", HEX2 reads "fE" =
//     $00FE, SKIP 1 drops ",", STR S\4\13 stores "ab" and stops at CR (S[2] stays 0).
//  4. SERIN2 mode 9005 (813 + 8192: 833 us, 1200 baud, 7 data bits and even
//     parity) on pin 0, twice: "k" ($6B, five ones: parity bit 1) sent 7E1 from
//     150 ms reads "k"; "k" sent 8N1 from 170 ms puts bit 7 (0) where the parity
//     goes: a parity error, to the parity label (F = "P").
//  5. DEBUGIN (DEBUGIN_MODE 0: true, DEBUG_BAUD 19200) on pin 2, DEC3: "x042y"
//     from 200 ms: skips "x", three digits: 42.
//  6. SERIN T9600 on pin 0 with a 20 ms time-out and nothing sent: to `late`,
//     which prints everything and "T".
QString Program(const TRow &r) {
    const QString pin = QStringLiteral("PORT%1.%2").arg(QLatin1Char(r.Port));
    return QStringLiteral("INCLUDE \"modedefs.bas\"\n"
                          "DEFINE OSC %1\n"
                          "DEFINE HSER_BAUD 9600\n"
                          "DEFINE DEBUGIN_REG PORT%2\n"
                          "DEFINE DEBUGIN_BIT %3\n"
                          "DEFINE DEBUGIN_MODE 0\n"
                          "DEFINE DEBUG_BAUD 19200\n"
                          "%4\n"
                          "B VAR BYTE\nC VAR BYTE\nD VAR BYTE\nF VAR BYTE\n"
                          "W VAR WORD\nX VAR WORD\nY VAR WORD\nS VAR BYTE[4]\n"
                          "HSEROUT [\"<\"]\n"
                          "SERIN %5, T2400, 200, fail, [\"AB\"], B, #W\n"
                          "SERIN %6, N300, 500, fail, C\n"
                          "SERIN2 %5, 84, 100, fail, [WAIT(\"x\"), HEX2 X, SKIP 1, STR S\\4\\13]\n"
                          "SERIN2 %5, 9005, perr, 100, fail, [D]\n"
                          "SERIN2 %5, 9005, perr, 100, fail, [F]\n"
                          "GOTO dbg\n"
                          "perr:\n"
                          "F = \"P\"\n"
                          "dbg:\n"
                          "DEBUGIN 100, fail, [DEC3 Y]\n"
                          "SERIN %5, T9600, 20, late, C\n"
                          "HSEROUT [\"no time-out\"]\n"
                          "END\n"
                          "late:\n"
                          "HSEROUT [B, DEC W, \",\", C, \",\", HEX4 X, S[0], S[1], DEC S[2], "
                          "\",\", D, F, DEC Y, \"T\"]\n"
                          "END\n"
                          "fail:\n"
                          "HSEROUT [\"TIMEOUT\"]\n"
                          "END\n")
        .arg(r.Osc)
        .arg(QLatin1Char(r.Port))
        .arg(r.Pins[2])
        .arg(QLatin1String(r.Setup))
        .arg(pin.arg(r.Pins[0]), pin.arg(r.Pins[1]));
}

TEST(RunSerialIn, SerinSerin2DebuginOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const TRow rows[] = {
        {"16F628A", 4, 'B', {0, 3, 4}, "", 'B', 2},
        {"16F877A", 20, 'B', {0, 1, 2}, "", 'C', 6},
        {"16F1825", 4, 'C', {0, 1, 2}, "ANSELC = 0", 'C', 4},
        {"16F1825", 20, 'C', {0, 1, 2}, "ANSELC = 0", 'C', 4},
        {"18F452", 4, 'B', {0, 1, 2}, "", 'C', 6},
        {"18F452", 20, 'B', {0, 1, 2}, "", 'C', 6},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(std::string(r.Device) + " at " + std::to_string(r.Osc) + " MHz");
        const auto c = velctest::Compile(Program(r), QLatin1String(r.Device));
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        const QString pin = QStringLiteral("PORT%1.%2").arg(QLatin1Char(r.Port));
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = QLatin1String(r.Device);
        req.OscMHz = r.Osc;
        req.Baud = 9600;
        req.LimitCycles = uint64_t(0.3 * r.Osc * 1e6 / 4);
        for (const QString &line : {
                 QStringLiteral("%1:2352:T@10ms:xAAB!q123 ").arg(pin.arg(r.Pins[0])),
                 QStringLiteral("%1:300:N@60ms:Z").arg(pin.arg(r.Pins[1])),
                 QStringLiteral("%1:9807:T@100ms:-xfE,ab\\r").arg(pin.arg(r.Pins[0])),
                 QStringLiteral("%1:1200:T7E@150ms:k").arg(pin.arg(r.Pins[0])),
                 QStringLiteral("%1:1200:T@170ms:k").arg(pin.arg(r.Pins[0])),
                 QStringLiteral("%1:19200:T@200ms:x042y").arg(pin.arg(r.Pins[2])),
             })
            req.Extra << QStringLiteral("--serial-in") << line;
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        EXPECT_EQ(run.Uart.toStdString(), "<!123,Z,00FEab0,kP42T");
        EXPECT_EQ(run.FrameErrors, 0u);
        // The time-out: DEBUGIN has its third digit ('2', the fourth byte) in the
        // middle of its last data bit, 200 ms + 38.5 bits of 19200 baud = 202.005
        // ms; the answer's start bit comes 20 ms later (polling counts each ms a
        // little long: at most 2 % here) plus the few cycles to it.
        const double cyclesPerMs = r.Osc * 250;
        uint64_t start = 0;
        for (const auto &ch : run.Changes(r.TxPort, uint8_t(1u << r.TxBit)))
            if (!(ch.Value & (1u << r.TxBit)) && double(ch.Cycle) > 150 * cyclesPerMs) {
                start = ch.Cycle;
                break;
            }
        EXPECT_GE(double(start), 222.0 * cyclesPerMs);
        EXPECT_LE(double(start), 222.7 * cyclesPerMs);
    }
}

// Bauds across the range on one core each, true and inverted, with a byte 2 %
// off the rate either way: SERIN2's bit time is (mode & $1FFF) + 20 us.
TEST(RunSerialIn, BaudsFrom300To19200) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    struct TBaud {
        const char *Device;
        double Osc;
        int Mode; // SERIN2 mode
        double Baud;
        bool Inverted;
    };
    // 3313 us: 300 baud; 1646: 600; 396: 2400; 84: 9615; 32: 19231.
    const TBaud rows[] = {
        {"18F452", 4, 3313, 300, false},   {"16F877A", 20, 3313 + 16384, 300, true},
        {"16F1825", 20, 1646, 600, false}, {"16F628A", 4, 396 + 16384, 2404, true},
        {"18F452", 20, 84, 9615, false},   {"16F1825", 4, 84 + 16384, 9615, true},
        {"16F877A", 20, 32, 19231, false}, {"18F452", 4, 32 + 16384, 19231, true},
    };
    for (const TBaud &b : rows) {
        for (const double skew : {0.98, 1.02}) {
            SCOPED_TRACE(std::string(b.Device) + " mode " + std::to_string(b.Mode) + " skew " +
                         std::to_string(skew));
            const QString program =
                QStringLiteral("DEFINE OSC %1\nDEFINE HSER_BAUD 9600\n%2\n"
                               "B VAR BYTE\nC VAR BYTE\nW VAR WORD\n"
                               "SERIN2 PORTB.0, %3, 2000, fail, [B, C, DEC W]\n"
                               "HSEROUT [B, C, DEC W]\nEND\n"
                               "fail:\nHSEROUT [\"TIMEOUT\"]\nEND\n")
                    .arg(b.Osc)
                    .arg(QLatin1String(QByteArray(b.Device) == "16F1825" ? "ANSELC = 0" : ""))
                    .arg(b.Mode);
            QString source = program;
            if (QByteArray(b.Device) == "16F1825")
                source.replace(QStringLiteral("PORTB.0"), QStringLiteral("PORTC.0"));
            const auto c = velctest::Compile(source, QLatin1String(b.Device));
            ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
            chiprun::TChipRunRequest req;
            req.Hex = c.Hex;
            req.Device = QLatin1String(b.Device);
            req.OscMHz = b.Osc;
            req.Baud = 9600;
            // "U" and "\xA9" (bits 1001 0101 from bit 0), then "65535" and a CR.
            const QString pinName = QByteArray(b.Device) == "16F1825" ? QStringLiteral("PORTC.0")
                                                                      : QStringLiteral("PORTB.0");
            req.Extra << QStringLiteral("--serial-in")
                      << QStringLiteral("%1:%2:%3@5ms:U\\xA965535\\r")
                             .arg(pinName)
                             .arg(b.Baud * skew, 0, 'f', 3)
                             .arg(QLatin1Char(b.Inverted ? 'N' : 'T'));
            req.LimitCycles = uint64_t((0.005 + 9 * 10 / b.Baud + 0.05) * b.Osc * 1e6 / 4);
            const chiprun::TChipRun run = chiprun::RunOnChip(req);
            EXPECT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
            EXPECT_EQ(run.Uart, QByteArray("U\xA9"
                                           "65535"));
        }
    }
}

// SERIN2 and DEBUGIN read numbers through the same runtime reader as HSERIN:
// SERIN2 mode 84 (9615 baud) on pin 0 gets "x-123,-7f $1A,%-101 ab\r" from 10 ms:
// SDEC W skips "x", takes "-" as the sign and 123 (W = 65536 - 123 = 65413), the ","
// ends it; SHEX X: -$7F = 65409; IHEX Y: the "$" is skipped, $1A = 26; ISBIN Z: "%"
// skipped, -%101 = -5 = 65531; STR S\N\13 with N = 3 stores "ab" and stops at the
// CR (S[2] stays 0). DEBUGIN (19200 baud, true) on pin 2 gets "$-00FF" from 60 ms:
// ISHEX4 V reads four digits after the sign: -255 = 65281. Then SERIN2 mode 9005
// (1200 baud, 7 data bits and even parity) with a parity label reads DEC P from "1"
// (7E1, 70 ms), "2" (8N1 at 80 ms: bit 7, 0, stands where the parity bit 1 of $32
// goes) and "," (7E1, 90 ms): the bad digit's parity sends the number to the label
// once the "," has ended it.
QString NumbersProgram(const TRow &r) {
    const QString pin = QStringLiteral("PORT%1.%2").arg(QLatin1Char(r.Port));
    return QStringLiteral("DEFINE OSC %1\n"
                          "DEFINE HSER_BAUD 9600\n"
                          "DEFINE DEBUGIN_REG PORT%2\n"
                          "DEFINE DEBUGIN_BIT %3\n"
                          "DEFINE DEBUGIN_MODE 0\n"
                          "DEFINE DEBUG_BAUD 19200\n"
                          "%4\n"
                          "W VAR WORD\nX VAR WORD\nY VAR WORD\nZ VAR WORD\nV VAR WORD\n"
                          "N VAR BYTE\nS VAR BYTE[4]\nP VAR WORD\n"
                          "N = 3\n"
                          "SERIN2 %5, 84, 100, fail, [SDEC W, SHEX X, IHEX Y, ISBIN Z, "
                          "STR S\\N\\13]\n"
                          "DEBUGIN 100, fail, [ISHEX4 V]\n"
                          "SERIN2 %5, 9005, perr, 100, fail, [DEC P]\n"
                          "HSEROUT [\"no parity error\"]\n"
                          "END\n"
                          "perr:\n"
                          "HSEROUT [DEC W, \",\", DEC X, \",\", DEC Y, \",\", DEC Z, \",\", "
                          "S[0], S[1], DEC S[2], \",\", DEC V, \",P\"]\n"
                          "END\n"
                          "fail:\n"
                          "HSEROUT [\"TIMEOUT\"]\n"
                          "END\n")
        .arg(r.Osc)
        .arg(QLatin1Char(r.Port))
        .arg(r.Pins[2])
        .arg(QLatin1String(r.Setup))
        .arg(pin.arg(r.Pins[0]));
}

TEST(RunSerialIn, SignedPrefixedNumbersAndStrLoopOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const TRow rows[] = {
        {"16F628A", 4, 'B', {0, 3, 4}, "", 'B', 2},
        {"16F877A", 20, 'B', {0, 1, 2}, "", 'C', 6},
        {"16F1825", 4, 'C', {0, 1, 2}, "ANSELC = 0", 'C', 4},
        {"18F452", 4, 'B', {0, 1, 2}, "", 'C', 6},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(std::string(r.Device) + " at " + std::to_string(r.Osc) + " MHz");
        const auto c = velctest::Compile(NumbersProgram(r), QLatin1String(r.Device));
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        const QString pin = QStringLiteral("PORT%1.%2").arg(QLatin1Char(r.Port));
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = QLatin1String(r.Device);
        req.OscMHz = r.Osc;
        req.Baud = 9600;
        req.LimitCycles = uint64_t(0.15 * r.Osc * 1e6 / 4);
        req.Extra
            << QStringLiteral("--serial-in")
            << QStringLiteral("%1:9615:T@10ms:x-123,-7f $1A,%-101 ab\\r").arg(pin.arg(r.Pins[0]))
            << QStringLiteral("--serial-in")
            << QStringLiteral("%1:19200:T@60ms:$-00FF").arg(pin.arg(r.Pins[2]))
            << QStringLiteral("--serial-in")
            << QStringLiteral("%1:1200:T7E@70ms:1").arg(pin.arg(r.Pins[0]))
            << QStringLiteral("--serial-in")
            << QStringLiteral("%1:1200:T@80ms:2").arg(pin.arg(r.Pins[0]))
            << QStringLiteral("--serial-in")
            << QStringLiteral("%1:1200:T7E@90ms:,").arg(pin.arg(r.Pins[0]));
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        EXPECT_EQ(run.Uart.toStdString(), "65413,65409,26,65531,ab0,65281,P");
    }
    // LONG (PIC18): SERIN2 at 2404 baud reads "x-1234567," into a LONG.
    const auto c = velctest::Compile(QStringLiteral("DEFINE OSC 4\nDEFINE HSER_BAUD 9600\n"
                                                    "L VAR LONG\n"
                                                    "SERIN2 PORTB.0, 396, 100, fail, [SDEC L]\n"
                                                    "HSEROUT [SDEC L]\nEND\n"
                                                    "fail:\nHSEROUT [\"TIMEOUT\"]\nEND\n"),
                                     QStringLiteral("18F452"));
    ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
    chiprun::TChipRunRequest req;
    req.Hex = c.Hex;
    req.Device = QStringLiteral("18F452");
    req.OscMHz = 4;
    req.Baud = 9600;
    req.LimitCycles = uint64_t(0.1 * 1e6);
    req.Extra << QStringLiteral("--serial-in") << QStringLiteral("PORTB.0:2404:T@5ms:x-1234567,");
    const chiprun::TChipRun run = chiprun::RunOnChip(req);
    ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
    EXPECT_EQ(run.Uart.toStdString(), "-1234567");
}

// DECn, HEXn, BINn up to the width of a WORD, read alike by SERIN2 and HSERIN:
// SERIN2 gets "123456ABCDE1010101010101010": DEC5 ends after "12345" (the "6" stays),
// HEX4 takes "6ABC", BIN16 skips "DE" and takes $AAAA = 43690. HSERIN gets
// "98765FFFF0000000000000001": 98765 wraps to 98765 - 65536 = 33229, then $FFFF
// and 1.
TEST(RunSerialIn, DigitCountsUpToAWordAlikeInSerin2AndHserin) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    for (const char *device : {"16F628A", "18F452"}) {
        SCOPED_TRACE(device);
        const auto c = velctest::Compile(
            QStringLiteral("DEFINE OSC 4\nDEFINE HSER_BAUD 9600\n"
                           "V VAR WORD\nW VAR WORD\nX VAR WORD\nA VAR WORD\nB VAR WORD\n"
                           "C VAR WORD\n"
                           "SERIN2 PORTB.0, 84, 100, fail, [DEC5 V, HEX4 W, BIN16 X]\n"
                           "HSERIN 100, fail, [DEC5 A, HEX4 B, BIN16 C]\n"
                           "HSEROUT [DEC V, \" \", HEX W, \" \", DEC X, \"|\", DEC A, \" \", "
                           "HEX B, \" \", DEC C]\nEND\n"
                           "fail:\nHSEROUT [\"TIMEOUT\"]\nEND\n"),
            QLatin1String(device));
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = QLatin1String(device);
        req.OscMHz = 4;
        req.Baud = 9600;
        req.LimitCycles = uint64_t(0.15 * 1e6);
        req.Input = "98765FFFF0000000000000001";
        req.InputDelayMs = 55;
        req.Extra << QStringLiteral("--serial-in")
                  << QStringLiteral("PORTB.0:9615:T@10ms:123456ABCDE1010101010101010");
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        EXPECT_EQ(run.Uart.toStdString(), "12345 6ABC 43690|33229 FFFF 1");
    }
}

// WAITSTR waits until the bytes received last are the array's first n, following
// partial matches as WAIT does. S = "abcd", T = "aab".
//  1. SERIN2 (9615 baud) WAITSTR S\3 in "aabxabcZ" from 10 ms: the second "a" starts
//     the match again, "x" breaks "ab", "abc" completes it: B = "Z". WAITSTR S\0
//     before it waits for nothing.
//  2. SERIN2 WAITSTR T (its size, 3) in "aaabQ" from 25 ms: the third "a" breaks
//     "aa" but "aa" still ends what came, so "b" completes it: C = "Q".
//  3. DEBUGIN (9600 baud) WAITSTR T\2 ("aa") in "abaaR" from 40 ms: D = "R".
//  4. HSERIN WAITSTR S (4) in "abcbcdXabcdK" from 55 ms: "b" after "abc" ends no
//     start of S ("ab" would need "a" before it, not "c"), so "cd" completes
//     nothing; "abcd" does: E = "K".
QString WaitStrProgram(const TRow &r) {
    const QString pin = QStringLiteral("PORT%1.%2").arg(QLatin1Char(r.Port));
    return QStringLiteral("DEFINE OSC %1\n"
                          "DEFINE HSER_BAUD 9600\n"
                          "DEFINE DEBUGIN_REG PORT%2\n"
                          "DEFINE DEBUGIN_BIT %3\n"
                          "DEFINE DEBUGIN_MODE 0\n"
                          "DEFINE DEBUG_BAUD 9600\n"
                          "%4\n"
                          "B VAR BYTE\nC VAR BYTE\nD VAR BYTE\nE VAR BYTE\n"
                          "S VAR BYTE[4]\nT VAR BYTE[3]\n"
                          "S[0] = \"a\" : S[1] = \"b\" : S[2] = \"c\" : S[3] = \"d\"\n"
                          "T[0] = \"a\" : T[1] = \"a\" : T[2] = \"b\"\n"
                          "SERIN2 %5, 84, 100, fail, [WAITSTR S\\0, WAITSTR S\\3, B]\n"
                          "SERIN2 %5, 84, 100, fail, [WAITSTR T, C]\n"
                          "DEBUGIN 100, fail, [WAITSTR T\\2, D]\n"
                          "HSERIN 100, fail, [WAITSTR S, E]\n"
                          "HSEROUT [B, C, D, E]\n"
                          "END\n"
                          "fail:\n"
                          "HSEROUT [\"TIMEOUT\", B, C, D, E]\n"
                          "END\n")
        .arg(r.Osc)
        .arg(QLatin1Char(r.Port))
        .arg(r.Pins[2])
        .arg(QLatin1String(r.Setup))
        .arg(pin.arg(r.Pins[0]));
}

TEST(RunSerialIn, WaitStrOnEachCore) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const TRow rows[] = {
        {"16F628A", 4, 'B', {0, 3, 4}, "", 'B', 2},
        {"16F877A", 20, 'B', {0, 1, 2}, "", 'C', 6},
        {"16F1825", 4, 'C', {0, 1, 2}, "ANSELC = 0", 'C', 4},
        {"18F452", 4, 'B', {0, 1, 2}, "", 'C', 6},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(std::string(r.Device) + " at " + std::to_string(r.Osc) + " MHz");
        const auto c = velctest::Compile(WaitStrProgram(r), QLatin1String(r.Device));
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        const QString pin = QStringLiteral("PORT%1.%2").arg(QLatin1Char(r.Port));
        chiprun::TChipRunRequest req;
        req.Hex = c.Hex;
        req.Device = QLatin1String(r.Device);
        req.OscMHz = r.Osc;
        req.Baud = 9600;
        req.Input = "abcbcdXabcdK";
        req.InputDelayMs = 55;
        req.LimitCycles = uint64_t(0.1 * r.Osc * 1e6 / 4);
        req.Extra << QStringLiteral("--serial-in")
                  << QStringLiteral("%1:9615:T@10ms:aabxabcZ").arg(pin.arg(r.Pins[0]))
                  << QStringLiteral("--serial-in")
                  << QStringLiteral("%1:9615:T@25ms:aaabQ").arg(pin.arg(r.Pins[0]))
                  << QStringLiteral("--serial-in")
                  << QStringLiteral("%1:9600:T@40ms:abaaR").arg(pin.arg(r.Pins[2]));
        const chiprun::TChipRun run = chiprun::RunOnChip(req);
        ASSERT_EQ(run.Stop, chiprun::TStop::Slept) << run.Errors.toStdString();
        EXPECT_EQ(run.Uart.toStdString(), "ZQRK");
    }
}

// What the input statements cannot do right is an error of its line.
TEST(RunSerialIn, UnsupportedFormsAreErrors) {
    struct TErr {
        const char *Program;
        const char *Message;
    };
    const TErr rows[] = {
        // 6 + 20 = 26 us a bit is 26 cycles at 4 MHz: too few to receive.
        {"DEFINE OSC 4\nB VAR BYTE\nSERIN2 PORTB.0, 6, [B]\n",
         "(3) ERROR: SERIN2 at 38462 baud is too fast to receive at DEFINE OSC 4"},
        {"B VAR BYTE\nSERIN PORTB.0, 16, B\n", "(2) ERROR: SERIN mode 16 is not 0 to 15"},
        {"B VAR BYTE\nSERIN PORTB.0, B, B\n",
         "(2) ERROR: SERIN with a mode that is not a constant"},
        {"B VAR BYTE\nSERIN2 PORTB.0, 84, perr, [B]\nperr:\n",
         "(2) ERROR: SERIN2 has a parity error label but its mode has no parity"},
        {"B VAR BYTE\nSERIN2 PORTB.0, 84, [STR B\\2]\n", "(2) ERROR:"},
        {"S VAR BYTE[4]\nSERIN2 PORTB.0, 84, [WAITSTR S\\5]\n",
         "(2) ERROR: WAITSTR count 5 is not 0 to the array's 4 elements"},
        {"N VAR BYTE\nS VAR BYTE[4]\nHSERIN [WAITSTR S\\N]\n",
         "(3) ERROR: WAITSTR with a count that is not a constant is not supported yet"},
        {"S VAR WORD[4]\nDEBUGIN [WAITSTR S]\n", "(2) ERROR: WAITSTR needs a BYTE array"},
        // On the UART a step may take one character's time: 521 cycles at 19200
        // baud and 4 MHz hold the 426 of 7 bytes and the statement's 40, not the 560
        // of 8.
        {"DEFINE OSC 4\nDEFINE HSER_BAUD 19200\nS VAR BYTE[8]\nHSERIN [WAITSTR S]\n",
         "(4) ERROR: WAITSTR of 8 bytes cannot follow HSERIN at 19200 baud at DEFINE OSC 4 (at "
         "most 7 bytes)"},
        {"B VAR BYTE\nHSERIN perr, 100, fail, [B]\nperr:\nfail:\n",
         "(2) ERROR: HSERIN with a parity label is not supported yet"},
        // A step over 2 bytes takes 41 cycles: with the statement's own 40 more than
        // 1.3 bits of 52 cycles (19231 baud at 4 MHz).
        {"DEFINE OSC 4\nS VAR BYTE[4]\nSERIN2 PORTB.0, 32, [WAITSTR S\\2]\n",
         "(3) ERROR: WAITSTR of 2 bytes cannot follow SERIN2 at 19231 baud at DEFINE OSC 4 (at "
         "most 1 byte)"},
        {"S VAR BYTE[4]\nSERIN2 PORTB.0, 84, [STR S\\5]\n",
         "(2) ERROR: STR count 5 is more than the array's 4 elements"},
        {"DEFINE DEBUGIN_BIT 9\nB VAR BYTE\nDEBUGIN [B]\n",
         "(3) ERROR: DEFINE DEBUGIN_BIT must be a number from 0 to 7"},
        {"B VAR BYTE\nSERIN PORTB.0, 2, 100, nowhere, [\"A\"], B\n", "(2) ERROR:"},
        {"B VAR BYTE\nSERIN 0, 2, B\n", "(2) ERROR: SERIN on a pin number"},
        {"B VAR BYTE\nSERIN2 PORTB.0\\PORTB.1, 84, [B]\n",
         "(2) ERROR: SERIN2 with a flow control pin is not supported yet"},
        {"B VAR BYTE\nW VAR WORD\nSERIN2 PORTB.0, 84, [DEC6 W]\n",
         "(3) ERROR: SERIN2 DEC takes at most 5 digits"},
        // the same digit limits for HSERIN, which reads through the same routines
        {"B VAR BYTE\nW VAR WORD\nHSERIN [DEC6 W]\n",
         "(3) ERROR: HSERIN DEC takes at most 5 digits in a program without LONG"},
        {"W VAR WORD\nHSERIN [SHEX5 W]\n", "(2) ERROR: HSERIN HEX takes at most 4 digits"},
        {"W VAR WORD\nSERIN2 PORTB.0, 84, [IHEX5 W]\n",
         "(2) ERROR: SERIN2 HEX takes at most 4 digits"},
        {"W VAR WORD\nDEBUGIN [BIN17 W]\n", "(2) ERROR: DEBUGIN BIN takes at most 16 digits"},
    };
    for (const TErr &r : rows) {
        const auto c = velctest::Compile(QString::fromLatin1(r.Program), QStringLiteral("16F628A"));
        EXPECT_NE(c.ExitCode, 0) << r.Program;
        EXPECT_TRUE(c.Output.contains(QLatin1String(r.Message))) << r.Program << "\n"
                                                                 << c.Output.toStdString();
    } // A LONG number takes longer over each digit than a byte: 52 cycles a bit (19231
    // baud at 4 MHz) are too few on the PIC18.
    const auto c =
        velctest::Compile(QStringLiteral("DEFINE OSC 4\nL VAR LONG\nSERIN2 PORTB.0, 32, [DEC L]\n"),
                          QStringLiteral("18F452"));
    EXPECT_NE(c.ExitCode, 0);
    EXPECT_TRUE(c.Output.contains(QLatin1String(
        "(3) ERROR: SERIN2 reads a LONG number at 19231 baud, too fast at DEFINE OSC 4")))
        << c.Output.toStdString();
}

} // namespace
