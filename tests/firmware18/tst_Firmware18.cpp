// The PIC18 bootloader firmware (firmware/bootloader18.asm) run on gpsim by
// chipsim --bootloader --engine gpsim and driven by the real vxloader
// --console. Every result is checked against the hex file and against the
// behavioural model (chipsim --bootloader, set up as the firmware identifies
// itself) given the same file and the same operations.
#include "cSerialDevice.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

using namespace velmar;

namespace {

struct TPart {
    const char *device;
    const char *gpasm;
    int limit;      // first byte the bootloader keeps
    int speedClass; // what the firmware reports for its oscillator
    int oscMHz;
};

// The shipped builds: 20 MHz, the PIC18F4550 at 48 MHz (20 MHz crystal, PLL).
const TPart kParts[] = {
    {"PIC18F452", "18f452", 0x7C00, 1, 20},
    {"PIC18F4550", "18f4550", 0x7C00, 7, 48},
    {"PIC18F4620", "18f4620", 0xFC00, 1, 20},
};

QString Out(const QString &rel) {
    return QStringLiteral(VELMAR_OUT_DIR "/") + rel;
}

QString FirmwareHex(const TPart &p) {
    return Out(QStringLiteral("VXLoader/Firmware/%1.hex").arg(p.device));
}

QString Hex4(int v) {
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

// Runs a tool to its end; its output on failure goes to the test log.
bool RunTool(const QString &program, const QStringList &args, const QString &dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAll().toStdString();
        return false;
    }
    return true;
}

// The test program for a part (INHX32); with intoBoot one word at the limit too.
QString Assemble(const TPart &p, const QString &dir, bool intoBoot) {
    const QString hex = dir + QStringLiteral("/app-%1%2.hex").arg(p.gpasm, intoBoot ? "-into" : "");
    QStringList args = {"-q", "-p", p.gpasm, "-a", "inhx32", "-D", "LIMIT=0x" + Hex4(p.limit)};
    if (intoBoot)
        args << "-D"
             << "INTO_BOOT";
    args << "-o" << hex << QStringLiteral(VELMAR_TEST_DATA "/app18.asm");
    return RunTool(QStringLiteral("gpasm"), args, dir) ? hex : QString();
}

// An Intel HEX file as bytes by address (extended linear addresses applied).
std::map<uint32_t, uint8_t> ReadHex(const QString &file) {
    std::map<uint32_t, uint8_t> bytes;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return bytes;
    uint32_t upper = 0;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.size() < 11 || line[0] != ':')
            continue;
        const QByteArray rec = QByteArray::fromHex(line.mid(1));
        const int n = uint8_t(rec[0]);
        const uint32_t addr = uint32_t(uint8_t(rec[1])) << 8 | uint8_t(rec[2]);
        if (rec[3] == 0)
            for (int i = 0; i < n; ++i)
                bytes[upper + addr + uint32_t(i)] = uint8_t(rec[4 + i]);
        else if (rec[3] == 4)
            upper = (uint32_t(uint8_t(rec[4])) << 8 | uint8_t(rec[5])) << 16;
    }
    return bytes;
}

// "C <word> <value>" and "E <address> <byte>" lines of a memory dump.
struct TDump {
    std::map<int, int> code;
    std::map<int, int> eeprom;
};
TDump ParseDump(const QString &text) {
    TDump d;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() != 3)
            continue;
        if (f[0] == QLatin1String("C"))
            d.code[f[1].toInt(nullptr, 16)] = f[2].toInt(nullptr, 16);
        else if (f[0] == QLatin1String("E"))
            d.eeprom[f[1].toInt(nullptr, 16)] = f[2].toInt(nullptr, 16);
    }
    return d;
}

