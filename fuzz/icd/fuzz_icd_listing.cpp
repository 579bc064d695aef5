// The ICD build's listing is read at connect to map code addresses to source
// lines. Both listing forms (the first line picks one) and both core families
// (the input's first byte picks one) must end with a result code on any text.
#include "cICD.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
using namespace quillpad;

namespace {
QTemporaryDir *g_home = nullptr;
TICD *g_icd = nullptr;
} // namespace

// Undefined behaviour is a finding: stop on the first report, not only on crashes.
extern "C" const char *__ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // The controller keeps its settings in the user's configuration: use a private one.
    g_home = new QTemporaryDir();
    qputenv("HOME", g_home->path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", g_home->path().toLocal8Bit());
    new QCoreApplication(*argc, *argv);
    g_icd = new TICD();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const bool pic18 = (data[0] & 1) != 0;
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QStringList lines = text.split(QLatin1Char('\n'));
    g_icd->ClearMap();
    g_icd->GPR.Clear();
    g_icd->ParseListing(lines, pic18 ? QStringLiteral("18F4550") : QStringLiteral("16F877A"));
    for (int a = 0; a < 64; ++a)
        (void)g_icd->MapEntry(a);
    return 0;
}
