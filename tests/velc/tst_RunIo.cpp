// I/O statements compiled by velc and run on gpsim (chipsim --run), on the four
// parts of the end-to-end rows. Expected transcripts worked out by hand.
#include "VelcTestUtil.h"

namespace {

// HSEROUT's modifiers, READ/WRITE read back, and the UART set up from a TXSTA in
// the h radix that clears BRGH (SPBRG must then be the BRGH = 0 value: 20 MHz /
// (64 x 33) = 9470 baud, within 1.4 % of 9600; the BRGH = 1 value would give 2404).
const char *const kOutProgram =
    "DEFINE OSC 20\n"
    "DEFINE HSER_BAUD 9600\n"
    "DEFINE HSER_TXSTA 20h\n"
    "W VAR WORD\n"
    "B VAR BYTE\n"
    "S VAR WORD\n"
    "A VAR BYTE[4] BANK0\n"
    "W = 1234\n"
    "B = 5\n"
    "S = 65531\n"
    "A[0] = \"a\"\n"
    "A[1] = \"b\"\n"
    "A[2] = \"c\"\n"
    "HSEROUT [\"W=\", DEC W, \",\", DEC2 W, \",\", DEC6 W, \",\", HEX W]\n"
    "HSEROUT [\",\", HEX2 W, \",\", IHEX4 W, \",\", BIN B, \",\", BIN4 B]\n"
    "HSEROUT [\",\", IBIN B, \",\", SDEC S, \",\", DEC S, \",\", STR A\\3]\n"
    "HSEROUT [\",\", REP \"*\"\\3, 13, 10]\n"
    "WRITE 10, 200\n"
    "WRITE 11, B + 1\n"
    "READ 10, B\n"
    "HSEROUT [DEC B, \" \"]\n"
    "READ 11, B\n"
    "HSEROUT [DEC B, 10]\n"
    "END\n";

TEST(RunIo, HseroutModifiersAndEepromOnEachDevice) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    for (const QString &dev : velctest::RunDevices()) {
        velctest::TRunOptions o;
        o.Seconds = 0.3;
        o.Baud = 9600;
        EXPECT_EQ(velctest::CompileAndRun(QString::fromLatin1(kOutProgram), dev, o),
                  QStringLiteral("W=1234,34,001234,4D2,D2,$04D2,101,0101,%101,-5,65531,abc,***"
                                 "\r\n200 6\n"))
            << dev.toStdString();
    }
}

// STR with a count held in a variable: at most the array's size goes out or comes
// in (a bigger count is cut to it, 0 moves nothing); a WORD array sends its elements'
// low bytes and takes each byte received zero-extended. The arrays sit in the part's
// last bank (BANK_HI) and in bank 0.
const char *const kStrOut = "DEFINE HSER_BAUD 9600\n"
                            "A VAR BYTE[5] BANK_HI\n"
                            "W VAR WORD[3]\n"
                            "N VAR WORD\n"
                            "I VAR BYTE\n"
                            "FOR I = 0 TO 4\n"
                            "  A[I] = \"a\" + I\n"
                            "NEXT\n"
                            "W[0] = $141\n"
                            "W[1] = $242\n"
                            "W[2] = $343\n"
                            "FOR I = 0 TO 6\n"
                            "  LOOKUP2 I, [0, 1, 3, 5, 6, 300, 65535], N\n"
                            "  HSEROUT [\"<\", STR A\\N, \">\"]\n"
                            "NEXT\n"
                            "N = 2\n"
                            "HSEROUT [STR W\\N, \" \", STR W\\N + 1, 13, 10]\n"
                            "END\n";

