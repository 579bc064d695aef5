// The runtime library's routines run on gpsim, each called by a small hand-written
// driver that leaves its results in RAM (bank 1 from 0xA0 on): arithmetic, number
// formatting and parsing (the driver stands in for the UART, so the text is in RAM
// too), EEPROM read-back and the delays' cycle counts. Expected values are worked
// out by hand from the operators' definitions.
#include "cDevice.h"
#include "cRuntime.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

using namespace velc;

namespace {

constexpr int kResults = 0xA0; // bank 1 (0x1A0 on PIC18)

struct TPart {
    const char *name;
    const char *config;
};

// The parts the runtime is proven on, with configuration lines that switch the
// watchdog off (a long delay must not be cut short by a reset).
const TPart kParts[] = {
    {"16F628A", "\t__config _HS_OSC & _WDT_OFF & _LVP_OFF & _MCLRE_ON"},
    {"16F877A", "\t__config _HS_OSC & _WDT_OFF & _LVP_OFF"},
    {"16F1825", "\t__config _CONFIG1, _FOSC_HS & _WDTE_OFF\n\t__config _CONFIG2, _LVP_OFF"},
    {"18F452", "\tconfig OSC = HS, WDT = OFF, LVP = OFF"},
};

bool HaveTools() {
    return !QStandardPaths::findExecutable(QStringLiteral("gpasm")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("gpsim")).isEmpty();
}

// A driver program around the routines: STORE copies a register to the next
// result byte; V?Tx (the UART's stand-in) stores the character; V?Rx hands out
// the bytes of `input`, then reports a time-out (C = 0).
class TDriver {
public:
    TDriver(const TPart &part, double osc, bool longMode) : m_part(part) {
        QString why;
        m_ok = FindDevice(QLatin1String(part.name), m_dev, why);
        EXPECT_TRUE(m_ok) << why.toStdString();
        m_rt = std::make_unique<TRuntime>(m_dev, osc, longMode);
    }
    bool Ok() const { return m_ok; }
    bool Pic18() const { return m_dev.Core == TCore::Core16; }
    TRuntime &Rt() { return *m_rt; }
    const TDevice &Device() const { return m_dev; }
    void Line(const QString &l) { m_main << l; }
    void Set(const QString &reg, int v) {
        m_main << QStringLiteral("\tmovlw 0x%1").arg(v & 0xFF, 2, 16, QLatin1Char('0'))
               << QStringLiteral("\tmovwf %1").arg(reg);
    }
    // A (and B) as little-endian bytes of `bytes` width.
    void SetWide(int first, long long v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            Set(QStringLiteral("V?R%1").arg(first + i), int((v >> (8 * i)) & 0xFF));
    }
    void Call(TRt r) {
        m_rt->Use(r);
        m_main << QStringLiteral("\tcall %1").arg(TRuntime::Name(r));
    }
    void Store(const QString &reg) { m_main << QStringLiteral("\tSTORE %1").arg(reg); }
    void StoreWide(int first, int bytes) {
        for (int i = 0; i < bytes; ++i)
            Store(QStringLiteral("V?R%1").arg(first + i));
    }
    // STATUS,C as a byte 0/1.
    void StoreCarry() {
        m_main << QStringLiteral("\tclrf V?TST") << QStringLiteral("\tbtfsc STATUS,C")
               << QStringLiteral("\tincf V?TST,f");
        Store(QStringLiteral("V?TST"));
    }
    void Mark(const QString &label) { m_main << label; }
    void Input(const QByteArray &bytes) { m_input = bytes; }

