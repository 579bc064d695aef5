// LCDOUT on gpsim: the port writes of a velc-built program played through an
// HD44780 model (cHd44780Decoder), for each core, 4-bit and 8-bit wiring, 4 and
// 20 MHz. The expected texts are worked out by hand: "junk" written first, then
// $FE,1 clears it, "Hello" on line 1, $FE,$C0 moves to line 2 (DDRAM $40) where the
// number goes in decimal without leading zeros.
#include "VelcTestUtil.h"
#include "cHd44780Decoder.h"

#include <QRegularExpression>
#include <vector>

namespace {

std::vector<chiprun::TPortChange> PortLog(const QString &stderrText) {
    QByteArray lines;
    static const QRegularExpression portLine(QStringLiteral("^\\d+ PORT[A-Z] 0x[0-9A-Fa-f]+$"));
    for (const QString &l : stderrText.split(QLatin1Char('\n'))) {
        if (portLine.match(l.trimmed()).hasMatch())
            lines += l.trimmed().toLatin1() + '\n';
    }
    std::vector<chiprun::TPortChange> out;
    EXPECT_TRUE(chiprun::ParsePortLog(lines, out));
    return out;
}

TEST(RunLcd, HelloAndANumberOnEachCoreAndWiring) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const struct {
        const char *device;
        int osc;
        const char *defines;
        chiprun::TLcdWiring wiring;
        long commandUs, dataUs;
        const char *value;
        const char *line2;
    } rows[] = {
        // data on RA0..RA3 (the comparators' pins: CMCON = 7), E on RB3 (defaults)
        {"16F628A",
         4,
         "DEFINE LCD_RSREG PORTB\nDEFINE LCD_RSBIT 4\n",
         {'A', 0, 4, 'B', 4, 'B', 3, 2, 16},
         2000,
         50,
         "1234",
         "1234"},
        // 8-bit on PORTD, RS and E on PORTE (analog until ADCON1 says otherwise)
        {"16F877A",
         20,
         "DEFINE LCD_DREG PORTD\nDEFINE LCD_BITS 8\nDEFINE LCD_RSREG PORTE\nDEFINE LCD_RSBIT 0\n"
         "DEFINE LCD_EREG PORTE\nDEFINE LCD_EBIT 1\nDEFINE LCD_COMMANDUS 3000\n"
         "DEFINE LCD_DATAUS 100\n",
         {'D', 0, 8, 'E', 0, 'E', 1, 2, 16},
         3000,
         100,
         "65535",
         "65535"},
        {"16F877A",
         4,
         "DEFINE LCD_DREG PORTB\nDEFINE LCD_DBIT 4\nDEFINE LCD_RSREG PORTA\nDEFINE LCD_RSBIT 0\n"
         "DEFINE LCD_EREG PORTA\nDEFINE LCD_EBIT 1\n",
         {'B', 4, 4, 'A', 0, 'A', 1, 2, 16},
         2000,
         50,
         "40000",
         "40000"},
        // ANSELA/ANSELC cleared for the used pins; writes through LATx
        {"16F1825",
         20,
         "DEFINE LCD_DREG PORTC\nDEFINE LCD_RSREG PORTA\nDEFINE LCD_RSBIT 0\n"
         "DEFINE LCD_EREG PORTA\nDEFINE LCD_EBIT 1\n",
         {'C', 0, 4, 'A', 0, 'A', 1, 2, 16},
         2000,
         50,
         "0",
         "0"},
        {"16F1825",
         4,
         "DEFINE LCD_DREG PORTC\nDEFINE LCD_RSREG PORTA\nDEFINE LCD_RSBIT 0\n"
         "DEFINE LCD_EREG PORTA\nDEFINE LCD_EBIT 1\nDEFINE LCD_DATAUS 45\n",
         {'C', 0, 4, 'A', 0, 'A', 1, 2, 16},
         2000,
         45,
         "7",
         "7"},
        {"18F452",
         4,
         "DEFINE LCD_DREG PORTD\nDEFINE LCD_BITS 8\nDEFINE LCD_RSREG PORTA\nDEFINE LCD_RSBIT 0\n"
         "DEFINE LCD_EREG PORTA\nDEFINE LCD_EBIT 1\n",
         {'D', 0, 8, 'A', 0, 'A', 1, 2, 16},
         2000,
         50,
         "7",
         "7"},
        {"18F452",
         20,
         "DEFINE LCD_DREG PORTB\nDEFINE LCD_DBIT 4\nDEFINE LCD_RSREG PORTC\nDEFINE LCD_RSBIT 0\n"
         "DEFINE LCD_EREG PORTC\nDEFINE LCD_EBIT 1\nDEFINE LCD_COMMANDUS 1600\n",
         {'B', 4, 4, 'C', 0, 'C', 1, 2, 16},
         1600,
         50,
         "1000",
         "1000"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.device << " at " << row.osc << " MHz, " << row.wiring.Bits << "-bit");
        const QString program =
            QStringLiteral("DEFINE OSC %1\n%2X VAR WORD\nX = %3\n"
                           "LCDOUT \"junk\"\n"
                           "LCDOUT $FE, 1, \"Hello\"\n"
                           "LCDOUT $FE, $C0, DEC X\nEND\n")
                .arg(row.osc)
                .arg(QString::fromLatin1(row.defines), QString::fromLatin1(row.value));
        const velctest::TCompiled c = velctest::Compile(program, QString::fromLatin1(row.device));
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        velctest::TRunOptions o;
        o.Ports = true;
        o.Seconds = 0.3;
        const velctest::TRunResult r = velctest::Run(c, o);
        ASSERT_EQ(r.ExitCode, 0) << r.Errors.toStdString();
        chiprun::THd44780Decoder d(row.wiring);
        d.Feed(PortLog(r.Errors));
        EXPECT_EQ(d.Line(0), QStringLiteral("Hello"));
        EXPECT_EQ(d.Line(1), QString::fromLatin1(row.line2));
        EXPECT_EQ(d.FourBitMode(), row.wiring.Bits == 4);
        EXPECT_TRUE(d.Unmodelled().isEmpty()) << d.Unmodelled().join(' ').toStdString();
        // the waits, in instruction cycles (OSC / 4 per us), never shorter than asked
        const double perUs = row.osc / 4.0;
        EXPECT_GE(double(d.FirstStrobe()), 15000 * perUs);
        EXPECT_GE(double(d.MinAfterClearHome()), row.commandUs * perUs);
        EXPECT_GE(double(d.MinAfterCommand()), row.commandUs * perUs);
        EXPECT_GE(double(d.MinAfterData()), row.dataUs * perUs);
        // and not more than a few cycles per call longer (the waits are the DEFINEs')
        EXPECT_LE(double(d.MinAfterData()), row.dataUs * perUs + 60);
    }
}

