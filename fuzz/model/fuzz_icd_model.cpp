// Model files are read from disk at every debugger connect and may be damaged or
// foreign: loading must end with a result code, never crash, hang or allocate
// without bound. The bytes go through the same file path the debugger uses.
#include "cICDModel.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

using namespace velmar;

namespace {
QTemporaryDir *g_dir = nullptr;
}

// Undefined behaviour is a finding: stop on the first report, not only on crashes.
extern "C" const char *__ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // The model's default folder is the program's own.
    new QCoreApplication(*argc, *argv);
    g_dir = new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The stored identity must equal the file name, so the seeds carry "F.icd".
    const QString path = QDir(g_dir->path()).filePath(QStringLiteral("F.icd"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TICDModel model;
    if (model.LoadFile(path) == 0) {
        // A model that loaded must answer every question about itself.
        for (int i = 0; i < model.SFRCount(); ++i)
            (void)model.SFRByName(model.SFR(i)->name);
        (void)model.RAMByte(model.RAMLength() - 1);
        (void)model.EEPROMByte(model.EEPROMLength() - 1);
        (void)model.Oscillator(4);
        model.StoreRAM(0, QByteArray(8, '\x55'));
        model.StoreEEPROM(0, QByteArray(8, '\x55'));
    }
    return 0;
}
