#pragma once
// The shipped bootloader firmware on chipsim's gpsim engine, driven by the
// real vxloader --console, beside the behavioural model given the same file.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>
#include <map>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace fwtest {

inline QString Out() {
    return QStringLiteral(VELMAR_OUT_DIR);
}

inline bool HaveGpsim() {
#ifdef VELMAR_HAVE_GPSIM
    return true;
#else
    return false;
#endif
}

// A chipsim process; the slave path is its first line, commands answer "ok".
struct Chip {
    QProcess proc;
    QString slave;
    bool Start(const QStringList &args) {
        proc.start(Out() + QStringLiteral("/Bin/chipsim"), args);
        if (!proc.waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!proc.canReadLine() && proc.state() == QProcess::Running && t.elapsed() < 30000)
            proc.waitForReadyRead(100);
        slave = QString::fromLocal8Bit(proc.readLine()).trimmed();
        return slave.startsWith(QLatin1String("/dev/"));
    }
    // Sends a control command; true when it was answered "ok".
    bool Command(const QByteArray &cmd) {
        proc.write(cmd + '\n');
        proc.waitForBytesWritten(2000);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            if (!proc.canReadLine() && !proc.waitForReadyRead(100))
                continue;
            const QByteArray line = proc.readLine().trimmed();
            if (line == "ok")
                return true;
            if (line.startsWith("error"))
                return false;
        }
        return false;
    }
    // The memory dump: code word address -> word, and EEPROM address -> byte.
    bool Dump(const QString &file, std::map<int, int> &code, std::map<int, int> &eeprom) {
        code.clear();
        eeprom.clear();
        if (!Command("dump " + QFile::encodeName(file)))
            return false;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> p = line.split(' ');
            if (p.size() == 3 && p[0] == "C")
                code[p[1].toInt(nullptr, 16)] = p[2].toInt(nullptr, 16);
            else if (p.size() == 3 && p[0] == "E")
                eeprom[p[1].toInt(nullptr, 16)] = p[2].toInt(nullptr, 16);
        }
        return true;
    }
    ~Chip() {
        if (proc.state() != QProcess::NotRunning) {
            proc.write("quit\n");
            if (!proc.waitForFinished(10000))
                proc.kill(), proc.waitForFinished(5000);
        }
    }
};

// vxloader --console with its own settings folder.
struct Vx {
    QProcess proc;
    void Start(const QString &home, const QStringList &args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        proc.setProcessEnvironment(env);
        proc.start(Out() + QStringLiteral("/VXLoader/vxloader"),
                   QStringList{QStringLiteral("--console")} + args);
        proc.waitForStarted(10000);
    }
    // The exit code, or -1 when it did not end in time.
    int Wait(int ms = 120000) {
        if (proc.state() != QProcess::NotRunning && !proc.waitForFinished(ms)) {
            proc.kill();
            proc.waitForFinished(5000);
            return -1;
        }
        return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    }
    QByteArray Err() { return proc.readAllStandardError(); }
    ~Vx() {
        if (proc.state() != QProcess::NotRunning)
            proc.kill(), proc.waitForFinished(5000);
    }
};

// Code words (word address -> word) and EEPROM bytes of a 14-bit hex file.
inline void HexContent14(const QString &hex, std::map<int, int> &code, std::map<int, int> &eeprom) {
    QFile f(hex);
    if (!f.open(QIODevice::ReadOnly))
        return;
    std::map<int, int> bytes;
    int upper = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QByteArray r = QByteArray::fromHex(line.trimmed().mid(1));
        if (r.size() < 5)
            continue;
        const int n = uint8_t(r[0]), at = (uint8_t(r[1]) << 8) | uint8_t(r[2]),
                  type = uint8_t(r[3]);
        if (type == 4)
            upper = ((uint8_t(r[4]) << 8) | uint8_t(r[5])) << 16;
        else if (type == 0)
            for (int i = 0; i < n; ++i)
                bytes[upper + at + i] = uint8_t(r[4 + i]);
    }
    for (const auto &[a, b] : bytes) {
        const int word = a / 2;
        if (word >= 0x2100 && word < 0x2200) {
            if (!(a & 1))
                eeprom[word - 0x2100] = b;
        } else if (word < 0x2000) {
            int &w = code.try_emplace(word, 0x3FFF).first->second;
            w = (a & 1) ? ((w & 0xFF) | (b << 8)) : ((w & 0xFF00) | b);
        }
    }
}

// The host's end of the line, opened raw as vxloader opens it.
struct Port {
    int fd = -1;
    // At 19200 baud, the rate the shipped firmware talks at.
    bool Open(const QString &path);
    // Sets another rate on the open line; false when refused.
    bool SetRate(int baud);
    ~Port();
    bool Send(const QByteArray &b);
    QByteArray Read(int n, int boundMs = 5000);
    // Reads whatever arrives within ms.
    QByteArray ReadFor(int ms);
};

} // namespace fwtest
