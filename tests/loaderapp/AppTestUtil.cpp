/*
 * Helpers for the vxloader program tests. Assemble turns a test-data source into an INHX32 hex
 * file with gpasm, and RunVxloader runs a binary with its own HOME and no display, optionally
 * sending it a signal, and collects its exit code and output. TChip owns a pty server and reads
 * chip memory through WithChip. ReadHexContent and ExpectedWords decode Intel HEX without using
 * the loader's own code, and HexRecord builds single records for hand-made files.
 */
#include "AppTestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <cstdio>

using namespace chipsim;

// Allows gpasm 30 s. A timeout, a nonzero exit or a missing output file prints gpasm's stderr and
// returns an empty string.
QString Assemble(const QString &name, const QString &dir) {
    const QString src = QStringLiteral(VELMAR_TEST_DATA "/") + name + QStringLiteral(".asm");
    const QString out = QDir(dir).filePath(name + QStringLiteral(".hex"));
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("gpasm"), {QStringLiteral("-q"), QStringLiteral("-a"),
                                      QStringLiteral("inhx32"), QStringLiteral("-o"), out, src});
    if (!p.waitForFinished(30000) || p.exitCode() != 0 || !QFile::exists(out)) {
        std::fprintf(stderr, "gpasm failed for %s: %s\n", qPrintable(src),
                     p.readAllStandardError().constData());
        return {};
    }
    return out;
}

QString VxloaderPath() {
    return QStringLiteral(VELMAR_OUT_DIR "/VXLoader/vxloader");
}
QString ChipsimPath() {
    return QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim");
}

// HOME and XDG_CONFIG_HOME are pointed at home, so the program's settings stay inside the test
// directory. If the process fails to start, the result keeps its defaults: finished is false and
// exitCode is -1.
TRunResult RunVxloader(const QString &binary, const QStringList &args, const QString &home,
                       int timeoutMs, int interruptAfterMs, bool offscreenGui, int signalNumber) {
    TRunResult r;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    // The display variables are removed so that console runs cannot reach a real display; an
    // offscreen platform is set only when offscreenGui asks for one.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // console mode must not need one
    if (offscreenGui)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(binary, args);
    if (!p.waitForStarted(10000))
        return r;
    // The signal is sent only if the process is still running after interruptAfterMs. The
    // timeoutMs wait starts after that, so a run can take up to interruptAfterMs + timeoutMs in
    // all.
    if (interruptAfterMs >= 0) {
        p.waitForFinished(interruptAfterMs);
        if (p.state() != QProcess::NotRunning)
            ::kill(static_cast<pid_t>(p.processId()), signalNumber);
    }
    r.finished = p.waitForFinished(timeoutMs);
    // A process still running after the timeout is killed and given 5 s to be collected before its
    // output is read.
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    // A crash exit, such as death by a signal, is reported as -1 so that it cannot be mistaken for
    // a real exit code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A negative latency leaves pacing off. Pacing is set before Start, and ok records whether Start
// succeeded, so callers must check ok before using the chip.
TChip::TChip(const TSimChipConfig &cfg, int paceLatencyUs)
    : server(std::make_unique<TSimPtyServer>(cfg)) {
    if (paceLatencyUs >= 0)
        server->SetPacing(true, paceLatencyUs);
    ok = server->Start();
}

uint16_t TChip::Word(int address) {
    uint16_t w = 0;
    // The lambda copies one value out through WithChip into a local, which is returned afterwards;
    // Eeprom and UserMode below work the same way.
    server->WithChip([&](TSimBootloader &c) { w = c.UserWord(address); });
    return w;
}

uint8_t TChip::Eeprom(int address) {
    uint8_t b = 0;
    server->WithChip([&](TSimBootloader &c) { b = c.EepromByte(address); });
    return b;
}

bool TChip::UserMode() {
    bool u = false;
    server->WithChip([&](TSimBootloader &c) { u = c.InUserMode(); });
    return u;
}

// A file that cannot be opened gives empty results. Lines shorter than 11 characters (colon plus
// count, address, type and checksum) or not starting with ':' are skipped, and checksums are not
// checked. A type-4 record sets the upper 16 address bits for the data records that follow, and
// every other non-data type is ignored.
TFileContent ReadHexContent(const QString &hexFile, bool pic18) {
    TFileContent c;
    QFile f(hexFile);
    if (!f.open(QIODevice::ReadOnly))
        return c;
    uint32_t upper = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.size() < 11 || line[0] != ':')
            continue;
        const QByteArray bytes = QByteArray::fromHex(line.mid(1));
        const int n = static_cast<uint8_t>(bytes[0]);
        const uint32_t addr =
            (static_cast<uint8_t>(bytes[1]) << 8) | static_cast<uint8_t>(bytes[2]);
        const int type = static_cast<uint8_t>(bytes[3]);
        if (type == 4) {
            upper = (static_cast<uint8_t>(bytes[4]) << 8) | static_cast<uint8_t>(bytes[5]);
            continue;
        }
        if (type != 0)
            continue;
        const uint32_t full = (upper << 16) | addr;
        for (int i = 0; i < n; ++i) {
            const uint32_t a = full + static_cast<uint32_t>(i);
            const uint8_t b = static_cast<uint8_t>(bytes[4 + i]);
            // For PIC18, byte addresses from 0xF00000 up are EEPROM at that offset. Below
            // 0x200000, byte pairs that start at even offsets within a record become little-endian
            // words at byte address / 2, so bytes 12 34 at 0x0010 give word 8 = 0x3412.
            if (pic18) {
                if (a >= 0xF00000)
                    c.eeprom.push_back({static_cast<int>(a - 0xF00000), b});
                else if (a < 0x200000 && (i % 2) == 0 && i + 1 < n)
                    c.code.push_back(
                        {static_cast<int>(a / 2),
                         static_cast<uint16_t>(b | (static_cast<uint8_t>(bytes[5 + i]) << 8))});
            } else {
                // For PIC16, the byte address is halved first. Word addresses 0x2100–0x21FF are
                // EEPROM and keep only the low byte, so byte address 0x4200 becomes EEPROM byte 0;
                // words below 0x2000 are code, and everything else is dropped.
                const uint32_t w = a / 2;
                if ((i % 2) != 0 || i + 1 >= n)
                    continue;
                const uint16_t word =
                    static_cast<uint16_t>(b | (static_cast<uint8_t>(bytes[5 + i]) << 8));
                if (w >= 0x2100 && w < 0x2200)
                    c.eeprom.push_back(
                        {static_cast<int>(w - 0x2100), static_cast<uint8_t>(word & 0xFF)});
                else if (w < 0x2000)
                    c.code.push_back({static_cast<int>(w), word});
            }
        }
    }
    return c;
}

