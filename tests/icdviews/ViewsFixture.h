#pragma once
// Fixtures of the ICD window tests: model files, small programs with their
// symbol files, and debug builds through pbpsim served by the simulated
// monitor on a pseudo-terminal.
#include "cCompilerOptions.h"
#include "cICDBuild.h"
#include "cICDModel.h"
#include "cResults.h"
#include "cResultsFormat.h"
#include "cSimMonitorPty.h"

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

namespace viewtest {

inline bool WriteFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A monitor pbpsim compiles: placeholders and the baud table in comments.
inline QStringList SimMonitor() {
    return {"' test monitor for chip $CHIPID$",
            "' #DEFINE _OSC_XX",
            "' #DEFINE _EXTENDED_ADDRESS",
            "' #DEFINE _SINGLE_FSR",
            "' #DEFINE _EXTENDED_EEPROM",
            "' #DEFINE _NO_EEPROM",
            "' #ifdef _OSC_04",
            "' DEFINE HSER_BAUD 9600",
            "' #endif",
            "DEBUG_ADDRESS VAR WORD BANK0 SYSTEM",
            "GOTO VLXSkip",
            "VLXMonitor:",
            "DEBUG RESUME",
            "VLXSkip:"};
}

inline velmar::TICDModelData ModelData(const QString &device) {
    velmar::TICDModelData d;
    d.version = 3;
    d.identity = device + ".icd";
    d.sfrs = {{"PORTB", 6}, {"STATUS", 3}, {"TRISB", 0x86}};
    d.ramEnd = 0x1FF;
    d.eepromEnd = 127;
    d.unimplemented = {{0x7F, 0x7F}};
    for (int n = 0; n * 256 <= d.ramEnd; ++n) {
        velmar::TBankItem b;
        b.start = n * 256;
        b.end = n * 256 + 255;
        b.IRP = n;
        d.banks << b;
    }
    d.monitor = SimMonitor();
    return d;
}

inline QString WriteModel(const QString &base, const QString &device) {
    QDir().mkpath(base + "/ICDModels");
    const QString path = base + "/ICDModels/" + device + ".icd";
    EXPECT_TRUE(velmar::WriteICDModelFile(path, ModelData(device)));
    return path;
}

inline QString OutDir() {
    return QStringLiteral(VELMAR_OUT_DIR);
}

// Builds the program for debugging with pbpsim; messages on failure.
inline bool BuildForDebug(const QString &base, const QString &program, const QString &device,
                          QString &messages) {
    velmar::TICDModel model;
    model.SetBaseFolder(base);
    quillpad::TCompilerOptions options;
    options.Path = OutDir() + "/pbpsim";
    options.Filename = "pbpsim";
    quillpad::TCompileResults results(options);
    results.TargetDevice = device;
    auto compile = quillpad::icdbuild::CompileThrough(results);
    quillpad::TICDMonitorBuild build(model);
    build.Compile = [&](const QString &p) { return compile(p); };
    const bool ok = build.BuildForDebug(program, device);
    messages =
        quillpad::ResultPlainTexts(results.Entries) + " code " + QString::number(build.ErrorCode());
    return ok;
}

// Processes events until the condition holds or the bound passes (a bound
// against hangs, not a timing assertion).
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

} // namespace viewtest
