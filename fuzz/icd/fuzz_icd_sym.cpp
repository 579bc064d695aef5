// The ".sym" file is written by the compile step but read back from disk at
// connect; a damaged one must give a result code. Each line is also taken as a
// listing "#define" so that alias chains built from garbage are followed safely.
#include "cICDGPR.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
using namespace quillpad;

namespace {
QTemporaryDir *g_dir = nullptr;
}

// Undefined behaviour is a finding: stop on the first report, not only on crashes.
extern "C" const char *__ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    g_dir = new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = QDir(g_dir->path()).filePath(QStringLiteral("prog.sym"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    TICDGPR gpr;
    gpr.LoadSymbols(path);
    const QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    for (const QString &line : lines)
        gpr.AddDefine(QStringLiteral("#define ") + line);
    for (const QString &line : lines) {
        const QString name = line.section(QLatin1Char(' '), 0, 0).trimmed();
        int32_t value = 0;
        gpr.Symbol(name, value);
        // Names in the listing carry a leading "_"; lookups take the bare name.
        const QString bare = name.startsWith(QLatin1Char('_')) ? name.mid(1) : name;
        (void)gpr.AddressThroughAliases(bare);
        (void)gpr.BitThroughAliases(bare);
    }
    return 0;
}