// A chipsim process: the shipped firmware on gpsim, or the behavioural model
// set up as that firmware identifies itself (version 2.2, 64-byte blocks, the
// top kilobyte, its speed class).
class TSim {
public:
    TSim(const TPart &part, bool gpsim, const QStringList &more = {}) {
        QStringList args = QStringList{"--bootloader", "--device", part.device} + more;
        if (gpsim)
            args << "--engine"
                 << "gpsim";
        else
            args << "--firmware"
                 << "2.2"
                 << "--block"
                 << "64"
                 << "--boot-size"
                 << "1008"
                 << "--speed-class" << QString::number(part.speedClass);
        m_proc.setStandardErrorFile(QProcess::nullDevice()); // gpsim's remarks
        m_proc.start(Out(QStringLiteral("Bin/chipsim")), args);
        if (!m_proc.waitForStarted(10000))
            return;
        QElapsedTimer t;
        t.start();
        while (!m_proc.canReadLine() && t.elapsed() < 30000)
            m_proc.waitForReadyRead(100);
        path = QString::fromLocal8Bit(m_proc.readLine()).trimmed();
        ok = path.startsWith(QLatin1String("/dev/"));
        if (!ok)
            ADD_FAILURE() << "chipsim: " << path.toStdString()
                          << m_proc.readAllStandardError().toStdString();
    }
    ~TSim() {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.write("quit\n");
        if (!m_proc.waitForFinished(10000)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    // One control command; true when it was answered "ok".
    bool Command(const QString &cmd) {
        m_proc.write((cmd + QLatin1Char('\n')).toLocal8Bit());
        m_proc.waitForBytesWritten(5000);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            while (m_proc.canReadLine()) {
                const QByteArray line = m_proc.readLine().trimmed();
                if (line == "ok")
                    return true;
                if (line.startsWith("error"))
                    return false;
            }
            m_proc.waitForReadyRead(100);
        }
        return false;
    }
    QString Dump() {
        const QString file = m_dir.filePath(QStringLiteral("dump.txt"));
        QFile::remove(file);
        if (!Command(QStringLiteral("dump ") + file))
            return QString();
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    bool ok = false;
    QString path;

private:
    QProcess m_proc;
    QTemporaryDir m_dir;
};

struct TLoad {
    bool finished = false;
    bool killed = false;
    int exitCode = -1;
    QByteArray out, err;
};

// vxloader --console on the chip's port with its settings in home. When it
// asks for a reset (the chip runs its user program) the chip gets one, as a
// user presses the button, resetDelayMs after the request. killAtPercent >=
// 0: killed once its progress reaches that.
TLoad RunLoaderOnce(TSim &sim, QStringList args, const QString &home, int killAtPercent,
                    int resetDelayMs = 0) {
    TLoad r;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    args << QStringLiteral("-com") + sim.path << QStringLiteral("--console");
    p.start(Out(QStringLiteral("VXLoader/vxloader")), args);
    if (!p.waitForStarted(10000))
        return r;
    int resets = 0;
    qint64 resetAt = -1;
    static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 240000) {
        if (p.waitForFinished(50)) {
            r.finished = true;
            break;
        }
        r.err += p.readAllStandardError();
        r.out += p.readAllStandardOutput();
        if (r.err.count("waiting up to") > resets) {
            ++resets;
            resetAt = t.elapsed() + resetDelayMs;
        }
        if (resetAt >= 0 && t.elapsed() >= resetAt) {
            resetAt = -1;
            sim.Command(QStringLiteral("reset"));
        }
        if (killAtPercent >= 0) {
            int last = -1;
            for (auto it = percent.globalMatch(QString::fromLatin1(r.err)); it.hasNext();)
                last = it.next().captured(1).toInt();
            if (last >= killAtPercent) {
                p.kill();
                p.waitForFinished(5000);
                r.killed = true;
                return r;
            }
        }
    }
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << "vxloader did not finish: " << r.err.right(400).toStdString();
        return r;
    }
    r.err += p.readAllStandardError();
    r.out += p.readAllStandardOutput();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// The protocol gives every reply 100 ms; the real-time engine answers well
// within it on a busy machine too, so a communications error fails the test.
TLoad RunLoader(TSim &sim, QStringList args, const QString &home, int killAtPercent = -1) {
    return RunLoaderOnce(sim, args, home, killAtPercent);
}

std::string Tail(const QByteArray &b) {
    return b.right(600).toStdString();
}

// vxloader's read listing (code lines, a blank line, EEPROM lines of eight
// bytes) without the EEPROM lines from address 256 on: gpsim's PIC18F4620
// has no EEADRH, so its firmware reaches only the first 256 of 1024 bytes
// there and the rest read back as those again.
QByteArray First256EepromBytes(const QByteArray &listing) {
    QByteArray r;
    bool eeprom = false;
    for (const QByteArray &line : listing.split('\n')) {
        if (line.isEmpty())
            eeprom = true;
        else if (eeprom && line.size() > 5 && line.mid(1, 4).toInt(nullptr, 16) >= 256)
            continue;
        r += line + '\n';
    }
    return r;
}

// The image's program words (byte address / 2 -> word, the missing half of a
// word erased) below the limit, and its EEPROM bytes.
TDump ImageOf(const QString &hex, int limit) {
    TDump d;
    const auto bytes = ReadHex(hex);
    for (const auto &[a, b] : bytes) {
        if (a < uint32_t(limit)) {
            const int w = int(a / 2);
            int &word = d.code.try_emplace(w, 0xFFFF).first->second;
            word = (a & 1) ? ((word & 0x00FF) | b << 8) : ((word & 0xFF00) | b);
        } else if (a >= 0xF00000 && a < 0xF00400) {
            d.eeprom[int(a - 0xF00000)] = b;
        }
    }
    return d;
}

} // namespace

