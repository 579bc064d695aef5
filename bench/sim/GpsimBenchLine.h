#pragma once
// The host's end of a chipsim line in the benchmarks: the slave opened raw at
// 9600 baud.
#include <QByteArray>
#include <QString>

struct TBenchLine {
    int fd = -1;
    bool Open(const QString &slave);
    void Close();
    ~TBenchLine() { Close(); }
    // False when the byte could not be written.
    bool Send(char c);
    // Reads n bytes within the bound (ms); false when they did not come.
    bool Read(QByteArray &got, int n, int boundMs);
};
