// The language core end to end: programs of every construct compiled by velc for a
// part of each core and run on gpsim (chipsim --run); what they send over HSEROUT is
// compared with transcripts worked out by hand from the dialect's rules (unsigned
// 16-bit arithmetic, BYTE/WORD wrap-around, the precedence table of the README).
#include "VelcTestUtil.h"

using namespace velctest;

namespace {

const char *const kOperators = R"BAS(
DEFINE HSER_BAUD 9600
A VAR WORD
B VAR WORD
C VAR BYTE
D VAR BYTE
A = 1234
B = 56
D = 3
HSEROUT [DEC A + B * 2, " ", DEC (A + B) * 2, " ", DEC A / B, " ", DEC A // B, " "]
HSEROUT [DEC A - B - 1000, " ", DEC B - A, " ", DEC A << 2 + 1, " ", DEC A >> D, 13, 10]
HSEROUT [DEC A & $FF | 1, " ", DEC A ^ B, " ", DEC ~A, " ", DEC -B, " "]
HSEROUT [DEC A MIN 100, " ", DEC A MAX 5000, " ", DEC A MIN B + 1, 13, 10]
HSEROUT [DEC A * B, " ", DEC A ** B, " ", DEC A */ B, " ", DEC A DIG 2, " "]
HSEROUT [DEC SQR A, " ", DEC NCD A, " ", DEC DCD D, " ", DEC A REV 4, " ", DEC ABS -B, 13, 10]
HSEROUT [DEC A &/ $F0, " ", DEC B |/ $FFF0, " ", DEC A AND $0F, " ", DEC A << D, 13, 10]
C = 200
C = C + 100
HSEROUT [DEC C, " "]
C = C - 50
HSEROUT [DEC C, " "]
A = 65535
A = A + 1
HSEROUT [DEC A, " "]
A = A - 1
HSEROUT [DEC A, " "]
A = 300 * 300
HSEROUT [DEC A, " ", DEC 7 - 2 * 3, " ", DEC (2 + 3) * (4 + 5) - 6 / 2, 13, 10]
END
)BAS";

// Each value worked out by hand: A = 1234, B = 56, D = 3.
//  A + B * 2 = 1346; (A + B) * 2 = 2580; 1234 / 56 = 22 rest 2; A - B - 1000 = 178;
//  B - A = 56 - 1234 + 65536 = 64358; A << 2 + 1 = A << 3 = 9872; A >> 3 = 154.
//  ($4D2 & $FF) | 1 = 211; $4D2 ^ $38 = $4EA = 1258; ~A = 64301; -B = 65480;
//  A MIN 100 = 100; A MAX 5000 = 5000; A MIN (B + 1) = 57.
//  1234 * 56 = 69104 = $10DF0: low word 3568, ** 1, */ $10D = 269; 1234 DIG 2 = 2;
//  SQR 1234 = 35; NCD 1234 = 11 (bit 10 is the highest); DCD 3 = 8; %0010 REV 4 = 4;
//  ABS -56 = 56; $4D2 &/ $F0 = $402 = 1026; 56 |/ $FFF0 = $3F = 63; A AND $0F = 2.
//  BYTE: 200 + 100 = 44, 44 - 50 = 250; WORD: 65535 + 1 = 0, 0 - 1 = 65535;
//  300 * 300 = 90000 - 65536 = 24464; 7 - 2 * 3 = 1; 5 * 9 - 6 / 2 = 42.
const char *const kOperatorsOut = "1346 2580 22 2 178 64358 9872 154\r\n"
                                  "211 1258 64301 65480 100 5000 57\r\n"
                                  "3568 1 269 2 35 11 8 4 56\r\n"
                                  "1026 63 2 9872\r\n"
                                  "44 250 0 65535 24464 1 42\r\n";

const char *const kLoops = R"BAS(
DEFINE HSER_BAUD 9600
I VAR BYTE
J VAR WORD
K VAR BYTE
S VAR WORD
S = 0
FOR I = 1 TO 10 STEP 3
  S = S + I
NEXT I
HSEROUT [DEC S, " ", DEC I, " "]
S = 0
FOR J = 10 TO 1 STEP -2
  S = S + J
NEXT
HSEROUT [DEC S, " ", DEC J, " "]
K = 0
FOR I = 0 TO 255
  K = K + 1
NEXT
HSEROUT [DEC K, " ", DEC I, " "]
S = 0
FOR J = 65530 TO 65535
  S = S + 1
NEXT
HSEROUT [DEC S, " ", DEC J, " "]
S = 0
FOR I = 5 TO 3
  S = S + 1
NEXT
HSEROUT [DEC S, " ", DEC I, 13, 10]
I = 0
WHILE I < 5
  I = I + 1
WEND
HSEROUT [DEC I, " "]
I = 0
DO
  I = I + 2
  IF I > 7 THEN EXIT
LOOP
HSEROUT [DEC I, " "]
I = 0
DO WHILE I < 3
  I = I + 1
LOOP
HSEROUT [DEC I, " "]
I = 0
DO
  I = I + 1
LOOP UNTIL I = 4
HSEROUT [DEC I, " "]
I = 10
REPEAT
  I = I - 1
UNTIL I < 7
HSEROUT [DEC I, " "]
FOR I = 1 TO 100
  IF I = 3 THEN EXIT
NEXT
HSEROUT [DEC I, 13, 10]
FOR I = 1 TO 6
  SELECT CASE I
    CASE 1
      HSEROUT ["a"]
    CASE 2, 3
      HSEROUT ["b"]
    CASE 4 TO 5
      HSEROUT ["c"]
    CASE ELSE
      HSEROUT ["d"]
  END SELECT
NEXT
K = 50
SELECT CASE K
  CASE IS < 10
    HSEROUT ["x"]
  CASE IS >= 50
    HSEROUT ["y"]
  CASE ELSE
    HSEROUT ["z"]
END SELECT
HSEROUT [13, 10]
END
)BAS";

