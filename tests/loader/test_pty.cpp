// End to end over pseudo-terminals: the engine on the real serial device code,
// the chip in-process behind a pty, and the chipsim program.
#include "LoaderTestUtil.h"
#include "cSerialDevice.h"
#include "cSimPtyServer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <map>

using namespace velmar;

using namespace chipsim;
using namespace vxloader;

using namespace LoaderCodes;

namespace {
// Splits the dump text at newlines and keeps only lines of exactly three space-separated fields: a
// "C" line sets a code word and an "E" line sets an EEPROM byte, both keyed by a hex address, so
// "C 1A 3FFF" gives code[26] = 0x3FFF. A later line for the same address overwrites an earlier
// one, and a field that fails to parse reads as 0.
std::map<int, uint16_t> parseDumpCode(const QString &text, std::map<int, uint8_t> &eeprom) {
    std::map<int, uint16_t> code;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        // Blank lines and lines of any other shape are skipped rather than treated as errors.
        if (f.size() != 3)
            continue;
        if (f[0] == QLatin1String("C"))
            code[f[1].toInt(nullptr, 16)] = static_cast<uint16_t>(f[2].toUInt(nullptr, 16));
        else if (f[0] == QLatin1String("E"))
            eeprom[f[1].toInt(nullptr, 16)] = static_cast<uint8_t>(f[2].toUInt(nullptr, 16));
    }
    return code;
}
} // namespace

