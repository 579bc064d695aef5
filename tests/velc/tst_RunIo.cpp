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