// FOR 1 TO 10 STEP 3: 1+4+7+10 = 22, counter 13 after; 10 TO 1 STEP -2: 30, counter 0;
// FOR I = 0 TO 255 on a BYTE: 256 passes (K wraps to 0), ends with I wrapped to 0;
// 65530 TO 65535 on a WORD: 6 passes, J wraps to 0; 5 TO 3: no pass, I stays 5.
// WHILE 5, DO/EXIT 8, DO WHILE 3, LOOP UNTIL 4, REPEAT 6, EXIT from FOR at 3;
// SELECT: 1 a, 2-3 b, 4-5 c, 6 d; IS >= 50 y.
const char *const kLoopsOut = "22 13 30 0 0 0 6 0 0 5\r\n5 8 3 4 6 3\r\nabbccdy\r\n";

const char *const kBranches = R"BAS(
DEFINE HSER_BAUD 9600
I VAR BYTE
J VAR WORD
K VAR BYTE
S VAR WORD
FOR I = 0 TO 4
  IF I = 0 THEN
    HSEROUT ["A"]
  ELSEIF I = 1 OR I = 3 THEN
    HSEROUT ["B"]
  ELSEIF NOT I = 2 THEN
    HSEROUT ["C"]
  ELSE
    HSEROUT ["D"]
  ENDIF
NEXT
IF I = 5 THEN HSEROUT ["e"]
IF I <> 5 THEN HSEROUT ["f"] ELSE HSEROUT ["g"]
J = 0
IF I > 2 AND (J = 0 OR J = 1) THEN HSEROUT ["h"]
IF I >= 5 XOR J <= 0 THEN HSEROUT ["i"]
IF I THEN HSEROUT ["j"]
IF J THEN HSEROUT ["k"]
IF I < 5 THEN Skip1
HSEROUT ["l"]
Skip1:
HSEROUT [13, 10]
GOSUB Sub1
I = 2
BRANCH I, [L0, L1, L2]
HSEROUT ["?"]
L0:
HSEROUT ["0"]
L1:
HSEROUT ["1"]
L2:
HSEROUT ["2"]
I = 1
ON I GOSUB S0, S1
I = 7
BRANCHL I, [L0]
ON I GOTO L0
I = 0
ON I GOTO L3, L0
HSEROUT ["?"]
L3:
I = 2
LOOKUP I, [10, 20, 30], K
HSEROUT [" ", DEC K, " "]
K = 99
LOOKUP 5, [1, 2], K
HSEROUT [DEC K, " "]
LOOKUP I, ["XYZ"], K
HSEROUT [K, " "]
LOOKDOWN 30, [10, 20, 30], K
HSEROUT [DEC K, " "]
J = 25
LOOKDOWN2 J, < [10, 20, 30, 40], K
HSEROUT [DEC K, " "]
LOOKUP2 I, [1000, J * 2, 3000], S
HSEROUT [DEC S, " "]
LOOKDOWN2 1000, [500, 1000], S
HSEROUT [DEC S, 13, 10]
END
Sub1:
HSEROUT ["g"]
RETURN
S0:
HSEROUT ["s0"]
RETURN
S1:
HSEROUT ["s1"]
RETURN
)BAS";