    QString Program() const {
        const bool p18 = Pic18();
        const bool enh = m_dev.Core == TCore::Core14E;
        QStringList a;
        a << QStringLiteral("\tlist p=%1").arg(m_dev.Name)
          << QStringLiteral("\t#include <p%1.inc>").arg(m_dev.Name.toLower())
          << QStringLiteral("\terrorlevel -302, -305, -306, -1302") << QLatin1String(m_part.config);
        const int base = p18 ? 0x00 : 0x20;
        a << TRuntime::Registers(base);
        const int own = base + TRuntime::RegisterBytes();
        a << QStringLiteral("V?PTR EQU 0x%1").arg(own, 2, 16, QLatin1Char('0'))
          << QStringLiteral("V?TST EQU 0x%1").arg(own + 1, 2, 16, QLatin1Char('0'))
          << QStringLiteral("V?INP EQU 0x%1").arg(own + 2, 2, 16, QLatin1Char('0'));
        a << QStringLiteral("STORE macro reg") << QStringLiteral("\tmovf V?PTR,w");
        if (p18)
            a << QStringLiteral("\tmovwf FSR0L") << QStringLiteral("\tmovlw 0x01")
              << QStringLiteral("\tmovwf FSR0H") << QStringLiteral("\tmovf reg,w")
              << QStringLiteral("\tmovwf INDF0");
        else if (enh)
            a << QStringLiteral("\tmovwf FSR0L") << QStringLiteral("\tclrf FSR0H")
              << QStringLiteral("\tmovf reg,w") << QStringLiteral("\tmovwf INDF0");
        else
            a << QStringLiteral("\tmovwf FSR") << QStringLiteral("\tmovf reg,w")
              << QStringLiteral("\tmovwf INDF");
        a << QStringLiteral("\tincf V?PTR,f") << QStringLiteral("\tendm");
        a << QStringLiteral("\torg 0") << QStringLiteral("\tgoto V?Main");
        // The runtime, its UART byte routines renamed out of the way.
        QStringList rt = m_rt->Routines();
        for (QString &l : rt) {
            if (l == QLatin1String("V?Tx"))
                l = QStringLiteral("V?TxHw");
            if (l == QLatin1String("V?Rx"))
                l = QStringLiteral("V?RxHw");
        }
        a << rt;
        a << QStringLiteral("V?Tx") << QStringLiteral("\tmovwf V?X")
          << QStringLiteral("\tSTORE V?X") << QStringLiteral("\treturn");
        a << QStringLiteral("V?Rx") << QStringLiteral("\tmovf V?INP,w")
          << QStringLiteral("\txorlw 0x%1").arg(m_input.size(), 2, 16, QLatin1Char('0'))
          << QStringLiteral("\tbtfsc STATUS,Z") << QStringLiteral("\tgoto V?RxEnd");
        a << QStringLiteral("\tmovlw high V?RxTab") << QStringLiteral("\tmovwf PCLATH")
          << QStringLiteral("\tmovf V?INP,w");
        if (p18) // two bytes an instruction
            a << QStringLiteral("\taddwf V?INP,w") << QStringLiteral("\tclrf PCLATU");
        a << QStringLiteral("\tcall V?RxTab");
        a << QStringLiteral("\tincf V?INP,f") << QStringLiteral("\tmovwf V?X")
          << QStringLiteral("\tbsf STATUS,C") << QStringLiteral("\treturn");
        a << QStringLiteral("V?RxEnd") << QStringLiteral("\tbcf STATUS,C")
          << QStringLiteral("\treturn");
        a << QStringLiteral("V?Main") << QStringLiteral("\tmovlw 0x%1").arg(kResults, 2, 16)
          << QStringLiteral("\tmovwf V?PTR") << QStringLiteral("\tclrf V?INP")
          << QStringLiteral("\tclrf V?TO0") << QStringLiteral("\tclrf V?TO1");
        a << m_rt->InitLines();
        a << m_main;
        a << QStringLiteral("DrvDone") << QStringLiteral("\tgoto DrvDone");
        // the input table, clear of a 256-word boundary
        a << QStringLiteral("\torg 0x%1").arg(p18 ? 0x1800 : 0x700, 0, 16);
        a << QStringLiteral("V?RxTab");
        a << QStringLiteral("\taddwf PCL,f");
        for (char ch : m_input)
            a << QStringLiteral("\tretlw 0x%1").arg(uchar(ch), 2, 16, QLatin1Char('0'));
        a << QStringLiteral("\tend");
        return a.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

    // Assembles, runs to DrvDone (and through the marks t0, t1... when asked), and
    // returns the result bytes and the cycle counts at each stop.
    bool Run(std::vector<int> &results, std::vector<long long> &cycles,
             const QStringList &marks = {}, long long maxCycles = 20000000) {
        QTemporaryDir dir;
        const QString asmPath = dir.filePath(QStringLiteral("drv.asm"));
        QFile f(asmPath);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(Program().toLatin1());
        f.close();
        QProcess as;
        as.setWorkingDirectory(dir.path());
        as.start(QStringLiteral("gpasm"), {QStringLiteral("-q"), QStringLiteral("drv.asm")});
        as.waitForFinished(60000);
        if (as.exitCode() != 0) {
            QFile lst(dir.filePath(QStringLiteral("drv.lst")));
            QString errors;
            if (lst.open(QIODevice::ReadOnly)) {
                const QStringList lines =
                    QString::fromLatin1(lst.readAll()).split(QLatin1Char('\n'));
                for (int i = 0; i < lines.size(); ++i)
                    if (lines[i].startsWith(QLatin1String("Error")))
                        errors += lines[i] + QLatin1String(" after: ") + lines.value(i - 1) +
                                  QLatin1Char('\n');
            }
            ADD_FAILURE() << "gpasm: " << errors.toStdString();
            return false;
        }
        QStringList stc;
        stc << QStringLiteral("load s drv.cod");
        for (const QString &m : marks)
            stc << QStringLiteral("break e %1").arg(m);
        stc << QStringLiteral("break e DrvDone");
        stc << QStringLiteral("break c %1").arg(maxCycles);
        for (int i = 0; i <= marks.size(); ++i)
            stc << QStringLiteral("run") << QStringLiteral("echo CYCLES")
                << QStringLiteral("cycles");
        stc << QStringLiteral("dump") << QStringLiteral("quit");
        QFile s(dir.filePath(QStringLiteral("run.stc")));
        s.open(QIODevice::WriteOnly);
        s.write(stc.join(QLatin1Char('\n')).toLatin1() + "\n");
        s.close();
        QProcess sim;
        sim.setWorkingDirectory(dir.path());
        sim.start(QStringLiteral("gpsim"), {QStringLiteral("-i"), QStringLiteral("-c"),
                                            dir.filePath(QStringLiteral("run.stc"))});
        sim.closeWriteChannel();
        if (!sim.waitForFinished(120000)) {
            sim.kill();
            sim.waitForFinished();
        }
        if (qEnvironmentVariableIsSet("VELC_KEEP_RUN")) {
            const QString keep = qEnvironmentVariable("VELC_KEEP_RUN");
            QDir().mkpath(keep);
            for (const QString &n : {QStringLiteral("drv.asm"), QStringLiteral("drv.lst"),
                                     QStringLiteral("drv.cod"), QStringLiteral("run.stc")}) {
                QFile::remove(keep + QLatin1Char('/') + n);
                QFile::copy(dir.filePath(n), keep + QLatin1Char('/') + n);
            }
        }
        const QString out = QString::fromLatin1(sim.readAllStandardOutput());
        m_log = out;
        // cycles: "CYCLES" then "<n> = 0x..."
        static const QRegularExpression cyc(
            QStringLiteral("CYCLES\\s*\\n\\s*cycles\\s*\\n?\\s*(\\d+) = 0x"));
        static const QRegularExpression cyc2(QStringLiteral("^(\\d+) = 0x[0-9a-fA-F]+$"));
        cycles.clear();
        for (const QString &line : out.split(QLatin1Char('\n')))
            if (auto m = cyc2.match(line.trimmed()); m.hasMatch())
                cycles.push_back(m.captured(1).toLongLong());
        // RAM dump: "01a0:  xx xx ..."
        const int start = Pic18() ? 0x100 + kResults : kResults;
        results.assign(0x50, -1);
        static const QRegularExpression row(
            QStringLiteral("^([0-9a-f]{4}):\\s+((?:[0-9a-f-]{2}\\s+){16})"));
        for (const QString &line : out.split(QLatin1Char('\n'))) {
            auto m = row.match(line);
            if (!m.hasMatch())
                continue;
            const int addr = m.captured(1).toInt(nullptr, 16);
            const QStringList b = m.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (int i = 0; i < 16; ++i) {
                const int at = addr + i - start;
                if (at >= 0 && at < int(results.size()))
                    results[at] = b[i] == QLatin1String("--") ? -1 : b[i].toInt(nullptr, 16);
            }
        }
        return out.contains(QLatin1String("DrvDone")) || !cycles.empty();
    }
    QString Log() const { return m_log; }

private:
    TPart m_part;
    TDevice m_dev;
    bool m_ok = false;
    std::unique_ptr<TRuntime> m_rt;
    QStringList m_main;
    QByteArray m_input;
    QString m_log;
};

std::vector<int> Bytes(std::initializer_list<long long> words, int width = 2) {
    std::vector<int> b;
    for (long long w : words)
        for (int i = 0; i < width; ++i)
            b.push_back(int((w >> (8 * i)) & 0xFF));
    return b;
}

void Append(std::vector<int> &to, const std::vector<int> &more) {
    to.insert(to.end(), more.begin(), more.end());
}

void ExpectPrefix(const std::vector<int> &got, const std::vector<int> &want, const char *part,
                  const QString &log) {
    ASSERT_GE(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << part << " result byte " << i << "\n"
                                   << log.right(3000).toStdString();
}

} // namespace

// 16-bit arithmetic on each core. Hand results:
//   1000 * 1000 = 1000000 = $000F4240: * = $4240, ** = $000F, */ = $0F42
//   $FFFF * $FFFF = $FFFE0001; 1000000 DIV32 100 = 10000; $FFFE0001 DIV32 $FFFF = $FFFF
//   1000 / 7 = 142 rest 6; 65535 / 40000 = 1 rest 25535; 1234 / 0 = $FFFF rest 1234
//   SQR 65535 = 255, SQR 100 = 10, SQR 99 = 9; 12345 DIG 0/2/4/5 = 5/3/1/0
//   NCD 0/1/$8000/$FF = 0/1/16/8; DCD 0/15/17 = 1/$8000/2
//   %10101100 REV 4 = %0011; 1 REV 16 = $8000; $1234 REV 8 = $2C (00110100 -> 00101100)
//   $1234 << 4 = $2340, $1234 << 16 = 0, $8001 >> 15 = 1, $FFFF >> 300 = 0
TEST(Runtime, Arithmetic16OnEachCore) {
    if (!HaveTools())
        GTEST_SKIP() << "gpasm/gpsim not installed";
    for (const TPart &part : kParts) {
        TDriver d(part, 4, false);
        if (!d.Ok())
            continue;
        std::vector<int> want;
        auto binary = [&](TRt r, long long a, long long b, std::initializer_list<int> regs) {
            d.SetWide(0, a, 2);
            d.SetWide(4, b, 2);
            d.Call(r);
            for (int reg : regs)
                d.Store(QStringLiteral("V?R%1").arg(reg));
        };
        // multiply: A then the product P
        binary(TRt::Mul, 1000, 1000, {0, 1, 8, 9, 10, 11});
        Append(want, Bytes({0x4240, 0x4240, 0x000F}));
        binary(TRt::Div32, 0, 100, {0, 1}); // the product of 1000 * 1000 still in P
        Append(want, Bytes({10000}));
        binary(TRt::Mul, 0xFFFF, 0xFFFF, {8, 9, 10, 11});
        Append(want, Bytes({0x0001, 0xFFFE}));
        binary(TRt::Div32, 0, 0xFFFF, {0, 1});
        Append(want, Bytes({0xFFFF}));
        binary(TRt::Mul, 123, 0, {0, 1, 10, 11});
        Append(want, Bytes({0, 0}));
        // divide: quotient, remainder
        binary(TRt::Div, 1000, 7, {0, 1, 8, 9});
        Append(want, Bytes({142, 6}));
        binary(TRt::Div, 65535, 40000, {0, 1, 8, 9});
        Append(want, Bytes({1, 25535}));
        binary(TRt::Div, 1234, 0, {0, 1, 8, 9});
        Append(want, Bytes({0xFFFF, 1234}));
        binary(TRt::Div, 65535, 1, {0, 1, 8, 9});
        Append(want, Bytes({65535, 0}));
        for (auto [a, r] : {std::pair<int, int>{65535, 255}, {100, 10}, {99, 9}, {0, 0}}) {
            binary(TRt::Sqr, a, 0, {0, 1});
            Append(want, Bytes({r}));
        }
        for (auto [n, r] : {std::pair<int, int>{0, 5}, {2, 3}, {4, 1}, {5, 0}}) {
            binary(TRt::Dig, 12345, n, {0, 1});
            Append(want, Bytes({r}));
        }
        for (auto [a, r] : {std::pair<int, int>{0, 0}, {1, 1}, {0x8000, 16}, {0xFF, 8}}) {
            binary(TRt::Ncd, a, 0, {0, 1});
            Append(want, Bytes({r}));
        }
        for (auto [a, r] : {std::pair<int, int>{0, 1}, {15, 0x8000}, {17, 2}}) {
            binary(TRt::Dcd, a, 0, {0, 1});
            Append(want, Bytes({r}));
        }
        binary(TRt::Rev, 0xAC, 4, {0, 1});
        binary(TRt::Rev, 1, 16, {0, 1});
        binary(TRt::Rev, 0x1234, 8, {0, 1});
        Append(want, Bytes({3, 0x8000, 0x2C}));
        binary(TRt::Shl, 0x1234, 4, {0, 1});
        binary(TRt::Shl, 0x1234, 16, {0, 1});
        binary(TRt::Shr, 0x8001, 15, {0, 1});
        binary(TRt::Shr, 0xFFFF, 300, {0, 1});
        Append(want, Bytes({0x2340, 0, 1, 0}));
        ASSERT_LE(want.size(), 0x50u);
        std::vector<int> got;
        std::vector<long long> cycles;
        ASSERT_TRUE(d.Run(got, cycles)) << part.name;
        ExpectPrefix(got, want, part.name, d.Log());
    }
}

namespace {

std::vector<int> Text(const char *s) {
    std::vector<int> b;
    for (const char *p = s; *p; ++p)
        b.push_back(uchar(*p));
    return b;
}

} // namespace

// WAITSTR's step: with k bytes of the array matched and a byte c, the new count is
// the longest start of the array that the bytes received end with (worked out by
// hand for each row), within the cycles velc allows for it when it checks a rate.
TEST(Runtime, WaitStrStepOnEachCore) {
    if (!HaveTools())
        GTEST_SKIP() << "gpasm/gpsim not installed";
    struct TStep {
        const char *Array;
        int K;
        char C;
        int Want;
    } steps[] = {
        {"aab", 0, 'a', 1},  // a start
        {"aab", 2, 'b', 3},  // the whole array
        {"aab", 2, 'a', 2},  // "aaa" still ends with "aa"
        {"aab", 1, 'b', 0},  // "ab" ends with no start of "aab"
        {"abcd", 3, 'b', 0}, // "abcb": "b" matches element 1, but "cb" is not "ab"
        {"abab", 3, 'a', 1}, // "abaa" ends with "a" only
        {"abab", 3, 'b', 4}, {"aaab", 3, 'a', 3}, // "aaaa" ends with "aaa": two pairs compared
    };
    const int array = 0x50; // bank 0 / access RAM, clear of the driver's registers
    for (const TPart &part : kParts) {
        TDriver d(part, 4, false);
        if (!d.Ok())
            continue;
        QStringList marks;
        for (size_t i = 0; i < std::size(steps); ++i) {
            const QByteArray a(steps[i].Array);
            for (int j = 0; j < a.size(); ++j)
                d.Set(QStringLiteral("0x%1").arg(array + j, 2, 16, QLatin1Char('0')), a[j]);
            d.Set(QStringLiteral("V?R8"), steps[i].K);
            d.Set(QStringLiteral("V?R9"), int(a.size()));
            d.Set(QStringLiteral("V?R10"), array);
            d.Set(QStringLiteral("V?R11"), 0);
            d.Set(QStringLiteral("V?X"), steps[i].C);
            marks << QStringLiteral("DrvT%1").arg(2 * i);
            d.Mark(marks.last());
            d.Call(TRt::WaitStr);
            marks << QStringLiteral("DrvT%1").arg(2 * i + 1);
            d.Mark(marks.last());
            d.Store(QStringLiteral("V?R8"));
        }
        std::vector<int> got;
        std::vector<long long> cycles;
        ASSERT_TRUE(d.Run(got, cycles, marks)) << part.name;
        ASSERT_EQ(cycles.size(), marks.size() + 1) << d.Log().right(2000).toStdString();
        for (size_t i = 0; i < std::size(steps); ++i) {
            EXPECT_EQ(got[i], steps[i].Want)
                << part.name << " " << steps[i].Array << " k " << steps[i].K << " " << steps[i].C;
            EXPECT_LE(cycles[2 * i + 1] - cycles[2 * i],
                      WaitStrStepCycles(int(strlen(steps[i].Array))))
                << part.name << " " << steps[i].Array << " k " << steps[i].K;
            std::cout << part.name << " WAITSTR step " << steps[i].Array << " k " << steps[i].K
                      << " '" << steps[i].C << "': " << cycles[2 * i + 1] - cycles[2 * i]
                      << " cycles, at most " << WaitStrStepCycles(int(strlen(steps[i].Array)))
                      << "\n";
        }
    }
}

// DEC/SDEC/HEX/BIN with and without digit counts: DECn keeps the low n digits and
// pads with zeros; a number needs no more digits than it has.
TEST(Runtime, NumberFormattingOnEachCore) {
    if (!HaveTools())
        GTEST_SKIP() << "gpasm/gpsim not installed";
    struct Row {
        TRt r;
        int value, digits;
        bool sign;
        const char *text;
    } rows[] = {
        {TRt::OutDec, 0, 0, false, "0"},
        {TRt::OutDec, 12345, 0, false, "12345"},
        {TRt::OutDec, 65535, 0, false, "65535"},
        {TRt::OutDec, 12345, 3, false, "345"},
        {TRt::OutDec, 42, 7, false, "0000042"},
        {TRt::OutDec, 0xFFFB, 0, true, "-5"},
        {TRt::OutDec, 5, 0, true, "5"},
        {TRt::OutDec, 0x8000, 0, true, "-32768"},
        {TRt::OutDec, 0xFFFB, 0, false, "65531"},
        {TRt::OutHex, 0, 0, false, "0"},
        {TRt::OutHex, 0xABC, 0, false, "ABC"},
        {TRt::OutHex, 0x1234, 2, false, "34"},
        {TRt::OutHex, 0xBEEF, 6, false, "00BEEF"},
        {TRt::OutBin, 5, 0, false, "101"},
        {TRt::OutBin, 5, 8, false, "00000101"},
        {TRt::OutBin, 0, 0, false, "0"},
    };
    for (const TPart &part : kParts) {
        TDriver d(part, 4, false);
        if (!d.Ok())
            continue;
        std::vector<int> want;
        for (const Row &row : rows) {
            d.SetWide(0, row.value, 2);
            d.Set(QStringLiteral("V?N"), row.digits);
            d.Set(QStringLiteral("V?F"), row.sign ? 1 : 0);
            d.Call(row.r);
            d.Line(QStringLiteral("\tmovlw 0x3B"));
            d.Line(QStringLiteral("\tcall V?Tx"));
            Append(want, Text(row.text));
            want.push_back(';');
        }
        ASSERT_LE(want.size(), 0x50u);
        std::vector<int> got;
        std::vector<long long> cycles;
        ASSERT_TRUE(d.Run(got, cycles)) << part.name;
        ExpectPrefix(got, want, part.name, d.Log());
    }
}

// HSERIN numbers: characters that are no digit are skipped before the number, the
// first one after it ends it (and is used up); n digits end it too; a time-out
// gives C = 0 with the digits so far. A value too big for the width wraps.
TEST(Runtime, NumberParsingOnEachCore) {
    if (!HaveTools())
        GTEST_SKIP() << "gpasm/gpsim not installed";
    struct Row {
        TRt r;
        int digits;
        int value; // 16 bits
        int carry;
    } rows[] = {
        {TRt::InDec, 0, 12, 1},     // "ab12,"
        {TRt::InHex, 0, 0x1F, 1},   // "  1Fz"
        {TRt::InBin, 3, 5, 1},      // "101"
        {TRt::InBin, 0, 2, 1},      // "10 "
        {TRt::InDec, 0, 4464, 1},   // "70000," = 70000 - 65536
        {TRt::InDec, 2, 45, 1},     // "456" -> "45", the 6 left
        {TRt::InDec, 0, 6, 1},      // "6x"
        {TRt::InHex, 0, 0xBEEF, 1}, // "beef!"
        {TRt::InDec, 0, 99, 0},     // "99" then nothing more: timed out
        {TRt::InDec, 0, 0, 0},      // nothing at all
    };
    for (const TPart &part : kParts) {
        TDriver d(part, 4, false);
        if (!d.Ok())
            continue;
        d.Input("ab12,  1Fz10110 70000,456x beef!99");
        std::vector<int> want;
        for (const Row &row : rows) {
            d.Set(QStringLiteral("V?N"), row.digits);
            d.Call(row.r);
            d.StoreCarry();
            d.StoreWide(0, 2);
            want.push_back(row.carry);
            Append(want, Bytes({row.value}));
        }
        std::vector<int> got;
        std::vector<long long> cycles;
        ASSERT_TRUE(d.Run(got, cycles)) << part.name;
        ExpectPrefix(got, want, part.name, d.Log());
    }
}

// 32-bit routines of a PIC18 program with LONG. Hand results:
//   100000 * 100000 = 10^10 = 2 * 2^32 + 1410065408: low 32 bits $540BE400
//   4000000000 / 12345 = 324017 rest 10135 (12345 * 324017 = 3999989865)
//   1 << 31 = $80000000, $80000000 >> 31 = 1, 1 << 32 = 0
//   SQR $FFFFFFFF = 65535, 4000000000 DIG 9 = 4, NCD $80000000 = 32
TEST(Runtime, Arithmetic32OnPic18) {
    if (!HaveTools())
        GTEST_SKIP() << "gpasm/gpsim not installed";
    TDriver d(kParts[3], 4, true);
    ASSERT_TRUE(d.Ok());
    std::vector<int> want;
    auto op = [&](TRt r, long long a, long long b, long long result) {
        d.SetWide(0, a, 4);
        d.SetWide(4, b, 4);
        d.Call(r);
        d.StoreWide(0, 4);
        Append(want, Bytes({result}, 4));
    };
    op(TRt::Mul32, 100000, 100000, 0x540BE400LL);
    op(TRt::Div32L, 4000000000LL, 12345, 324017);
    d.StoreWide(8, 4);
    Append(want, Bytes({10135}, 4));
    op(TRt::Shl32, 1, 31, 0x80000000LL);
    op(TRt::Shr32, 0x80000000LL, 31, 1);
    op(TRt::Shl32, 1, 32, 0);
    op(TRt::Sqr, 0xFFFFFFFFLL, 0, 65535);
    op(TRt::Dig, 4000000000LL, 9, 4);
    op(TRt::Ncd, 0x80000000LL, 0, 32);
    op(TRt::Mul, 0xFFFFFFFFLL, 2, 0xFFFE); // 16 x 16: $FFFF * 2, the upper bytes cleared
    d.SetWide(0, 4294967295LL, 4);
    d.Set(QStringLiteral("V?N"), 0);
    d.Set(QStringLiteral("V?F"), 0);
    d.Call(TRt::OutDec);
    Append(want, Text("4294967295"));
    d.SetWide(0, 0xFFFFFFFFLL, 4);
    d.Set(QStringLiteral("V?F"), 1);
    d.Call(TRt::OutDec);
    Append(want, Text("-1"));
    d.SetWide(0, 0xDEADBEEFLL, 4);
    d.Set(QStringLiteral("V?F"), 0); // HEX, not SHEX
    d.Call(TRt::OutHex);
    Append(want, Text("DEADBEEF"));
    ASSERT_LE(want.size(), 0x50u);
    std::vector<int> got;
    std::vector<long long> cycles;
    ASSERT_TRUE(d.Run(got, cycles));
    ExpectPrefix(got, want, "18F452", d.Log());
}

// The signed 32-bit routines of a LONG program. Hand results:
//   -2^31 / -1 wraps to -2^31, rest 0; -7 / 2 = -3 rest -1 (toward zero, the
//   remainder with the dividend's sign); 7 / -2 = -3 rest 1; -7 / 0 = all ones, rest -7;
//   high half of the signed product (V?R12..15): -2^31 * -2^31 = 2^62 gives $40000000
//   (low 0); -1 * 3 = -3 gives all ones; 2^32 - 1 taken as -1, times itself = 1: 0.
TEST(Runtime, Signed32OnPic18) {
    if (!HaveTools())
        GTEST_SKIP() << "gpasm/gpsim not installed";
    TDriver d(kParts[3], 4, true);
    ASSERT_TRUE(d.Ok());
    std::vector<int> want;
    auto op = [&](TRt r, long long a, long long b, long long result, int more,
                  long long moreValue) {
        d.SetWide(0, a, 4);
        d.SetWide(4, b, 4);
        d.Call(r);
        d.StoreWide(0, 4);
        d.StoreWide(more, 4);
        Append(want, Bytes({result, moreValue}, 4));
    };
    op(TRt::DivS, 0x80000000LL, 0xFFFFFFFFLL, 0x80000000LL, 8, 0);
    op(TRt::DivS, -7, 2, -3, 8, -1);
    op(TRt::DivS, 7, -2, -3, 8, 1);
    op(TRt::DivS, -7, 0, 0xFFFFFFFFLL, 8, -7);
    op(TRt::Mul32, 0x80000000LL, 0x80000000LL, 0, 12, 0x40000000LL);
    op(TRt::Mul32, -1, 3, -3, 12, -1);
    op(TRt::Mul32, 0xFFFFFFFFLL, 0xFFFFFFFFLL, 1, 12, 0);
    ASSERT_LE(want.size(), 0x60u);
    std::vector<int> got;
    std::vector<long long> cycles;
    ASSERT_TRUE(d.Run(got, cycles));
    ExpectPrefix(got, want, "18F452", d.Log());
}

// Data EEPROM written and read back, the last address too; a second write to an
// address replaces the first.
TEST(Runtime, EepromReadBackOnEachCore) {
    if (!HaveTools())
        GTEST_SKIP() << "gpasm/gpsim not installed";
    for (const TPart &part : kParts) {
        TDriver d(part, 4, false);
        if (!d.Ok())
            continue;
        const int last = d.Device().EepromSize - 1;
        ASSERT_GT(last, 0) << part.name;
        for (auto [addr, v] :
             {std::pair<int, int>{3, 0x5A}, {last, 0xA5}, {0, 0x00}, {4, 0x11}, {4, 0x33}}) {
            d.SetWide(0, addr, 2);
            d.Set(QStringLiteral("V?X"), v);
            d.Call(TRt::EeWrite);
        }
        for (int addr : {3, last, 0, 4}) {
            d.SetWide(0, addr, 2);
            d.Call(TRt::EeRead);
            d.Line(QStringLiteral("\tmovwf V?TST"));
            d.Store(QStringLiteral("V?TST"));
        }
        std::vector<int> got;
        std::vector<long long> cycles;
        ASSERT_TRUE(d.Run(got, cycles)) << part.name;
        ExpectPrefix(got, {0x5A, 0xA5, 0x00, 0x33}, part.name, d.Log());
    }
}

// PAUSE and PAUSEUS measured in instruction cycles (OSC / 4 per second) between two
// breakpoints around the call (the two literal loads of the argument included):
// PAUSE within 1 %, PAUSEUS within 1 % plus the routine's documented minimum.
TEST(Runtime, DelaysInCycles) {
    if (!HaveTools())
        GTEST_SKIP() << "gpasm/gpsim not installed";
    const TPart pic18f4550 = {"18F4550", "\tconfig FOSC = HS, WDT = OFF, LVP = OFF"};
    struct Setup {
        const TPart *part;
        double osc;
    } setups[] = {{&kParts[0], 4},  {&kParts[0], 8}, {&kParts[0], 20}, {&kParts[2], 4},
                  {&kParts[2], 20}, {&kParts[3], 8}, {&kParts[1], 20}, {&pic18f4550, 48}};
    struct Delay {
        TRt r;
        long long value;
    } delays[] = {{TRt::Pause, 1},      {TRt::Pause, 10},     {TRt::Pause, 250},
                  {TRt::PauseUs, 10},   {TRt::PauseUs, 100},  {TRt::PauseUs, 1000},
                  {TRt::PauseUs, 5000}, {TRt::PauseUs, 65535}};
    for (const Setup &su : setups) {
        TDriver d(*su.part, su.osc, false);
        if (!d.Ok())
            continue;
        QStringList marks;
        for (size_t i = 0; i < std::size(delays); ++i) {
            marks << QStringLiteral("DrvT%1").arg(i);
            d.Mark(marks.last());
            d.SetWide(0, delays[i].value, 2);
            d.Call(delays[i].r);
        }
        std::vector<int> got;
        std::vector<long long> cycles;
        ASSERT_TRUE(d.Run(got, cycles, marks, 100000000));
        ASSERT_EQ(cycles.size(), std::size(delays) + 1) << d.Log().right(2000).toStdString();
        const double perUs = su.osc / 4.0;
        for (size_t i = 0; i < std::size(delays); ++i) {
            const double measured = double(cycles[i + 1] - cycles[i]);
            const bool ms = delays[i].r == TRt::Pause;
            const double want = double(delays[i].value) * perUs * (ms ? 1000.0 : 1.0);
            const double slack = want * 0.01 + (ms ? 0 : PauseUsMinimum(su.osc) * perUs + 4);
            EXPECT_NEAR(measured, want, slack) << su.part->name << " at " << su.osc << " MHz, "
                                               << (ms ? "PAUSE " : "PAUSEUS ") << delays[i].value;
            if (i == 0)
                std::cout << su.part->name << " " << su.osc << " MHz PAUSEUS minimum "
                          << PauseUsMinimum(su.osc) << " us\n";
            std::cout << su.part->name << " " << su.osc << " MHz " << (ms ? "PAUSE " : "PAUSEUS ")
                      << delays[i].value << ": " << measured << " cycles, wanted " << want << " ("
                      << (measured - want) * 100 / want << " %)\n";
        }
    }
}

// The UART set-up from the HSER_ DEFINEs, values worked out from the data sheets'
// baud formula: Fosc / (64 (BRGH = 0) or 16 (BRGH = 1) x (SPBRG + 1)).
TEST(Runtime, UartSetupFromDefines) {
    struct Row {
        const char *part;
        double osc;
        std::vector<std::pair<const char *, const char *>> defines;
        bool ok;
        int spbrg, spbrgh, txsta, rcsta;
    } rows[] = {
        // nothing given: 2400 baud, BRGH = 1: 4e6 / (16 x 104) = 2403.8
        {"16F628A", 4, {}, true, 103, -1, 0x24, 0x90},
        // 9600 at 4 MHz, BRGH = 1: 4e6 / (16 x 26) = 9615
        {"16F628A", 4, {{"HSER_BAUD", "9600"}}, true, 25, -1, 0x24, 0x90},
        // TXSTA 24h read in the h radix
        {"16F877A", 20, {{"HSER_BAUD", "9600"}, {"HSER_TXSTA", "24h"}}, true, 129, -1, 0x24, 0x90},
        // TXSTA clears BRGH: 20e6 / (64 x 33) = 9470 (1.4 %), not the BRGH = 1 value 129
        {"16F877A", 20, {{"HSER_BAUD", "9600"}, {"HSER_TXSTA", "20h"}}, true, 32, -1, 0x20, 0x90},
        {"16F877A", 20, {{"HSER_BAUD", "9600"}, {"HSER_TXSTA", "$20"}}, true, 32, -1, 0x20, 0x90},
        {"16F877A",
         20,
         {{"HSER_BAUD", "9600"}, {"HSER_TXSTA", "%00100000"}},
         true,
         32,
         -1,
         0x20,
         0x90},
        {"16F877A", 20, {{"ICD_HSER_BAUD", "19200"}}, true, 64, -1, 0x24, 0x90},
        {"16F628A",
         4,
         {{"HSER_SPBRG", "0x0C"}, {"HSER_TXSTA", "0x24"}, {"HSER_RCSTA", "90h"}},
         true,
         12,
         -1,
         0x24,
         0x90},
        // 9600 at 4 MHz with BRGH = 0: 4e6 / (64 x 7) = 8929, 7 % off
        {"16F628A", 4, {{"HSER_BAUD", "9600"}, {"HSER_TXSTA", "20h"}}, false, 0, 0, 0, 0},
        // 300 baud at 20 MHz does not fit an 8-bit SPBRG; the 18F4550's 16-bit BRG:
        // 20e6 / (16 x 4167) = 299.98
        {"16F628A", 20, {{"HSER_BAUD", "300"}}, false, 0, 0, 0, 0},
        {"18F4550", 20, {{"HSER_BAUD", "300"}}, true, 0x46, 0x10, 0x20, 0x90},
        // 9600 at 48 MHz: BRGH = 1 needs 312, BRGH = 0: 48e6 / (64 x 78) = 9615
        {"18F4550", 48, {{"HSER_BAUD", "9600"}}, true, 77, -1, 0x20, 0x90},
        {"16F1825", 8, {{"HSER_BAUD", "9600"}}, true, 51, -1, 0x24, 0x90},
        {"16F628A", 4, {{"HSER_BAUD", "fast"}}, false, 0, 0, 0, 0},
        {"16F628A", 4, {{"HSER_TXSTA", "124h"}}, false, 0, 0, 0, 0},
        // Parity, 9-bit frames and synchronous mode are refused, never sent as 8 bits.
        {"16F628A", 4, {{"HSER_EVEN", "1"}}, false, 0, 0, 0, 0},
        {"16F877A", 20, {{"HSER_ODD", "1"}}, false, 0, 0, 0, 0},
        {"16F877A", 20, {{"HSER_BITS", "9"}}, false, 0, 0, 0, 0},
        {"16F877A", 20, {{"HSER_TXSTA", "64h"}}, false, 0, 0, 0, 0},
        {"16F877A", 20, {{"HSER_TXSTA", "34h"}}, false, 0, 0, 0, 0},
        {"16F877A", 20, {{"HSER_RCSTA", "0xD0"}}, false, 0, 0, 0, 0},
    };
    for (const Row &row : rows) {
        TDevice dev;
        QString why;
        ASSERT_TRUE(FindDevice(QLatin1String(row.part), dev, why)) << why.toStdString();
        TProgram prog;
        for (const auto &[name, value] : row.defines) {
            auto s = std::make_unique<TStmt>();
            s->Kind = TStmtKind::Define;
            s->Name = QLatin1String(name);
            s->Text = QLatin1String(value);
            prog.Statements.push_back(std::move(s));
        }
        TDefines defs;
        defs.Collect(prog);
        TUartSetup u;
        QString error;
        const bool ok = ComputeUart(dev, row.osc, defs, u, error);
        const std::string what = std::string(row.part) + " " + std::to_string(row.osc) + " MHz " +
                                 (row.defines.empty() ? "" : row.defines.back().second);
        ASSERT_EQ(ok, row.ok) << what << " " << error.toStdString();
        if (!ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(u.Spbrg, row.spbrg) << what;
        EXPECT_EQ(u.SpbrgHigh, row.spbrgh) << what;
        EXPECT_EQ(u.Txsta, row.txsta) << what;
        EXPECT_EQ(u.Rcsta, row.rcsta) << what;
    }
}
