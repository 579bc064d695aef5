#pragma once
// Device facts: everything velc knows about a part, read from gputils' header
// (p<part>.inc: register names and addresses, configuration bit names) and linker
// script (<part>_g.lkr: program, RAM bank, shared RAM, EEPROM and configuration
// ranges), plus a table of what velc does not support yet on a part.
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace velc {

enum class TCore {
    Core14,  // mid-range 14-bit (16F628A, 16F877A, 16F88 ...)
    Core14E, // enhanced mid-range 14-bit (16F1xxx, 12F1xxx)
    Core16,  // PIC18
};

struct TRange {
    int Start = 0; // inclusive
    int End = 0;   // inclusive
};

struct TConfigWordInfo {
    int Address = 0; // 0x2007, 0x8007, 0x300000 ...
    int Erased = 0;  // its value when erased (from the header's defaults)
    QString Name;    // "_CONFIG", "_CONFIG1", "CONFIG1L" ...
};

struct TDevice {
    QString Name; // upper case, no "PIC": "16F628A"
    TCore Core = TCore::Core14;
    QString IncludeFile; // full path of gputils' p<part>.inc
    // Program memory, in the hex's unit: words on 14-bit cores, bytes on PIC18.
    int CodeEnd = 0;  // last program address
    int PageSize = 0; // 0x800 words on 14-bit cores, 0 on PIC18 (no pages)
    // RAM (absolute data addresses).
    int BankSize = 0;           // 0x80 on 14-bit cores, 0x100 on PIC18
    std::vector<TRange> Gpr;    // general purpose RAM the allocator may use, per bank,
                                // without the shared ranges below
    std::vector<TRange> Shared; // RAM seen from every bank (14-bit: 0x70-0x7F; PIC18:
                                // the access bank's RAM part, 0x00-0x5F or 0x00-0x7F)
    int AccessSfrStart = 0;     // PIC18: first SFR address of the access bank (0xF60/0xF80)
    // Data EEPROM.
    int EepromSize = 0;     // bytes, 0 = none
    int EepromHexStart = 0; // where its bytes go in the hex: 0x2100, 0xF000, 0xF00000
    // Registers: name (upper case) -> address. Bits: "REG.BIT" style names are not
    // kept; bit names (upper case) -> bit number, for the ones that are unique.
    QHash<QString, int> Registers;
    QHash<QString, int> Bits;
    std::vector<TConfigWordInfo> ConfigWords;
    QHash<QString, int> ConfigSymbols;    // "_XT_OSC" -> value, from the header
    QHash<QString, int> ConfigSymbolWord; // "_XT_OSC" -> its index in ConfigWords
    QHash<QString, int> ConfigSymbolMask; // "_XT_OSC" -> the bits of its setting (FOSC...)
    // Peripherals the compiler uses.
    bool HasUsart = false;      // a hardware UART velc can drive (TXREG/RCREG, TXSTA, SPBRG)
    QString UsartTxPin;         // e.g. "PORTB.2", for documentation and tests
    int MaxRam = 0;             // __MAXRAM: the highest data address
    std::vector<TRange> BadRam; // __BADRAM: unimplemented data addresses
    bool HasEeprom() const { return EepromSize > 0; }
    int PageCount() const { return PageSize > 0 ? (CodeEnd + PageSize) / PageSize : 1; }
};

// What velc cannot do yet on a part: the statement or feature (e.g. "HSEROUT") and
// why. Empty when nothing stands in the way.
QString DeviceLimit(const TDevice &device, const QString &feature);

// Finds a device by name ("16F628A", "PIC16F628A", "p16f628a", any case). False,
// with `why` set, when gputils has no header for it or velc cannot build for it.
bool FindDevice(const QString &name, TDevice &out, QString &why);

// The folder of gputils' headers and linker scripts ("/usr/share/gputils"), found
// beside the assembler or in the usual places; empty when none.
QString GputilsFolder();

// Every part velc can build for, in upper case, sorted (the device list file).
QStringList SupportedDevices();

} // namespace velc
