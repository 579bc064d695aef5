#pragma once
// Small helpers shared by the compiler tests: files, scripts, the built pbpsim.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace testutil {

inline bool WriteFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(data) == data.size();
}

// A /bin/sh script, made executable.
inline QString WriteScript(const QString &folder, const QString &name, const QByteArray &body) {
    const QString path = folder + QLatin1Char('/') + name;
    WriteFile(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path,
                          QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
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

inline QString PbpsimFolder() {
    return QStringLiteral(VELMAR_OUT_DIR "/pbpsim");
}

// Runs gpdasm on a hex file; the disassembly, empty when it failed.
inline QString Disassemble(const QString &hex, const QString &device) {
    QProcess p;
    p.start(QStringLiteral("gpdasm"), {QStringLiteral("-p") + device.toLower(), hex});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace testutil
