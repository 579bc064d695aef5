// LONG end to end: programs with 32-bit variables compiled by velc for the 18F452
// (and the 18F4550 at 48 MHz) and run on gpsim (chipsim --run). A program with LONG
// computes with signed 32-bit values (README: comparisons, MIN/MAX, / and // signed;
// shifts, DEC, DIG, SQR, NCD unsigned). The transcripts are worked out by hand; each
// row's comment shows the working.
#include "VelcTestUtil.h"

using namespace velctest;

namespace {

TRunOptions Uart9600(const QString &input = QString()) {
    TRunOptions o;
    o.Seconds = 1.0;
    o.Baud = 9600;
    o.Input = input;
    return o;
}

// + - * / // across the edges, wrap-around, BYTE/WORD/LONG mixed, folded constants.
const char *const kArith = R"BAS(
DEFINE HSER_BAUD 9600
A VAR LONG
B VAR LONG
C VAR LONG
W VAR WORD
X VAR BYTE
A = 65535
B = A + 1
HSEROUT [DEC B, " ", DEC B - 1, " ", DEC A * A, 13, 10]
A = 2147483647
B = A + 1
C = A * 2
HSEROUT [SDEC B, " ", SDEC C, " ", DEC C, 13, 10]
A = 0
B = A - 1
C = 4294967295
HSEROUT [SDEC B, " ", DEC C + 2, " ", SDEC B * B, 13, 10]
A = 100000
B = 7
HSEROUT [DEC A / B, " ", DEC A // B, " "]
A = -100000
HSEROUT [SDEC A / B, " ", SDEC A // B, " ", SDEC A / -7, " ", SDEC A // -7, 13, 10]
A = 2147483647
HSEROUT [DEC A / 65536, " ", DEC A // 65536, " ", DEC A / 0, " ", DEC A // 0, 13, 10]
W = 60000
X = 200
A = W * X
B = W + W
W = B
X = A + 7
HSEROUT [DEC A, " ", DEC B, " ", DEC W, " ", DEC X, 13, 10]
C = -100000 / 7
HSEROUT [SDEC C, " ", SDEC -100000 // 7, " ", DEC 100000 ** 100000, 13, 10]
END
)BAS";

// 65535 + 1 = 65536 (no 16-bit wrap); 65535^2 = 2^32 - 2^17 + 1 = 4294836225.
// 2147483647 + 1 wraps to -2147483648; * 2 = 2^32 - 2 = -2 (DEC: 4294967294).
// 0 - 1 = -1; 4294967295 + 2 wraps to 1; -1 * -1 = 1.
// 100000 / 7 = 14285 rest 5 (7 * 14285 = 99995); -100000 / 7 = -14285 rest -5;
// -100000 / -7 = 14285 rest -5 (the remainder takes the dividend's sign).
// 2147483647 / 65536 = 32767 rest 65535; x / 0 = all ones (DEC 4294967295), x // 0 = x.
// 60000 * 200 = 12000000 = $B71B00; 60000 + 60000 = 120000 = $1D4C0, its low word
// $D4C0 = 54464; BYTE: $00 + 7 = 7. Folded: -14285, -5, 10^10 >> 32 = 2.
const char *const kArithOut = "65536 65535 4294836225\r\n"
                              "-2147483648 -2 4294967294\r\n"
                              "-1 1 1\r\n"
                              "14285 5 -14285 -5 14285 -5\r\n"
                              "32767 65535 4294967295 2147483647\r\n"
                              "12000000 120000 54464 7\r\n"
                              "-14285 -5 2\r\n";

// Bit operators, shifts, signed comparisons, MIN/MAX, ABS and negation.
const char *const kLogic = R"BAS(
DEFINE HSER_BAUD 9600
A VAR LONG
B VAR LONG
W VAR WORD
X VAR BYTE
A = $12345678
B = $0F0F0F0F
HSEROUT [HEX A & B, " ", HEX A | B, " ", HEX A ^ B, " ", HEX ~A, " ", HEX8 NOT B, " "]
HSEROUT [HEX A &/ B, " ", HEX A |/ B, " ", HEX A ^/ B, 13, 10]
A = 1
B = $80000000
X = 16
HSEROUT [HEX A << 31, " ", DEC (A << 31) >> 31, " ", DEC A << 32, " ", HEX B >> 4, " ", HEX B >> X, 13, 10]
A = -1
B = 1
IF A < B THEN HSEROUT ["a"]
IF A > 0 THEN HSEROUT ["X"]
IF B >= A THEN HSEROUT ["b"]
A = 2147483647
B = -2147483648
IF B < A THEN HSEROUT ["c"]
IF A <= 2147483647 THEN HSEROUT ["d"]
IF B <= -2147483648 THEN HSEROUT ["e"]
IF B > -2147483647 THEN HSEROUT ["X"]
W = 65535
IF W > A THEN HSEROUT ["X"]
IF W < 65536 THEN HSEROUT ["f"]
IF A <> B THEN HSEROUT ["g"]
IF A = 2147483647 THEN HSEROUT ["h"]
HSEROUT [13, 10]
A = -5
B = 3
HSEROUT [SDEC A MIN B, " ", SDEC A MAX B, " ", SDEC A MIN -10, " ", SDEC A MAX 4000000000, " "]
B = -2147483648
HSEROUT [SDEC ABS A, " ", SDEC ABS B, " ", SDEC -A, " "]
W = -5
HSEROUT [SDEC W, " ", SDEC ABS W, " "]
W = 1
X = 3
W = (W - X) / 2
HSEROUT [DEC W, 13, 10]
END
)BAS";

// $12345678 & $0F0F0F0F = $02040608 (HEX: no leading zeros), | = $1F3F5F7F,
// ^ = $1D3B5977, ~ = $EDCBA987, NOT $0F0F0F0F = $F0F0F0F0; with ~B = $F0F0F0F0:
// &/ = $10305070, |/ = $F2F4F6F8, ^/ = $E2C4A688.
// 1 << 31 = $80000000, back >> 31 = 1, << 32 = 0; >> is logical: $80000000 >> 4 =
// $8000000, >> 16 = $8000.
// Signed: -1 < 1, not -1 > 0, 1 >= -1, -2^31 < 2^31 - 1, 2^31 - 1 <= 2^31 - 1,
// -2^31 <= -2^31, not -2^31 > -2^31 + 1; a WORD is never negative: 65535 > 2^31 - 1
// is false, 65535 < 65536; <> and =. Only the lower-case letters print.
// MIN/MAX signed: -5, 3, -10, and 4000000000 is -294967296 so MAX keeps -5.
// ABS -5 = 5, ABS -2^31 wraps to itself, -(-5) = 5. A WORD keeps the low 16 bits of -5,
// 65531, and stays unsigned: SDEC and ABS see 65531. (1 - 3) / 2 is -2 / 2 = -1 in
// 32 bits, 65535 in the WORD (a program without LONG gives 65534 / 2 = 32767).
const char *const kLogicOut =
    "2040608 1F3F5F7F 1D3B5977 EDCBA987 F0F0F0F0 10305070 F2F4F6F8 E2C4A688\r\n"
    "80000000 1 0 8000000 8000\r\n"
    "abcdefgh\r\n"
    "-5 3 -10 -5 5 -2147483648 5 65531 65531 65535\r\n";

// ** and */ of the signed 64-bit product, SQR, DIG, NCD, DCD and REV.
const char *const kFunctions = R"BAS(
DEFINE HSER_BAUD 9600
A VAR LONG
B VAR LONG
X VAR BYTE
A = 100000
B = 100000
HSEROUT [DEC A ** B, " ", DEC A */ B, " "]
A = -1
B = 5
HSEROUT [SDEC A ** B, " ", SDEC A */ B, " "]
A = -65536
B = 3
HSEROUT [SDEC A ** B, " ", SDEC A */ B, " "]
A = 65536
B = 65536
HSEROUT [DEC A ** B, " ", DEC A */ B, " ", DEC A * B, " "]
A = -1
B = -1
HSEROUT [DEC A ** B, " ", DEC A */ B, 13, 10]
A = 0
HSEROUT [DEC SQR A, " "]
A = 1
HSEROUT [DEC SQR A, " "]
A = 65535
HSEROUT [DEC SQR A, " "]
A = 65536
HSEROUT [DEC SQR A, " "]
A = 2147483647
HSEROUT [DEC SQR A, " "]
A = 4294967295
HSEROUT [DEC SQR A, 13, 10]
A = 2147483647
X = 9
HSEROUT [DEC A DIG 0, DEC A DIG 5, DEC A DIG X, DEC A DIG 10, " "]
A = 4294967295
HSEROUT [DEC A DIG 9, " ", DEC 2147483647 DIG 8, 13, 10]
A = 0
HSEROUT [DEC NCD A, " "]
A = 1
HSEROUT [DEC NCD A, " "]
A = 65535
HSEROUT [DEC NCD A, " "]
A = 65536
HSEROUT [DEC NCD A, " "]
A = -1
HSEROUT [DEC NCD A, 13, 10]
X = 0
HSEROUT [DEC DCD X, " "]
X = 16
HSEROUT [DEC DCD X, " "]
X = 31
HSEROUT [HEX DCD X, " "]
X = 32
HSEROUT [DEC DCD X, " ", HEX DCD 31, 13, 10]
A = 1
HSEROUT [HEX A REV 32, " "]
A = $12345678
X = 40
HSEROUT [HEX A REV 32, " ", HEX A REV 4, " ", HEX A REV X, " ", HEX A REV 0, 13, 10]
END
)BAS";

// 10^10 = 2 * 2^32 + 1410065408: ** 2, */ 10^10 >> 16 = 152587.
// -1 * 5 = -5: ** and */ all ones (-1). -65536 * 3 = -196608: ** -1, */ -3.
// 2^16 * 2^16 = 2^32: ** 1, */ 65536, * 0. -1 * -1 = 1: ** 0, */ 0.
// SQR rounds down: 0 1 255 256; 46340^2 = 2147395600 <= 2^31 - 1 < 46341^2;
// SQR takes the 32 bits unsigned: 65535^2 <= 2^32 - 1.
// 2147483647 from the units up 7 4 6 3 8 4 7 4 1 2: DIG 0 = 7, 5 = 4, 9 = 2, 10 = 0;
// 4294967295 DIG 9 = 4; folded 2147483647 DIG 8 = 1.
// NCD 0 1 65535 65536 -1: 0 1 16 17 32. DCD 0 16 31 32: 1 65536 $80000000 1 (n & 31).
// REV 32 of 1 = $80000000; $12345678 reversed = $1E6A2C48; REV 4 of ...1000 = 1;
// REV 40 counts as 32; REV 0 = 0.
const char *const kFunctionsOut = "2 152587 -1 -1 -1 -3 1 65536 0 0 0\r\n"
                                  "0 1 255 256 46340 65535\r\n"
                                  "7420 4 1\r\n"
                                  "0 1 16 17 32\r\n"
                                  "1 65536 80000000 1 80000000\r\n"
                                  "80000000 1E6A2C48 1 1E6A2C48 0\r\n";

// HSERIN DEC into LONGs, number modifiers with digit counts, FOR over signed and
// top-of-range LONG counters, SELECT CASE on a negative selector.
const char *const kIo = R"BAS(
DEFINE HSER_BAUD 9600
A VAR LONG
B VAR LONG
C VAR LONG
HSERIN [DEC A, DEC B, DEC C]
HSEROUT [SDEC A, " ", DEC B, " ", DEC C, 13, 10]
A = 4294967295
B = 123456
C = 5
HSEROUT [DEC10 A, " ", DEC3 B, " ", DEC8 B, " ", HEX4 $12345678, " ", BIN32 C, " ", BIN C, " ", DEC 0, " ", HEX 0, 13, 10]
A = -2147483648
HSEROUT [SDEC A, " ", HEX A, " ", BIN A, " ", SDEC C, 13, 10]
FOR A = -3 TO 2
  HSEROUT [SDEC A, " "]
NEXT
FOR A = 2147483645 TO 2147483647
  HSEROUT [DEC A // 10]
NEXT
FOR A = 1 TO -8 STEP -4
  HSEROUT [" ", SDEC A]
NEXT
HSEROUT [" ", SDEC A, 13, 10]
FOR B = -1 TO 1
SELECT CASE B
  CASE IS < 0
    HSEROUT ["n"]
  CASE 0
    HSEROUT ["z"]
  CASE ELSE
    HSEROUT ["p"]
END SELECT
NEXT
HSEROUT [13, 10]
END
)BAS";

// Input: 4294967295 is -1 as a LONG; 99999999999 wraps: - 23 * 2^32 = 1215752191.
// DEC10 of 2^32 - 1 all ten digits; DEC3 of 123456 the low three; DEC8 with leading
// zeros; HEX4 the low four digits; BIN32 of 5; -2^31 as SDEC, HEX and BIN.
// FOR -3 TO 2 counts through zero; 2147483645 TO 2147483647 stops at the top (last
// digits 5 6 7); 1 TO -8 STEP -4: 1 -3 -7, the counter's last step leaves -11.
// CASE: -1 n, 0 z, 1 p.
const char *const kIoOut =
    "-1 123456789 1215752191\r\n"
    "4294967295 456 00123456 5678 00000000000000000000000000000101 101 0 0\r\n"
    "-2147483648 80000000 10000000000000000000000000000000 5\r\n"
    "-3 -2 -1 0 1 2 567 1 -3 -7 -11\r\n"
    "nzp\r\n";

} // namespace

TEST(RunLong, EveryOperatorOn18F452) {
    if (!ChipsimRuns())
        GTEST_SKIP() << "this chipsim has no --run";
    struct Row {
        const char *name;
        const char *program;
        const char *input;
        const char *expected;
    } rows[] = {
        {"arithmetic", kArith, "", kArithOut},
        {"logic", kLogic, "", kLogicOut},
        {"functions", kFunctions, "", kFunctionsOut},
        {"io", kIo, "x4294967295,123456789 99999999999\r", kIoOut},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(CompileAndRun(QString::fromLatin1(r.program), QStringLiteral("18F452"),
                                Uart9600(QString::fromLatin1(r.input))),
                  QString::fromLatin1(r.expected));
    }
}

// The 32-bit routines at 48 MHz on the 18F4550 (its 16-bit baud generator, other
// RAM layout): -123456789 / 1000 = -123456 rest -789; * 1000 = -123456789000, its
// low 32 bits -123456789000 + 29 * 2^32 = 1097262584; ** the high half: -29;
// SQR 1000 = 31 (31^2 = 961).
TEST(RunLong, SignedRoutinesOn18F4550At48MHz) {
    if (!ChipsimRuns())
        GTEST_SKIP() << "this chipsim has no --run";
    const char *program = "DEFINE OSC 48\n"
                          "DEFINE HSER_BAUD 9600\n"
                          "A VAR LONG\n"
                          "B VAR LONG\n"
                          "A = -123456789\n"
                          "B = 1000\n"
                          "HSEROUT [SDEC A / B, \" \", SDEC A // B, \" \", SDEC A * B, \" \", "
                          "SDEC A ** B, \" \", DEC SQR B, 13, 10]\n"
                          "END\n";
    EXPECT_EQ(CompileAndRun(QString::fromLatin1(program), QStringLiteral("18F4550"), Uart9600()),
              QStringLiteral("-123456 -789 1097262584 -29 31\r\n"));
}

// LONG stays a PIC18 matter; DIV32 has no meaning beside LONG division. Each is an
// error with its line and no hex.
TEST(RunLong, RefusedWithALine) {
    struct Row {
        const char *program;
        const char *device;
        const char *message;
    } rows[] = {
        {"W VAR WORD\nL VAR LONG\nL = L ** 3\n", "16F628A",
         "(2) ERROR: LONG variable L needs a PIC18 part"},
        {"L VAR LONG\nHSEROUT [SDEC L]\n", "16F1825",
         "(1) ERROR: LONG variable L needs a PIC18 part"},
        {"L VAR LONG\nL = SQR L\n", "16F877A", "(1) ERROR: LONG variable L needs a PIC18 part"},
        {"L VAR LONG\nW VAR WORD\nW = W * 3\nW = DIV32 10\n", "18F452",
         "(4) ERROR: DIV32 divides a WORD product: in a program with LONG variables use / on "
         "LONG values"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.program);
        const TCompiled c = Compile(QString::fromLatin1(r.program), QString::fromLatin1(r.device));
        EXPECT_EQ(c.ExitCode, 1);
        EXPECT_TRUE(c.Output.contains(QString::fromLatin1(r.message))) << c.Output.toStdString();
        EXPECT_FALSE(QFile::exists(c.Hex));
    }
}

// SHEX and SBIN print a negative value as '-' and its magnitude (after an I prefix,
// as SDEC does). In a LONG program a WORD stays unsigned: 65531 is FFFB.
// -300: 300 = $12C = %100101100; HEX of -300 as 32 bits: 2^32 - 300 = $FFFFFED4.
TEST(RunLong, SignedHexAndBinaryPrintTheSign) {
    if (!ChipsimRuns())
        GTEST_SKIP() << "this chipsim has no --run";
    const char *longProgram =
        "DEFINE HSER_BAUD 9600\nW VAR WORD\nL VAR LONG\nW = -5\nL = -300\n"
        "HSEROUT [SHEX W, \" \", SBIN W, \" \", ISHEX L, \" \", SHEX4 L, \" \", SDEC4 L, \" \", "
        "ISBIN L, \" \", SHEX 300, \" \", HEX L, 13, 10]\nEND\n";
    EXPECT_EQ(
        CompileAndRun(QString::fromLatin1(longProgram), QStringLiteral("18F452"), Uart9600()),
        QStringLiteral("FFFB 1111111111111011 $-12C -012C -0300 %-100101100 12C FFFFFED4\r\n"));
    const char *wordProgram = "DEFINE HSER_BAUD 9600\nW VAR WORD\nW = -5\n"
                              "HSEROUT [SHEX W, \" \", SBIN W, \" \", ISHEX2 W, \" \", SHEX 300, "
                              "\" \", HEX W, \" \", SDEC W, 13, 10]\nEND\n";
    for (const char *d : {"16F877A", "16F1825", "18F452"}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(
            CompileAndRun(QString::fromLatin1(wordProgram), QString::fromLatin1(d), Uart9600()),
            QStringLiteral("-5 -101 $-05 12C FFFB -5\r\n"));
    }
}

// HSERIN SDEC and SHEX take a '-' just before the digits as the sign; DEC skips it as
// any other character, and a '-' with something between it and the digits counts
// for nothing. Input "x-300,-7 -5 z-1F,-x9 ": -300, -7, 5, -$1F = -31, 9. In the LONG
// program the WORD keeps the low 16 bits of -7, 65529, and stays unsigned.
TEST(RunLong, HserinSignedNumbers) {
    if (!ChipsimRuns())
        GTEST_SKIP() << "this chipsim has no --run";
    const QString input = QStringLiteral("x-300,-7 -5 z-1F,-x9 ");
    const char *longProgram = "DEFINE HSER_BAUD 9600\nL VAR LONG\nW VAR WORD\nW2 VAR WORD\n"
                              "L2 VAR LONG\nL3 VAR LONG\n"
                              "HSERIN [SDEC L, SDEC W, DEC W2, SHEX L2, SDEC L3]\n"
                              "HSEROUT [SDEC L, \" \", DEC W, \" \", DEC W2, \" \", SHEX L2, "
                              "\" \", SDEC L3, 13, 10]\nEND\n";
    EXPECT_EQ(
        CompileAndRun(QString::fromLatin1(longProgram), QStringLiteral("18F452"), Uart9600(input)),
        QStringLiteral("-300 65529 5 -1F 9\r\n"));
    const char *wordProgram = "DEFINE HSER_BAUD 9600\nA VAR WORD\nB VAR WORD\nC VAR WORD\n"
                              "D VAR WORD\nE VAR WORD\n"
                              "HSERIN [SDEC A, SDEC B, DEC C, SHEX D, SDEC E]\n"
                              "HSEROUT [SDEC A, \" \", SDEC B, \" \", DEC C, \" \", SHEX D, "
                              "\" \", SDEC E, 13, 10]\nEND\n";
    for (const char *d : {"16F877A", "16F1825", "18F452"}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(CompileAndRun(QString::fromLatin1(wordProgram), QString::fromLatin1(d),
                                Uart9600(input)),
                  QStringLiteral("-300 -7 5 -1F 9\r\n"));
    }
}