// The number modifiers are HSEROUT's routines with another sink: a program using
// both sends each character to its own place. B = $3C = 60: HSEROUT DEC gives
// "60", HEX2 "3C"; on the display SDEC of -42 gives "-42", IBIN4 "%" and the low
// four bits "1100".
TEST(RunLcd, NumberModifiersShareTheSerialRoutines) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    for (const char *device : {"18F452", "16F877A"}) {
        SCOPED_TRACE(device);
        const QString program = QStringLiteral(
            "DEFINE OSC 20\nDEFINE HSER_BAUD 9600\nDEFINE LCD_DREG PORTB\nDEFINE LCD_DBIT 4\n"
            "DEFINE LCD_RSREG PORTC\nDEFINE LCD_RSBIT 0\nDEFINE LCD_EREG PORTC\n"
            "DEFINE LCD_EBIT 1\nS VAR WORD\nB VAR BYTE\nS = -42\nB = $3C\n"
            "HSEROUT [DEC B, \":\"]\nLCDOUT $FE, 1, SDEC S, \" \", HEX2 B\n"
            "LCDOUT $FE, $C0, IBIN4 B, \"|\"\nHSEROUT [HEX2 B]\nEND\n");
        const velctest::TCompiled c = velctest::Compile(program, QString::fromLatin1(device));
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        velctest::TRunOptions o;
        o.Ports = true;
        o.Baud = 9600;
        o.Seconds = 0.3;
        const velctest::TRunResult r = velctest::Run(c, o);
        ASSERT_EQ(r.ExitCode, 0) << r.Errors.toStdString();
        EXPECT_EQ(r.Transcript, QStringLiteral("60:3C"));
        chiprun::THd44780Decoder d({'B', 4, 4, 'C', 0, 'C', 1, 2, 16});
        d.Feed(PortLog(r.Errors));
        EXPECT_EQ(d.Lines(), (QStringList{QStringLiteral("-42 3C"), QStringLiteral("%1100|")}));
    }
}