// Builds count, big-endian address, type and data, then appends the two's complement of the low
// byte of their sum. For example, an empty type-1 record at 0 sums to 1, giving ":00000001FF\r\n".
// Data must fit in the one-byte count, so at most 255 bytes.
QByteArray HexRecord(uint16_t address, uint8_t type, const QByteArray &data) {
    QByteArray raw;
    raw.append(static_cast<char>(data.size()));
    raw.append(static_cast<char>(address >> 8));
    raw.append(static_cast<char>(address & 0xFF));
    raw.append(static_cast<char>(type));
    raw.append(data);
    unsigned sum = 0;
    for (char c : raw)
        sum += static_cast<uint8_t>(c);
    raw.append(static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF));
    return ':' + raw.toHex().toUpper() + "\r\n";
}

// Only data records while the upper address is 0 are used; a type-4 record sets upper and is then
// skipped by the type check. Each byte is merged into word a / 2, an odd address into the high
// byte and an even one into the low byte. A word starts from the erased value, and later bytes
// overwrite earlier ones.
std::map<int, uint16_t> ExpectedWords(const QByteArray &hexText, bool pic18) {
    std::map<int, uint16_t> words;
    uint32_t upper = 0;
    for (const QByteArray &l : hexText.split('\n')) {
        const QByteArray line = l.trimmed();
        if (line.size() < 11 || line[0] != ':')
            continue;
        const QByteArray b = QByteArray::fromHex(line.mid(1));
        const int type = static_cast<uint8_t>(b[3]);
        if (type == 4)
            upper =
                static_cast<uint32_t>(static_cast<uint8_t>(b[4]) << 8 | static_cast<uint8_t>(b[5]));
        if (type != 0 || upper != 0)
            continue;
        const int n = static_cast<uint8_t>(b[0]);
        const int at = static_cast<uint8_t>(b[1]) << 8 | static_cast<uint8_t>(b[2]);
        for (int i = 0; i < n; ++i) {
            const int a = at + i;
            // PIC16 byte addresses from 0x4000 up (word 0x2000 and above) are not program words.
            if (!pic18 && a >= 0x4000)
                continue; // configuration and EEPROM
            auto it = words.find(a / 2);
            if (it == words.end())
                it = words.emplace(a / 2, pic18 ? 0xFFFF : 0x3FFF).first;
            const uint8_t v = static_cast<uint8_t>(b[4 + i]);
            // For example, on PIC16 a lone byte 0x12 at address 5 gives word 2 = (0x3FFF & 0x00FF)
            // | 0x1200 = 0x12FF.
            it->second = (a & 1) ? static_cast<uint16_t>((it->second & 0x00FF) | v << 8)
                                 : static_cast<uint16_t>((it->second & 0xFF00) | v);
        }
    }
    return words;
}