TEST(Firmware18, ProgramVerifyReadEraseAgreeWithTheImageAndTheModel) {
    for (const TPart &part : kParts) {
        SCOPED_TRACE(part.device);
        QTemporaryDir dir;
        const QString hex = Assemble(part, dir.path(), false);
        ASSERT_FALSE(hex.isEmpty());
        TSim chip(part, true), model(part, false);
        ASSERT_TRUE(chip.ok);
        ASSERT_TRUE(model.ok);
        const QString chipHome = dir.filePath("chip home"), modelHome = dir.filePath("model home");

        for (auto [sim, home] : {std::pair{&chip, chipHome}, std::pair{&model, modelHome}}) {
            const TLoad r = RunLoader(*sim, {hex}, home);
            EXPECT_EQ(r.exitCode, 0) << Tail(r.err);
            EXPECT_TRUE(r.err.contains("Programmed:")) << Tail(r.err);
        }
        const QString chipDump = chip.Dump(), modelDump = model.Dump();
        EXPECT_EQ(chipDump, modelDump);
        // Every word and EEPROM byte of the file is on the chip (the user's
        // first two words as the host sees them, through the vector store).
        const TDump image = ImageOf(hex, part.limit);
        TDump got = ParseDump(chipDump);
        int words = 0;
        for (const auto &[a, w] : image.code) {
            if (w == 0xFFFF)
                continue;
            ++words;
            auto it = got.code.find(a);
            ASSERT_NE(it, got.code.end()) << "word " << a;
            EXPECT_EQ(it->second, w) << "word " << a;
        }
        EXPECT_GT(words, 280);
        EXPECT_EQ(got.code.count(part.limit / 2 - 1), 1u); // the last word below the limit
        for (const auto &[a, b] : image.eeprom)
            EXPECT_EQ(got.eeprom[a], b) << "EEPROM " << a;
        EXPECT_EQ(got.eeprom.size(), image.eeprom.size());

        // After the run the user program has the chip: each operation asks for a reset.
        for (auto [sim, home] : {std::pair{&chip, chipHome}, std::pair{&model, modelHome}}) {
            const TLoad r = RunLoader(*sim, {hex, "-iverify"}, home);
            EXPECT_EQ(r.exitCode, 0) << Tail(r.err);
        }
        TLoad readChip = RunLoader(chip, {"", "-iread"}, chipHome);
        TLoad readModel = RunLoader(model, {"", "-iread"}, modelHome);
        EXPECT_EQ(readChip.exitCode, 0) << Tail(readChip.err);
        EXPECT_EQ(readModel.exitCode, 0) << Tail(readModel.err);
        EXPECT_GT(readChip.out.count('\n'), part.limit / 16);
        EXPECT_EQ(First256EepromBytes(readChip.out), First256EepromBytes(readModel.out));

        for (auto [sim, home] : {std::pair{&chip, chipHome}, std::pair{&model, modelHome}}) {
            const TLoad r = RunLoader(*sim, {"", "-ierase"}, home);
            EXPECT_EQ(r.exitCode, 0) << Tail(r.err);
        }
        const QString erasedChip = chip.Dump();
        EXPECT_EQ(erasedChip, model.Dump());
        // Only the words the host writes back after erasing block 0 remain;
        // EEPROM is not erased.
        const TDump erased = ParseDump(erasedChip);
        for (const auto &[a, w] : erased.code)
            EXPECT_TRUE(a == 2 || a == 3) << "word " << a << " = " << w;
        EXPECT_EQ(erased.eeprom.size(), image.eeprom.size());

        const TLoad info = RunLoader(chip, {"", "-iinformation"}, chipHome);
        EXPECT_EQ(info.exitCode, 0) << Tail(info.err);
        EXPECT_EQ(info.out, QByteArray("Firmware Version -2.2\n") + part.device + "\n");
    }
}

