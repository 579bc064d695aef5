#pragma once
// Device files for systems without MPLAB: one "PIC<device>.dev" per device that
// gputils knows, with the lines the model builder reads (PGMMEM, EEDATA,
// NUMBANKS), made from gputils' own facts: the processor summary of
// "gpasm -s -p <device>" and the device's linker script.
#include <QString>
#include <cstdint>

namespace forgemark {

struct TDeviceFacts {
    QString device;          // upper case, e.g. 16F877A
    QString coreClass;       // gpasm's class: PIC12, PIC14, PIC14E, PIC16E, ...
    int32_t bankSize = 0;    // bytes per RAM bank
    int32_t bankNumber = 0;  // number of RAM banks (gpasm gives it for the mid-range parts)
    int32_t maxRAM = -1;     // highest RAM address
    int32_t programEnd = -1; // last program-memory address (words or bytes, as the part counts)
    int32_t eepromFirst = -1;
    int32_t eepromLast = -1;

    int NumBanks() const; // RAM banks as the device file counts them
    bool Valid() const { return !device.isEmpty() && maxRAM >= 0 && programEnd >= 0; }
};

// Reads gpasm's processor summary ("Name : value" lines).
void ReadGpasmSummary(const QString &text, TDeviceFacts &facts);
// Reads a linker script's CODEPAGE lines: the last unprotected program address and
// the "eedata" page. Facts already known from the summary are kept where the script
// says nothing.
void ReadLinkerScript(const QString &text, TDeviceFacts &facts);
// The device file's text.
QString DeviceFileText(const TDeviceFacts &facts, const QString &origin);

} // namespace forgemark
