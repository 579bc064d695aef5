#pragma once
// Runs the outside compiler synchronously with its standard output captured,
// and composes what it is given: the option string and the assembler folders
// published in PBP_MPASM.
#include <QString>
#include <QStringList>
#include <functional>

class QProcess;

namespace quillpad {
class TCompilerOptions;

class TConsole {
public:
    TConsole() = default;
    virtual ~TConsole() = default;

    QStringList Output;           // lines of the last run
    std::function<void()> OnWait; // called after polls 0, 5, 10, ... while the compiler runs

    // Poll length and the last poll number (inclusive): 1201 polls of 100 ms
    // by default, about 120 seconds. Tests shorten MaxPoll.
    int PollMs = 100;
    int MaxPoll = 1200;

    // Runs folder/executable with the options and the quoted source file and
    // fills Output (standard output, then the lines of "<source>.err").
    // Returns the exit code, -1 when the program could not be started or
    // was ended on the time-out.
    int ExecutePBP(const QString &folder, const QString &executable, const QString &sourceFile,
                   const QString &options);

    // The exact command line of a run, as the outside compiler sees it on
    // Windows: folder, separator, executable, blank, options, blank, quoted source.
    static QString CommandLine(const QString &folder, const QString &executable,
                               const QString &sourceFile, const QString &options);
    // The same run as a program and its argument list (no shell involved).
    static QStringList Arguments(const QString &sourceFile, const QString &options);

    // Publishes an assembler folder in PBP_MPASM (";"-separated) unless it is
    // there already. An empty folder changes nothing.
    static void AddAssemblerPath(const QString &folder);

    QString LastCommandLine; // the command line of the last run, for display
    bool TimedOut = false;   // the last run was ended on the time-out
    bool Started = false;    // the last run's child was started
    QString StartFailure;    // why it could not be started, in words for the user

protected:
    enum class TStart { Started, PipeFailed, StartFailed };
    // Starts the child; the seam where a failure to create the output pipe is told
    // from a program that cannot be started.
    virtual TStart StartChild(QProcess &process, const QString &program, const QStringList &args);
};

// The option string: -aMPASMWIN|-aMPASMX -p<device> [-os] [-ol] [-om+] [-n] [-k#] -c
// [user options] [document options].
QString BuildCompilerOptions(const TCompilerOptions &settings, const QString &targetDevice,
                             bool icdBuild, const QString &extraOptions);

// Folder (with trailing separator) of the assembler registered by MPLAB IDE, or
// "". Off Windows, where no such registration exists, the folder of gpasm on
// the PATH.
QString FindMPLABAssembler();
// The MPASMX folder of an MPLAB X installation, or "" (off Windows: the folder
// of gpasm on the PATH).
QString FindMPLABXAssembler();
// Splits captured output into lines; a final line end does not add an empty line.
QStringList SplitOutputLines(const QString &text);

} // namespace quillpad
