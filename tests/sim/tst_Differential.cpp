// One monitor command script run against both engines of chipsim: the
// behavioural model and the real build on gpsim. The replies must match byte
// for byte (src/sim/README.md lists what made them differ and what was done).
#include "SimTestUtil.h"

using namespace simtest;
using namespace quillpad;

namespace {

struct Program {
    const char *name;
    const char *device;
    const char *source;
    QStringList variables; // dumped after every step
    int steps;
    const char *lastRead = nullptr; // the last variable's reply at the end, worked out by hand
};

QByteArray Crlf(const char *text) {
    return QByteArray(text).replace("\n", "\r\n");
}

// h, r, then steps; after each step every variable's byte through d. A step
// that shows the serial-in marker (255, 254) is stepped into and gets one
// character. Then the
// EEPROM: read erased, written, read back.
QByteArray RunScript(const QStringList &engineArgs, const QString &listing, const Program &p,
                     QString &error) {
    Chip chip;
    if (!chip.Start(engineArgs)) {
        error = QString::fromLocal8Bit(chip.Errors());
        return {};
    }
    Port port;
    if (!port.Open(chip.slave, 9600)) {
        error = QStringLiteral("cannot open ") + chip.slave;
        return {};
    }
    QByteArray log;
    auto command = [&](const QByteArray &c, int n) {
        port.Send(c);
        const QByteArray r = n > 0 ? port.Read(n, 3000) : port.ReadQuiet(400);
        log += "> " + c.toHex() + " < " + r.toHex() + "\n";
        return r;
    };
    command("h", 6);
    command("r", 2);
    for (int s = 0; s < p.steps; ++s) {
        const QByteArray r = command("s", 0);
        if (r.startsWith(QByteArray("\xFF\xFE", 2))) {
            // As the debugger does: step into the input statement, then type.
            command("s", 0);
            command("A", 0);
        }
        for (const QString &v : p.variables) {
            const int a = SymbolAddress(listing, v);
            if (a < 0) {
                error = QStringLiteral("no symbol ") + v;
                return {};
            }
            command(QByteArray("d") + char(a & 0xFF) + char(a & 0xFF) + char(a >> 8), 1);
        }
    }
    // EEPROM through the monitor: an erased page, then a write read back.
    command(QByteArray("d\x00\x07\x80", 4), 8);
    command(QByteArray("w\x80\x03\x37", 4), 1);
    command(QByteArray("d\x03\x03\x80", 4), 1);
    return log;
}

void PrintTo(const Program &p, std::ostream *os) {
    *os << p.name << " on " << p.device;
}

class EnginesAgree : public ::testing::TestWithParam<Program> {};

TEST_P(EnginesAgree, ScriptRepliesMatchByteForByte) {
    if (!HaveGpsim())
        GTEST_SKIP() << "gpsim is not installed: chipsim has no gpsim engine";
    const Program p = GetParam();
    const QString device = QString::fromLatin1(p.device);
    QTemporaryDir dir;
    const QString prog = dir.path() + QStringLiteral("/prog.bas");
    ASSERT_TRUE(WriteFile(prog, Crlf(p.source)));
    QString messages;
    ASSERT_TRUE(BuildForDebug(prog, device, &messages)) << messages.toStdString();
    const QString base = dir.path() + QStringLiteral("/prog");
    const QStringList common = {"--monitor", "--listing", base + ".lst", "--sym", base + ".sym",
                                "--source",  prog,        "--device",    device};
    QString error;
    const QByteArray model = RunScript(common, base + ".lst", p, error);
    ASSERT_FALSE(model.isEmpty()) << error.toStdString();
    const QByteArray gpsim =
        RunScript(QStringList{"--monitor", "--engine", "gpsim", "--hex", base + ".hex", "--fast"} +
                      common.mid(1),
                  base + ".lst", p, error);
    ASSERT_FALSE(gpsim.isEmpty()) << error.toStdString();
    EXPECT_EQ(model, gpsim) << "model:\n"
                            << model.toStdString() << "gpsim:\n"
                            << gpsim.toStdString();
    if (p.lastRead) {
        // The last variable's dump comes before the three EEPROM exchanges.
        const QList<QByteArray> lines = model.trimmed().split('\n');
        ASSERT_GE(lines.size(), 4);
        EXPECT_TRUE(lines[lines.size() - 4].endsWith(QByteArray("< ") + p.lastRead))
            << lines[lines.size() - 4].constData();
    }
}

const char *kPlain =
    "X VAR BYTE\nY VAR WORD\nMain:\nX = 0\nLoop:\nX = X + 1\nY = Y + 300\nGOSUB Twice\n"
    "IF X < 3 THEN Loop\nGOTO Main\nTwice:\nX = X + X\nRETURN\n";
const char *kArray =
    "A VAR BYTE[4]\nI VAR BYTE\nMain:\nA[0] = 5\nA[1] = A[0] + 1\nA[3] = A[1] + A[0]\nI = A[3]\n"
    "GOTO Main\n";
const char *kAlias =
    "Counter VAR WORD\nLo VAR Counter.LOWBYTE\nHi VAR Counter.HIGHBYTE\nX VAR BYTE\nMain:\n"
    "Counter = 4661\nX = Lo\nX = Hi\nGOTO Main\n";
const char *kAliasOut =
    "Counter VAR WORD\nLo VAR Counter.LOWBYTE\nMain:\nCounter = 4661\nHSEROUT [DEC Lo, 13]\n"
    "GOTO Main\n";
const char *kSerialOut = "X VAR BYTE\nMain:\nX = X + 7\nHSEROUT [\"X=\", DEC X, 13]\nGOTO Main\n";
const char *kSerialIn = "C VAR BYTE\nY VAR BYTE\nMain:\nHSERIN [C]\nY = C + 1\nGOTO Main\n";
const char *kEnd = "X VAR BYTE\nMain:\nX = 1\nX = X + 1\nEND\n";
// The UART's pins read high while the rest of the port drives its zero latch:
// 06 on the 16F628A (RB1 RX, RB2 TX), C0 on the 18F452 (RC7 RX, RC6 TX).
const char *kPortB = "X VAR BYTE\nMain:\nTRISB = 6\nPORTB = 0\nX = PORTB\nGOTO Main\n";
const char *kPortC = "X VAR BYTE\nMain:\nTRISC = 192\nPORTC = 0\nX = PORTC\nGOTO Main\n";

std::vector<Program> Programs() {
    std::vector<Program> rows;
    for (const char *device : {"16F628A", "18F452"}) {
        rows.push_back({"plain", device, kPlain, {"X", "Y"}, 8});
        rows.push_back({"array", device, kArray, {"A", "I"}, 5});
        rows.push_back({"alias", device, kAlias, {"Counter", "X"}, 4});
        rows.push_back({"aliasout", device, kAliasOut, {"Counter"}, 3});
        rows.push_back({"serialout", device, kSerialOut, {"X"}, 4});
        rows.push_back({"serialin", device, kSerialIn, {"C", "Y"}, 4});
        rows.push_back({"end", device, kEnd, {"X"}, 3});
    }
    rows.push_back({"uartpins", "16F628A", kPortB, {"X"}, 4, "06"});
    rows.push_back({"uartpins", "18F452", kPortC, {"X"}, 4, "c0"});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Programs, EnginesAgree, ::testing::ValuesIn(Programs()),
                         [](const auto &info) {
                             return std::string(info.param.name) + "_" + info.param.device;
                         });

} // namespace
