#pragma once
// A simulated PIC running the serial bootloader firmware: it answers the host's
// bytes with the firmware's side of the bootloader protocol and keeps flash and
// EEPROM so that callers can compare what landed. Pure byte-in/byte-out state
// machine; the pseudo-terminal server and in-process links wrap it.
#include <cstdint>
#include <string>
#include <vector>

namespace chipsim {

enum class TSimWriteStyle {
    Record,   // 14-bit: one record per WRITE_CODE, word-by-word echo
    FourWord, // 14-bit: four words per WRITE_CODE, the chip erases as it writes;
              //         the user's first four words kept in the bootloader's store
    RowErase, // 14-bit: four words per WRITE_CODE onto rows erased by ERASE_BLOCK
    Reloc8,   // 14-bit: 8-word blocks, user's first four words relocated
    Reloc4,   // 14-bit: 4-word blocks, user's first four words relocated
    Pic18,    // 16-bit: blocks of the firmware's size onto erased 64-byte blocks
};

struct TSimDevice {
    int code;
    const char *name;
    int flash;  // words (14-bit) or bytes (PIC18)
    int eeprom; // bytes
    int limit;  // first address of the bootloader (words or bytes)
    TSimWriteStyle style;
};

// The chips the firmware is built for; nullptr when the name or code is unknown.
const TSimDevice *FindSimDevice(const std::string &nameOrCode);
const std::vector<TSimDevice> &SimDevices();

struct TSimChipConfig {
    std::string device = "PIC16F877";
    uint8_t version = 0x22;   // firmware version byte (major << 4 | minor)
    int speedClass = 0;       // high nibble of the device byte
    int blockSize = 8;        // PIC18 bytes per WRITE_CODE/READ_CODE; reported by 2.2+
    int bootSize = -1;        // 2.0+: reported size (limit = flash - size - 16); -1 = derived
    bool sendExtended = true; // below 2.0: send the extended-code byte
    std::string reportedName; // 3.0+: the ten name characters (default: device name)
    int reportCode = -1;      // device code sent instead of the chip's own (-1: the chip's)
    bool startInUserMode = false;
    // Faults. Commands are counted from 1 and exclude PING, IDENTIFY and SPEED;
    // echoes are the echoed words/bytes of WRITE_CODE and WRITE_DATA, counted from 1.
    int dropAckOf = 0;          // that command gets no ACK and is ignored
    int corruptEcho = 0;        // that echo is corrupted (the data itself lands)
    bool corruptAlways = false; // ... and every echo after it too
    int failWrite = 0;          // that word/byte write does not land (once)
    int stuckWord = -1;         // writes to this user word address never land
    long long muteAfter = -1;   // no reply bytes at all once this many were sent
    bool garble = false;        // every reply byte replaced by noise
};

class TSimBootloader {
public:
    explicit TSimBootloader(const TSimChipConfig &config);

    // One byte from the host, sent at hostBaud (0 = unknown, always heard);
    // the chip's reply bytes are appended to out.
    void Receive(uint8_t b, int hostBaud, std::string &out);
    // Reset pin: the bootloader starts again at 19200 baud.
    void Reset();
    // The firmware jumps to the user program (answers nothing until a reset).
    void EnterUserMode() { m_user = true; }
    bool InUserMode() const { return m_user; }
    int Baud() const { return m_baud; }

    bool Is18() const { return m_dev.style == TSimWriteStyle::Pic18; }
    const TSimDevice &Device() const { return m_dev; }
    // Words the user program can occupy (below the bootloader).
    int UserWords() const { return m_userWords; }
    int UserCodeLimit() const { return m_limit; }
    int EepromSize() const { return m_dev.eeprom; }
    uint16_t BlankWord() const { return Is18() ? 0xFFFF : 0x3FFF; }

    // Memory as the user program sees it (relocated words at their user address).
    uint16_t UserWord(int wordAddress) const;
    void SetUserWord(int wordAddress, uint16_t value);
    uint8_t EepromByte(int address) const { return m_eeprom[static_cast<size_t>(address)]; }
    void SetEepromByte(int address, uint8_t v) { m_eeprom[static_cast<size_t>(address)] = v; }
    uint16_t RawWord(int wordAddress) const { return m_flash[static_cast<size_t>(wordAddress)]; }
    // Text dump: "C <word address> <word>" for every non-blank user word,
    // "E <address> <byte>" for every EEPROM byte that is not 0xFF.
    std::string Dump() const;

    // Counters for callers that check what crossed the wire.
    long long CommandsSeen() const { return m_commands; }
    long long CommandCount(uint8_t command) const { return m_perCommand[command]; }
    long long RepliesSent() const { return m_sent; }

private:
    enum class St { Idle, SpeedRate, Params, RecordWord };
    void command(uint8_t c, std::string &out);
    void params(std::string &out);
    void put(std::string &out, uint8_t b);
    void putWord(std::string &out, uint16_t w);
    void echoWord(std::string &out, uint16_t w);
    void echoByte(std::string &out, uint8_t b);
    int addrBytes() const { return m_threeByte ? 3 : 2; }
    uint32_t addrOf(size_t at, int n) const;
    // word addressed by the host -> raw flash index (-1 = refused)
    int mapWrite(int wordAddress) const;
    int mapRead(int wordAddress) const;
    void writeWord(int wordAddress, uint16_t value);
    bool takeWrite(); // false when the fault swallows this write
    void eraseRaw(int first, int count);

    TSimChipConfig m_cfg;
    TSimDevice m_dev;
    bool m_threeByte;
    int m_limit;     // words (14-bit) or bytes (PIC18)
    int m_userWords; // user-code words
    int m_flashWords;
    int m_vecStore;                   // raw word index of the relocated first user words (-1 none)
    int m_relocR;                     // GET_RELOCATION answer (Reloc chips)
    uint16_t m_resetJump[2] = {0, 0}; // PIC18: GOTO into the bootloader at 0000
    std::vector<uint16_t> m_flash;
    std::vector<uint8_t> m_eeprom;

    bool m_user = false;
    int m_baud = 19200;
    St m_state = St::Idle;
    uint8_t m_cmd = 0;
    size_t m_need = 0;
    std::vector<uint8_t> m_buf;
    int m_recordLeft = 0;
    int m_recordAddr = 0;

    long long m_commands = 0;
    long long m_perCommand[256] = {};
    long long m_counted = 0;
    long long m_echoes = 0;
    long long m_writes = 0;
    long long m_sent = 0;
    uint32_t m_noise = 0x1234567u;
};

} // namespace chipsim

// The loader's in-process wire to this chip (cSimLinkPort.h) names it from
// outside the namespace.
using chipsim::TSimBootloader;
