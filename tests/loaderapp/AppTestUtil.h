#pragma once
// Shared pieces of the vxloader program tests: gpasm-made fixtures, a simulated
// chip on a pseudo-terminal, and runs of the real vxloader binary.
#include "cSimPtyServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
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
// interruptAfterMs >= 0: send signalNumber then (once the process runs that long).
TRunResult RunVxloader(const QString &binary, const QStringList &args, const QString &home,
                       int timeoutMs = 60000, int interruptAfterMs = -1, bool offscreenGui = false,
                       int signalNumber = 2 /* SIGINT */);

// A simulated chip served on a pseudo-terminal for the length of a test.
struct TChip {
    // paceLatencyUs >= 0: bytes take their wire time, replies that much longer.
    explicit TChip(const chipsim::TSimChipConfig &cfg, int paceLatencyUs = -1);
    bool ok = false;
    std::unique_ptr<chipsim::TSimPtyServer> server;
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

// One Intel HEX record line (with CR LF) for a 16-bit load address.
QByteArray HexRecord(uint16_t address, uint8_t type, const QByteArray &data);
// The program words a file puts into a chip, byte by byte at each byte's own
// address (below 0x10000); a word the file gives only in part keeps the
// erased value in the other byte (0x3FFF per 14-bit word, 0xFFFF for PIC18).
std::map<int, uint16_t> ExpectedWords(const QByteArray &hexText, bool pic18);
