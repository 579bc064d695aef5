#pragma once
// Shared pieces of the vxloader program tests: gpasm-made fixtures, a simulated
// chip on a pseudo-terminal, and runs of the real vxloader binary.
#include "cSimPtyServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

// Readable strings in test failures.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

// Assembles data/<name>.asm into dir (INHX32); the hex path or "" (gpasm's
// message goes to the test log).
QString Assemble(const QString &name, const QString &dir);

QString VxloaderPath();
QString ChipsimPath();

struct TRunResult {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

// Runs a vxloader binary with the arguments, HOME (and so its settings) in home.
// onStarted runs once the process is up (e.g. to reset the chip later).
TRunResult RunVxloader(const QString &binary, const QStringList &args, const QString &home,
                       int timeoutMs = 60000, int interruptAfterMs = -1, bool offscreenGui = false);

// A simulated chip served on a pseudo-terminal for the length of a test.
struct TChip {
    explicit TChip(const TSimChipConfig &cfg);
    bool ok = false;
    std::unique_ptr<TSimPtyServer> server;
    QString Path() const { return QString::fromStdString(server->SlavePath()); }
    uint16_t Word(int address);
    uint8_t Eeprom(int address);
    bool UserMode();
};

// Code words of a hex file as (word address, word) pairs, in file order; EEPROM
// bytes as (address, byte). Computed independently of the loader's image code.
struct TFileContent {
    std::vector<std::pair<int, uint16_t>> code;
    std::vector<std::pair<int, uint8_t>> eeprom;
};
TFileContent ReadHexContent(const QString &hexFile, bool pic18);