// IF/ELSEIF/ELSE per I: 0 A, 1 B, 2 D (NOT (I = 2) is false), 3 B, 4 C; then e, g (ELSE of
// a one-line IF), h, no i (true XOR true), j (5 is true), no k (0), l. GOSUB g, BRANCH
// to L2 "2", ON 1 GOSUB "s1", out-of-range BRANCHL/ON GOTO go on, ON 0 GOTO L3;
// LOOKUP 2 -> 30, index 5 leaves 99, "XYZ"[2] = Z; LOOKDOWN 30 -> 2; first of
// 10 20 30 40 with 25 < value -> 2; LOOKUP2 -> 3000; LOOKDOWN2 1000 -> 1.
const char *const kBranchesOut = "ABDBCeghjl\r\ng2s1 30 99 Z 2 2 3000 1\r\n";

const char *const kData = R"BAS(
DEFINE HSER_BAUD 9600
W1 VAR WORD
Hi VAR W1.HIGHBYTE
Lo VAR W1.LOWBYTE
Hi2 VAR Hi
B0 VAR BYTE
Bt3 VAR B0.3
F1 VAR BIT
F2 VAR BIT
Led VAR PORT_X.1
A1 VAR BYTE[20] BANK1
A2 VAR WORD[10] BANK2
A3 VAR BYTE[30] BANK_3
I VAR BYTE
J VAR BYTE
SYMBOL Ten = 10
SYMBOL Mine = B0
Twice CON Ten * 2
W1 = $1234
HSEROUT [HEX Hi, " ", HEX Lo, " ", HEX Hi2, " "]
Hi = $AB
Lo = Lo + 1
HSEROUT [HEX W1, " "]
B0 = 0
Bt3 = 1
HSEROUT [DEC B0, " "]
B0.0 = 1
W1.15 = 0
HSEROUT [DEC Mine, " ", HEX W1, " ", DEC W1.BIT0, DEC W1.1, DEC Twice, 13, 10]
F1 = 1
F2 = F1 ^ 1
HSEROUT [DEC F1, DEC F2, " "]
F1 = F1 ^ 1
F2 = B0.3
HSEROUT [DEC F2, " "]
FOR I = 0 TO 19
  A1[I] = I + 100
NEXT
FOR I = 0 TO 9
  A2[I] = I * 1000 + 7
NEXT
FOR I = 0 TO 29
  A3[I] = 200 - I
NEXT
J = 7
HSEROUT [DEC A1[J], " ", DEC A2[J], " ", DEC A3[J + 20], " ", DEC A1[19], " ", DEC A2[9], " ", DEC A3[0], 13, 10]
A2[J + 1] = A2[J] + A1[J - 1]
HSEROUT [DEC A2[8], " "]
A1[3] = $FF
A1[3] = A1[3] + 1
HSEROUT [DEC A1[3], " "]
SWAP I, J
HSEROUT [DEC I, " ", DEC J, " "]
ANSEL_OFF
HIGH Led
HSEROUT [DEC PORT_X.1, " "]
LOW PORT_X.1
HSEROUT [DEC Led, " "]
TOGGLE Led
HSEROUT [DEC Led, " "]
OUTPUT PORT_X.4
PORT_X.4 = 1
HSEROUT [DEC PORT_X.4, 13, 10]
CLEAR
HSEROUT [DEC W1, DEC B0, DEC A1[3], DEC A2[9], DEC A3[29], DEC F1, DEC I, 13, 10]
ASM
  movlw 42
  movwf _B0
ENDASM
@ incf _B0, F
HSEROUT [DEC B0, 13, 10]
END
)BAS";