TEST(Firmware18, ProgrammingKilledMidwayThenResetProgramsAndVerifies) {
    for (const TPart &part : kParts) {
        SCOPED_TRACE(part.device);
        QTemporaryDir dir;
        const QString hex = Assemble(part, dir.path(), false);
        ASSERT_FALSE(hex.isEmpty());
        TSim chip(part, true), model(part, false);
        ASSERT_TRUE(chip.ok);
        ASSERT_TRUE(model.ok);
        const QString home = dir.filePath("home");
        const TLoad killed = RunLoader(chip, {hex}, home, 30);
        ASSERT_TRUE(killed.killed) << Tail(killed.err);
        ASSERT_TRUE(chip.Command(QStringLiteral("reset")));
        TLoad r = RunLoader(chip, {hex}, home);
        EXPECT_EQ(r.exitCode, 0) << Tail(r.err);
        r = RunLoader(chip, {hex, "-iverify"}, home);
        EXPECT_EQ(r.exitCode, 0) << Tail(r.err);
        r = RunLoader(model, {hex}, dir.filePath("model home"));
        EXPECT_EQ(r.exitCode, 0) << Tail(r.err);
        EXPECT_EQ(chip.Dump(), model.Dump());
    }
}

namespace {
// The firmware's side of the wire, spoken by the test itself at 19200 baud.
class TWire {
public:
    explicit TWire(const QString &path) { ok = m_port.Open(path, 19200); }
    void Send(const QByteArray &b) {
        m_port.Write(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
    }
    QByteArray Take(int n, int timeoutMs = 2000) {
        QByteArray r;
        QElapsedTimer t;
        t.start();
        uint8_t b = 0;
        while (r.size() < n && t.elapsed() < timeoutMs)
            if (m_port.ReadByte(b, 20))
                r.append(char(b));
        return r;
    }
    // A command as the host sends it: the command byte, its ACK, then the
    // parameters (a flash write or erase holds the UART up; it takes no more
    // than the command byte meanwhile). The ACK and the reply.
    QByteArray Exchange(char command, const QByteArray &params, int replyBytes) {
        Send(QByteArray(1, command));
        QByteArray r = Take(1);
        if (r != QByteArray(1, char(0xA0)))
            return r;
        Send(params);
        return r + Take(replyBytes);
    }
    void Close() { m_port.Close(); }
    // Pings until the bootloader answers (it listens after a reset).
    bool Ping(int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            m_port.Purge();
            Send(QByteArray(1, char(0xF0)));
            if (Take(1, 30) == QByteArray(1, char(0xA0))) {
                // A slow answer to an earlier ping may still be on its way.
                QThread::msleep(200);
                m_port.Purge();
                return true;
            }
        }
        return false;
    }
    bool ok = false;

private:
    TSerialDevice m_port;
};

QByteArray Addr3(int a) {
    QByteArray r;
    r.append(char(a & 0xFF)).append(char((a >> 8) & 0xFF)).append(char((a >> 16) & 0xFF));
    return r;
}
QByteArray Bytes(const std::map<uint32_t, uint8_t> &image, int from, int n) {
    QByteArray r;
    for (int i = 0; i < n; ++i) {
        auto it = image.find(uint32_t(from + i));
        r.append(char(it == image.end() ? 0xFF : it->second));
    }
    return r;
}
const QByteArray kAck(1, char(0xA0));
} // namespace

