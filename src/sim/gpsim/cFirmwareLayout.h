#pragma once
// Where the shipped bootloader firmware keeps things in each chip it is built
// for: the first address it takes (the user-code limit) and where it keeps the
// user's first program words, which it moves out of the reset vector so that
// it still starts at reset. The memory dump of the gpsim engine reads the
// user's program through it, as the host sees it.
#include <cstdint>
#include <string>
#include <vector>

namespace chipsim {

struct TFirmwareLayout {
    const char *device; // "PIC16F877A"
    bool pic18;
    int programWords; // program memory in words
    int eepromBytes;
    int limitWords;     // first word taken by the bootloader
    int store;          // word index of the user's relocated first words
    int storeWords;     // how many user words are relocated there
    double oscMHz = 20; // the oscillator the shipped build is made for
};

// nullptr when the firmware is not built for that device (name with or without "PIC").
const TFirmwareLayout *FindFirmwareLayout(const std::string &device);
const std::vector<TFirmwareLayout> &FirmwareLayouts();

// The dump the behavioural model writes (TSimBootloader::Dump), made from the
// chip's program memory and EEPROM: "C <word address> <word>" for every user
// word that is not blank, "E <address> <byte>" for every EEPROM byte that is
// not 0xFF.
std::string FirmwareDump(const TFirmwareLayout &layout, const std::vector<uint16_t> &program,
                         const std::vector<uint8_t> &eeprom);

} // namespace chipsim