// $1234: 12 34 12; HIGHBYTE $AB and LOWBYTE + 1: AB35; B0.3 = 1: 8; B0.0: 9 through
// the SYMBOL alias; W1.15 = 0: 2B35; bits 0 and 1 of $35: 1 0; Twice = 20.
// F1 1, F2 = 1 ^ 1 = 0; B0.3 of 9 = 1; A1[7] 107, A2[7] 7007, A3[27] 173, A1[19] 119,
// A2[9] 9007, A3[0] 200; A2[8] = 7007 + 106 = 7113; BYTE $FF + 1 = 0; SWAP 30/7;
// HIGH/LOW/TOGGLE read back 1 0 1; OUTPUT then PORT bit 1; CLEAR zeroes all;
// ASM: movlw 42 is hex ($42 = 66), incf: 67.
const char *const kDataOut = "12 34 12 AB35 8 9 2B35 1020\r\n"
                             "10 1 107 7007 173 119 9007 200\r\n"
                             "7113 0 7 30 1 0 1 1\r\n"
                             "0000000\r\n"
                             "67\r\n";

const char *const kLong = R"BAS(
DEFINE HSER_BAUD 9600
L1 VAR LONG
L2 VAR LONG
W1 VAR WORD
L1 = 100000
L2 = L1 * 3 + 5
W1 = L2.HIGHWORD
HSEROUT [DEC W1, " ", DEC L2.LOWWORD, " "]
L2 = L2 / 7
W1 = L2 // 65536
HSEROUT [DEC W1, " "]
L1 = 0
L1 = L1 - 1
IF L1 > 4000000000 THEN HSEROUT ["big"]
L1 = L1 >> 20
HSEROUT [" ", DEC L1, 13, 10]
END
)BAS";

// 100000 * 3 + 5 = 300005 = $493E5: high word 4, low word $93E5 = 37861;
// 300005 / 7 = 42857; 0 - 1 = -1 > 4000000000, which is -294967296 as a LONG
// program's signed value; >> 20 (logical) = 4095.
const char *const kLongOut = "4 37861 42857 big 4095\r\n";

TRunOptions Uart9600() {
    TRunOptions o;
    o.Seconds = 1.0;
    o.Baud = 9600;
    return o;
}

QString ForDevice(QString program, const QString &device) {
    // The pins and banks each part has: PORTB on all but the 16F1825 (PORTC, analog
    // until ANSELC is cleared); no bank 3 RAM on the 16F628A.
    const bool e = device == QLatin1String("16F1825");
    program.replace(QLatin1String("PORT_X"), e ? QLatin1String("PORTC") : QLatin1String("PORTB"));
    program.replace(QLatin1String("ANSEL_OFF"), e ? QLatin1String("ANSELC = 0") : QString());
    program.replace(QLatin1String("BANK_3"), device == QLatin1String("16F628A")
                                                 ? QLatin1String("BANK0")
                                                 : QLatin1String("BANK3"));
    return program;
}

} // namespace

TEST(RunCore, ConstructsOnEveryCore) {
    if (!ChipsimRuns())
        GTEST_SKIP() << "this chipsim has no --run";
    struct Row {
        const char *name;
        const char *program;
        const char *expected;
    } rows[] = {
        {"operators", kOperators, kOperatorsOut},
        {"loops", kLoops, kLoopsOut},
        {"branches", kBranches, kBranchesOut},
        {"data", kData, kDataOut},
    };
    for (const QString &d : RunDevices())
        for (const Row &r : rows) {
            SCOPED_TRACE(d.toStdString() + " " + r.name);
            EXPECT_EQ(CompileAndRun(ForDevice(QString::fromLatin1(r.program), d), d, Uart9600()),
                      QString::fromLatin1(r.expected));
        }
}