TEST(Firmware18, TheBootloaderNeverOverwritesItself) {
    for (const TPart &part : kParts) {
        SCOPED_TRACE(part.device);
        QTemporaryDir dir;
        const QString into = Assemble(part, dir.path(), true),
                      hex = Assemble(part, dir.path(), false);
        ASSERT_FALSE(into.isEmpty());
        ASSERT_FALSE(hex.isEmpty());
        TSim chip(part, true), model(part, false);
        ASSERT_TRUE(chip.ok);
        ASSERT_TRUE(model.ok);

        // vxloader refuses the file at the limit before writing anything, on both.
        const QByteArray limitText = "$" + Hex4(part.limit).toLatin1();
        for (auto [sim, home] :
             {std::pair{&chip, dir.filePath("a")}, std::pair{&model, dir.filePath("b")}}) {
            const TLoad r = RunLoader(*sim, {into}, home);
            EXPECT_EQ(r.exitCode, 1) << Tail(r.err);
            EXPECT_TRUE(r.err.contains("Bootloader Code Protect")) << Tail(r.err);
            EXPECT_TRUE(r.err.contains(limitText)) << Tail(r.err);
        }
        EXPECT_EQ(chip.Dump(), model.Dump());

        // Raw commands aimed at the bootloader: its code and its reset jump stay.
        const auto firmware = ReadHex(FirmwareHex(part));
        const int entry = part.limit + 64;
        const QByteArray code = Bytes(firmware, entry, 64), jump = Bytes(firmware, 0, 4);
        ASSERT_NE(code, QByteArray(64, char(0xFF)));
        TWire wire(chip.path);
        ASSERT_TRUE(wire.ok);
        ASSERT_TRUE(chip.Command(QStringLiteral("reset")));
        ASSERT_TRUE(wire.Ping(5000));
        EXPECT_EQ(wire.Exchange(char(0xA4), Addr3(entry), 64), kAck + code);
        for (int target : {entry, part.limit, part.limit + 128})
            EXPECT_EQ(wire.Exchange(char(0xA5), Addr3(target), 0), kAck) << target;
        // The echo shows nothing changed.
        EXPECT_EQ(wire.Exchange(char(0xA3), Addr3(entry) + QByteArray(64, 0), 64), kAck + code);
        EXPECT_EQ(wire.Exchange(char(0xA4), Addr3(entry), 64), kAck + code);

        // Block 0: erased and written with NOPs over the jump; vector writes with zeros.
        EXPECT_EQ(wire.Exchange(char(0xA5), Addr3(0), 0), kAck);
        EXPECT_EQ(wire.Exchange(char(0xA7), Addr3(0) + QByteArray(8, 0), 8).left(5), kAck + jump);
        // The user's words come back, through the store.
        EXPECT_EQ(wire.Exchange(char(0xA3), Addr3(0) + QByteArray(64, 0), 64),
                  kAck + QByteArray(64, 0));
        EXPECT_EQ(wire.Exchange(char(0xA6), Addr3(0), 8).left(5), kAck + jump);
        wire.Close();

        // And the chip still starts its bootloader: the good file programs and verifies.
        const QString home = dir.filePath("c");
        TLoad r = RunLoader(chip, {hex}, home);
        EXPECT_EQ(r.exitCode, 0) << Tail(r.err);
        r = RunLoader(chip, {hex, "-iverify"}, home);
        EXPECT_EQ(r.exitCode, 0) << Tail(r.err);
    }
}

// The everyday reset flow: the board runs the user's program, vxloader waits
// for a reset, the user presses the button at some moment of that wait. The
// line goes through a USB serial adapter with its 16 ms latency timer, so
// every reply reaches the host that much late.
TEST(Firmware18, AResetDuringTheWaitConnectsThroughAUsbAdapter) {
    const TPart &part = kParts[0];
    QTemporaryDir dir;
    const QString hex = Assemble(part, dir.path(), false);
    ASSERT_FALSE(hex.isEmpty());
    TSim chip(part, true, {"--latency", "16"});
    ASSERT_TRUE(chip.ok);
    const QString home = dir.filePath(QStringLiteral("home"));
    const TLoad programmed = RunLoader(chip, {hex}, home);
    ASSERT_EQ(programmed.exitCode, 0) << Tail(programmed.err); // and the program runs
    for (int delayMs : {150, 500, 1100}) {
        SCOPED_TRACE(delayMs);
        QThread::msleep(1500); // the program has been running for a while
        const TLoad r = RunLoaderOnce(chip, {"", "-iinformation"}, home, -1, delayMs);
        EXPECT_EQ(r.exitCode, 0) << Tail(r.err);
        EXPECT_TRUE(r.err.contains("waiting up to")) << Tail(r.err); // it did need the reset
        EXPECT_TRUE(r.out.contains(part.device)) << r.out.toStdString();
        // Back to the user's program for the next round.
        const TLoad run = RunLoader(chip, {"", "-irun"}, home);
        ASSERT_EQ(run.exitCode, 0) << Tail(run.err);
    }
}

