// pbpgen takes its whole job from generate.ini, written by the wizard but
// editable by hand: reading and checking it must give a verdict on any text,
// and settings it accepts must build descriptors and sources.
#include "cPbpGen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

using namespace quintor;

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
    const QString path = QDir(g_dir->path()).filePath(QStringLiteral("generate.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TDeviceSettings s;
    QString error;
    if (ReadDeviceSettings(path, s, error)) {
        const TUsbDescriptors d = BuildDescriptors(s);
        (void)DescriptorSource(s, d);
        (void)MainProgramSource(s);
    }
    return 0;
}
