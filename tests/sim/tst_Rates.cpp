// The shipped monitors on gpsim: a program with no HSER statement leaves the
// UART at the monitor's own setting, which must be the rate the IDE opens the
// port at for the program's oscillator.
#include "SimTestUtil.h"

using namespace velmar;

using namespace simtest;
using namespace quillpad;

namespace {

QByteArray BlinkAt(int osc) {
    return QByteArray("' no serial statement: the UART is the monitor's\r\n"
                      "DEFINE OSC ") +
           QByteArray::number(osc) +
           "\r\nLED VAR PORTB.0\r\nTicks VAR BYTE\r\nMain:\r\n    HIGH LED\r\n    PAUSE 1\r\n    "
           "LOW LED\r\n"
           "    Ticks = Ticks + 1\r\n    GOTO Main\r\n";
}

struct RateCase {
    const char *device;
    QList<int> oscillators;
};

class MonitorRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(MonitorRates, IdentificationComesBackAtTheIdesRateForEveryOscillator) {
    if (!HaveGpsim())
        GTEST_SKIP() << "gpsim is not installed: chipsim has no gpsim engine";
    const RateCase c = GetParam();
    const QString device = QString::fromLatin1(c.device);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/rates XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    for (int osc : c.oscillators) {
        SCOPED_TRACE(QStringLiteral("%1 at %2 MHz").arg(device).arg(osc).toStdString());
        // The rate the IDE opens the port at, as it finds it at connect time.
        TICDModel model;
        model.SetBaseFolder(Out());
        ASSERT_EQ(model.Load(device), 0);
        const TOscItem *item = model.Oscillator(osc);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(PortRate(item->baud)) << item->baud;
        const QString prog = dir.path() + QStringLiteral("/blink%1.bas").arg(osc);
        ASSERT_TRUE(WriteFile(prog, BlinkAt(osc)));
        QString messages;
        ASSERT_TRUE(BuildForDebug(prog, device, &messages)) << messages.toStdString();
        const QString base = prog.left(prog.size() - 4);
        Chip chip;
        ASSERT_TRUE(chip.Start({"--monitor", "--engine", "gpsim", "--hex", base + ".hex",
                                "--listing", base + ".lst", "--sym", base + ".sym", "--source",
                                prog, "--device", device, "--fast"}))
            << chip.Errors().toStdString();
        Port port;
        ASSERT_TRUE(port.Open(chip.slave, item->baud));
        port.Send("h");
        EXPECT_EQ(QString::fromLatin1(port.Read(6)), IdCode(prog, device))
            << "host at " << item->baud;
        // One step answers with a program address.
        port.Send("s");
        EXPECT_EQ(port.Read(2).size(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedMonitors, MonitorRates,
                         ::testing::Values(RateCase{"16F628A", {4, 8, 10, 12, 16, 20, 24, 32}},
                                           RateCase{"18F452",
                                                    {4, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64}}),
                         [](const auto &info) { return std::string(info.param.device); });

// The engine frames at the rate the host set, so a host at another rate than
// the chip's UART gets garbage, as on hardware.
TEST(GpsimEngine, AHostAtAnotherRateGetsNoIdentification) {
    if (!HaveGpsim())
        GTEST_SKIP() << "gpsim is not installed: chipsim has no gpsim engine";
    QTemporaryDir dir;
    const QString prog = dir.path() + QStringLiteral("/blink.bas");
    ASSERT_TRUE(WriteFile(prog, BlinkAt(4)));
    QString messages;
    ASSERT_TRUE(BuildForDebug(prog, QStringLiteral("16F628A"), &messages))
        << messages.toStdString();
    Chip chip;
    ASSERT_TRUE(chip.Start({"--monitor", "--engine", "gpsim", "--hex", dir.path() + "/blink.hex",
                            "--source", prog, "--device", "16F628A", "--fast"}))
        << chip.Errors().toStdString();
    Port port;
    ASSERT_TRUE(port.Open(chip.slave, 19200)); // the chip runs 9600
    port.Send("h");
    const QByteArray got = port.ReadQuiet();
    EXPECT_NE(QString::fromLatin1(got), IdCode(prog, QStringLiteral("16F628A")));
}

// A chip that talks while nobody reads: its bytes are lost, as on a wire, and
// the engine still ends when told to (it must not hang on a full line).
TEST(GpsimEngine, EndsWhileNobodyReadsWhatTheChipSends) {
    if (!HaveGpsim())
        GTEST_SKIP() << "gpsim is not installed: chipsim has no gpsim engine";
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(
        dir.path() + "/talk.asm",
        "        list p=16f628a\n        include \"p16f628a.inc\"\n"
        "        __config _INTOSC_OSC_NOCLKOUT & _WDT_OFF & _LVP_OFF & _MCLRE_OFF\n"
        "        org 0\n        bsf STATUS, RP0\n        movlw D'25'\n        movwf SPBRG\n"
        "        movlw B'00100100'\n        movwf TXSTA\n        bcf STATUS, RP0\n"
        "        movlw B'10010000'\n        movwf RCSTA\n"
        "again   btfss PIR1, TXIF\n        goto again\n        movlw 'x'\n        movwf TXREG\n"
        "        goto again\n        end\n"));
    QProcess gpasm;
    gpasm.setWorkingDirectory(dir.path());
    gpasm.start(QStringLiteral("gpasm"), {QStringLiteral("talk.asm")});
    ASSERT_TRUE(gpasm.waitForFinished(30000) && gpasm.exitCode() == 0)
        << gpasm.readAll().toStdString();
    Chip chip;
    ASSERT_TRUE(chip.Start({"--monitor", "--engine", "gpsim", "--hex", dir.path() + "/talk.hex",
                            "--device", "16F628A", "--fast"}))
        << chip.Errors().toStdString();
    // The port opened and set (the chip starts then), and never read.
    Port port;
    ASSERT_TRUE(port.Open(chip.slave, 9600));
    // Long enough unthrottled for far more than the line holds.
    QThread::msleep(3000);
    ASSERT_EQ(chip.proc.state(), QProcess::Running);
    chip.proc.terminate();
    EXPECT_TRUE(chip.proc.waitForFinished(10000));
    EXPECT_EQ(chip.proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(chip.proc.exitCode(), 0);
}

// A board switched on before the host's port is set would send its first
// bytes into a line at another rate; the engine starts the chip only once the
// host has opened and set the port, so a greeting at 4800 baud arrives whole.
TEST(GpsimEngine, TheChipStartsOnceTheHostHasSetThePort) {
    if (!HaveGpsim())
        GTEST_SKIP() << "gpsim is not installed: chipsim has no gpsim engine";
    QTemporaryDir dir;
    // 4 MHz, BRGH = 1: 4e6 / (16 * (51 + 1)) = 4808 baud, within 0.2 % of 4800.
    ASSERT_TRUE(WriteFile(
        dir.path() + "/hello.asm",
        "        list p=16f628a\n        include \"p16f628a.inc\"\n"
        "        __config _INTOSC_OSC_NOCLKOUT & _WDT_OFF & _LVP_OFF & _MCLRE_OFF\n"
        "        cblock 0x20\n        idx\n        endc\n"
        "        org 0\n        bsf STATUS, RP0\n        movlw D'51'\n        movwf SPBRG\n"
        "        movlw B'00100100'\n        movwf TXSTA\n        bcf STATUS, RP0\n"
        "        movlw B'10010000'\n        movwf RCSTA\n        clrf idx\n"
        "next    movf idx, W\n        call text\n        iorlw 0\n        btfsc STATUS, Z\n"
        "        goto done\n"
        "wait    btfss PIR1, TXIF\n        goto wait\n        movwf TXREG\n        incf idx, F\n"
        "        goto next\n"
        "done    goto done\n"
        "text    addwf PCL, F\n        dt \"HELLO 4800\", 0\n        end\n"));
    QProcess gpasm;
    gpasm.setWorkingDirectory(dir.path());
    gpasm.start(QStringLiteral("gpasm"), {QStringLiteral("hello.asm")});
    ASSERT_TRUE(gpasm.waitForFinished(30000) && gpasm.exitCode() == 0)
        << gpasm.readAll().toStdString();
    Chip chip;
    ASSERT_TRUE(chip.Start({"--monitor", "--engine", "gpsim", "--hex", dir.path() + "/hello.hex",
                            "--device", "16F628A"}))
        << chip.Errors().toStdString();
    QThread::msleep(500); // a chip running by now would have sent it all at 9600
    Port port;
    ASSERT_TRUE(port.Open(chip.slave, 4800));
    EXPECT_EQ(port.Read(10, 3000), QByteArray("HELLO 4800"));
}

// chipsim is started by a parent that feeds its control input; when that
// input closes (the parent ended, even by kill -9) every target and engine
// ends promptly instead of running on re-parented to init.
TEST(Chipsim, EndsWhenItsControlInputCloses) {
    QTemporaryDir dir;
    const QString prog = dir.path() + QStringLiteral("/prog.bas");
    ASSERT_TRUE(WriteFile(prog, "X VAR BYTE\r\nMain:\r\nX = X + 1\r\nGOTO Main\r\n"));
    QString messages;
    ASSERT_TRUE(BuildForDebug(prog, QStringLiteral("16F628A"), &messages))
        << messages.toStdString();
    const QString base = dir.path() + QStringLiteral("/prog");
    const QStringList monitor = {"--monitor", "--listing", base + ".lst", "--sym",  base + ".sym",
                                 "--source",  prog,        "--device",    "16F628A"};
    std::vector<QStringList> rows = {{"--bootloader", "--device", "PIC16F877"}, monitor};
    if (HaveGpsim()) {
        rows.push_back({"--bootloader", "--engine", "gpsim", "--device", "PIC18F452"});
        rows.push_back(monitor + QStringList{"--engine", "gpsim", "--hex", base + ".hex"});
    }
    for (const QStringList &args : rows) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Chip chip;
        ASSERT_TRUE(chip.Start(args)) << chip.Errors().toStdString();
        QThread::msleep(300);
        ASSERT_EQ(chip.proc.state(), QProcess::Running); // serving while the input is open
        chip.proc.closeWriteChannel();
        EXPECT_TRUE(chip.proc.waitForFinished(3000)) << "still running";
        EXPECT_EQ(chip.proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(chip.proc.exitCode(), 0) << chip.Errors().toStdString();
    }
}

TEST(GpsimEngine, BadBuildOrDeviceIsRefusedWithAMessage) {
    if (!HaveGpsim())
        GTEST_SKIP() << "gpsim is not installed: chipsim has no gpsim engine";
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(dir.path() + "/x.hex", ":00000001FF\n"));
    const struct {
        QStringList args;
        const char *message;
    } cases[] = {
        {{"--hex", dir.path() + "/missing.hex", "--device", "16F628A"}, "cannot be read"},
        {{"--hex", dir.path() + "/x.hex", "--device", "99Z999"}, "gpsim cannot load"},
        {{"--hex", dir.path() + "/x.hex"}, "needs --hex"},
        {{"--hex", dir.path() + "/x.hex", "--device", "16F628A", "--fault", "silent"},
         "behavioural engine"},
    };
    for (const auto &c : cases) {
        QProcess p;
        p.start(Chipsim(), QStringList{"--monitor", "--engine", "gpsim"} + c.args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_NE(p.exitCode(), 0) << c.message;
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << c.message;
        EXPECT_TRUE(p.readAllStandardError().contains(c.message)) << c.message;
    }
}

} // namespace

namespace {

// Assembles the monitor's baud-rate lines with its divisor formula and range
// check as written, at gpasm's default radix; the exit code and the messages.
int AssembleRate(const QString &dir, const QString &osc, const QString &baud,
                 const QStringList &formula, const QString &check, QByteArray &messages) {
    QFile f(dir + "/rate.asm");
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    QStringList lines{"        list p=16f628a", "ICD_OSC  = " + osc, "ICD_BAUD = " + baud};
    lines << formula << check << "        end";
    f.write(lines.join("\n").toLatin1() + "\n");
    f.close();
    QProcess gpasm;
    gpasm.setWorkingDirectory(dir);
    gpasm.setProcessChannelMode(QProcess::MergedChannels);
    gpasm.start(QStringLiteral("gpasm"), {QStringLiteral("rate.asm")});
    if (!gpasm.waitForFinished(30000))
        return -1;
    messages = gpasm.readAll();
    return gpasm.exitCode();
}

} // namespace

TEST(MonitorSources, EveryRateGivesTheDecimalDivisorAndTheRangeCheckFires) {
    for (const char *name : {"16_ICD_PBPX.bas", "18_ICD_PBPX.bas"}) {
        SCOPED_TRACE(name);
        QFile f(QStringLiteral(VELMAR_SOURCE_DIR "/data/Bin/ICD/Monitor/") + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
        QStringList formula;
        QList<std::pair<QString, QString>> rates;
        QString osc;
        for (int i = 0; i < lines.size(); ++i) {
            const QString l = lines[i].trimmed();
            if (l.startsWith(QLatin1String("ICD_OSC")))
                osc = l.section(QLatin1Char('='), 1).trimmed();
            else if (l.startsWith(QLatin1String("ICD_BAUD")))
                rates << std::make_pair(osc, l.section(QLatin1Char('='), 1).trimmed());
            else if (l.startsWith(QLatin1String("ICD_SPBRG_VALUE")))
                for (int j = i; j < lines.size() && formula.size() < 10; ++j) {
                    formula << lines[j];
                    if (lines[j].trimmed() == QLatin1String("endif"))
                        break;
                }
        }
        ASSERT_GE(rates.size(), 8);
        ASSERT_EQ(formula.size(), 4) << formula.join("\n").toStdString();
        QTemporaryDir dir;
        static const QRegularExpression decimal(QStringLiteral("^[Dd]'(\\d+)'$"));
        for (const auto &r : rates) {
            SCOPED_TRACE((r.first + " / " + r.second).toStdString());
            const auto o = decimal.match(r.first), b = decimal.match(r.second);
            ASSERT_TRUE(o.hasMatch() && b.hasMatch()) << "a constant without an explicit radix";
            const qint64 fosc = o.captured(1).toLongLong() * 1000000,
                         baud = b.captured(1).toLongLong();
            const qint64 want = (fosc + 8 * baud) / (16 * baud) - 1;
            QByteArray messages;
            EXPECT_EQ(
                AssembleRate(
                    dir.path(), r.first, r.second, formula,
                    QStringLiteral("  if ICD_SPBRG_VALUE != D'%1'\n    error \"divisor\"\n  endif")
                        .arg(want),
                    messages),
                0)
                << messages.toStdString();
        }
        // A rate too low for the oscillator is refused by the assembler.
        QByteArray messages;
        EXPECT_NE(AssembleRate(dir.path(), "D'64'", "D'1200'", formula, QString(), messages), 0);
        EXPECT_TRUE(messages.contains("baud rate too low")) << messages.toStdString();
    }
}
