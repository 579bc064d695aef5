#pragma once
// One device as the model builder sees it: what its MPASM include file and its
// device file say about SFRs, RAM, RAM windows, EEPROM and program memory.
// The readers work on the raw file bytes, line by line, without copying lines.
#include <QList>
#include <QString>
#include <cstdint>
#include <string_view>

namespace forgemark {

struct TSFR {
    QString name;
    int32_t address = 0; // 0 when unreadable
};

// One 256-byte RAM window of the debugger's memory dumps.
struct TRamBank {
    int32_t start = 0;
    int32_t end = 0;
    int32_t number = 0;
};

// An unimplemented (inclusive) RAM range.
struct TBadRAM {
    int32_t first = -1;
    int32_t last = -1;
};

struct TEEPROM {
    int32_t span = 0; // last - first address of the EEDATA range; 0 when absent
    bool HasEEPROM() const { return span > 0; }
    int32_t Size() const { return span + 1; }
};

// Largest NUMBANKS a device file may give: 256 windows cover the whole address
// space the monitor's one-byte window number can reach.
constexpr int kMaxRamWindows = 256;

struct TModelItem {
    QString device;      // e.g. 16F877A
    QString includePath; // MPASM folder + "/P" + device + ".inc" (as spelled on disk)
    QString devicePath;  // device folder + "/PIC" + device + ".dev" (as spelled on disk)
    int32_t maxRAM = 0;
    int32_t programEnd = 0;
    bool hasUART = false;
    QString coreClass; // gputils' processor class from the device file's CLASS line, e.g. PIC14E
    QList<TSFR> sfrs;
    QList<TRamBank> banks;
    QList<TBadRAM> unimplemented;
    TEEPROM eeprom;

    // Reads both files named by includePath and devicePath (missing files give nothing).
    void Read();
    // The readers, on file contents.
    void ReadIncludeText(std::string_view text);
    void ReadDeviceText(std::string_view text);
};

// 12, 14 or 16 from the device name's family ("12", "16", "18"), else 0. Only a
// guess: many "12" parts (12F675, 12F1822) have the 14-bit core.
int CoreWidth(const QString &device);
// Instruction width of a gputils processor class: PIC12/PIC12E/PIC12I 12,
// PIC14/PIC14E/PIC14EX 14, PIC16E 16; 0 for others (PIC16 is the 17C core) and "".
int ClassCoreWidth(const QString &coreClass);
// The item's core: its processor class where the device file gives one, else
// the name's guess.
int CoreWidth(const TModelItem &item);

// The model description (INI text) of a device, line by line as Forgemark writes it.
QString ModelDescriptionText(const TModelItem &item);

} // namespace forgemark