// Code past the first 2K-word page: a big ASM block pushes the loop, its GOSUBs back
// to page 0 and the runtime calls into page 1.
TEST(RunCore, CodeAcrossPages) {
    if (!ChipsimRuns())
        GTEST_SKIP() << "this chipsim has no --run";
    QString nops;
    for (int i = 0; i < 2100; ++i)
        nops += QStringLiteral("  nop\n");
    const QString program =
        QStringLiteral("DEFINE HSER_BAUD 9600\n"
                       "I VAR BYTE\nS VAR WORD\nArr VAR BYTE[8] BANK2\n"
                       "GOTO Start\nEarly:\nHSEROUT [\"e\"]\nRETURN\n"
                       "ASM\n") +
        nops +
        QStringLiteral("ENDASM\nStart:\nS = 0\nFOR I = 0 TO 7\n"
                       "  Arr[I] = I * 7\n  S = S + Arr[I]\n  GOSUB Early\nNEXT\n"
                       "HSEROUT [\" \", DEC S, \" \", DEC S / 3, \" \"]\n"
                       "IF S > 100 THEN\n  GOSUB Early\nELSE\n  HSEROUT [\"n\"]\nENDIF\n"
                       "GOSUB Late\nHSEROUT [13, 10]\nEND\n"
                       "Late:\nHSEROUT [\"L\"]\nRETURN\n");
    // 7 * (0 + 1 + ... + 7) = 196, / 3 = 65; 196 > 100.
    for (const char *d : {"16F877A", "16F1825", "18F452"}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(CompileAndRun(program, QString::fromLatin1(d), Uart9600()),
                  "eeeeeeee 196 65 eL\r\n");
    }
}

// Arrays in every bank of each part, each bank filled to its last byte (a BYTE array,
// then a WORD array in the bank's last 8 bytes; bank 0 of the 14-bit parts keeps room
// for the system registers). All banks are written first and read afterwards, so a
// wrong bank selection or indirect address shows as a value of another bank or 0.
TEST(RunCore, ArraysInEveryBank) {
    if (!ChipsimRuns())
        GTEST_SKIP() << "this chipsim has no --run";
    struct Bank {
        int bank, bytes; // general purpose RAM of the bank the arrays take
    };
    std::vector<std::pair<QString, std::vector<Bank>>> parts = {
        {"16F628A", {{0, 24}, {1, 80}, {2, 48}}},
        {"16F877A", {{0, 24}, {1, 80}, {2, 96}, {3, 96}}},
        {"16F1825", {{0, 24}, {12, 48}}},
        {"18F452", {{0, 128}, {1, 256}, {2, 256}, {3, 256}, {4, 256}, {5, 256}}},
    };
    for (int b = 1; b <= 11; ++b) // 16F1825: 80 bytes in each of banks 1 to 11
        parts[2].second.insert(parts[2].second.end() - 1, Bank{b, 80});
    for (const auto &[device, banks] : parts) {
        SCOPED_TRACE(device.toStdString());
        QString decl, write, read, expected;
        for (const Bank &k : banks) {
            const int n = k.bytes - 8, b = k.bank;
            const QString B = QStringLiteral("B%1").arg(b), W = QStringLiteral("W%1").arg(b);
            decl += QStringLiteral("%1 VAR BYTE[%2] BANK%3\n%4 VAR WORD[4] BANK%3\n")
                        .arg(B)
                        .arg(n)
                        .arg(b)
                        .arg(W);
            write += QStringLiteral("FOR I = 0 TO %1\n  %2[I] = I + %3\nNEXT\n"
                                    "FOR I = 0 TO 3\n  %4[I] = I * 1111 + %5\nNEXT\n")
                         .arg(n - 1)
                         .arg(B)
                         .arg(7 * b + 1)
                         .arg(W)
                         .arg(1000 * b + 5);
            read += QStringLiteral("E = 0\nFOR I = 0 TO %1\n"
                                   "  IF %2[I] <> (I + %3) & 255 THEN E = E + 1\nNEXT\n"
                                   "J = %4\nK = 2\n"
                                   "HSEROUT [DEC %5, \":\", DEC %2[0], \" \", DEC %2[%1], \" \", "
                                   "DEC %2[J], \" \", DEC %6[0], \" \", DEC %6[3], \" \", "
                                   "DEC %6[K], \" \", DEC E, 13, 10]\n")
                        .arg(n - 1)
                        .arg(B)
                        .arg(7 * b + 1)
                        .arg(n / 2)
                        .arg(b)
                        .arg(W);
            // Element i of Bb holds (i + 7b + 1) & 255, of Wb i * 1111 + 1000b + 5.
            auto byteAt = [&](int i) { return (i + 7 * b + 1) & 255; };
            auto wordAt = [&](int i) { return i * 1111 + 1000 * b + 5; };
            expected += QStringLiteral("%1:%2 %3 %4 %5 %6 %7 0\r\n")
                            .arg(b)
                            .arg(byteAt(0))
                            .arg(byteAt(n - 1))
                            .arg(byteAt(n / 2))
                            .arg(wordAt(0))
                            .arg(wordAt(3))
                            .arg(wordAt(2));
        }
        const QString program =
            QStringLiteral("DEFINE HSER_BAUD 9600\nI VAR BYTE\nJ VAR BYTE\nK VAR BYTE\n"
                           "E VAR BYTE\n") +
            decl + write + read + QStringLiteral("END\n");
        const TCompiled c = Compile(program, device);
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        // The last bytes of the highest bank hold the last WORD array.
        const Bank &last = banks.back();
        const int lastByte = device == QLatin1String("16F628A")   ? 0x14F
                             : device == QLatin1String("16F877A") ? 0x1EF
                             : device == QLatin1String("16F1825") ? 0x64F
                                                                  : 0x5FF;
        EXPECT_TRUE(c.AsmText().contains(
            QStringLiteral("_W%1 EQU 0x%2").arg(last.bank).arg(lastByte - 7, 0, 16)))
            << c.AsmText().left(3000).toStdString();
        TRunOptions o = Uart9600();
        o.Seconds = 2.0;
        const TRunResult r = velctest::Run(c, o);
        EXPECT_EQ(r.ExitCode, 0) << r.Errors.toStdString();
        EXPECT_FALSE(r.Errors.contains(QLatin1String("invalid file register")))
            << r.Errors.toStdString();
        EXPECT_EQ(r.Transcript, expected);
    }
}

