// pbpsim: SIMULATED stand-in for the outside PIC BASIC compiler, for tests and
// demos. See README.md for the subset it translates and the files it writes.
#include "cPbpSim.h"
#include "cVersionOption.h"
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

// Converts the text to the local 8-bit encoding and adds the newline, so each call writes exactly
// one line to standard output.
static void Print(const QString &s) {
    std::fputs(s.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
}

int main(int argc, char **argv) {
    // A true result ends the program with exit code 0 before any Qt object is created.
    if (velmar::PrintVersionIfAsked(argc, argv, "pbpsim"))
        return 0;
    QCoreApplication app(argc, argv);
    // Drops the program name, so args holds only the options and the source file.
    const QStringList args = app.arguments().mid(1);
    // The banner is printed on every run, ahead of help, errors and compiler output.
    Print(QStringLiteral("pbpsim %1 - SIMULATED PIC BASIC compiler (a stand-in for tests and "
                         "demos, not PICBASIC PRO)")
              .arg(QLatin1String(pbpsim::Version)));
    // A help flag anywhere in the arguments wins over all others and exits with 0.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")) ||
        args.contains(QStringLiteral("-?"))) {
        Print(QStringLiteral(
            "Usage: pbpsim [options] file.bas\n"
            "  -p<device>   target device, for example -p16F628A (see the .DEVICES file)\n"
            "  -ol          keep the assembler listing (.lst)\n"
            "  -om+         macro expansion in the listing; with -ol and an include of the\n"
            "               debug monitor (VLXMonitor*.bas) a monitor call precedes every "
            "statement\n"
            "  -aMPASMWIN, -aMPASMX, -os, -n, -k#, -c   accepted, no effect\n"
            "The assembler gpasm is taken from the folders in PBP_MPASM, then from the PATH.\n"
            "This program is a simulator: it translates a small subset of PIC BASIC only."));
        return 0;
    }
    pbpsim::TOptions opt;
    QString error;
    if (!pbpsim::ParseArguments(args, opt, error)) {
        Print(QStringLiteral("ERROR: %1").arg(error));
        return 1;
    }
    // Options without a source file print a short usage line and still exit with 0.
    if (opt.SourceFile.isEmpty()) {
        Print(QStringLiteral("Usage: pbpsim [options] file.bas   (pbpsim --help for more)"));
        return 0;
    }
    QStringList out;
    // Compile's lines are collected first and printed only after it returns, and its return value
    // becomes the exit code.
    const int rc = pbpsim::Compile(opt, out);
    for (const QString &l : out)
        Print(l);
    std::fflush(stdout);
    return rc;
}
