#pragma once
// Shared fixtures of the debugger tests: files, model files, ICD builds through
// pbpsim and gpasm.
#include "cCompilerOptions.h"
#include "cICDBuild.h"
#include "cICDModel.h"
#include "cResults.h"
#include "cResultsFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace icdtest {

inline bool WriteFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A version-3 monitor that pbpsim compiles: the placeholders and the baud
// table live in comments, the monitor label is jumped over.
inline QStringList SimMonitorV3() {
    return {"' test monitor for chip $CHIPID$",
            "' #DEFINE _OSC_XX",
            "' #DEFINE _EXTENDED_ADDRESS",
            "' #DEFINE _SINGLE_FSR",
            "' #DEFINE _EXTENDED_EEPROM",
            "' #DEFINE _NO_EEPROM",
            "' #ifdef _OSC_04",
            "' DEFINE HSER_BAUD 9600",
            "' #endif",
            "' #ifdef _OSC_20",
            "' DEFINE HSER_BAUD 19200",
            "' #endif",
            "DEBUG_ADDRESS VAR WORD BANK0 SYSTEM",
            "GOTO VLXSkip",
            "VLXMonitor:",
            "DEBUG RESUME",
            "VLXSkip:"};
}

struct ModelSpec {
    int version = 3;
    int ramEnd = 0x1FF;
    int eepromEnd = 127;
    int extended = 0;
    QStringList monitor = SimMonitorV3();
    QList<velmar::TOscItem> oscillators;
    QList<velmar::TSFRItem> sfrs = {{"PORTB", 6}, {"STATUS", 3}, {"TRISB", 0x86}};
};

// Writes <base>/ICDModels/<device>.icd.
inline void MakeModel(const QString &base, const QString &device, const ModelSpec &spec) {
    velmar::TICDModelData d;
    d.version = spec.version;
    d.identity = device + ".icd";
    d.sfrs = spec.sfrs;
    d.ramEnd = spec.ramEnd;
    d.extended = spec.extended;
    d.eepromEnd = spec.eepromEnd;
    for (int n = 0; n * 256 <= spec.ramEnd; ++n) {
        velmar::TBankItem b;
        b.start = n * 256;
        b.end = n * 256 + 255;
        b.IRP = n;
        d.banks << b;
    }
    d.oscillators = spec.oscillators;
    d.monitor = spec.monitor;
    QDir().mkpath(base + "/ICDModels");
    ASSERT_TRUE(velmar::WriteICDModelFile(base + "/ICDModels/" + device + ".icd", d));
}

inline QString PbpsimFolder() {
    return QStringLiteral(VELMAR_OUT_DIR "/pbpsim");
}
inline QString Chipsim() {
    return QStringLiteral(VELMAR_OUT_DIR "/Bin/chipsim");
}

// Compiles as an ICD build through the compile core and pbpsim.
struct PbpsimCompiler {
    quillpad::TCompilerOptions options;
    quillpad::TCompileResults results{options};
    explicit PbpsimCompiler(const QString &device) {
        options.Path = PbpsimFolder();
        options.Filename = "pbpsim";
        results.TargetDevice = device;
    }
    bool Compile(const QString &program) {
        return quillpad::icdbuild::CompileThrough(results)(program);
    }
};

// Builds the program for debugging with the model found under base.
inline bool BuildForDebug(const QString &base, const QString &program, const QString &device,
                          QString *messages = nullptr) {
    velmar::TICDModel model;
    model.SetBaseFolder(base);
    PbpsimCompiler compiler(device);
    quillpad::TICDMonitorBuild build(model);
    build.Compile = [&](const QString &p) { return compiler.Compile(p); };
    const bool ok = build.BuildForDebug(program, device);
    if (messages)
        *messages = quillpad::ResultPlainTexts(compiler.results.Entries) +
                    QString::number(build.ErrorCode());
    return ok;
}

// Processes events until the condition holds or the bound passes; the result
// is the condition (a bound, not a timing assertion).
inline bool WaitFor(const std::function<bool()> &cond, int boundMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

} // namespace icdtest
