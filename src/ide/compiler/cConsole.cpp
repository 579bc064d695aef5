#include "cConsole.h"
#include "cCompilerOptions.h"
#include "cPaths.h"
#include "cPlatform.h"
#include "cProcess.h"
#include "cSettings.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

using namespace velmar;

namespace quillpad {

QString TConsole::CommandLine(const QString &folder, const QString &executable,
                              const QString &sourceFile, const QString &options) {
    return folder + velmar::NativeSep() + executable + QLatin1Char(' ') + options +
           QStringLiteral(" \"") + sourceFile + QLatin1Char('"');
}

QStringList TConsole::Arguments(const QString &sourceFile, const QString &options) {
    QStringList args = SplitCommandLine(options);
    args << sourceFile; // the version probe passes an empty source, as "" on the command line
    return args;
}

QStringList SplitOutputLines(const QString &text) {
    QStringList lines;
    int start = 0;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

TConsole::TStart TConsole::StartChild(QProcess &process, const QString &program,
                                      const QStringList &args) {
    process.setProgram(program);
    process.setArguments(args);
    // Standard error stays with the IDE, as for the original pipe set-up; the
    // child gets no input.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardInputFile(QProcess::nullDevice());
    // The compiler starts the assembler: on a time-out both must end.
    UseOwnProcessGroup(process);
    process.start(QIODevice::ReadOnly);
    if (process.waitForStarted(30000))
        return TStart::Started;
    // The program is there and runnable, yet the child did not start: the
    // resources for its output channel (pipe, fork) were missing.
    const QFileInfo fi(program);
    if (process.error() == QProcess::FailedToStart && fi.isAbsolute() && fi.isFile() &&
        fi.isExecutable() &&
        process.errorString().contains(QLatin1String("esource"), Qt::CaseInsensitive))
        return TStart::PipeFailed;
    return TStart::StartFailed;
}

int TConsole::ExecutePBP(const QString &folder, const QString &executable,
                         const QString &sourceFile, const QString &options) {
    Output.clear();
    TimedOut = false;
    Started = false;
    LastCommandLine = CommandLine(folder, executable, sourceFile, options);

    QString program;
    QStringList prefix;
    const QString exePath = folder + velmar::NativeSep() + executable;
    StartFailure.clear();
    if (!ResolveExecutable(exePath, program, prefix)) {
        StartFailure = StartFailureReason(exePath);
        return -1; // cannot be started: Output stays empty
    }
    QProcess process;
    const TStart st = StartChild(process, program, prefix + Arguments(sourceFile, options));
    if (st == TStart::PipeFailed) {
        Output << sourceFile + QStringLiteral(" ERROR : VLX System -> ExecutePBP()");
        return -1;
    }
    if (st == TStart::StartFailed) {
        StartFailure = StartFailureReason(exePath);
        if (StartFailure.isEmpty())
            StartFailure = process.errorString();
        return -1;
    }
    Started = true;

    // Polls of at most PollMs; waitForFinished returns as soon as the child has
    // ended, so a quick compiler costs no fixed wait. Output is drained every
    // poll so that a chatty compiler never blocks on a full pipe.
    QByteArray data;
    bool finished = false;
    for (int n = 0; n <= MaxPoll; ++n) {
        finished = process.state() == QProcess::NotRunning || process.waitForFinished(PollMs);
        data += process.readAllStandardOutput();
        if (n % 5 == 0 && OnWait)
            OnWait();
        if (finished)
            break;
    }
    if (!finished && process.state() != QProcess::NotRunning) {
        TimedOut = true;
        EndProcessTree(process);
        process.waitForFinished(5000);
    }
    data += process.readAllStandardOutput();
    Output = SplitOutputLines(QString::fromLocal8Bit(data));

    if (!sourceFile.isEmpty()) {
        QFile err(StripExtension(sourceFile) + QStringLiteral(".err"));
        if (err.exists() && err.open(QIODevice::ReadOnly))
            Output << SplitOutputLines(QString::fromLocal8Bit(err.readAll()));
    }
    if (TimedOut || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

void TConsole::AddAssemblerPath(const QString &folder) {
    // An empty folder would only append a lone ";" on every compile.
    if (folder.isEmpty())
        return;
    const QString old = qEnvironmentVariable("PBP_MPASM");
    if (old.contains(folder))
        return;
    const QString now = old + QLatin1Char(';') + folder;
    qputenv("PBP_MPASM", now.toLocal8Bit());
}

QString BuildCompilerOptions(const TCompilerOptions &s, const QString &targetDevice, bool icdBuild,
                             const QString &extraOptions) {
    QString r = s.MPASMXUsed ? QStringLiteral("-aMPASMX") : QStringLiteral("-aMPASMWIN");
    r += QStringLiteral(" -p") + targetDevice;
    if (s.MPASMClose)
        r += QStringLiteral(" -os");
    if (icdBuild || s.MPASMListingFile)
        r += QStringLiteral(" -ol");
    if (icdBuild || s.MPASMMacroExpansion)
        r += QStringLiteral(" -om+");
    if (s.PBPLUsed)
        r += QStringLiteral(" -n");
    if (s.COFF)
        r += QStringLiteral(" -k#");
    r += QStringLiteral(" -c");
    if (!s.CommandLine.trimmed().isEmpty())
        r += QLatin1Char(' ') + s.CommandLine;
    if (!extraOptions.trimmed().isEmpty())
        r += QLatin1Char(' ') + extraOptions;
    return r;
}

// Directory part of a path, up to and including its last separator.
static QString DirPart(const QString &value) {
    const int i =
        int(std::max(value.lastIndexOf(QLatin1Char('\\')), value.lastIndexOf(QLatin1Char('/'))));
    return i < 0 ? QString() : value.left(i + 1);
}

static QString ReadToolValue(const QString &key, const QString &value) {
    TRegistry reg;
    QString s;
    if (reg.OpenKey(key, false))
        reg.ReadString(value, s);
    return s;
}

// gputils on the PATH stands in for MPLAB's assembler where there is no registry.
static QString GpasmFolder() {
    if (velmar::kWindows)
        return QString();
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("gpasm"));
    return exe.isEmpty() ? QString() : DirPart(QFileInfo(exe).absoluteFilePath());
}

QString FindMPLABAssembler() {
    const QString dir =
        DirPart(ReadToolValue(QStringLiteral("\\SOFTWARE\\Microchip\\MPLAB IDE\\Tool Locations"),
                              QStringLiteral("T_MPASM.MPASM")));
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        return dir;
    return GpasmFolder();
}

QString FindMPLABXAssembler() {
    const QString inst = ReadToolValue(QStringLiteral("\\SOFTWARE\\Microchip\\MPLAB X"),
                                       QStringLiteral("InstallDir"));
    if (!inst.isEmpty()) {
        QString dir = DirPart(inst) + QStringLiteral("MPASMX") + velmar::NativeSep();
        if (QFileInfo(dir).isDir())
            return dir;
    }
    return GpasmFolder();
}

} // namespace quillpad
