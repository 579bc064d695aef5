/*
 * Runs chipsim on a hex file as a child process and turns its output into a TChipRun; it also
 * holds helpers that read and query the port log. RunOnChip builds the command line from a
 * TChipRunRequest and writes any input bytes to a file in a temporary folder. It then waits for
 * the process, takes the UART bytes from standard output, and takes the stop reason, framing-error
 * count and busy-UART warning from standard error. Only after a recognised stop line does it parse
 * the port log, which Changes and CyclesBetween query afterwards.
 */
#include "ChipRun.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace chiprun {

QString ChipsimPath() {
    return QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim");
}

std::vector<TPortChange> TChipRun::Changes(char port, uint8_t mask) const {
    std::vector<TPortChange> out;
    std::optional<uint8_t> last;
    for (const TPortChange &c : Ports) {
        if (c.Port != port)
            continue;
        // The log's first line of a port has no earlier value in the log:
        // any pin of mask that differs from the reset low counts.
        const uint8_t before = last ? *last : 0;
        if ((c.Value ^ before) & mask)
            out.push_back(c);
        last = c.Value;
    }
    return out;
}

std::optional<uint64_t> TChipRun::CyclesBetween(char port, uint8_t mask, size_t from,
                                                size_t to) const {
    // The changes are rebuilt on each call. The result is nullopt when either index is past them
    // or when to's change comes earlier; from == to gives 0.
    const std::vector<TPortChange> c = Changes(port, mask);
    if (from >= c.size() || to >= c.size() || c[to].Cycle < c[from].Cycle)
        return std::nullopt;
    return c[to].Cycle - c[from].Cycle;
}

bool ParsePortLog(const QByteArray &text, std::vector<TPortChange> &out) {
    static const QRegularExpression line(QStringLiteral("^(\\d+) PORT([A-K]) 0x([0-9A-F]{2})$"));
    for (const QByteArray &raw : text.split('\n')) {
        // Empty lines, such as the one after a final newline, are skipped; hex digits must be
        // upper case.
        if (raw.isEmpty())
            continue;
        const auto m = line.match(QString::fromLatin1(raw));
        // Parsing stops at the first bad line, and entries parsed before it stay in out.
        if (!m.hasMatch())
            return false;
        TPortChange c;
        c.Cycle = m.captured(1).toULongLong();
        c.Port = m.captured(2).at(0).toLatin1();
        c.Value = uint8_t(m.captured(3).toUInt(nullptr, 16));
        out.push_back(c);
    }
    return true;
}

TChipRun RunOnChip(const TChipRunRequest &request) {
    TChipRun run;
    // The folder and its files are removed when dir goes out of scope, so the port log must be
    // read before returning.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        run.Errors = QStringLiteral("no temporary folder for the run");
        return run;
    }
    QStringList args{QStringLiteral("--run"),
                     QStringLiteral("--hex"),
                     request.Hex,
                     QStringLiteral("--device"),
                     request.Device,
                     QStringLiteral("--osc"),
                     QString::number(request.OscMHz, 'g', 12),
                     QStringLiteral("--baud"),
                     QString::number(request.Baud)};
    if (request.LimitCycles)
        args << QStringLiteral("--cycles") << QString::number(request.LimitCycles);
    args << request.Extra;
    const QString portsFile = dir.filePath(QStringLiteral("ports.log"));
    if (request.LogPorts)
        args << QStringLiteral("--ports-file") << portsFile;
    if (!request.Input.isEmpty()) {
        // A file carries every byte value, NUL included; a command line does not.
        const QString inputFile = dir.filePath(QStringLiteral("input.bin"));
        QFile f(inputFile);
        // The input file is written and closed before chipsim starts, so every byte is on disk
        // when chipsim reads it.
        if (!f.open(QIODevice::WriteOnly) || f.write(request.Input) != request.Input.size()) {
            run.Errors = QStringLiteral("cannot write the input file");
            return run;
        }
        f.close();
        args << QStringLiteral("--input-file") << inputFile << QStringLiteral("--input-delay")
             << QString::number(request.InputDelayMs, 'g', 12);
    }
    QProcess p;
    p.start(ChipsimPath(), args);
    if (!p.waitForStarted(30000)) {
        run.Errors = QStringLiteral("chipsim did not start: ") + ChipsimPath();
        return run;
    }
    // Nothing is sent on standard input; closing it gives chipsim end of file at once.
    p.closeWriteChannel();
    if (!p.waitForFinished(request.TimeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        run.Errors = QStringLiteral("chipsim did not finish in time");
        return run;
    }
    run.Uart = p.readAllStandardOutput();
    run.Errors = QString::fromLocal8Bit(p.readAllStandardError());
    // A crash gives -1 rather than an exit code.
    run.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    static const QRegularExpression stopLine(
        QStringLiteral("^chipsim: stopped: ((slept|limit) at cycle (\\d+).*)$"),
        QRegularExpression::MultilineOption);
    // Without this line Stop stays Failed and the port log is not read. "slept at cycle 1200 ..."
    // gives Slept, StopCycle 1200, and a StopReason that starts at "slept".
    const auto m = stopLine.match(run.Errors);
    if (m.hasMatch()) {
        run.StopReason = m.captured(1);
        run.Stop = m.captured(2) == QLatin1String("slept") ? TStop::Slept : TStop::Limit;
        run.StopCycle = m.captured(3).toULongLong();
    }
    static const QRegularExpression frames(QStringLiteral("^chipsim: (\\d+) framing error"),
                                           QRegularExpression::MultilineOption);
    const auto f = frames.match(run.Errors);
    if (f.hasMatch())
        run.FrameErrors = f.captured(1).toUInt();
    run.UartBusyAtSleep =
        run.Errors.contains(QLatin1String("chipsim: warning: the UART was still sending at SLEEP"));
    // A missing or malformed log marks the whole run Failed, even when chipsim stopped normally.
    if (request.LogPorts && run.Stop != TStop::Failed) {
        QFile log(portsFile);
        if (!log.open(QIODevice::ReadOnly) || !ParsePortLog(log.readAll(), run.Ports)) {
            run.Stop = TStop::Failed;
            run.Errors += QStringLiteral("\nthe port log is missing or malformed");
        }
    }
    return run;
}

TChipRun RunOnChip(const QString &hexPath, const QString &device, double oscMHz, unsigned baud,
                   const QByteArray &input, uint64_t limitCycles) {
    // The other fields keep their defaults: ports logged, a 10 ms input delay, a 120 s timeout and
    // no extra switches.
    TChipRunRequest r;
    r.Hex = hexPath;
    r.Device = device;
    r.OscMHz = oscMHz;
    r.Baud = baud;
    r.Input = input;
    r.LimitCycles = limitCycles;
    return RunOnChip(r);
}

} // namespace chiprun
