// I/O statements compiled by velc and run on gpsim (chipsim --run), on the four
// parts of the end-to-end rows. Expected transcripts worked out by hand.
#include "VelcTestUtil.h"
#include "cAssembler.h"
#include <QRegularExpression>
#include <map>
#include <vector>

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

// The bytes of an Intel hex file by their byte address (extended linear addresses
// followed); empty when a line is not a record.
std::map<quint32, quint8> HexBytes(const QByteArray &text) {
    std::map<quint32, quint8> bytes;
    quint32 upper = 0;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray l = raw.trimmed();
        if (l.isEmpty())
            continue;
        const QByteArray rec = QByteArray::fromHex(l.mid(1));
        if (l[0] != ':' || rec.size() < 5 || rec.size() != 5 + quint8(rec[0]))
            return {};
        const quint32 addr = (quint8(rec[1]) << 8) | quint8(rec[2]);
        if (rec[3] == 4)
            upper = ((quint8(rec[4]) << 8) | quint8(rec[5])) << 16;
        else if (rec[3] == 0)
            for (int i = 0; i < quint8(rec[0]); ++i)
                bytes[upper + addr + quint32(i)] = quint8(rec[4 + i]);
    }
    return bytes;
}

// The EEPROM image written into a hex as gpasm left it: runs split into records of
// at most 16 bytes, an extended address record where the image's upper address
// differs from the last one, the end record last, the file's line ends kept; a hex
// without an end record, or with bytes of its own where the image goes, refused and
// left as it was.
TEST(RunIo, EepromImageRecordsInTheHex) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.hex"));
    std::map<int, int> image;
    for (int i = 0; i < 10; ++i)
        image[3 + i] = 0xA0 + i; // locations 3..12
    image[40] = 0x55;
    QString error;

    // 14-bit: two bytes a location from 0x4200; gpasm's own extended record and a
    // configuration word at 0x400E.
    const QByteArray hex14 = ":020000040000FA\r\n:02400E00723FFF\r\n:00000001FF\r\n";
    ASSERT_TRUE(velctest::WriteFile(path, hex14));
    ASSERT_TRUE(velc::AddEepromImage(path, image, 0x4200, 2, error)) << error.toStdString();
    QByteArray text = velctest::ReadFile(path);
    EXPECT_TRUE(text.startsWith(hex14.left(hex14.size() - 13))) << text.constData();
    EXPECT_TRUE(text.endsWith("\r\n:00000001FF\r\n")) << text.constData();
    EXPECT_EQ(text.count("\r\n"), text.count('\n')) << text.constData();
    for (const QByteArray &l : text.split('\n')) {
        if (l.size() > 3) {
            EXPECT_LE(QByteArray::fromHex(l.mid(1, 2)).at(0), 16) << l.constData();
        }
    }
    std::map<quint32, quint8> want = {{0x400E, 0x72}, {0x400F, 0x3F}};
    for (const auto &[loc, v] : image) {
        want[0x4200 + quint32(loc) * 2] = quint8(v);
        want[0x4200 + quint32(loc) * 2 + 1] = 0;
    }
    EXPECT_EQ(HexBytes(text), want);

    // PIC18: one byte a location from 0xF00000, after the configuration bytes'
    // extended record (0x0030): a record of its own for 0x00F0.
    const QByteArray hex18 = ":020000040030CA\n:0100000022DD\n:00000001FF\n";
    ASSERT_TRUE(velctest::WriteFile(path, hex18));
    ASSERT_TRUE(velc::AddEepromImage(path, image, 0xF00000, 1, error)) << error.toStdString();
    text = velctest::ReadFile(path);
    EXPECT_TRUE(text.contains(":0200000400F00A\n")) << text.constData();
    EXPECT_FALSE(text.contains('\r'));
    want = {{0x300000, 0x22}};
    for (const auto &[loc, v] : image)
        want[0xF00000 + quint32(loc)] = quint8(v);
    EXPECT_EQ(HexBytes(text), want);

    // refused: no end record; a byte of the program's own at location 12 (0x4218)
    for (const QByteArray &bad : {QByteArray(":020000040000FA\n:02400E00723FFF\n"),
                                  QByteArray(":024218000100A3\n:00000001FF\n")}) {
        ASSERT_TRUE(velctest::WriteFile(path, bad));
        error.clear();
        EXPECT_FALSE(velc::AddEepromImage(path, image, 0x4200, 2, error)) << bad.constData();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(velctest::ReadFile(path), bad);
    }
}

