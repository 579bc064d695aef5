#pragma once
// Whole-program helpers for velc's tests: compile a program text with the velc
// program (build/out/velc/velc) in a fresh folder whose path has blanks and
// non-ASCII letters, as users' folders do, and run the hex on gpsim through
// `chipsim --run`, returning what the chip sent on its UART.
//
//   const auto c = velctest::Compile("HSEROUT [\"A\"]\n", "16F628A");
//   ASSERT_EQ(c.ExitCode, 0) << c.Output;
//   EXPECT_EQ(velctest::Run(c).Transcript, "A");
//
// or in one step: EXPECT_EQ(velctest::CompileAndRun(program, "18F452"), "expected");
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace velctest {

inline QString Velc() {
    return QStringLiteral(VELMAR_OUT_DIR "/velc/velc");
}
inline QString Chipsim() {
    return QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim");
}

inline bool WriteFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray ReadFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct TCompiled {
    int ExitCode = -1;
    QString Output;  // velc's standard output (messages, one per line)
    QString Device;  // as given
    QString Folder;  // the temporary folder (kept while this object lives)
    QString Source;  // full path of the .bas
    QString Hex;     // full path where the hex is written
    QString AsmFile; // full path of the .asm
    QString Listing; // full path of the .lst (written with -ol)
    double OscMHz = 4;
    std::shared_ptr<QTemporaryDir> Dir;
    QString AsmText() const { return QString::fromLatin1(ReadFile(AsmFile)); }
    QString ListingText() const { return QString::fromLatin1(ReadFile(Listing)); }
};

struct TCompileOptions {
    QStringList Args = {QStringLiteral("-ol")}; // extra command line options
    QString FileName = QStringLiteral("prüf prog.bas");
    QByteArray Bytes; // when set: the source's exact bytes (CRLF, Latin-1 ...) instead of the text
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
};

// Compiles `program` (UTF-8 text written as Latin-1, the dialect's files being
// 8-bit) for `device`.
inline TCompiled Compile(const QString &program, const QString &device,
                         const TCompileOptions &opt = {}) {
    TCompiled c;
    c.Device = device;
    c.Dir =
        std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velc test Ä é XXXXXX"));
    c.Folder = c.Dir->path() + QStringLiteral("/Mein Ordner ü");
    c.Source = c.Folder + QLatin1Char('/') + opt.FileName;
    const QString base = c.Source.left(c.Source.lastIndexOf(QLatin1Char('.')));
    const QString name = QFileInfo(c.Source).fileName();
    const int firstDot = int(name.indexOf(QLatin1Char('.')));
    c.Hex = c.Folder + QLatin1Char('/') + (firstDot < 0 ? name : name.left(firstDot)) +
            QStringLiteral(".hex");
    c.AsmFile = base + QStringLiteral(".asm");
    c.Listing = base + QStringLiteral(".lst");
    if (!WriteFile(c.Source, opt.Bytes.isEmpty() ? program.toLatin1() : opt.Bytes)) {
        c.Output = QStringLiteral("cannot write ") + c.Source;
        return c;
    }
    QProcess p;
    p.setWorkingDirectory(c.Folder);
    p.setProcessEnvironment(opt.Env);
    p.start(Velc(), QStringList{QStringLiteral("-p") + device} + opt.Args + QStringList{c.Source});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        c.Output = QStringLiteral("velc did not finish");
        return c;
    }
    c.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    c.Output = QString::fromLocal8Bit(p.readAllStandardOutput());
    for (const QString &l : program.split(QLatin1Char('\n'))) {
        const QString t = l.trimmed().toUpper();
        if (t.startsWith(QLatin1String("DEFINE OSC ")))
            c.OscMHz = t.mid(11).section(QLatin1Char(' '), 0, 0).toDouble();
    }
    return c;
}

struct TRunOptions {
    double Seconds = 0;   // simulated time; 0 = Cycles, or 1 s when both are 0
    long long Cycles = 0; // instruction cycles
    int Baud = 0;         // 0 = chipsim's default
    QString Input;        // bytes fed to the chip's UART receiver
    bool Ports = false;   // add the port write log
    double OscMHz = 0;    // 0 = the program's DEFINE OSC (4 when none)
    QStringList Circuit;  // further switches for the pins: --drive, --pullup, --attach ...
};

struct TRunResult {
    int ExitCode = -1;
    QString Transcript; // what the chip sent (and, with Ports, the port log)
    QString Errors;     // chipsim's standard error
};

// Runs a compiled hex on gpsim in simulated time.
inline TRunResult Run(const TCompiled &c, const TRunOptions &o = {}) {
    TRunResult r;
    QStringList args = {QStringLiteral("--run"), QStringLiteral("--hex"), c.Hex,
                        QStringLiteral("--device"), c.Device};
    args << QStringLiteral("--osc") << QString::number(o.OscMHz > 0 ? o.OscMHz : c.OscMHz);
    if (o.Baud > 0)
        args << QStringLiteral("--baud") << QString::number(o.Baud);
    if (o.Cycles > 0)
        args << QStringLiteral("--cycles") << QString::number(o.Cycles);
    else
        args << QStringLiteral("--seconds") << QString::number(o.Seconds > 0 ? o.Seconds : 1.0);
    if (o.Ports)
        args << QStringLiteral("--ports");
    if (!o.Input.isEmpty())
        args << QStringLiteral("--input") << o.Input;
    args << o.Circuit;
    QProcess p;
    p.start(Chipsim(), args);
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        r.Errors = QStringLiteral("chipsim --run did not finish");
        return r;
    }
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Transcript = QString::fromLatin1(p.readAllStandardOutput());
    r.Errors = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// True when this build's chipsim runs hex files (`chipsim --run`); the rows on
// gpsim are skipped, and say so, where it does not yet.
inline bool ChipsimRuns() {
    static const bool runs = [] {
        QProcess p;
        p.start(Chipsim(), {QStringLiteral("--help")});
        if (!p.waitForFinished(30000))
            return false;
        return (p.readAllStandardOutput() + p.readAllStandardError()).contains("--run");
    }();
    return runs;
}

// Compiles and runs; a failed compile or run is a test failure and gives "".
inline QString CompileAndRun(const QString &program, const QString &device,
                             const TRunOptions &o = {}) {
    const TCompiled c = Compile(program, device);
    if (c.ExitCode != 0) {
        ADD_FAILURE() << "velc failed for " << device.toStdString() << ":\n"
                      << c.Output.toStdString();
        return QString();
    }
    const TRunResult r = Run(c, o);
    if (r.ExitCode != 0) {
        ADD_FAILURE() << "chipsim --run failed for " << device.toStdString() << ":\n"
                      << r.Errors.toStdString();
        return QString();
    }
    return r.Transcript;
}

// The four devices of the end-to-end rows: one per core, the 14-bit core twice
// (one page and several pages).
inline QStringList RunDevices() {
    return {QStringLiteral("16F628A"), QStringLiteral("16F877A"), QStringLiteral("16F1825"),
            QStringLiteral("18F452")};
}

} // namespace velctest