// Each case assembles its fixture, serves an in-process simulated chip on a pseudo-terminal, and
// programs it with verify through the real serial device code. It then checks that the chip
// reached user mode and that it holds every code word and EEPROM byte of the engine's image.
TEST(Pty, ProgramVerifyThroughAPseudoTerminal) {
    struct Case {
        const char *device;
        uint8_t version;
        const char *fixture;
        bool inhx32;
        int speedClass;
    };
    // The PIC16 case uses the non-INHX32 assembly and speed class 0; the PIC18 case uses INHX32
    // and speed class 3.
    const Case cases[] = {{"PIC16F877A", 0x15, "pic16_app", false, 0},
                          {"PIC18F452", 0x22, "pic18_app", true, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        // Each case gets its own temporary directory, which is removed when the iteration ends.
        QTemporaryDir dir;
        const QString hex = Assemble(QString::fromLatin1(c.fixture), dir.path(), c.inhx32);
        ASSERT_FALSE(hex.isEmpty());
        TSimChipConfig cfg;
        cfg.device = c.device;
        cfg.version = c.version;
        cfg.speedClass = c.speedClass;
        // The server is started before the engine is pointed at its slave path, so the path
        // already exists when the engine opens it.
        TSimPtyServer server(cfg);
        ASSERT_TRUE(server.Start());
        TTestView view;
        TLoaderEngine engine(&view); // the real serial device
        engine.Options().Com = QString::fromStdString(server.SlavePath());
        engine.Options().VerifyAfterProgram = true;
        ASSERT_EQ(engine.LoadFile(hex, true), TLoadResult::Ok);
        // On failure the message lists the headings of any dialogs the engine raised.
        EXPECT_TRUE(engine.Start(OP_PROGRAM)) << view.Headings().join(',').toStdString();
        EXPECT_TRUE(view.dialogs.empty()) << view.Headings().join(',').toStdString();
        EXPECT_EQ(engine.FastLink(), false); // cleared by the run that followed
        // RUN is the last byte and has no reply: give the chip's thread a moment to take it.
        bool running = false;
        // Polls about 2 s in all (200 tries, 10 ms apart); each call only copies the user-mode
        // flag out of the chip.
        for (int i = 0; i < 200 && !running; ++i) {
            server.WithChip([&](TSimBootloader &chip) { running = chip.InUserMode(); });
            if (!running)
                QThread::msleep(10);
        }
        EXPECT_TRUE(running);
        // Each image word and EEPROM byte is read back from the simulated chip; `<< a` names the
        // address of any mismatch.
        server.WithChip([&](TSimBootloader &chip) {
            for (auto [a, w] : ImageCodeWords(engine.Image()))
                EXPECT_EQ(chip.UserWord(a), w) << a;
            for (auto [a, b] : ImageEepromBytes(engine.Image()))
                EXPECT_EQ(chip.EepromByte(a), b) << a;
        });
        // Stopping the server at the end of each case lets the next case start its own server from
        // scratch.
        server.Stop();
    }
}

// Runs the chipsim program as a separate process in user mode with a dump file, and reads the pty
// path from its first stdout line. Programming must succeed after exactly one reset dialog, a
// separate verify must pass, and the dumped memory must match the image.
TEST(Pty, ChipsimProgramWithResetDialogAndDump) {
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic18_app"), dir.path(), true);
    ASSERT_FALSE(hex.isEmpty());
    const QString dump = dir.filePath(QStringLiteral("dump.txt"));
    QProcess sim;
    sim.start(QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim"),
              {QStringLiteral("--bootloader"), QStringLiteral("--device"),
               QStringLiteral("PIC18F452"), QStringLiteral("--firmware"), QStringLiteral("2.2"),
               QStringLiteral("--block"), QStringLiteral("64"), QStringLiteral("--user-mode"),
               QStringLiteral("--dump"), dump});
    ASSERT_TRUE(sim.waitForStarted(10000));
    // Waits up to about 10 s (100 × 100 ms) for the line that carries the port path.
    for (int i = 0; i < 100 && !sim.canReadLine(); ++i)
        sim.waitForReadyRead(100);
    const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();
    // Checks that the line is a device path before using it as the port.
    ASSERT_TRUE(port.startsWith(QLatin1String("/dev/"))) << port.toStdString();

    TTestView view;
    TLoaderEngine engine(&view);
    engine.Options().Com = port;
    // Run-after-program is off; the same engine and chip are used again for OP_VERIFY below.
    engine.Options().RunAfterProgram = false;
    ASSERT_EQ(engine.LoadFile(hex, true), TLoadResult::Ok);
    // The chip runs its user program: the user presses reset while the dialog is up.
    bool pressed = false;
    // The view calls this hook repeatedly while the engine waits. The pressed flag makes the
    // simulated reset happen only once, and the command's reply line is read and discarded so it
    // is not taken for a later reply.
    view.onPump = [&](long long) {
        if (view.resetOpen > 0 && !pressed) {
            pressed = true;
            sim.write("reset\n");
            sim.waitForBytesWritten(1000);
            for (int i = 0; i < 50 && !sim.canReadLine(); ++i)
                sim.waitForReadyRead(100);
            sim.readLine(); // "ok"
        }
    };
    EXPECT_TRUE(engine.Start(OP_PROGRAM)) << view.Headings().join(',').toStdString();
    // Exactly one reset dialog must have been shown during the program run.
    EXPECT_EQ(view.resetShown.size(), 1u);
    EXPECT_TRUE(view.dialogs.empty()) << view.Headings().join(',').toStdString();
    EXPECT_TRUE(engine.Start(OP_VERIFY)) << view.Headings().join(',').toStdString();

    // "dump" makes chipsim write the dump file; its "ok" reply is checked before the file is read.
    sim.write("dump\n");
    sim.waitForBytesWritten(1000);
    for (int i = 0; i < 50 && !sim.canReadLine(); ++i)
        sim.waitForReadyRead(100);
    EXPECT_EQ(sim.readLine().trimmed(), QByteArray("ok"));
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::map<int, uint8_t> ee;
    const auto code = parseDumpCode(QString::fromLatin1(f.readAll()), ee);
    int compared = 0;
    // Words of 0xFFFF (the erased PIC18 value) are skipped because the dump need not list them.
    // Every other word must be present in the dump and equal.
    for (auto [a, w] : ImageCodeWords(engine.Image())) {
        if (w == 0xFFFF)
            continue;
        auto it = code.find(a);
        ASSERT_NE(it, code.end()) << a;
        EXPECT_EQ(it->second, w) << a;
        ++compared;
    }
    // Guards against a comparison that passes because almost nothing was compared.
    EXPECT_GT(compared, 20);
    for (auto [a, b] : ImageEepromBytes(engine.Image()))
        if (b != 0xFF) {
            // `ee[a]` inserts 0 for an address missing from the dump, so a byte that was never
            // written fails here.
            EXPECT_EQ(ee[a], b) << a;
        }
    sim.write("quit\n");
    EXPECT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 0);
}

