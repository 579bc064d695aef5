/*
 * Runs gpasm as a child process and works on what it produces: it finds the binary, turns its
 * messages into MPASM-style .err lines, and reads or extends the Intel HEX it writes. Assemble
 * starts gpasm with an argument list and collects the merged output. It uses gpasm's own .err file
 * first, and converts output lines only when that file is empty and the exit code is non-zero.
 * HighestProgramAddress, ProgramWord and AddEepromImage each parse the hex on their own, taking a
 * type-04 record as the upper 16 bits of later data addresses. AddEepromImage rewrites the file
 * through WriteFileAtomically.
 */
#include "cAssembler.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace velc {

QString FindAssembler() {
    const QString env = qEnvironmentVariable("PBP_MPASM");
    // Each entry is trimmed, and the first folder holding an executable gpasm wins before PATH is
    // searched. findExecutable returns empty when there is no gpasm.
    for (QString dir : env.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        dir = dir.trimmed();
        if (dir.isEmpty())
            continue;
        const QFileInfo fi(QDir(dir).filePath(QStringLiteral("gpasm")));
        if (fi.isFile() && fi.isExecutable())
            return fi.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("gpasm"));
}

bool WriteFileAtomically(const QString &path, const QByteArray &data, QString &error) {
    QSaveFile f(path);
    // QSaveFile writes to a temporary file, and commit renames it over path. Without commit the
    // temporary is discarded, so a failed or short write leaves the old file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        error = f.errorString();
        return false;
    }
    return true;
}

// Example: "/p/a.asm:31:Error[113] Symbol not defined" becomes "Error[113]   /p/a.asm 31 : Symbol
// not defined". The greedy (.*) backtracks to the last ":digits:" before the tag, so a path that
// contains colons still splits correctly.
QString ToMpasmForm(const QString &l) {
    static const QRegularExpression re(
        QStringLiteral("^(.*):(\\d+):((?:Error|Warning|Message)\\[\\d+\\])\\s*(.*)$"));
    const auto m = re.match(l);
    if (!m.hasMatch())
        return l;
    return QStringLiteral("%1   %2 %3 : %4")
        .arg(m.captured(3), m.captured(1))
        .arg(m.captured(2))
        .arg(m.captured(4));
}