// DATA and EEPROM: a location, strings, WORD (low byte first), a run that goes on
// after the last location, and a labelled DATA whose name is its first location.
// Laid out by hand: 5: 10, 20, "A", "B", 1000 = $03E8 -> E8 03; 12: 1, 2, 3; 15: 4;
// 16: $1234 -> 34 12 (Tab = 16); 11 is left alone.
const char *const kDataProgram = "DEFINE OSC 20\n"
                                 "DEFINE HSER_BAUD 9600\n"
                                 "I VAR BYTE\n"
                                 "B VAR BYTE\n"
                                 "W VAR WORD\n"
                                 "DATA @5, 10, 20, \"AB\", WORD 1000\n"
                                 "EEPROM 12, [1, 2, 3]\n"
                                 "EEPROM [4]\n"
                                 "Tab DATA WORD $1234\n"
                                 "FOR I = 5 TO 17\n"
                                 "  IF I <> 11 THEN\n"
                                 "    READ I, B\n"
                                 "    HSEROUT [DEC B, \",\"]\n"
                                 "  ENDIF\n"
                                 "NEXT\n"
                                 "READ Tab, WORD W\n"
                                 "HSEROUT [DEC Tab, \":\", HEX W, 10]\n"
                                 "END\n";

TEST(RunIo, DataAndEepromLandInTheHexAndReadBack) {
    const std::map<int, int> expected = {{5, 10},   {6, 20}, {7, 0x41},  {8, 0x42},
                                         {9, 0xE8}, {10, 3}, {12, 1},    {13, 2},
                                         {14, 3},   {15, 4}, {16, 0x34}, {17, 0x12}};
    // Where location 0 is in the hex (byte address) and how far apart locations are:
    // 14-bit parts keep one byte per program word.
    const struct {
        const char *device;
        quint32 base;
        quint32 stride;
    } parts[] = {{"16F628A", 0x4200, 2},
                 {"16F877A", 0x4200, 2},
                 {"16F1825", 0x1E000, 2},
                 {"18F452", 0xF00000, 1}};
    for (const auto &p : parts) {
        const velctest::TCompiled c =
            velctest::Compile(QString::fromLatin1(kDataProgram), QString::fromLatin1(p.device));
        ASSERT_EQ(c.ExitCode, 0) << p.device << "\n" << c.Output.toStdString();
        const std::map<quint32, quint8> hex = HexBytes(velctest::ReadFile(c.Hex));
        ASSERT_FALSE(hex.empty()) << p.device;
        std::map<quint32, quint8> image;
        for (auto it = hex.lower_bound(p.base); it != hex.end() && it->first < p.base + 0x400; ++it)
            image.insert(*it);
        std::map<quint32, quint8> want;
        for (const auto &[at, v] : expected) {
            want[p.base + quint32(at) * p.stride] = quint8(v);
            if (p.stride == 2)
                want[p.base + quint32(at) * 2 + 1] = 0;
        }
        EXPECT_EQ(image, want) << p.device;
        if (!velctest::ChipsimRuns())
            continue;
        velctest::TRunOptions o;
        o.Seconds = 0.3;
        o.Baud = 9600;
        // The hex as a programmer takes it: chipsim puts the EEPROM bytes where the chip has them.
        const velctest::TRunResult r = velctest::Run(c, o);
        EXPECT_EQ(r.ExitCode, 0) << r.Errors.toStdString();
        EXPECT_EQ(r.Transcript, QStringLiteral("10,20,65,66,232,3,1,2,3,4,52,18,16:1234\n"))
            << p.device;
    }
}

