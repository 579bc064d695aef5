// The compiler's and the assembler's output is classified line by line for the
// "Results" panel; any text a tool prints must classify without fault.
#include "cCompilerOptions.h"
#include "cResults.h"
#include "cResultsFormat.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
using namespace quillpad;

namespace {
QTemporaryDir *g_home = nullptr;
}

// Undefined behaviour is a finding: stop on the first report, not only on crashes.
extern "C" const char *__ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    g_home = new QTemporaryDir();
    qputenv("HOME", g_home->path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", g_home->path().toLocal8Bit());
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QStringList lines = text.split(QLatin1Char('\n'));
    static TCompilerOptions options;
    TCompileResults results(options);
    results.ICDBuild = (data[0] & 1) != 0;
    results.Classify(lines);
    (void)ResultPlainTexts(results.Entries);
    for (const QString &l : lines)
        (void)SymbolLineOf(l);
    return 0;
}