TAssembleResult Assemble(const TAssembleRequest &req) {
    TAssembleResult r;
    const QFileInfo asmInfo(req.AsmFile);
    // base keeps the directory and the name up to the last dot: "/p/my.prog.asm" gives
    // "/p/my.prog", and the .err and .cod names are built from it.
    const QString base = asmInfo.absolutePath() + QLatin1Char('/') + asmInfo.completeBaseName();
    const QString errFile = base + QStringLiteral(".err");
    // A stale .err from an earlier run is removed first, so ErrLines reflects only this run.
    QFile::remove(errFile);
    QProcess gp;
    gp.setWorkingDirectory(asmInfo.absolutePath());
    // stdout and stderr are merged, so Output holds both in the order they came.
    gp.setProcessChannelMode(QProcess::MergedChannels);
    // -k: the error file; -w 1: warnings and errors, no messages; -e: macro expansion.
    gp.start(req.Assembler,
             {QStringLiteral("-k"), QStringLiteral("-w"), QStringLiteral("1"), QStringLiteral("-e"),
              req.MacroExpansion ? QStringLiteral("ON") : QStringLiteral("OFF"), req.AsmFile});
    // If gpasm does not start within 10 s, Started stays false and the reason goes in Error.
    if (!gp.waitForStarted(10000)) {
        r.Error = gp.errorString();
        return r;
    }
    r.Started = true;
    // On a timeout the process is killed and given 5 s to exit; ExitCode then stays -1.
    if (!gp.waitForFinished(req.TimeoutSeconds * 1000)) {
        gp.kill();
        gp.waitForFinished(5000);
        r.Finished = false;
    } else {
        r.Finished = true;
    }
    r.Output = QString::fromLocal8Bit(gp.readAll());
    // ExitCode is also -1 when gpasm ended abnormally, even if it finished in time.
    r.ExitCode = r.Finished && gp.exitStatus() == QProcess::NormalExit ? gp.exitCode() : -1;

    {
        QFile ef(errFile);
        if (ef.open(QIODevice::ReadOnly))
            for (const QString &l : QString::fromLocal8Bit(ef.readAll()).split(QLatin1Char('\n')))
                if (!l.trimmed().isEmpty())
                    r.ErrLines << l.trimmed();
    }
    // Output lines are used only when the .err gave nothing and the run failed or timed out
    // (ExitCode -1 is non-zero). A successful run produces no lines from Output.
    if (r.ErrLines.isEmpty() && r.ExitCode != 0)
        for (const QString &l : r.Output.split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty())
                r.ErrLines << ToMpasmForm(l.trimmed());
    // The .err is rewritten in CRLF form even when gpasm wrote one, or removed when there is
    // nothing in it. A failed write is ignored, and ErrLines is still returned.
    if (r.ErrLines.isEmpty()) {
        QFile::remove(errFile);
    } else {
        QString ignored;
        WriteFileAtomically(
            errFile,
            (r.ErrLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit(),
            ignored);
    }
    QFile::remove(base + QStringLiteral(".cod"));
    return r;
}

// Only type-00 records count, each by its last byte. Example: upper 0 and a record of 16 bytes at
// 0x0100 give lastByte 0x010F, which is 0x87 in word units. A record whose last unit is at or
// above limit is skipped whole, not clipped.
int HighestProgramAddress(const QString &hexFile, bool wordUnits, int limit) {
    QFile f(hexFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int highest = -1;
    quint32 upper = 0;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QByteArray l = raw.trimmed();
        // Lines shorter than the smallest record, 11 characters, or not starting with ":" are
        // skipped. Checksums are not checked.
        if (l.size() < 11 || l[0] != ':')
            continue;
        bool ok = false;
        const int count = l.mid(1, 2).toInt(&ok, 16);
        const quint32 addr = l.mid(3, 4).toUInt(&ok, 16);
        const int type = l.mid(7, 2).toInt(&ok, 16);
        // A type-04 record with two data bytes sets the upper 16 bits for the records after it.
        if (type == 4 && count == 2)
            upper = l.mid(9, 4).toUInt(&ok, 16) << 16;
        if (type != 0 || count == 0)
            continue;
        const quint32 lastByte = upper + addr + quint32(count) - 1;
        const qint64 unit = wordUnits ? qint64(lastByte / 2) : qint64(lastByte);
        if (unit < limit)
            highest = std::max(highest, int(unit));
    }
    return highest;
}

// A record is used only when its decoded length is 5 + count: count, two address bytes, type, data
// and checksum. The checksum value itself is not verified. Example: byteAddress 0x20 takes lo from
// byte 0x20 and hi from 0x21, which may come from different records.
int ProgramWord(const QString &hexFile, quint32 byteAddress) {
    QFile f(hexFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int lo = -1, hi = -1;
    quint32 upper = 0;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QByteArray rec = QByteArray::fromHex(raw.trimmed().mid(1));
        if (rec.size() < 5 || rec.size() != 5 + quint8(rec[0]))
            continue;
        const quint32 addr = upper + ((quint8(rec[1]) << 8) | quint8(rec[2]));
        if (rec[3] == 4 && rec.size() >= 7)
            upper = quint32((quint8(rec[4]) << 8) | quint8(rec[5])) << 16;
        if (rec[3] != 0)
            continue;
        for (int i = 0; i < quint8(rec[0]); ++i) {
            if (addr + quint32(i) == byteAddress)
                lo = quint8(rec[4 + i]);
            else if (addr + quint32(i) == byteAddress + 1)
                hi = quint8(rec[4 + i]);
        }
    }
    // A later record that covers the same byte overwrites the earlier value. The result is lo | hi
    // << 8.
    return lo < 0 || hi < 0 ? -1 : lo | (hi << 8);
}

namespace {

// Builds ":" plus upper-case hex of count, address, type, data and a checksum that makes all the
// bytes sum to 0 mod 256. Example: type 4 with data 00 01 sums to 7, so the checksum is F9 and the
// record is ":020000040001F9".
QByteArray HexRecord(int type, quint16 address, const QByteArray &data) {
    QByteArray raw;
    raw.append(char(data.size()));
    raw.append(char(address >> 8));
    raw.append(char(address & 0xFF));
    raw.append(char(type));
    raw.append(data);
    quint8 sum = 0;
    for (char c : raw)
        sum = quint8(sum + quint8(c));
    raw.append(char(quint8(-sum)));
    return ':' + raw.toHex().toUpper();
}

} // namespace

bool AddEepromImage(const QString &hexFile, const std::map<int, int> &image, quint32 hexBase,
                    int stride, QString &error) {
    // An empty image leaves the file untouched and counts as success.
    if (image.empty())
        return true;
    QFile f(hexFile);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1 (%2)").arg(hexFile, f.errorString());
        return false;
    }
    const QByteArray text = f.readAll();
    f.close();
    // The file's line ending is kept: CRLF if it appears anywhere, otherwise LF.
    const QByteArray eol = text.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    QList<QByteArray> lines = text.split('\n');
    int endAt = -1;
    bool extended = false;
    quint32 at = 0;
    for (int i = 0; i < lines.size(); ++i) {
        // Lines are trimmed in place, so the rewritten file carries no stray CR. Lines that do not
        // decode into a record, blank ones included, pass through unchanged.
        lines[i] = lines[i].trimmed();
        const QByteArray rec = QByteArray::fromHex(lines[i].mid(1));
        if (rec.size() < 5)
            continue;
        // extended records whether any type-04 appears before the end record, which decides the
        // sentinel below.
        if (rec[3] == 4 && rec.size() >= 7) {
            extended = true;
            at = quint32((quint8(rec[4]) << 8) | quint8(rec[5])) << 16;
        } else if (rec[3] == 1) {
            // The scan stops at the first end record. Lines after it are not copied to the output.
            endAt = i;
            break;
        } else if (rec[3] == 0) {
            // bytes the program's own assembler put where the image goes
            const quint32 first = at + ((quint8(rec[1]) << 8) | quint8(rec[2]));
            for (const auto &[loc, value] : image) {
                // Location loc takes the bytes [a, a + stride), and it clashes when that range and
                // the record's [first, first + count) overlap. Example: hexBase 0x4200, stride 2
                // and loc 3 give 0x4206 to 0x4207, which an 8-byte record at 0x4200 covers.
                const quint32 a = hexBase + quint32(loc) * quint32(stride);
                if (a + quint32(stride) > first && a < first + quint8(rec[0])) {
                    error = QStringLiteral("data EEPROM location %1 is also written by the "
                                           "program's assembler")
                                .arg(loc);
                    return false;
                }
            }
        }
    }
    if (endAt < 0) {
        error = QStringLiteral("no end record in %1").arg(hexFile);
        return false;
    }
    // Runs of consecutive locations, at most 16 bytes a record, never across a 64K
    // boundary of the hex's addresses.
    QList<QByteArray> records;
    // When the file uses type-04 records, the sentinel forces a new type-04 before the first added
    // record, because the last one seen may point elsewhere. Without them, upper 0 is assumed and
    // a type-04 is written only when the image goes past 64K.
    quint32 upper = extended ? 0xFFFFFFFFu : 0;
    auto it = image.begin();
    while (it != image.end()) {
        const quint32 start = hexBase + quint32(it->first) * quint32(stride);
        if ((start >> 16) != upper) {
            upper = start >> 16;
            records << HexRecord(
                4, 0, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')));
        }
        QByteArray data;
        int next = it->first;
        // A record grows while the locations are consecutive, fit in 16 bytes and stay in the same
        // 64K page. Example: stride 2 and locations 0 to 9 give one record for 0 to 7 (16 bytes)
        // and one for 8 and 9.
        while (it != image.end() && it->first == next && data.size() + stride <= 16 &&
               ((hexBase + quint32(next) * quint32(stride)) >> 16) == upper) {
            // Only the low byte of each value is kept, followed by stride - 1 zero bytes.
            data.append(char(it->second & 0xFF));
            for (int k = 1; k < stride; ++k)
                data.append('\0');
            ++next;
            ++it;
        }
        // The record holds only the low 16 bits of start; the upper bits come from the type-04 in
        // effect.
        records << HexRecord(0, quint16(start & 0xFFFF), data);
    }
    // The new records go just before the end record, and empty lines are dropped when the text is
    // joined.
    QList<QByteArray> out = lines.mid(0, endAt);
    out << records << lines[endAt];
    QByteArray result;
    for (const QByteArray &l : out)
        if (!l.isEmpty())
            result += l + eol;
    QString why;
    if (!WriteFileAtomically(hexFile, result, why)) {
        error = QStringLiteral("cannot write %1 (%2)").arg(hexFile, why);
        return false;
    }
    return true;
}

} // namespace velc