// DATA past the part's data EEPROM (128 bytes on the 16F628A, 256 on the others),
// a location written twice, and a part without data EEPROM: errors naming them.
TEST(RunIo, DataErrors) {
    const struct {
        const char *device;
        const char *program;
        const char *message;
    } rows[] = {
        {"16F628A", "DATA @126, 1, 2, 3\n", "DATA bytes go beyond the data EEPROM of 16F628A (128"},
        {"16F628A", "DATA @126, 1, 2\n", nullptr},
        {"16F877A", "EEPROM 250, [\"abcdef\", 0]\n",
         "EEPROM bytes go beyond the data EEPROM of 16F877A (256"},
        {"18F452", "DATA @255, WORD 1\n", "DATA bytes go beyond the data EEPROM of 18F452 (256"},
        {"16F1825", "DATA @255, 1\nDATA 2\n", "DATA bytes go beyond the data EEPROM of 16F1825"},
        {"16F628A", "DATA @4, 1, 2\nEEPROM 5, [3]\n", "EEPROM writes data EEPROM location 5 a "},
        {"16F628A", "N VAR BYTE\nDATA @N, 1\n", "The location must be a constant"},
        {"16F73", "DATA 1\n", "DATA needs data EEPROM, and 16F73 has none"},
    };
    for (const auto &row : rows) {
        const velctest::TCompiled c =
            velctest::Compile(QString::fromLatin1(row.program) + QStringLiteral("END\n"),
                              QString::fromLatin1(row.device));
        if (!row.message) {
            EXPECT_EQ(c.ExitCode, 0) << row.program << c.Output.toStdString();
            continue;
        }
        EXPECT_NE(c.ExitCode, 0) << row.program;
        EXPECT_TRUE(c.Output.contains(QLatin1String(row.message)))
            << row.program << c.Output.toStdString();
        EXPECT_FALSE(QFile::exists(c.Hex)) << row.program;
    }
}

// The cycles of one port's changes chipsim logged ("<cycle> PORTC 0x01" lines).
std::vector<long long> PortCycles(const QString &log, const QString &port) {
    std::vector<long long> cycles;
    const QRegularExpression re(QStringLiteral("^(\\d+) %1 0x[0-9A-Fa-f]+$").arg(port));
    for (const QString &l : log.split(QLatin1Char('\n'))) {
        const auto m = re.match(l.trimmed());
        if (m.hasMatch())
            cycles.push_back(m.captured(1).toLongLong());
    }
    return cycles;
}