// Bits by a variable index: a BIT array (one in bank 0, one in the part's last bank,
// read also through an alias), and B.n[i] / W.n[i], which count on from bit n into
// the next byte.
const char *const kBitIndex = R"BAS(
DEFINE HSER_BAUD 9600
F VAR BIT[16]
G VAR BIT[24] BANK_HI
H VAR G
B VAR BYTE
W VAR WORD
I VAR BYTE
J VAR BYTE
K VAR BYTE
X VAR BYTE
FOR K = 0 TO 3
  LOOKUP K, [0, 7, 8, 15], I
  F[I] = 1
NEXT
HSEROUT [DEC F[0], DEC F[1], DEC F[6], DEC F[7], DEC F[8], DEC F[9], DEC F[14], DEC F[15], " "]
FOR I = 0 TO 15
  X = F[I]
  HSEROUT [DEC X]
NEXT
HSEROUT [" "]
FOR I = 0 TO 15
  IF F[I] THEN HSEROUT [HEX I]
NEXT
I = 7
F[I] = 0
I = 8
F[I] = I
X = F[15] + F[8] + F[7] + F[0]
HSEROUT [" ", DEC X, " "]
B = 0
FOR I = 0 TO 7 STEP 2
  B.0[I] = 1
NEXT
HSEROUT [HEX2 B, " "]
W = $8001
FOR I = 0 TO 15
  HSEROUT [DEC W.0[I]]
NEXT
I = 4
W.3[I] = 1
I = 5
W.3[I] = 1
J = 12
W.0[J] = W.0[0]
HSEROUT [" ", HEX4 W, " ", DEC W.3[4], DEC W.0[9], 13, 10]
FOR I = 0 TO 23
  G[I] = I / 3
NEXT
FOR I = 0 TO 23
  HSEROUT [DEC H[I]]
NEXT
HSEROUT [" ", DEC G[0], DEC G[3], DEC G[8], DEC G[9], DEC G[23], 13, 10]
END
)BAS";

// F: bits 0, 7, 8, 15 set through I; constant reads of 0 1 6 7 8 9 14 15: 10011001;
// the walk: 1000000110000001; IF: 0 7 8 F; bit 7 cleared, bit 8 takes bit 0 of 8 (0):
// 1 + 0 + 0 + 1 = 2. B: bits 0 2 4 6 = $55. W = $8001 walked from bit 0; W.3[4] is
// bit 7, W.3[5] bit 8, W.0[12] = bit 0: $8001 | $80 | $100 | $1000 = $9181; W.3[4]
// = 1, W.0[9] = 0. G[i] = bit 0 of i / 3: 000111 four times; G 0 3 8 9 23: 01011.
const char *const kBitIndexOut = "10011001 1000000110000001 078F 2 55 1000000000000001 9181 10\r\n"
                                 "000111000111000111000111 01011\r\n";

