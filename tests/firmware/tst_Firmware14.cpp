// The shipped 14-bit bootloader firmware on gpsim, programmed by the real
// vxloader: program, verify, read and erase agree with the image and with the
// behavioural model; the user's program runs after RUN; a reset in the middle
// of programming does no lasting harm; the firmware never overwrites itself.
#include "FirmwareTestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fwtest;

namespace {

// One shipped part. limit is a word address, and bootSize is passed to the model as --boot-size so
// that the model's limit matches the firmware's.
struct Device {
    const char *name;      // vxloader's and chipsim's name
    const char *processor; // gpasm's
    int limit;             // the firmware's first word
    int bootSize;          // what it reports (limit = flash - size - 16)
    bool erases;           // the family erases rows
};
void PrintTo(const Device &d, std::ostream *os) {
    *os << d.name;
}

// For the 16F877A, bootSize is 0x2000 - 0x1E00 - 16 = 496; for the 16F88 it is 0x1000 - 0x0D80 -
// 16 = 624. Only the 16F88 runs the erase part of the first test.
const Device kDevices[] = {
    {"PIC16F877A", "16f877a", 0x1E00, 0x2000 - 0x1E00 - 16, false},
    {"PIC16F88", "16f88", 0x0D80, 0x1000 - 0x0D80 - 16, true},
};

// A program as the host sees one: a reset jump, an interrupt vector, code,
// a table up in memory ending exactly below the bootloader, EEPROM data.
QByteArray AppSource(const Device &d, int tableWords = 9) {
    // QString::arg fills %1, %2, %3 in turn: the table starts at limit - tableWords and has
    // tableWords words. For example, on the 16F88 with 9 words it starts at org 0xd77 and covers
    // 0xD77..0xD7F, ending at limit - 1.
    return QStringLiteral("        #include <p%3.inc>\n"
                          "        org 0\n"
                          "        nop\n"
                          "        movlw high main\n"
                          "        movwf PCLATH\n"
                          "        goto main\n"
                          "        org 4\n"
                          "        retfie\n"
                          "main    movlw 0x55\n"
                          "        movwf 0x20\n"
                          "        goto main\n"
                          "        org 0x%1\n"
                          "        fill 0x3412, %2\n"
                          "        org 0x2100\n"
                          "        de 'V', 'E', 'L', 0x00, 0x7F\n"
                          "        end\n")
        .arg(d.limit - tableWords, 0, 16)
        .arg(tableWords)
        .arg(QLatin1String(d.processor))
        .toLatin1();
}

// Writes dir/name.asm and assembles it to INHX32. An empty string on a failed write, a time-out or
// a non-zero exit lets callers check isEmpty.
QString Assemble(const QString &dir, const Device &d, const QByteArray &source,
                 const QString &name) {
    const QString asmFile = dir + QLatin1Char('/') + name + QStringLiteral(".asm");
    const QString hex = dir + QLatin1Char('/') + name + QStringLiteral(".hex");
    QFile f(asmFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(source) != source.size())
        return {};
    f.close();
    QProcess p;
    p.start(QStringLiteral("gpasm"),
            {QStringLiteral("-q"), QStringLiteral("-p"), QString::fromLatin1(d.processor),
             QStringLiteral("-a"), QStringLiteral("inhx32"), QStringLiteral("-o"), hex, asmFile});
    // If gpasm cannot be started at all, waitForFinished returns false, so that case fails here
    // too.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return hex;
}

// Each test gets its own temporary folder and its own vxloader settings folder inside it, so
// settings never carry from one test to the next.
class Firmware14 : public ::testing::TestWithParam<Device> {
protected:
    void SetUp() override {
        if (!HaveGpsim())
            GTEST_SKIP() << "gpsim is not installed: chipsim has no gpsim engine";
        ASSERT_TRUE(dir.isValid());
        home = dir.filePath(QStringLiteral("home dir"));
        QDir().mkpath(home);
    }
    bool StartChip(Chip &c) {
        // The chip runs the firmware for the parameter's part on the gpsim engine.
        return c.Start({"--bootloader", "--engine", "gpsim", "--device",
                        QString::fromLatin1(GetParam().name)});
    }
    // Runs vxloader; when it waits for the bootloader (the chip runs the user
    // program), the reset button is pressed.
    int Run(Chip &c, const QStringList &args, QByteArray *err = nullptr,
            QByteArray *out = nullptr) {
        Vx vx;
        // "-com" and the slave path form one argument.
        vx.Start(home, args + QStringList{"-com" + c.slave});
        QByteArray text;
        bool pressed = false;
        QElapsedTimer t;
        t.start();
        // Stderr is gathered for up to 120 s. The reset goes out only once, at the first "waiting
        // up to", so a second request in the same run gets no button press.
        while (vx.proc.state() != QProcess::NotRunning && t.elapsed() < 120000) {
            vx.proc.waitForReadyRead(50);
            text += vx.Err();
            if (!pressed && text.contains("waiting up to")) {
                pressed = true;
                c.Command("reset");
            }
        }
        // If the loop ended on time rather than on exit, Wait allows 5 s more and then kills,
        // returning -1.
        const int rc = vx.Wait(5000);
        // Read again, since stderr written just before the exit can arrive after the loop's last
        // read.
        text += vx.Err();
        if (err)
            *err = text;
        if (out)
            *out = vx.proc.readAllStandardOutput();
        return rc;
    }
    QTemporaryDir dir;
    QString home;
};

TEST_P(Firmware14, ProgramVerifyReadEraseAgreeWithTheImageAndTheModel) {
    const Device d = GetParam();
    const QString hex = Assemble(dir.path(), d, AppSource(d), QStringLiteral("app"));
    ASSERT_FALSE(hex.isEmpty());
    std::map<int, int> code, eeprom;
    HexContent14(hex, code, eeprom);
    // The program alone gives 17 words: 4 of the jump, retfie, 3 of main and 9 of the table.
    ASSERT_GT(code.size(), 15u);
    // std::map is ordered, so rbegin is the highest word the file writes.
    ASSERT_EQ(code.rbegin()->first, d.limit - 1); // the last word below the bootloader

    Chip chip, model;
    ASSERT_TRUE(StartChip(chip)) << chip.proc.readAllStandardError().constData();
    // The model gets the firmware's boot size and speed class so that both chips behave alike
    // toward vxloader.
    ASSERT_TRUE(model.Start({"--bootloader", "--device", QString::fromLatin1(d.name), "--boot-size",
                             QString::number(d.bootSize), "--speed-class", "1"}));
    QByteArray err;
    ASSERT_EQ(Run(chip, {hex}, &err), 0) << err.constData();
    ASSERT_EQ(Run(model, {hex}, &err), 0) << err.constData();

    std::map<int, int> chipCode, chipEe, modelCode, modelEe;
    ASSERT_TRUE(chip.Dump(dir.filePath(QStringLiteral("chip dump.txt")), chipCode, chipEe));
    ASSERT_TRUE(model.Dump(dir.filePath(QStringLiteral("model dump.txt")), modelCode, modelEe));
    // A word missing from the dump counts as 0x3FFF, and a missing EEPROM byte as 0xFF, the values
    // HexContent14 uses for unwritten halves.
    for (const auto &[a, w] : code)
        EXPECT_EQ(chipCode.count(a) ? chipCode.at(a) : 0x3FFF, w) << "word " << a;
    for (const auto &[a, b] : eeprom)
        EXPECT_EQ(chipEe.count(a) ? chipEe.at(a) : 0xFF, b) << "EEPROM " << a;
    // Whole dumps are compared, so words outside the file must agree as well.
    EXPECT_EQ(chipCode, modelCode);
    EXPECT_EQ(chipEe, modelEe);

    // The program runs after programming; every later operation needs the reset.
    EXPECT_EQ(Run(chip, {hex, "-iverify"}, &err), 0) << err.constData();
    QByteArray listing;
    ASSERT_EQ(Run(chip, {hex, "-iread"}, &err, &listing), 0) << err.constData();
    // The read-back listings: "$AAAAA - $LLHH ..." for code, "$AAAA - $LL ..." for EEPROM.
    std::map<int, int> readCode, readEe;
    // Lines that are not address listings (headers, blank lines) fail the "$" or "-" test and are
    // skipped.
    for (const QByteArray &line : listing.split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(' ');
        if (f.size() < 3 || !f[0].startsWith('$') || f[1] != "-")
            continue;
        // Code addresses have five hex digits, so "$" plus five is six characters; EEPROM
        // addresses have four.
        const bool isCode = f[0].size() == 6;
        const int at = f[0].mid(1).toInt(nullptr, 16);
        for (int i = 2; i < f.size(); ++i) {
            const int v = f[i].mid(1).toInt(nullptr, 16);
            if (isCode)
                readCode[at + i - 2] = ((v & 0xFF) << 8) | (v >> 8);
            else
                readEe[at + i - 2] = v;
        }
    }
    // Exactly words 0..limit-1 are read back, none of the bootloader's.
    ASSERT_EQ(int(readCode.size()), d.limit);
    for (int a = 0; a < d.limit; ++a)
        ASSERT_EQ(readCode[a], code.count(a) ? code.at(a) : 0x3FFF) << "read word " << a;
    ASSERT_EQ(readEe.size(), 256u);
    for (int a = 0; a < 256; ++a)
        ASSERT_EQ(readEe[a], eeprom.count(a) ? eeprom.at(a) : 0xFF) << "read EEPROM " << a;
    // Only families that erase rows are checked for erase and reprogram.
    if (!d.erases)
        return;
    EXPECT_EQ(Run(chip, {hex, "-ierase"}, &err), 0) << err.constData();
    // Dump clears both maps first, so reusing chipCode shows only what is left after the erase.
    ASSERT_TRUE(chip.Dump(dir.filePath(QStringLiteral("chip dump.txt")), chipCode, chipEe));
    EXPECT_TRUE(chipCode.empty()) << chipCode.size() << " words left";
    // Erased, the chip waits for the host at reset and is programmed again.
    ASSERT_TRUE(chip.Command("reset"));
    EXPECT_EQ(Run(chip, {hex, "-iprogram"}, &err), 0) << err.constData();
}

TEST_P(Firmware14, NeverOverwritesItself) {
    const Device d = GetParam();
    // A file that reaches into the bootloader is refused with the address error.
    const QString hex =
        Assemble(dir.path(), d, AppSource(d, 9).replace("fill 0x3412, 9", "fill 0x3412, 10"),
                 QStringLiteral("over"));
    ASSERT_FALSE(hex.isEmpty());
    Chip chip;
    ASSERT_TRUE(StartChip(chip));
    QByteArray err;
    EXPECT_EQ(Run(chip, {hex}, &err), 1) << err.constData();
    EXPECT_TRUE(err.contains("Bootloader Code Protect")) << err.constData();
    // Gives "$" and four uppercase hex digits, e.g. "$0D80" for the 16F88.
    EXPECT_TRUE(err.contains(
        QStringLiteral("$%1").arg(d.limit, 4, 16, QLatin1Char('0')).toUpper().toLatin1()))
        << err.constData();

    // Raw commands aimed at the bootloader leave its words and its jump intact.
    // The file was refused before anything was written: the erased chip stays
    // in its bootloader after the reset.
    Port port;
    // The port is opened before the reset so that the firmware's listening window after the reset
    // is not missed.
    ASSERT_TRUE(port.Open(chip.slave));
    ASSERT_TRUE(chip.Command("reset"));
    QThread::msleep(50);
    port.ReadFor(50); // what the TX pin did during the reset
    QByteArray ack;
    // Up to five 0xF0 bytes, 100 ms apart, until the ack byte 0xA0 arrives.
    for (int i = 0; i < 5 && ack != QByteArray(1, char(0xA0)); ++i) {
        port.Send(QByteArray(1, char(0xF0)));
        ack = port.Read(1, 100);
    }
    ASSERT_EQ(ack, QByteArray(1, char(0xA0)));
    auto word = [&](int command, int address) {
        // The address goes low byte first. A reply of A0 8A 00 yields 0x008A; anything but ack
        // plus two bytes yields -1.
        port.Send(QByteArray() + char(command) + char(address & 0xFF) + char(address >> 8));
        const QByteArray r = port.Read(3);
        return r.size() == 3 && uint8_t(r[0]) == 0xA0 ? (uint8_t(r[1]) | uint8_t(r[2]) << 8) : -1;
    };
    // For the 16F877A the third target is 0x1000 - 0x40 + 0x1000 = 0x1FC0, and for the 16F88 it is
    // 0x0FC0. All three lie at or above limit.
    const int targets[] = {d.limit, d.limit + 0x40, 0x1000 - 0x40 + (d.limit & 0x1000)};
    std::map<int, int> before;
    for (int t : targets)
        for (int i = 0; i < 4; ++i)
            before[t + i] = word(0xA4, t + i);
    int vector[4];
    for (int i = 0; i < 4; ++i)
        vector[i] = word(0xA6, i);
    EXPECT_EQ(vector[1], 0x008A); // movwf PCLATH of the bootloader's jump
    for (int t : targets) {
        // Eight zero bytes are sent to each target; the reply is only counted, not compared.
        port.Send(QByteArray() + char(0xA3) + char(t & 0xFF) + char(t >> 8) + QByteArray(8, '\0'));
        EXPECT_EQ(port.Read(9).size(), 9);
        port.Send(QByteArray() + char(0xA5) + char(t & 0xFF) + char(t >> 8));
        EXPECT_EQ(port.Read(1), QByteArray(1, char(0xA0)));
        port.ReadFor(100); // the erase has no reply
    }
    // Row 0 (erased on the 16F88; the words go to the store) and WRITE_VECTOR
    // with zeros: the jump at address 0 stays.
    port.Send(QByteArray() + char(0xA5) + QByteArray(2, '\0'));
    EXPECT_EQ(port.Read(1), QByteArray(1, char(0xA0)));
    port.ReadFor(100);
    port.Send(QByteArray() + char(0xA3) + QByteArray(2, '\0') + QByteArray(8, '\0'));
    EXPECT_EQ(port.Read(9), QByteArray(1, char(0xA0)) + QByteArray(8, '\0'));
    port.Send(QByteArray() + char(0xA7) + QByteArray(2, '\0') + QByteArray(8, '\0'));
    EXPECT_EQ(port.Read(9).size(), 9);
    // A -1 here means the read before the attempts already failed.
    for (const auto &[a, w] : before) {
        EXPECT_NE(w, -1) << a;
        EXPECT_EQ(word(0xA4, a), w) << "word " << a;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(word(0xA6, i), vector[i]) << "jump word " << i;
}

TEST_P(Firmware14, ResetInTheMiddleOfProgrammingLeavesAChipThatProgramsAgain) {
    const Device d = GetParam();
    QByteArray src = AppSource(d);
    // 0x900 extra words, 2304, make programming long enough to cut at 10 %. On the 16F88 the
    // program still ends well below the table at 0xD77.
    src.replace("main    movlw 0x55", "main    fill 0x3055, 0x900\n        movlw 0x55");
    const QString hex = Assemble(dir.path(), d, src, QStringLiteral("big"));
    ASSERT_FALSE(hex.isEmpty());
    Chip chip;
    ASSERT_TRUE(StartChip(chip));
    {
        Vx vx;
        vx.Start(home, {hex, "-com" + chip.slave});
        // Cut once a tenth is written.
        QByteArray text;
        QElapsedTimer t;
        t.start();
        // Matches "] NN%" at the end of a progress line.
        static const QRegularExpression percent(QStringLiteral("\\]\\s+(\\d+)%$"));
        int done = 0;
        while (done < 10 && t.elapsed() < 60000 && vx.proc.state() != QProcess::NotRunning) {
            vx.proc.waitForReadyRead(5);
            text += vx.Err();
            // Only the text after the last carriage return is the line being redrawn now.
            const QString last = QString::fromLatin1(text).section(QLatin1Char('\r'), -1);
            const auto m = percent.match(last.trimmed());
            if (m.hasMatch())
                done = m.captured(1).toInt();
        }
        ASSERT_EQ(vx.proc.state(), QProcess::Running)
            << "programming ended before it could be cut: " << text.constData();
        // Done must stay below 90 %, so the cut really falls in the middle.
        EXPECT_LT(done, 90);
        vx.proc.kill();
        vx.proc.waitForFinished(5000);
    }
    // The chip is reset after the kill so that the next run finds the bootloader.
    ASSERT_TRUE(chip.Command("reset"));
    QByteArray err;
    ASSERT_EQ(Run(chip, {hex}, &err), 0) << err.constData();
    EXPECT_EQ(Run(chip, {hex, "-iverify"}, &err), 0) << err.constData();
    std::map<int, int> code, eeprom, chipCode, chipEe;
    HexContent14(hex, code, eeprom);
    ASSERT_TRUE(chip.Dump(dir.filePath(QStringLiteral("dump.txt")), chipCode, chipEe));
    // The dump after the full reprogram must hold every word of the image.
    for (const auto &[a, w] : code)
        ASSERT_EQ(chipCode.count(a) ? chipCode.at(a) : 0x3FFF, w) << "word " << a;
}

TEST_P(Firmware14, PicBasicProgramRunsAfterRun) {
    const Device d = GetParam();
    const QString bas = dir.filePath(QStringLiteral("hello.bas"));
    QFile f(bas);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("DEFINE OSC 20\r\nDEFINE HSER_BAUD 9600\r\nDEFINE LOADER_USED 1\r\n"
            "Main:\r\nHSEROUT [\"HELLO\"]\r\nPAUSE 20\r\nGOTO Main\r\n");
    f.close();
    QProcess pbp;
    // "-p" plus the name without "PIC", e.g. "16F88". pbpsim is expected to write hello.hex next
    // to hello.bas.
    pbp.start(Out() + QStringLiteral("/pbpsim/pbpsim"),
              {QStringLiteral("-p") + QString::fromLatin1(d.name).mid(3), bas});
    ASSERT_TRUE(pbp.waitForFinished(30000));
    ASSERT_EQ(pbp.exitCode(), 0) << pbp.readAll().constData();
    Chip chip;
    ASSERT_TRUE(StartChip(chip));
    QByteArray err;
    ASSERT_EQ(Run(chip, {dir.filePath(QStringLiteral("hello.hex"))}, &err), 0) << err.constData();
    Port port;
    ASSERT_TRUE(port.Open(chip.slave));
    // The program's own rate, set by HSER_BAUD, not the bootloader's 19200.
    ASSERT_TRUE(port.SetRate(9600));
    const QByteArray seen = port.ReadFor(1500);
    // "HELLOHELLO" needs two messages in a row within 1.5 s, with PAUSE 20 between them.
    EXPECT_TRUE(seen.contains("HELLOHELLO")) << seen.toHex().constData();
}

// The oscillator is a build-time setting: a 4 MHz build stays at 19200 baud
// (speed class 0), a 15 MHz build moves to 115200 (class 8, no rate code).
TEST_P(Firmware14, OtherOscillatorBuildsProgram) {
    const Device d = GetParam();
    const QString hex = Assemble(dir.path(), d, AppSource(d), QStringLiteral("app"));
    ASSERT_FALSE(hex.isEmpty());
    std::map<int, int> code, eeprom;
    HexContent14(hex, code, eeprom);
    // Each build is paired with the speed class its identification must report.
    for (const auto &[mhz, speedClass] : {std::pair{4, 0}, std::pair{15, 8}}) {
        SCOPED_TRACE(mhz);
        const QString fw = dir.filePath(QStringLiteral("fw%1.hex").arg(mhz));
        QProcess gpasm;
        gpasm.start(QStringLiteral("gpasm"),
                    {QStringLiteral("-q"), QStringLiteral("-p"), QString::fromLatin1(d.processor),
                     QStringLiteral("-a"), QStringLiteral("inhx32"), QStringLiteral("-D"),
                     QStringLiteral("OSC_MHZ=%1").arg(mhz), QStringLiteral("-o"), fw,
                     QStringLiteral(VELMAR_SOURCE_DIR "/firmware/bootloader14.asm")});
        ASSERT_TRUE(gpasm.waitForFinished(30000));
        ASSERT_EQ(gpasm.exitCode(), 0) << gpasm.readAll().constData();
        Chip chip;
        // --hex loads the fresh build and --osc runs the chip at that clock.
        ASSERT_TRUE(
            chip.Start({"--bootloader", "--engine", "gpsim", "--device",
                        QString::fromLatin1(d.name), "--hex", fw, "--osc", QString::number(mhz)}));
        Port port;
        ASSERT_TRUE(port.Open(chip.slave));
        port.Send(QByteArray(1, char(0xF1)));
        // ACK, version, device byte, extended code, flash size (3), bootloader size (2), block
        // size.
        const QByteArray id = port.Read(10);
        ASSERT_EQ(id.size(), 10) << id.toHex().constData();
        // The speed class is the high nibble of the third byte.
        EXPECT_EQ(uint8_t(id[2]) >> 4, speedClass);
        QByteArray err;
        ASSERT_EQ(Run(chip, {hex}, &err), 0) << err.constData();
        std::map<int, int> chipCode, chipEe;
        ASSERT_TRUE(chip.Dump(dir.filePath(QStringLiteral("dump.txt")), chipCode, chipEe));
        for (const auto &[a, w] : code)
            EXPECT_EQ(chipCode.count(a) ? chipCode.at(a) : 0x3FFF, w) << "word " << a;
    }
}

// Tests are named after the device, e.g. Shipped/Firmware14.X/PIC16F88.
INSTANTIATE_TEST_SUITE_P(Shipped, Firmware14, ::testing::ValuesIn(kDevices),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

// The gpsim engine refuses what it cannot serve, with a message and exit code 2.
TEST(FirmwareEngine, RefusesWhatItCannotServe) {
    if (!HaveGpsim())
        GTEST_SKIP() << "gpsim is not installed: chipsim has no gpsim engine";
    struct Case {
        QStringList args;
        const char *message;
    };
    // The last case has no --device at all.
    const Case cases[] = {
        {{"--device", "PIC16F84A"}, "no bootloader firmware is built for PIC16F84A"},
        {{"--device", "PIC16F88", "--hex", "/nonexistent/fw.hex"}, "does not exist"},
        {{"--device", "PIC16F88", "--garble"}, "not a switch of the gpsim engine"},
        {{"--device", "PIC16F88", "--osc", "0"}, "--osc takes the oscillator in MHz"},
        {{}, "needs --device"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        p.start(Out() + QStringLiteral("/Bin/chipsim"),
                QStringList{"--bootloader", "--engine", "gpsim"} + c.args);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.readAllStandardError().contains(c.message));
    }
}