// PAUSE and PAUSEUS measured on gpsim: the program flips PORTB around each delay,
// and the port log's cycle numbers give the time between. The first two flips have
// no delay between them: their distance is the flip itself, taken off the others.
// Wanted: n ms or n us in instruction cycles (OSC / 4 per us), within 1 % (PAUSEUS:
// 1 % plus the minimum documented for the oscillator: 96 us at 4 MHz, 48 at 8, 24 at
// 20, 10 at 48; the argument's load, ~4 cycles, is allowed on top).
TEST(RunIo, PauseAndPauseUsTimedOnGpsim) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const struct {
        const char *device;
        int osc;
        double minimumUs;
    } setups[] = {{"16F628A", 4, 96}, {"16F628A", 20, 24}, {"16F877A", 8, 48}, {"16F877A", 20, 24},
                  {"18F452", 4, 96},  {"18F452", 8, 48},   {"18F452", 20, 24}, {"18F4550", 48, 10}};
    const struct {
        bool us;
        long long n;
    } delays[] = {{false, 1}, {false, 10}, {false, 100}, {false, 1000},
                  {true, 10}, {true, 100}, {true, 1000}, {true, 50000}};
    for (const auto &su : setups) {
        QString program = QStringLiteral("DEFINE OSC %1\nTRISB = 0\nPORTB = 0\nPORTB = 1\n"
                                         "PORTB = 0\n")
                              .arg(su.osc);
        int level = 0;
        for (const auto &d : delays) {
            program += QStringLiteral("%1 %2\nPORTB = %3\n")
                           .arg(d.us ? QStringLiteral("PAUSEUS") : QStringLiteral("PAUSE"))
                           .arg(d.n)
                           .arg(level = 1 - level);
        }
        program += QStringLiteral("END\n");
        const velctest::TCompiled c = velctest::Compile(program, QString::fromLatin1(su.device));
        ASSERT_EQ(c.ExitCode, 0) << su.device << c.Output.toStdString();
        velctest::TRunOptions o;
        o.Ports = true;
        o.Cycles = (long long)(1.3 * su.osc / 4.0 * 1e6);
        const velctest::TRunResult r = velctest::Run(c, o);
        EXPECT_EQ(r.ExitCode, 0) << su.device << r.Errors.toStdString();
        std::vector<long long> t = PortCycles(r.Errors, QStringLiteral("PORTB"));
        if (!t.empty() && t.size() % 2 == 1)
            t.erase(t.begin()); // the pins' first level when TRIS makes them outputs
        ASSERT_EQ(t.size(), std::size(delays) + 2) << su.device << r.Errors.toStdString();
        const double flip = double(t[1] - t[0]);
        const double perUs = su.osc / 4.0;
        for (size_t i = 0; i < std::size(delays); ++i) {
            const double measured = double(t[i + 2] - t[i + 1]) - flip;
            const double want = double(delays[i].n) * perUs * (delays[i].us ? 1.0 : 1000.0);
            const double slack = want * 0.01 + (delays[i].us ? su.minimumUs * perUs : 0) + 4;
            EXPECT_NEAR(measured, want, slack)
                << su.device << " at " << su.osc << " MHz, "
                << (delays[i].us ? "PAUSEUS " : "PAUSE ") << delays[i].n;
        }
    }
}

// NAP on gpsim: the program flips a pin around each NAP and goes on after it. The
// watchdog's nominal period from the data sheets: 18 ms on the 16F628A/16F877A
// (OPTION prescaler 1:2^n), 512 periods of the 31 kHz oscillator = 16.5 ms on the
// 16F1825 (WDTPS 1:512 x 2^n); gpsim's model is allowed 5 % from them. A PAUSE
// between the naps (gpsim times a nap that follows another at once on the 16F1825
// short by 8).
TEST(RunIo, NapSleepsForTheWatchdogsPeriod) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const struct {
        const char *device;
        const char *port;
        const char *config;
        double periodMs;
        std::vector<int> naps;
    } rows[] = {{"16F628A", "PORTB", "@ DEVICE WDT_ON", 18, {0, 3, 7}},
                {"16F877A", "PORTB", "@ DEVICE WDT_ON", 18, {1, 4}},
                {"16F1825", "PORTC", "@ DEVICE WDT_ON", 16.5, {0, 3, 7}},
                {"16F1825", "PORTC", "@ DEVICE WDTE_SWDTEN", 16.5, {2, 5}}};
    for (const auto &row : rows) {
        const QString port = QString::fromLatin1(row.port);
        QString program = QString::fromLatin1(row.config) +
                          QStringLiteral("\nN VAR BYTE\nTRIS%1 = 0\n").arg(port.right(1));
        // the period as a constant, then from a variable, by turns
        for (size_t i = 0; i < row.naps.size(); ++i)
            program += (i % 2 ? QStringLiteral("N = %2\n%1 = 1\nNAP N\n")
                              : QStringLiteral("%1 = 1\nNAP %2\n"))
                           .arg(port)
                           .arg(row.naps[i]) +
                       QStringLiteral("%1 = 0\nPAUSE 10\n").arg(port);
        program += QStringLiteral("END\n");
        const velctest::TCompiled c = velctest::Compile(program, QString::fromLatin1(row.device));
        ASSERT_EQ(c.ExitCode, 0) << row.device << c.Output.toStdString();
        velctest::TRunOptions o;
        o.Ports = true;
        o.Seconds = 3;
        const velctest::TRunResult r = velctest::Run(c, o);
        // with the watchdog on, END's SLEEP wakes again and the run ends at its limit
        EXPECT_TRUE(r.ExitCode == 0 || r.ExitCode == 3) << r.Errors.toStdString();
        std::vector<long long> t = PortCycles(r.Errors, port);
        if (!t.empty() && t.size() % 2 == 1)
            t.erase(t.begin()); // the pins' first level when TRIS makes them outputs
        ASSERT_EQ(t.size(), 2 * row.naps.size()) << row.device << r.Errors.toStdString();
        for (size_t i = 0; i < row.naps.size(); ++i) {
            const double want = row.periodMs * 1000.0 * double(1 << row.naps[i]); // 4 MHz
            EXPECT_NEAR(double(t[2 * i + 1] - t[2 * i]), want, want * 0.05)
                << row.device << " " << row.config << ", NAP " << row.naps[i];
        }
    }
}

