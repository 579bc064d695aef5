// Build tool: writes one "PIC<device>.dev" per device of gputils' header folder,
// from "gpasm -s -p <device>" and the device's linker script, so that Forgemark
// finds device files on systems without MPLAB.
#include "cDeviceFacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <cstdio>

namespace forgemark {
namespace {
// A file that cannot be opened reads as an empty string; the bytes are taken as Latin-1, one
// character per byte.
QString ReadText(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// Exit code 2 marks a usage error, which keeps it apart from the code 1 of a failed run.
int Usage() {
    std::fprintf(stderr, "usage: forgemark_devfiles --gpasm <gpasm> --header <folder> --lkr "
                         "<folder> --out <folder>\n");
    return 2;
}
} // namespace
} // namespace forgemark

int main(int argc, char **argv) {
    using namespace forgemark;
    QCoreApplication app(argc, argv);
    QString gpasm, header, lkr, out;
    const QStringList args = app.arguments();
    // Arguments are read as switch/value pairs, and any unknown switch stops the run with the
    // usage text.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--gpasm"))
            gpasm = args[i + 1];
        else if (args[i] == QLatin1String("--header"))
            header = args[i + 1];
        else if (args[i] == QLatin1String("--lkr"))
            lkr = args[i + 1];
        else if (args[i] == QLatin1String("--out"))
            out = args[i + 1];
        else
            return Usage();
    }
    // The linker-script folder is optional: without it, each device file is built from gpasm's
    // summary alone.
    if (gpasm.isEmpty() || header.isEmpty() || out.isEmpty() || !QFileInfo(header).isDir())
        return Usage();
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "forgemark_devfiles: cannot create %s\n", qPrintable(out));
        return 1;
    }

    int written = 0, skipped = 0;
    // Headers are taken in name order, so the output and the skip count are the same from run to
    // run.
    const QStringList incs =
        QDir(header).entryList({QStringLiteral("p*.inc")}, QDir::Files, QDir::Name);
    for (const QString &inc : incs) {
        // Strips the leading "p" and the ".inc": "p16f877a.inc" has 12 characters, and mid(1, 7)
        // gives "16f877a".
        const QString name = inc.mid(1, inc.size() - 5); // p<name>.inc
        QProcess p;
        p.start(gpasm, {QStringLiteral("-s"), QStringLiteral("-p"), name});
        // A run that takes over 10 seconds, does not exit normally or exits non-zero is killed if
        // it is still running, and the header is counted as skipped.
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            p.kill();
            p.waitForFinished(1000);
            ++skipped; // not a processor gpasm knows (a family header, for example)
            continue;
        }
        TDeviceFacts facts;
        ReadGpasmSummary(QString::fromLatin1(p.readAllStandardOutput()), facts);
        QString origin = QStringLiteral("gpasm -s -p %1").arg(name);
        // The "_g.lkr" script is preferred over the plain one; only the first script found is
        // read, and its name is added to the origin text written into the file.
        for (const QString &script :
             {name + QStringLiteral("_g.lkr"), name + QStringLiteral(".lkr")}) {
            const QString path = lkr + QLatin1Char('/') + script;
            if (!lkr.isEmpty() && QFileInfo(path).isFile()) {
                ReadLinkerScript(ReadText(path), facts);
                origin += QStringLiteral(" and ") + script;
                break;
            }
        }
        // A header is skipped when its facts are incomplete or the summary names a different
        // device, compared without regard to case.
        if (!facts.Valid() || facts.device.compare(name, Qt::CaseInsensitive) != 0) {
            ++skipped;
            continue;
        }
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves no partial file behind.
        QSaveFile f(out + QStringLiteral("/PIC") + facts.device + QStringLiteral(".dev"));
        const QByteArray bytes = DeviceFileText(facts, origin).toLatin1();
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
            std::fprintf(stderr, "forgemark_devfiles: cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
        ++written;
    }
    std::printf("forgemark_devfiles: %d device files written to %s (%d headers skipped)\n", written,
                qPrintable(out), skipped);
    // A run that wrote nothing exits with code 1, even when every header was merely skipped.
    return written > 0 ? 0 : 1;
}