TEST(RunCore, BitsByVariableIndex) {
    if (!ChipsimRuns())
        GTEST_SKIP() << "this chipsim has no --run";
    // The last bank with general purpose RAM of each part.
    const QStringList lastBank = {"BANK2", "BANK3", "BANK12", "BANK5"};
    for (int i = 0; i < RunDevices().size(); ++i) {
        const QString d = RunDevices()[i];
        SCOPED_TRACE(d.toStdString());
        const QString program = QString::fromLatin1(kBitIndex).replace("BANK_HI", lastBank[i]);
        EXPECT_EQ(CompileAndRun(program, d, Uart9600()), QString::fromLatin1(kBitIndexOut));
    }
}

// STOP stays in its loop (chipsim runs into its cycle limit), END sleeps after the
// UART has sent its last byte.
TEST(RunCore, StopAndEnd) {
    if (!ChipsimRuns())
        GTEST_SKIP() << "this chipsim has no --run";
    for (const QString &d : RunDevices()) {
        SCOPED_TRACE(d.toStdString());
        TRunOptions o;
        o.Cycles = 200000;
        o.Baud = 9600;
        const TCompiled stop =
            Compile("DEFINE HSER_BAUD 9600\nHSEROUT [\"s\"]\nSTOP\nHSEROUT [\"x\"]\n", d);
        ASSERT_EQ(stop.ExitCode, 0) << stop.Output.toStdString();
        EXPECT_EQ(velctest::Run(stop, o).Transcript, "s");
        EXPECT_EQ(CompileAndRun("DEFINE HSER_BAUD 9600\nHSEROUT [\"end\", 13, 10]\nEND\n"
                                "HSEROUT [\"x\"]\n",
                                d, Uart9600()),
                  "end\r\n");
    }
}

TEST(RunCore, LongOnPic18) {
    if (!ChipsimRuns())
        GTEST_SKIP() << "this chipsim has no --run";
    EXPECT_EQ(CompileAndRun(QString::fromLatin1(kLong), "18F452", Uart9600()),
              QString::fromLatin1(kLongOut));
}

// What velc cannot translate is an error with its line, never code.
TEST(RunCore, RefusedWithALine) {
    struct Row {
        const char *program;
        const char *device;
        const char *message;
    } rows[] = {
        {"X VAR BYTE\nXOUT PORTA.0, PORTA.1, [X]\n", "16F628A",
         "(2) ERROR: XOUT is not supported yet by velc"},
        {"X VAR BYTE\nX = (X = 1)\n", "16F628A", "(2) ERROR: A comparison has no value"},
        {"USBINIT\nUSBSERVICE\n", "18F4550",
         "(1) ERROR: USBINIT needs the USB library of the commercial compiler"},
        {"L VAR LONG\n", "16F877A", "(1) ERROR: LONG variable L needs a PIC18 part"},
        {"GOTO Nowhere\n", "18F452", "(1) ERROR: Undefined label Nowhere"},
        {"X VAR BYTE\nEXIT\n", "16F1825", "(2) ERROR: EXIT outside a loop or SELECT CASE"},
        {"A VAR BYTE[70]\nB VAR BYTE[70]\nC VAR BYTE[70]\n", "16F628A",
         "(3) ERROR: Not enough RAM for C"},
        {"F VAR BIT\nI VAR BYTE\nF[I] = 1\n", "16F877A",
         "(3) ERROR: F is a single BIT: a variable index needs a BIT array or a bit of a "
         "variable (B.0[i])"},
        {"F VAR BIT\nI VAR BYTE\nIF F[I] THEN I = 1\n", "18F452",
         "(3) ERROR: F is a single BIT: a variable index needs"},
        {"W VAR WORD\nI VAR BYTE\nI = W.8[8]\n", "16F1825", "(3) ERROR: Index out of range for W"},
        {"A VAR BYTE[4]\nA[4] = 1\n", "16F628A", "(2) ERROR: Index out of range for A"},
        {"F VAR BIT[9]\nI VAR BYTE\nI = F[9]\n", "16F628A", "(3) ERROR: Index out of range for F"},
        {"F VAR BIT[16]\nHSEROUT [STR F\\2]\n", "16F628A", "(2) ERROR: STR needs a BYTE array"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.program);
        const TCompiled c = Compile(QString::fromLatin1(r.program), QString::fromLatin1(r.device));
        EXPECT_EQ(c.ExitCode, 1);
        EXPECT_TRUE(c.Output.contains(QString::fromLatin1(r.message))) << c.Output.toStdString();
    }
}
