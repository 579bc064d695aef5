#pragma once
// What the loader's operations run with: the user's options and the profile
// of the chip the bootloader reported at the last connect.
#include <QString>

namespace vxloader {

struct TLoaderOptions {
    QString Com = QStringLiteral("/dev/ttyS0");
    int Baudrate = 19200;
    bool AutoDetect = true;
    bool ProgramCode = true;
    bool ProgramData = true;
    bool VerifyCode = true;
    bool VerifyData = true;
    bool ProgramVerifyCode = true;
    bool ProgramVerifyData = true;
    bool RunAfterProgram = true;
    bool VerifyAfterProgram = false;
    bool LoadBeforeProgram = false;
    bool SoftwareReset = true;
    bool FullEraseBefore = false;
};

struct TTargetProfile {
    QString firmwareVersion; // major, decimal separator, minor
    double firmwareValue = 0;
    QString deviceName;
    int speedClass = 0;
    int flashSize = 8192;
    int eepromSize = 256;
    int userCodeLimit = 7936;
    int blockSize = 8;
    bool threeByteAddress = false;
    bool fourWord = false;
    bool rowErase = false;
    bool reloc8 = false;
    bool reloc4 = false;
};

} // namespace vxloader