// NAP on a PIC18 (18F452, 18 ms x postscaler nominal) with the watchdog on in the
// configuration: SLEEP k times, k = max(1, round(18 ms x 2^n / period)). 1:1 (18 ms):
// k = 1, 8, 128 for n = 0, 3, 7; 1:16 (288 ms): k = 1, 2 for n = 0, 5. gpsim 0.31
// times this part's watchdog at 256 x 18 ms x N when the hex sets the postscaler to
// 1:N (a plain SLEEP under _WDT_ON_2H & _WDTPS_1_2H wakes after 4.608 s, under 1:8
// after 36.864 s): the expected cycles are k times that. (gpsim 0.31 does not let
// SWDTEN turn on a watchdog that the configuration leaves off, so that case is not
// run here.)
TEST(RunIo, NapOnPic18SleepsTheWatchdogPeriodRepeated) {
    if (!velctest::ChipsimRuns())
        GTEST_SKIP() << "chipsim --run not in this build";
    const struct {
        const char *config;
        double gpsimPeriodMs;
        std::vector<int> naps;
        std::vector<int> sleeps;
    } rows[] = {{"#CONFIG\n    __config _CONFIG2H, _WDT_ON_2H & _WDTPS_16_2H\n#ENDCONFIG\n",
                 73728,
                 {0, 5},
                 {1, 2}},
                {"#CONFIG\n    __config _CONFIG2H, _WDT_ON_2H & _WDTPS_1_2H\n#ENDCONFIG\n",
                 4608,
                 {0, 3, 7},
                 {1, 8, 128}}};
    for (const auto &row : rows) {
        QString program =
            QString::fromLatin1(row.config) + QStringLiteral("N VAR BYTE\nTRISB = 0\n");
        double total = 0;
        for (size_t i = 0; i < row.naps.size(); ++i) {
            program += (i % 2 ? QStringLiteral("N = %1\nPORTB = 1\nNAP N\n")
                              : QStringLiteral("PORTB = 1\nNAP %1\n"))
                           .arg(row.naps[i]) +
                       QStringLiteral("PORTB = 0\nPAUSE 10\n");
            total += row.gpsimPeriodMs * row.sleeps[i] + 10;
        }
        program += QStringLiteral("END\n");
        const velctest::TCompiled c = velctest::Compile(program, QStringLiteral("18F452"));
        ASSERT_EQ(c.ExitCode, 0) << c.Output.toStdString();
        velctest::TRunOptions o;
        o.Ports = true;
        o.Seconds = total / 1000.0 * 1.08;
        const velctest::TRunResult r = velctest::Run(c, o);
        EXPECT_TRUE(r.ExitCode == 0 || r.ExitCode == 3) << r.Errors.toStdString();
        std::vector<long long> t = PortCycles(r.Errors, QStringLiteral("PORTB"));
        if (!t.empty() && t.size() % 2 == 1)
            t.erase(t.begin()); // the pins' first level when TRIS makes them outputs
        ASSERT_EQ(t.size(), 2 * row.naps.size()) << row.config << r.Errors.toStdString();
        for (size_t i = 0; i < row.naps.size(); ++i) {
            const double want = row.gpsimPeriodMs * 1000.0 * row.sleeps[i]; // 4 MHz
            EXPECT_NEAR(double(t[2 * i + 1] - t[2 * i]), want, want * 0.05)
                << row.config << " NAP " << row.naps[i];
        }
    }
}

