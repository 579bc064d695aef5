#pragma once
// Bytes of the bootloader wire protocol, result and operation codes of the
// loader, and the table of chips the bootloader firmware reports.
#include <QString>
#include <cstdint>

namespace vxloader {

namespace LoaderCodes {

// Wire bytes.
constexpr uint8_t ACK = 0xA0;
constexpr uint8_t WRITE_DATA = 0xA1;
constexpr uint8_t READ_DATA = 0xA2;
constexpr uint8_t WRITE_CODE = 0xA3;
constexpr uint8_t READ_CODE = 0xA4;
constexpr uint8_t ERASE_BLOCK = 0xA5;
constexpr uint8_t READ_VECTOR = 0xA6;
constexpr uint8_t WRITE_VECTOR = 0xA7;
constexpr uint8_t GET_RELOCATION = 0xA8;
constexpr uint8_t PING = 0xF0;
constexpr uint8_t IDENTIFY = 0xF1;
constexpr uint8_t SPEED = 0xF2;
constexpr uint8_t RUN = 0xFF;

// Record parse results (the values are the codes of the original units).
enum class THexResult : int {
    Ok = 0,
    BadRecord = 0xE0, // checksum mismatch or empty text
    NotRecord = 0xE1, // text without a leading ':'
};
QString HexResultText(THexResult result);

// Hex file load results.
enum class TLoadResult : int {
    Ok = 0,
    BadFile = 0xB0,   // a bad record, or no data record at all: image emptied
    NoFile = 0xB1,    // no such file: image untouched
    LargeFile = 0xC0, // the quick check found the file too large: load stopped early
};
QString LoadResultText(TLoadResult result);

// Line kinds of the image.
enum LineKind : uint8_t {
    KIND_OTHER = 0,
    KIND_CODE = 1,
    KIND_EEPROM14 = 2,
    KIND_EEPROM16 = 3,
    KIND_END = 4,
    KIND_EXTENDED = 5,
    KIND_CONFIG = 6,
};

// Operations of the status window.
enum Operation : int {
    OP_READ = 0,
    OP_PROGRAM = 1,
    OP_VERIFY = 2,
    OP_ERASE = 3,
    OP_RUN = 4,
    OP_INFORMATION = 5,
    OP_OPEN_HEX = 6,
    OP_EXT_PROGRAM = 7,
    OP_EXT_INFORMATION = 8,
};

constexpr int BAUD_SLOW = 19200;
constexpr int BAUD_FAST = 115200;

// Time-outs of the protocol, in milliseconds.
constexpr int REPLY_TIMEOUT_MS = 100;
constexpr int QUICK_PING_MS = 10;
constexpr int RESET_PING_MS = 50;
constexpr int QUICK_PINGS = 25;
// Each confirming PING of the reset wait: a reply may take a USB serial
// adapter's latency timer (16 ms by default) and a busy host's scheduling on
// top of its wire time, so it gets the protocol's own reply time.
constexpr int CONFIRM_PING_MS = REPLY_TIMEOUT_MS;

// One row of the chip table.
struct TTargetRow {
    const char *name; // "" for codes outside the table
    int flash;        // words (14-bit) or bytes (16-bit)
    int eeprom;       // bytes
    int limit;        // first address of the bootloader; -1 = reported by the firmware
    bool fourWord;    // 14-bit, four words per WRITE_CODE
    bool rowErase;    // 14-bit, 32-word row erase
    bool reloc8;      // relocated vector, 8-word blocks
    bool reloc4;      // relocated vector, 4-word blocks
    bool known;       // code is in the table
};

// Row for a device code; a row with known == false for codes not listed.
TTargetRow TargetRow(int code);

// Rate code sent after SPEED for a speed class; -1 when the class sends none.
int RateCode(int speedClass);

} // namespace LoaderCodes

} // namespace vxloader
