/*
 * Shared helpers for the programmer tests: a gtest printer that shows QString values in quotes, a
 * file writer that first creates any missing parent folders, and a line reader that returns an
 * empty list when the file cannot be opened.
 */
#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTextStream>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

inline bool WriteFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    /* Succeeds only when the open works and every byte is written, so a short write counts as
       failure. */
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