// The SLEEP counts velc puts in the program for each NAP period, from the postscaler
// of the configuration as assembled and the part's base period (18 ms on the 18F452,
// 4 ms on the 18F4550), worked out by hand; SWDTEN is used where the configuration
// leaves the watchdog off.
TEST(RunIo, NapCountsFollowThePic18Configuration) {
    const struct {
        const char *device;
        const char *config;
        const char *soft;
        std::vector<int> sleeps;
    } rows[] = {
        // 18 x 2^n / 72: 0.25, 0.5, 1, 2 ... 32
        {"18F452", "_WDT_OFF_2H & _WDTPS_4_2H", "1", {1, 1, 1, 2, 4, 8, 16, 32}},
        // 18 x 2^n / 4: 4.5, 9, 18 ... 576
        {"18F4550", "_WDT_OFF_2H & _WDTPS_1_2H", "1", {5, 9, 18, 36, 72, 144, 288, 576}},
        // 18 x 2^n / 128: 0.14 ... 18
        {"18F4550", "_WDT_ON_2H & _WDTPS_32_2H", "0", {1, 1, 1, 1, 2, 5, 9, 18}},
    };
    for (const auto &row : rows) {
        const velctest::TCompiled c = velctest::Compile(
            QStringLiteral("#CONFIG\n    __config _CONFIG2H, %1\n#ENDCONFIG\nNAP 1\nEND\n")
                .arg(QLatin1String(row.config)),
            QString::fromLatin1(row.device));
        ASSERT_EQ(c.ExitCode, 0) << row.device << c.Output.toStdString();
        QFile f(c.AsmFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.AsmFile.toStdString();
        const QString a = QString::fromLatin1(f.readAll());
        EXPECT_TRUE(a.contains(QStringLiteral("V?NapSoft\tequ %1\n").arg(QLatin1String(row.soft))))
            << row.device << " " << row.config;
        for (int n = 0; n < 8; ++n)
            EXPECT_TRUE(a.contains(
                QStringLiteral("V?NapK%1\tequ 0x%2\n").arg(n).arg(row.sleeps[size_t(n)], 0, 16)))
                << row.device << " " << row.config << ", NAP " << n;
    }
}

// NAP where it cannot work: the watchdog off (and not to be turned on by software),
// off while the part sleeps, a period out of range, a PIC18 whose watchdog base
// period velc does not know.
TEST(RunIo, NapErrors) {
    const struct {
        const char *device;
        const char *program;
        const char *message;
    } rows[] = {
        {"16F628A", "NAP 2\n",
         "NAP needs the watchdog timer, and the configuration of 16F628A "
         "turns it off"},
        {"16F877A", "@ DEVICE WDT_OFF\nNAP 2\n", "configuration of 16F877A turns it off"},
        {"16F1825", "NAP 2\n", "configuration of 16F1825 turns it off"},
        {"16F1825", "@ DEVICE WDTE_NSLEEP\nNAP 1\n", "turns it off while the part sleeps"},
        {"16F628A", "@ DEVICE WDT_ON\nNAP 8\n", "NAP period 8 is not from 0 to 7"},
        {"18F4620", "NAP 1\n",
         "NAP is not supported yet by velc on this device: the base period of its "
         "watchdog is not known to velc"},
    };
    for (const auto &row : rows) {
        const velctest::TCompiled c =
            velctest::Compile(QString::fromLatin1(row.program) + QStringLiteral("END\n"),
                              QString::fromLatin1(row.device));
        EXPECT_NE(c.ExitCode, 0) << row.program;
        EXPECT_TRUE(c.Output.contains(QLatin1String(row.message)))
            << row.device << " " << row.program << c.Output.toStdString();
        EXPECT_FALSE(QFile::exists(c.Hex)) << row.program;
    }
}

} // namespace
