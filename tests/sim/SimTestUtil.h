#pragma once
// Debug builds made as ICD Compile makes them (pbpsim, the shipped models and
// monitors), served by chipsim's engines on pseudo-terminals, and a host side
// that opens the port at a chosen rate.
#include "cCompilerOptions.h"
#include "cICDBuild.h"
#include "cICDModel.h"
#include "cResults.h"
#include "cResultsFormat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace simtest {

inline QString Out() {
    return QStringLiteral(VELMAR_OUT_DIR);
}
inline QString Chipsim() {
    return Out() + QStringLiteral("/Bin/chipsim");
}

inline bool HaveGpsim() {
#ifdef VELMAR_HAVE_GPSIM
    return true;
#else
    return false;
#endif
}

inline bool WriteFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// ICD Compile with the shipped model and monitor of the device.
inline bool BuildForDebug(const QString &program, const QString &device, QString *messages) {
    velmar::TICDModel model;
    model.SetBaseFolder(Out());
    quillpad::TCompilerOptions options;
    options.Path = Out() + QStringLiteral("/pbpsim");
    options.Filename = QStringLiteral("pbpsim");
    quillpad::TCompileResults results(options);
    results.TargetDevice = device;
    quillpad::TICDMonitorBuild build(model);
    build.Compile = [&](const QString &p) {
        return quillpad::icdbuild::CompileThrough(results)(p);
    };
    const bool ok = build.BuildForDebug(program, device);
    *messages = quillpad::ResultPlainTexts(results.Entries) + QStringLiteral(" error ") +
                QString::number(build.ErrorCode());
    return ok;
}

inline QString IdCode(const QString &program, const QString &device) {
    return velmar::ICDIdentificationCode(device, QFileInfo(program).size());
}

// The addresses of the program's own variables, from the listing's symbol table.
inline int SymbolAddress(const QString &listing, const QString &name) {
    QFile f(listing);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression re(QStringLiteral("^_%1\\s+([0-9A-Fa-f]{8})\\s*$").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    while (!f.atEnd()) {
        const auto m = re.match(QString::fromLatin1(f.readLine()).trimmed());
        if (m.hasMatch())
            return m.captured(1).toInt(nullptr, 16);
    }
    return -1;
}

// A chipsim process serving one build; the slave path is its first line.
struct Chip {
    QProcess proc;
    QString slave;
    bool Start(const QStringList &args) {
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        proc.start(Chipsim(), args);
        if (!proc.waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!proc.canReadLine() && proc.state() == QProcess::Running && t.elapsed() < 30000)
            proc.waitForReadyRead(100);
        slave = QString::fromLocal8Bit(proc.readLine()).trimmed();
        return slave.startsWith(QLatin1String("/dev/"));
    }
    QByteArray Errors() { return proc.readAllStandardError(); }
    ~Chip() {
        if (proc.state() != QProcess::NotRunning) {
            proc.terminate();
            if (!proc.waitForFinished(10000))
                proc.kill(), proc.waitForFinished(5000);
        }
    }
};

// The host's end of the line: the slave opened raw at a rate, as the IDE opens it.
struct Port {
    int fd = -1;
    ~Port();
    // baud: one of the rates PortRate accepts.
    bool Open(const QString &path, int baud);
    void Send(const QByteArray &b);
    // Reads until n bytes came or the bound passed.
    QByteArray Read(int n, int boundMs = 10000);
    // Reads until the line has been quiet for quietMs after the first byte; the
    // first byte may take up to firstMs (a loaded machine delays the engine).
    QByteArray ReadQuiet(int quietMs = 400, int firstMs = 3000, int boundMs = 10000);
};

// True for the rates a port can be opened at (9600 to 115200).
bool PortRate(int baud);

} // namespace simtest
