// velc: the Velmar BASIC compiler. The first line is always the banner, which the
// IDE reads for the version; the messages follow, one per line.
#include "cCompiler.h"
#include "cVersionOption.h"
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

static void Print(const QString &s) {
    std::fputs(s.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
}

int main(int argc, char **argv) {
    // The suite's version line; the compiler's own version stays in the banner.
    if (velmar::PrintVersionIfAsked(argc, argv, "velc"))
        return 0;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    Print(velc::Banner());
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")) ||
        args.contains(QStringLiteral("-?"))) {
        Print(velc::Usage());
        return 0;
    }
    velc::TCompilerOptions opt;
    QString error;
    if (!velc::ParseArguments(args, opt, error)) {
        Print(QStringLiteral("ERROR: %1").arg(error));
        return 1;
    }
    if (opt.SourceFile.isEmpty()) {
        // The IDE's version probe passes an empty file name.
        Print(QStringLiteral("Usage: velc [options] file.bas   (velc --help for more)"));
        return 0;
    }
    QStringList out;
    const int rc = velc::Compile(opt, out);
    for (const QString &l : out)
        Print(l);
    std::fflush(stdout);
    return rc;
}