// With the watchdog on and its prescaler given to TMR0 (OPTION_REG PSA = 0) the
// 16F628A's watchdog runs out after about 18 ms: the display's 20 ms start-up wait
// and its millisecond waits must clear it, or the chip resets and starts over.
TEST(RunLcd, LongWaitsClearTheWatchdog) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const velctest::TCompiled c = velctest::Compile(
        QStringLiteral("@ DEVICE WDT_ON\nDEFINE LCD_RSREG PORTB\nDEFINE LCD_RSBIT 4\n"
                       "DEFINE LCD_COMMANDUS 30000\nOPTION_REG = $80\n"
                       "LCDOUT $FE, 1, \"Hello\"\nLCDOUT $FE, $C0, \"ok\"\nEND\n"),
        QStringLiteral("16F628A"));
    ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
    velctest::TRunOptions o;
    o.Ports = true;
    o.Seconds = 0.6;
    const velctest::TRunResult r = velctest::Run(c, o);
    chiprun::THd44780Decoder d({'A', 0, 4, 'B', 4, 'B', 3, 2, 16});
    d.Feed(PortLog(r.Errors));
    EXPECT_EQ(d.Lines(), (QStringList{QStringLiteral("Hello"), QStringLiteral("ok")}));
    EXPECT_GE(double(d.MinAfterCommand()), 30000.0);
}

// REP and STR with a count in a variable, as HSEROUT sends them: A holds "ABCD".
// Line 1: REP "*"\3 gives "***", STR A\N with N = 0 nothing between the brackets,
// N = 2 "AB", a WORD count of 300 is cut to the array's four: "|ABCD". Line 2: REP
// with C = 0 gives nothing, REP A[1]\N with N = 2 "BB"; on the 18F452 the program
// has a LONG, so the numbers are 32 bits: SDEC of -70000 is "-70000" (16 bits would
// give "-4464"), SHEX "-11170" (70000 = $11170).
TEST(RunLcd, RepAndStrWithAVariableCount) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const struct {
        const char *device;
        const char *defines;
        chiprun::TLcdWiring wiring;
        const char *longPart;
        const char *line2;
    } rows[] = {
        {"16F628A",
         "DEFINE LCD_RSREG PORTB\nDEFINE LCD_RSBIT 4\n",
         {'A', 0, 4, 'B', 4, 'B', 3, 2, 16},
         "",
         "<BB>"},
        {"16F877A",
         "DEFINE LCD_DREG PORTD\nDEFINE LCD_BITS 8\nDEFINE LCD_RSREG PORTE\nDEFINE LCD_RSBIT 0\n"
         "DEFINE LCD_EREG PORTE\nDEFINE LCD_EBIT 1\n",
         {'D', 0, 8, 'E', 0, 'E', 1, 2, 16},
         "",
         "<BB>"},
        {"16F1825",
         "DEFINE LCD_DREG PORTC\nDEFINE LCD_RSREG PORTA\nDEFINE LCD_RSBIT 0\n"
         "DEFINE LCD_EREG PORTA\nDEFINE LCD_EBIT 1\n",
         {'C', 0, 4, 'A', 0, 'A', 1, 2, 16},
         "",
         "<BB>"},
        {"18F452",
         "DEFINE LCD_DREG PORTB\nDEFINE LCD_DBIT 4\nDEFINE LCD_RSREG PORTC\nDEFINE LCD_RSBIT 0\n"
         "DEFINE LCD_EREG PORTC\nDEFINE LCD_EBIT 1\n",
         {'B', 4, 4, 'C', 0, 'C', 1, 2, 16},
         "L VAR LONG\nL = -70000\nLCDOUT SDEC L, SHEX L\n",
         "<BB>-70000-11170"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.device);
        const QString program =
            QStringLiteral("DEFINE OSC 20\n%1A VAR BYTE[4]\nN VAR BYTE\nC VAR BYTE\nW VAR WORD\n"
                           "A[0] = \"A\"\nA[1] = \"B\"\nA[2] = \"C\"\nA[3] = \"D\"\n"
                           "N = 0\nC = 0\nW = 300\n"
                           "LCDOUT $FE, 1, REP \"*\"\\3, \"[\", STR A\\N, \"]\"\n"
                           "N = 2\nLCDOUT STR A\\N\nLCDOUT \"|\", STR A\\W\n"
                           "LCDOUT $FE, $C0, REP \"-\"\\C, \"<\", REP A[1]\\N, \">\"\n%2END\n")
                .arg(QString::fromLatin1(row.defines), QString::fromLatin1(row.longPart));
        const velctest::TCompiled c = velctest::Compile(program, QString::fromLatin1(row.device));
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        velctest::TRunOptions o;
        o.Ports = true;
        o.Seconds = 0.3;
        const velctest::TRunResult r = velctest::Run(c, o);
        ASSERT_EQ(r.ExitCode, 0) << r.Errors.toStdString();
        chiprun::THd44780Decoder d(row.wiring);
        d.Feed(PortLog(r.Errors));
        EXPECT_EQ(d.Lines(),
                  (QStringList{QStringLiteral("***[]AB|ABCD"), QString::fromLatin1(row.line2)}));
        EXPECT_TRUE(d.Unmodelled().isEmpty()) << d.Unmodelled().join(' ').toStdString();
    }
}