// Received in order: "xyz" into A; nothing for 0; 300 cut to B's 5 ("12345"), the
// "6" after it into X; C up to the end character "." ("pq", the "." not stored),
// "!" into Y; "QR" into W[0], W[1] (high bytes cleared, W[2] kept); then "Z" into
// A[0] and the time-out. (All is received before anything is sent.)
const char *const kStrIn =
    "DEFINE HSER_BAUD 9600\n"
    "A VAR BYTE[5] BANK_HI\n"
    "B VAR BYTE[5]\n"
    "C VAR BYTE[5]\n"
    "W VAR WORD[3]\n"
    "N VAR WORD\n"
    "X VAR BYTE\n"
    "Y VAR BYTE\n"
    "FOR X = 0 TO 4\n"
    "  A[X] = \"-\"\n"
    "  B[X] = \"-\"\n"
    "  C[X] = \"-\"\n"
    "NEXT\n"
    "W[0] = $FFFF\n"
    "W[1] = $FFFF\n"
    "W[2] = $343\n"
    "N = 3\n"
    "HSERIN [STR A\\N]\n"
    "N = 0\n"
    "HSERIN [STR B\\N]\n"
    "N = 300\n"
    "HSERIN [STR B\\N]\n"
    "HSERIN [X]\n"
    "N = 4\n"
    "HSERIN [STR C\\N\\\".\"]\n"
    "HSERIN [Y]\n"
    "N = 2\n"
    "HSERIN [STR W\\N]\n"
    "N = 3\n"
    "HSERIN 100, Late, [STR A\\N]\n"
    "HSEROUT [\"no\", 13, 10]\n"
    "END\n"
    "Late:\n"
    "HSEROUT [STR A, \" \", STR B, X, \" \", STR C, Y, \" \", HEX W[0], \" \", "
    "HEX W[1], \" \", HEX W[2], 13, 10]\n"
    "END\n";

TEST(RunIo, StrWithAVariableCountOnEachDevice) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const QStringList lastBank = {"BANK2", "BANK3", "BANK12", "BANK5"};
    for (int i = 0; i < velctest::RunDevices().size(); ++i) {
        const QString dev = velctest::RunDevices()[i];
        velctest::TRunOptions o;
        o.Seconds = 0.5;
        o.Baud = 9600;
        // Counts 0, 1, 3, 5, 6, 300, 65535 of a 5-byte array; then 2 and 3 of W's low bytes.
        EXPECT_EQ(velctest::CompileAndRun(
                      QString::fromLatin1(kStrOut).replace("BANK_HI", lastBank[i]), dev, o),
                  QStringLiteral("<><a><abc><abcde><abcde><abcde><abcde>AB ABC\r\n"))
            << dev.toStdString();
        o.Input = QStringLiteral("xyz123456pq.!QRZ");
        EXPECT_EQ(velctest::CompileAndRun(
                      QString::fromLatin1(kStrIn).replace("BANK_HI", lastBank[i]), dev, o),
                  QStringLiteral("Zyz-- 123456 pq---! 51 52 343\r\n"))
            << dev.toStdString();
    }
}

// HSERIN fed from the test: a number after characters that are no digits, WAIT for
// a text, a hex number ended by "!", then nothing more: the time-out label. (All is
// received before anything is sent: the receiver holds two bytes only.)
const char *const kInProgram = "DEFINE OSC 20\n"
                               "DEFINE HSER_BAUD 9600\n"
                               "W VAR WORD\n"
                               "B VAR BYTE\n"
                               "C VAR BYTE\n"
                               "HSERIN [DEC W]\n"
                               "HSERIN 100, Late, [WAIT(\"go\"), HEX B]\n"
                               "HSERIN 20, Late, [C]\n"
                               "HSEROUT [\"no\", 10]\n"
                               "END\n"
                               "Late:\n"
                               "HSEROUT [DEC W + 1, \",\", DEC B, \",T\", 10]\n"
                               "END\n";

TEST(RunIo, HserinFedFromTheTestOnEachDevice) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    for (const QString &dev : velctest::RunDevices()) {
        velctest::TRunOptions o;
        o.Seconds = 0.5;
        o.Baud = 9600;
        o.Input = QStringLiteral("x41;ggo1F!");
        EXPECT_EQ(velctest::CompileAndRun(QString::fromLatin1(kInProgram), dev, o),
                  QStringLiteral("42,31,T\n"))
            << dev.toStdString();
    }
}

} // namespace
