/*
 * Shared helpers for the pbpsim tests: they write a file (creating its folder first), read a file
 * back as lines, run the pbpsim binary from the build's output folder in a chosen working
 * directory and environment, and disassemble a hex file with gpdasm. Both process runs block until
 * the child exits or a timeout passes.
 */
#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <ostream>

// Lets GoogleTest show QString values, quoted, in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace pbptest {

inline bool WriteFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // False if the file can't be opened or fewer bytes were written than given.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QStringList ReadLines(const QString &path) {
    QStringList lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    QTextStream ts(&f);
    while (!ts.atEnd())
        lines << ts.readLine();
    return lines;
}

inline QString Pbpsim() {
    return QStringLiteral(VELMAR_OUT_DIR "/pbpsim/pbpsim");
}

struct TRun {
    // Stays -1 when the run does not finish within 60 seconds.
    int Code = -1;
    QStringList Lines;
};

inline TRun RunSim(const QStringList &args, const QString &cwd,
                   const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setProcessEnvironment(env);
    p.start(Pbpsim(), args);
    TRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.Code = p.exitCode();
    // Empty lines are dropped, and stderr is not read.
    r.Lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return r;
}

inline QString Disassemble(const QString &hex, const QString &device) {
    QProcess p;
    p.start(QStringLiteral("gpdasm"), {QStringLiteral("-p") + device.toLower(), hex});
    // An empty result covers any failure: timeout or a non-zero exit.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace pbptest
