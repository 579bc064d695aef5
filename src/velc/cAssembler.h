#pragma once
// The assembler step: velc hands its .asm to gpasm (gputils) with an argument list,
// never through a shell, and turns gpasm's messages into the MPASM-style .err file
// the IDE reads ("Error[113]   /full/path/name.asm 31 : text").
#include <QString>
#include <QStringList>
#include <map>

namespace velc {

// gpasm: the folders listed in PBP_MPASM (";"-separated) first, then the PATH.
// Empty when there is none.
QString FindAssembler();

// Writes a file so that it is either whole or not there: a temporary file beside it,
// renamed over the old one when everything is written.
bool WriteFileAtomically(const QString &path, const QByteArray &data, QString &error);

// gpasm's own "file:line:Error[n] text" in the MPASM form; other lines unchanged.
QString ToMpasmForm(const QString &gpasmLine);

struct TAssembleRequest {
    QString Assembler;           // full path of gpasm
    QString AsmFile;             // full path of the .asm; gpasm writes <base>.hex/.lst/.err
    bool MacroExpansion = false; // -e ON
    int TimeoutSeconds = 120;
};

struct TAssembleResult {
    bool Started = false;  // false: gpasm could not be run (Error says why)
    bool Finished = false; // false: it ran out of time and was stopped
    int ExitCode = -1;
    QStringList ErrLines; // the .err file's lines (MPASM form); empty when clean
    QString Output;       // gpasm's own output
    QString Error;
};

// Runs gpasm and writes <base>.err in MPASM form (CRLF lines), or removes it when
// there is nothing to say. <base>.cod is removed as before; the listing and hex stay
// for the caller to keep or remove.
TAssembleResult Assemble(const TAssembleRequest &request);

// The highest program memory address a hex file fills, in the device's program unit
// (words when `wordUnits`, below `limit`), or -1.
int HighestProgramAddress(const QString &hexFile, bool wordUnits, int limit);

// The 16-bit little-endian word at a byte address of a hex file; -1 when the file
// does not fill both bytes.
int ProgramWord(const QString &hexFile, quint32 byteAddress);

// Writes data EEPROM bytes (location -> byte) into a hex file before its end record:
// location a at hex byte address `hexBase` + a * `stride`, each byte followed by
// `stride` - 1 zero bytes (14-bit parts keep one EEPROM byte per program word).
// False with `error` set (a whole sentence) when the file cannot be read or written,
// has no end record, or already holds bytes where the image goes.
bool AddEepromImage(const QString &hexFile, const std::map<int, int> &image, quint32 hexBase,
                    int stride, QString &error);

} // namespace velc