// --fast runs the chip unthrottled only while the host's bytes are on the
// line: the firmware's own time-outs (the second it listens after a reset,
// the quarter second between a command's bytes) keep their length in the
// host's time, so a reset during vxloader's wait connects and a whole image
// programs and verifies.
TEST(Firmware18, FastEngineKeepsTheFirmwaresTimeOuts) {
    const TPart &part = kParts[0];
    QTemporaryDir dir;
    const QString hex = Assemble(part, dir.path(), false);
    ASSERT_FALSE(hex.isEmpty());
    TSim chip(part, true, {"--fast"});
    ASSERT_TRUE(chip.ok);
    const QString home = dir.filePath(QStringLiteral("home"));
    const TLoad r = RunLoader(chip, {hex}, home);
    ASSERT_EQ(r.exitCode, 0) << Tail(r.err);
    const TDump image = ImageOf(hex, part.limit), got = ParseDump(chip.Dump());
    for (const auto &[w, v] : image.code)
        EXPECT_EQ(got.code.count(w) ? got.code.at(w) : -1, v) << "word " << w;
    QThread::msleep(1500); // the user's program runs
    const TLoad info = RunLoaderOnce(chip, {"", "-iinformation"}, home, -1, 300);
    EXPECT_EQ(info.exitCode, 0) << Tail(info.err);
    EXPECT_TRUE(info.err.contains("waiting up to")) << Tail(info.err);
}

TEST(Firmware18, RunStartsTheCompiledUserProgram) {
    for (const TPart &part : kParts) {
        SCOPED_TRACE(part.device);
        QTemporaryDir dir;
        const QString bas = dir.filePath("hello.bas");
        {
            QFile f(bas);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("DEFINE OSC %1\nDEFINE LOADER_USED 1\nDEFINE HSER_BAUD 9600\n"
                                   "n VAR BYTE\nloop:\n    HSEROUT [\"HELLO18 \", DEC n, 13, 10]\n"
                                   "    n = n + 1\n    PAUSE 20\n    GOTO loop\n")
                        .arg(part.oscMHz)
                        .toLatin1());
        }
        const QString device = QString::fromLatin1(part.device).mid(3);
        ASSERT_TRUE(
            RunTool(Out(QStringLiteral("pbpsim/pbpsim")), {"-p" + device, bas}, dir.path()));
        const QString hex = dir.filePath("hello.hex");
        TSim chip(part, true);
        ASSERT_TRUE(chip.ok);
        const TLoad r = RunLoader(chip, {hex}, dir.filePath("home")); // runs it when done
        ASSERT_EQ(r.exitCode, 0) << Tail(r.err);
        // The program talks at its own rate.
        TSerialDevice port;
        ASSERT_TRUE(port.Open(chip.path, 9600));
        QByteArray text;
        QElapsedTimer t;
        t.start();
        uint8_t b = 0;
        while (t.elapsed() < 10000 && text.count("HELLO18 ") < 3)
            if (port.ReadByte(b, 50))
                text.append(char(b));
        EXPECT_GE(text.count("HELLO18 "), 3) << text.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("HELLO18 (\\d+)\\r\\nHELLO18 (\\d+)\\r\\n"))
                        .match(QString::fromLatin1(text))
                        .hasMatch())
            << text.toStdString();
    }
}

TEST(Firmware18, OtherOscillatorBuildsProgramAndVerify) {
    // 4 MHz: no 115200 divisor within 2.5 %, the link stays at 19200 (speed
    // class 0, SPEED unanswered); 40 MHz (10 MHz crystal, PLL): class 6.
    const TPart &part = kParts[0];
    for (int osc : {4, 40}) {
        SCOPED_TRACE(osc);
        QTemporaryDir dir;
        const QString firmware = dir.filePath(QStringLiteral("boot%1.hex").arg(osc));
        ASSERT_TRUE(RunTool(QStringLiteral("gpasm"),
                            {"-q", "-p", part.gpasm, "-a", "inhx32", "-D",
                             QStringLiteral("OSC_MHZ=%1").arg(osc), "-o", firmware,
                             QStringLiteral(VELMAR_SOURCE_DIR "/firmware/bootloader18.asm")},
                            dir.path()));
        const QString hex = Assemble(part, dir.path(), false);
        ASSERT_FALSE(hex.isEmpty());
        TSim chip(part, true, {"--hex", firmware, "--osc", QString::number(osc)});
        ASSERT_TRUE(chip.ok);
        const QString home = dir.filePath("home");
        TLoad r = RunLoader(chip, {hex}, home);
        EXPECT_EQ(r.exitCode, 0) << Tail(r.err);
        r = RunLoader(chip, {hex, "-iverify"}, home);
        EXPECT_EQ(r.exitCode, 0) << Tail(r.err);
    }
}