// Each case adds one fault switch to chipsim's command line. The test then checks the program
// result, the dialog heading and address, and, after quit, which words the dump does and does not
// hold.
TEST(Pty, ChipsimFaultSwitches) {
    struct Case {
        QStringList args;
        bool ok;
        const char *heading;
        const char *address;
        int unwritten; // a word that must not be in the dump afterwards
    };
    const Case cases[] = {
        // the third word's write does not land: the record is sent again and succeeds
        {{QStringLiteral("--fail-write"), QStringLiteral("3")}, true, "", "", -1},
        // a cell that never takes a write: five repeats, then the error naming it
        {{QStringLiteral("--stuck-word"), QStringLiteral("2")},
         false,
         "Programming Error",
         "$000002",
         2},
        // the second memory command (the second record) gets no ACK
        {{QStringLiteral("--drop-ack"), QStringLiteral("2")}, false, "Communications Error", "", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QTemporaryDir dir;
        const QString hex = Assemble(QStringLiteral("pic16_app"), dir.path(), false);
        const QString dump = dir.filePath(QStringLiteral("dump.txt"));
        QProcess sim;
        sim.start(QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim"),
                  QStringList{QStringLiteral("--bootloader"), QStringLiteral("--device"),
                              QStringLiteral("PIC16F877"), QStringLiteral("--firmware"),
                              QStringLiteral("1.5"), QStringLiteral("--dump"), dump} +
                      c.args);
        // Each case starts a new chipsim process, so the fault counters of one case do not carry
        // over to the next.
        ASSERT_TRUE(sim.waitForStarted(10000));
        for (int i = 0; i < 100 && !sim.canReadLine(); ++i)
            sim.waitForReadyRead(100);
        const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();
        ASSERT_TRUE(port.startsWith(QLatin1String("/dev/"))) << port.toStdString();
        TTestView view;
        TLoaderEngine engine(&view);
        engine.Options().Com = port;
        engine.Options().RunAfterProgram = false;
        // The PIC16 fixture is loaded with the same flag that was used for its non-INHX32
        // assembly.
        ASSERT_EQ(engine.LoadFile(hex, false), TLoadResult::Ok);
        EXPECT_EQ(engine.Start(OP_PROGRAM), c.ok);
        if (c.ok) {
            EXPECT_TRUE(view.dialogs.empty()) << view.Headings().join(',').toStdString();
        } else {
            // A failing run must end with exactly one dialog.
            ASSERT_EQ(view.dialogs.size(), 1u);
            EXPECT_EQ(view.dialogs[0].heading, QString::fromLatin1(c.heading));
            // An empty address string means the case checks no Address detail, as in the
            // dropped-ACK case.
            if (*c.address) {
                EXPECT_EQ(view.Detail(0, QStringLiteral("Address  :")),
                          QString::fromLatin1(c.address));
            }
        }
        sim.write("quit\n"); // the dump is written on the way out
        ASSERT_TRUE(sim.waitForFinished(10000));
        QFile f(dump);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        std::map<int, uint8_t> ee;
        const auto code = parseDumpCode(QString::fromLatin1(f.readAll()), ee);
        if (c.ok) {
            for (auto [a, w] : ImageCodeWords(engine.Image()))
                EXPECT_EQ(code.count(a) ? code.at(a) : 0x3FFF, w) << a;
            for (auto [a, b] : ImageEepromBytes(engine.Image()))
                EXPECT_EQ(ee.count(a) ? ee.at(a) : 0xFF, b) << a;
        } else {
            // After a failure the named word must be absent from the dump.
            EXPECT_EQ(code.count(c.unwritten), 0u);
            EXPECT_EQ(code.count(0), 1u); // the first record landed
        }
    }
}

// The paced line is what the loader's figures are measured against: a reply
// must never reach the host before its last bit plus the latency (or the
// least time would be a lie), and what crossed must be counted exactly.
TEST(Pty, PacedReplyIsNeverEarlyAndEveryByteIsCounted) {
    using Clock = std::chrono::steady_clock;
    TSimChipConfig cfg;
    cfg.device = "PIC16F877A";
    constexpr int kLatencyUs = 3000;
    TSimPtyServer server(cfg);
    // Turns pacing on with a 3 ms latency, so each reply is held for its wire time plus 3000 µs.
    server.SetPacing(true, kLatencyUs);
    ASSERT_TRUE(server.Start());
    TSerialDevice link;
    // Opens the slave side at 19200 baud through the same serial device class the engine uses.
    ASSERT_TRUE(link.Open(QString::fromStdString(server.SlavePath()), 19200));
    // Stats are cleared after the open so that only the pings below are counted.
    server.ResetWireStats();
    // Ten bit times per byte at 19200 baud: 10'000'000'000 / 19200 = 520833 ns after integer
    // division.
    const auto byteTime = std::chrono::nanoseconds(10'000'000'000LL / 19200);
    const Clock::time_point first = Clock::now();
    Clock::time_point lastIn{};
    constexpr int kPings = 4;
    for (int i = 0; i < kPings; ++i) {
        SCOPED_TRACE(i);
        const Clock::time_point t0 = Clock::now();
        ASSERT_TRUE(link.WriteByte(PING));
        uint8_t b = 0;
        ASSERT_TRUE(link.ReadByte(b, 2000));
        lastIn = Clock::now();
        EXPECT_EQ(b, ACK);
        // One byte out, one back, then the latency: nothing can be quicker.
        EXPECT_GE(lastIn - t0, 2 * byteTime + std::chrono::microseconds(kLatencyUs));
    }
    const TSimWireStats st = server.WireStats();
    // Four pings give exactly four bytes each way and four replies.
    EXPECT_EQ(st.bytesToChip, kPings);
    EXPECT_EQ(st.bytesFromChip, kPings);
    EXPECT_EQ(st.replies, kPings);
    // The wire time is 2 × 4 × 10 / 19200 ≈ 0.0041667 s, which must match almost exactly.
    EXPECT_NEAR(st.wireSeconds, 2 * kPings * 10.0 / 19200, 1e-9);
    EXPECT_GE(st.lateSeconds, 0.0);
    // The server's first and last timestamps must fall inside the span the test itself measured.
    EXPECT_GE(st.firstHeard, first);
    EXPECT_LE(st.lastHandedOver, lastIn);
    EXPECT_GE(st.lastHandedOver, st.firstHeard);
    link.Close();
    server.Stop();
}

TEST(Pty, ChipThatStopsAnsweringEndsWithCommunicationsError) {
    QTemporaryDir dir;
    const QString hex = Assemble(QStringLiteral("pic16_app"), dir.path(), false);
    TSimChipConfig cfg;
    cfg.device = "PIC16F877";
    // The chip is configured with muteAfter = 40, so it stops answering partway through the
    // program run.
    cfg.muteAfter = 40;
    TSimPtyServer server(cfg);
    ASSERT_TRUE(server.Start());
    TTestView view;
    TLoaderEngine engine(&view);
    engine.Options().Com = QString::fromStdString(server.SlavePath());
    ASSERT_EQ(engine.LoadFile(hex, false), TLoadResult::Ok);
    // Programming must fail and leave exactly one "Communications Error" dialog.
    EXPECT_FALSE(engine.Start(OP_PROGRAM));
    ASSERT_EQ(view.dialogs.size(), 1u);
    EXPECT_EQ(view.dialogs[0].heading, QStringLiteral("Communications Error"));
    // After the failure the engine must have closed its link.
    EXPECT_FALSE(engine.Link().IsOpen());
}

// Both the plain --help and the --help given after --bootloader must exit with code 0 and print
// "SIMULAT". As a substring test, this matches any longer word that starts with it.
TEST(Pty, ChipsimSaysItIsASimulator) {
    for (QStringList args :
         {QStringList{QStringLiteral("--help")},
          QStringList{QStringLiteral("--bootloader"), QStringLiteral("--help")}}) {
        QProcess p;
        p.start(QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim"), args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardOutput().contains("SIMULAT"));
    }
}
