#include "cFirmwareLayout.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace chipsim {

namespace {
// Keep in step with the per-device settings of firmware/bootloader14.asm.
const std::vector<TFirmwareLayout> kLayouts = {
    // 512 words at the top; the user's first four words in one four-word write block.
    {"PIC16F877A", false, 8192, 256, 0x1E00, 0x1E04, 4},
    // 640 words at the top; the last 32-word row holds the user's first words
    // and is erased by the host before it writes them.
    {"PIC16F88", false, 4096, 256, 0xD80, 0xFE0, 4},
    // Keep in step with firmware/bootloader18.asm: the top kilobyte; its first
    // 64-byte erase block keeps the user's first two words (the reset GOTO).
    {"PIC18F452", true, 16384, 256, 0x3E00, 0x3E00, 2},
    {"PIC18F4550", true, 16384, 256, 0x3E00, 0x3E00, 2, 48}, // 20 MHz crystal, PLL
    {"PIC18F4620", true, 32768, 1024, 0x7E00, 0x7E00, 2},
};

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}
} // namespace

const std::vector<TFirmwareLayout> &FirmwareLayouts() {
    return kLayouts;
}

const TFirmwareLayout *FindFirmwareLayout(const std::string &device) {
    std::string n = Upper(device);
    if (n.rfind("PIC", 0) != 0)
        n = "PIC" + n;
    for (const TFirmwareLayout &l : kLayouts)
        if (n == l.device)
            return &l;
    return nullptr;
}

std::string FirmwareDump(const TFirmwareLayout &layout, const std::vector<uint16_t> &program,
                         const std::vector<uint8_t> &eeprom) {
    std::string s = "# chipsim bootloader memory: " + std::string(layout.device) + "\n";
    const uint16_t blank = layout.pic18 ? 0xFFFF : 0x3FFF;
    char line[40];
    for (int a = 0; a < layout.limitWords; ++a) {
        const int at = a < layout.storeWords ? layout.store + a : a;
        const uint16_t w = at < int(program.size()) ? program[size_t(at)] : blank;
        if (w != blank) {
            std::snprintf(line, sizeof line, "C %05X %04X\n", a, w);
            s += line;
        }
    }
    for (size_t a = 0; a < eeprom.size() && int(a) < layout.eepromBytes; ++a)
        if (eeprom[a] != 0xFF) {
            std::snprintf(line, sizeof line, "E %04X %02X\n", unsigned(a), eeprom[a]);
            s += line;
        }
    return s;
}

} // namespace chipsim