// What velc cannot translate right is an error with the statement's line.
TEST(RunLcd, Errors) {
    const struct {
        const char *device;
        const char *program;
        const char *message;
    } rows[] = {
        {"16F628A", "DEFINE LCD_DBIT 2\n", "DEFINE LCD_DBIT must be 0 or 4"},
        {"16F877A", "DEFINE LCD_DREG PORTD\nDEFINE LCD_BITS 8\nDEFINE LCD_DBIT 4\n",
         "DEFINE LCD_DBIT must be 0 or 4 (0 with LCD_BITS 8): 4"},
        {"16F628A", "DEFINE LCD_BITS 6\n", "DEFINE LCD_BITS must be 4 or 8"},
        {"16F628A", "DEFINE LCD_DREG PORTZ\n", "LCD_DREG PORTZ is not a port of the 16F628A"},
        {"16F1825", "DEFINE LCD_DREG PORTC\n", "LCD_EREG PORTB is not a port of the 16F1825"},
        {"16F1825",
         "DEFINE LCD_DREG PORTC\nDEFINE LCD_BITS 8\nDEFINE LCD_EREG PORTA\nDEFINE LCD_EBIT 1\n",
         "LCD_BITS 8 needs eight pins, and PORTC of the 16F1825 has fewer"},
        {"16F628A", "DEFINE LCD_RSBIT 2\n", "data, RS and E pins must be different pins"},
        {"16F628A", "DEFINE LCD_COMMANDUS soon\n", "DEFINE LCD_COMMANDUS soon is not a number"},
        {"16F628A", "DEFINE LCD_DATAUS 0\n", "DEFINE LCD_DATAUS 0 is not from 1 to 65535"},
        {"16F88", "DEFINE LCD_RSREG PORTB\n", "LCDOUT on a part with an ANSEL register (16F88)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.program);
        const velctest::TCompiled c = velctest::Compile(
            QString::fromLatin1(row.program) + QStringLiteral("B VAR BYTE\nLCDOUT \"x\"\nEND\n"),
            QString::fromLatin1(row.device));
        EXPECT_NE(c.ExitCode, 0);
        EXPECT_TRUE(c.Output.contains(QLatin1String(row.message))) << c.Output.toStdString();
        EXPECT_TRUE(c.Output.contains(
            QStringLiteral("(%1) ERROR").arg(QString::fromLatin1(row.program).count('\n') + 2)))
            << c.Output.toStdString();
    }
    const struct {
        const char *line;
        const char *message;
    } items[] = {
        {"LCDOUT STR A\\5", "STR count 5 is more than the array's 4 elements"},
    };
    for (const auto &row : items) {
        SCOPED_TRACE(row.line);
        const velctest::TCompiled c = velctest::Compile(
            QStringLiteral("DEFINE LCD_RSREG PORTB\nA VAR BYTE[4]\nN VAR BYTE\n%1\nEND\n")
                .arg(QString::fromLatin1(row.line)),
            QStringLiteral("16F628A"));
        EXPECT_NE(c.ExitCode, 0);
        EXPECT_TRUE(c.Output.contains(QLatin1String(row.message))) << c.Output.toStdString();
        EXPECT_TRUE(c.Output.contains(QStringLiteral("(4) ERROR"))) << c.Output.toStdString();
    }
}

} // namespace
