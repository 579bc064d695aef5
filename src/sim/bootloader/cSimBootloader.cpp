/*
 * Simulates a PIC's serial bootloader firmware. Receive hands each byte that arrives while idle to
 * command, which either answers at once or sets how many parameter bytes to collect; params then
 * acts on those bytes and appends its replies to the caller's string. A device table gives each
 * chip's code, sizes, user limit and write style. The style decides where the user's first words
 * are kept, how a write changes flash and what can be erased. Flash is held as words and EEPROM as
 * bytes. Switches that mute, garble or corrupt replies, drop ACKs or refuse writes act through
 * counters in the reply and write helpers.
 */
#include "cSimBootloader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace chipsim {

namespace {
// These are the protocol's command bytes; any other byte that arrives in the idle state is dropped
// as noise.
constexpr uint8_t ACK = 0xA0, WRITE_DATA = 0xA1, READ_DATA = 0xA2, WRITE_CODE = 0xA3,
                  READ_CODE = 0xA4, ERASE_BLOCK = 0xA5, READ_VECTOR = 0xA6, WRITE_VECTOR = 0xA7,
                  GET_RELOCATION = 0xA8, PING = 0xF0, IDENTIFY = 0xF1, SPEED = 0xF2, RUN = 0xFF;

using S = TSimWriteStyle;
// PIC18 parts keep 640 bytes of bootloader and 16 bytes of relocated vector.
#define P18(c, n, f, e)                                                                            \
    { c, n, f, e, (f)-656, S::Pic18 }
// Each entry is code, name, flash size, EEPROM size, user limit and write style. PIC18 flash sizes
// and limits are in bytes and 14-bit ones in words, since the constructor halves only the PIC18
// values. For PIC18 the limit is the flash size minus 656, e.g. 32768 - 656 = 32112 for the
// PIC18F452. The codes are not contiguous: there is no 14 or 15, for example.
const std::vector<TSimDevice> kDevices = {
    {0, "PIC16F870", 2048, 64, 1792, S::Record},
    {1, "PIC16F871", 2048, 64, 1792, S::Record},
    {2, "PIC16F873", 4096, 128, 3840, S::Record},
    {3, "PIC16F874", 4096, 128, 3840, S::Record},
    {4, "PIC16F876", 8192, 256, 7936, S::Record},
    {5, "PIC16F877", 8192, 256, 7936, S::Record},
    P18(6, "PIC18F242", 16384, 256),
    P18(7, "PIC18F248", 16384, 256),
    P18(8, "PIC18F252", 32768, 256),
    P18(9, "PIC18F258", 32768, 256),
    P18(10, "PIC18F442", 16384, 256),
    P18(11, "PIC18F448", 16384, 256),
    P18(12, "PIC18F452", 32768, 256),
    P18(13, "PIC18F458", 32768, 256),
    {16, "PIC16F873A", 4096, 128, 3840, S::FourWord},
    {17, "PIC16F874A", 4096, 128, 3840, S::FourWord},
    {18, "PIC16F876A", 8192, 256, 7936, S::FourWord},
    {19, "PIC16F877A", 8192, 256, 7936, S::FourWord},
    {20, "PIC16F87", 4096, 256, 3776, S::RowErase},
    {21, "PIC16F88", 4096, 256, 3776, S::RowErase},
    P18(32, "PIC18F1220", 4096, 256),
    P18(33, "PIC18F1320", 8192, 256),
    P18(34, "PIC18F2220", 4096, 256),
    P18(35, "PIC18F2320", 8192, 256),
    P18(36, "PIC18F4220", 4096, 256),
    P18(37, "PIC18F4320", 8192, 256),
    P18(48, "PIC18F6620", 65536, 1024),
    P18(49, "PIC18F6720", 131072, 1024),
    P18(50, "PIC18F8620", 65536, 1024),
    P18(51, "PIC18F8720", 131072, 1024),
    P18(52, "PIC18F2331", 8192, 256),
    P18(53, "PIC18F2431", 16384, 256),
    P18(54, "PIC18F4331", 8192, 256),
    P18(55, "PIC18F4431", 16384, 256),
    P18(56, "PIC18F6585", 49152, 1024),
    P18(57, "PIC18F8585", 49152, 1024),
    P18(58, "PIC18F6680", 65536, 1024),
    P18(59, "PIC18F8680", 65536, 1024),
    P18(60, "PIC18F6627", 98304, 1024),
    P18(61, "PIC18F6722", 131072, 1024),
    P18(62, "PIC18F8627", 98304, 1024),
    P18(63, "PIC18F8722", 131072, 1024),
    P18(64, "PIC18F2525", 49152, 1024),
    P18(65, "PIC18F2620", 65536, 1024),
    P18(66, "PIC18F4525", 49152, 1024),
    P18(67, "PIC18F4620", 65536, 1024),
    P18(68, "PIC18F2455", 24576, 256),
    P18(69, "PIC18F2550", 32768, 256),
    P18(70, "PIC18F4455", 24576, 256),
    P18(71, "PIC18F4550", 32768, 256),
    P18(72, "PIC18F2420", 16384, 256),
    P18(73, "PIC18F2520", 32768, 256),
    P18(74, "PIC18F4420", 16384, 256),
    P18(75, "PIC18F4520", 32768, 256),
    P18(76, "PIC18F2439", 12288, 256),
    P18(77, "PIC18F2539", 24576, 256),
    P18(78, "PIC18F4439", 12288, 256),
    P18(79, "PIC18F4539", 24576, 256),
    P18(80, "PIC18F2480", 16384, 256),
    P18(81, "PIC18F2580", 32768, 256),
    P18(82, "PIC18F4480", 16384, 256),
    P18(83, "PIC18F4580", 32768, 256),
    P18(84, "PIC18F2585", 49152, 1024),
    P18(85, "PIC18F2680", 65536, 1024),
    P18(86, "PIC18F4585", 49152, 1024),
    P18(87, "PIC18F4680", 65536, 1024),
    P18(88, "PIC18F6520", 32768, 1024),
    P18(89, "PIC18F8520", 32768, 1024),
    P18(90, "PIC18F6525", 49152, 1024),
    P18(91, "PIC18F6621", 65536, 1024),
    P18(92, "PIC18F8525", 49152, 1024),
    P18(93, "PIC18F8621", 65536, 1024),
    P18(94, "PIC18F6527", 49152, 1024),
    P18(95, "PIC18F6622", 65536, 1024),
    P18(96, "PIC18F8527", 49152, 1024),
    P18(97, "PIC18F8622", 65536, 1024),
    {112, "PIC16F882", 2048, 128, 1760, S::Reloc8},
    {113, "PIC16F883", 4096, 256, 3808, S::Reloc4},
    {114, "PIC16F886", 8192, 256, 7904, S::Reloc8},
};
#undef P18

// Compares byte by byte without regard to case, so "pic16f877" finds "PIC16F877"; strings of
// different lengths never match.
bool iequals(const std::string &a, const char *b) {
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Turns a packed version into a number: 0x22 is 2.2, but a minor of 10 or more counts in
// hundredths, so 0x2A is 2.10 and compares below 2.2.
double versionValue(uint8_t v) {
    const int minor = v & 15;
    return (v >> 4) + minor / (minor >= 10 ? 100.0 : 10.0);
}
} // namespace

const std::vector<TSimDevice> &SimDevices() {
    return kDevices;
}

// Names are tried first. Only a key that is wholly a number is then matched against the device
// codes; it is parsed in base 0, so "19" or "0x13" finds the PIC16F877A. An empty key finds
// nothing.
const TSimDevice *FindSimDevice(const std::string &key) {
    for (const TSimDevice &d : kDevices)
        if (iequals(key, d.name))
            return &d;
    char *end = nullptr;
    const long code = std::strtol(key.c_str(), &end, 0);
    if (!key.empty() && end && *end == '\0')
        for (const TSimDevice &d : kDevices)
            if (d.code == code)
                return &d;
    return nullptr;
}

// An unknown device falls back to the PIC16F877. A block size that is odd or below 2 is replaced
// by 8.
TSimBootloader::TSimBootloader(const TSimChipConfig &config) : m_cfg(config) {
    const TSimDevice *dev = FindSimDevice(config.device);
    m_dev = dev ? *dev : *FindSimDevice("PIC16F877");
    if (m_cfg.blockSize < 2 || (m_cfg.blockSize & 1))
        m_cfg.blockSize = 8;
    const double ver = versionValue(m_cfg.version);
    if (ver < 2.2) // only 2.2 and later report a block size; the host then moves 8 bytes
        m_cfg.blockSize = 8;
    m_threeByte = ver >= 2.0;
    m_limit = m_dev.limit;
    // From version 2.0 on, a boot size that is given sets the limit to the flash size minus that
    // size minus 16, e.g. 8192 - 240 - 16 = 7936. Otherwise PIC18 limits are rounded down to whole
    // blocks of at least 64 bytes: 32112 becomes 32064 for the PIC18F452.
    if (ver >= 2.0) {
        if (m_cfg.bootSize >= 0)
            m_limit = m_dev.flash - m_cfg.bootSize - 16;
        else if (Is18()) // keep the reported limit on whole erase blocks and write blocks
            m_limit -= m_limit % std::max(64, m_cfg.blockSize);
    }
    // PIC18 byte counts become word counts here. m_userWords is the first word of the protected
    // area, so the user owns words 0 to m_userWords - 1.
    m_flashWords = Is18() ? m_dev.flash / 2 : m_dev.flash;
    m_userWords = Is18() ? m_limit / 2 : m_limit;
    m_flash.assign(static_cast<size_t>(m_flashWords), BlankWord());
    m_eeprom.assign(static_cast<size_t>(m_dev.eeprom), 0xFF);
    // The bootloader's own code fills the protected area.
    for (int i = m_userWords; i < m_flashWords; ++i)
        m_flash[static_cast<size_t>(i)] =
            static_cast<uint16_t>((0x2A50 + (i & 15)) & (Is18() ? 0xFFFF : 0x3FFF));
    m_vecStore = -1;
    m_relocR = 0;
    // Each relocating style keeps the user's first words somewhere else. FourWord keeps them four
    // words into the protected area, RowErase in the last 32-word row, and Pic18 at the limit.
    // Reloc8 and Reloc4 also keep them at the limit, and that address is what GET_RELOCATION
    // reports. Record keeps no store at all (-1).
    switch (m_dev.style) {
    case S::FourWord:
        m_vecStore = m_userWords + 4; // one four-word write block inside the bootloader
        break;
    case S::RowErase:
        m_vecStore = m_flashWords - 32;
        break;
    case S::Pic18:
        // The user's first words live in the erase block at the limit, a block
        // of its own so that it can be erased without touching the bootloader.
        m_vecStore = m_userWords;
        break;
    case S::Reloc8:
    case S::Reloc4:
        m_relocR = m_limit;
        m_vecStore = m_relocR;
        break;
    default:
        break;
    }
    // The store is blanked over its 4 or 8 words, and for RowErase and Pic18 over a whole 32-word
    // erase unit, always stopping at the end of flash.
    const int storeWords = m_dev.style == S::FourWord ? 4 : 8;
    if (m_vecStore >= 0)
        for (int i = 0; i < storeWords && m_vecStore + i < m_flashWords; ++i)
            m_flash[static_cast<size_t>(m_vecStore + i)] = BlankWord();
    if (m_dev.style == S::RowErase || m_dev.style == S::Pic18)
        for (int i = 0; i < 32 && m_vecStore + i < m_flashWords; ++i)
            m_flash[static_cast<size_t>(m_vecStore + i)] = BlankWord();
    // The reset vector jumps into the bootloader on chips that relocate the user's.
    if (m_dev.style == S::Pic18) {
        // The jump target's low 8 bits go into the first word and bits 8 to 19 into the second.
        // With 16032 user words the target is 16064 (0x3EC0), which gives 0xEFC0 and 0xF03E. The
        // pair is kept in m_resetJump so that an erase of block 0 can restore it.
        const int target = m_userWords + 32; // past the vector store's erase block
        m_flash[0] = static_cast<uint16_t>(0xEF00 | (target & 0xFF));
        m_flash[1] = static_cast<uint16_t>(0xF000 | ((target >> 8) & 0x0FFF));
        m_resetJump[0] = m_flash[0];
        m_resetJump[1] = m_flash[1];
    } else if (m_dev.style == S::FourWord || m_dev.style == S::RowErase ||
               m_dev.style == S::Reloc8 || m_dev.style == S::Reloc4) {
        // Only the low 11 bits of the target enter the fourth word: a limit of 7936 gives a target
        // of 7944 (0x1F08) and a fourth word of 0x2F08.
        const int target = m_limit + 8;
        m_flash[0] = 0x018A;
        m_flash[1] = 0x120A;
        m_flash[2] = 0x118A;
        m_flash[3] = static_cast<uint16_t>(0x2800 | (target & 0x7FF));
    }
    // Only construction honours startInUserMode; Reset always returns the chip to the bootloader.
    m_user = m_cfg.startInUserMode;
}

// Restores the idle state, 19200 baud and an empty parameter buffer, but keeps memory and every
// counter, so the N-th reply, echo, write or command of a test switch is counted across resets.
void TSimBootloader::Reset() {
    m_user = false;
    m_baud = 19200;
    m_state = St::Idle;
    m_buf.clear();
}

// Once muteAfter bytes have gone out, nothing more is sent and the count stops. With garble, each
// byte is replaced by bits 16 to 23 of a linear congruential generator whose state carries over
// from reply to reply.
void TSimBootloader::put(std::string &out, uint8_t b) {
    if (m_cfg.muteAfter >= 0 && m_sent >= m_cfg.muteAfter)
        return;
    ++m_sent;
    if (m_cfg.garble) {
        m_noise = m_noise * 1103515245u + 12345u;
        b = static_cast<uint8_t>(m_noise >> 16);
    }
    out.push_back(static_cast<char>(b));
}

// Words go out low byte first.
void TSimBootloader::putWord(std::string &out, uint16_t w) {
    put(out, static_cast<uint8_t>(w & 0xFF));
    put(out, static_cast<uint8_t>(w >> 8));
}

// Echoes are numbered from 1, counting word and byte echoes together. The chosen echo has bit 0
// flipped: with corruptEcho 3 that is only the third echo, or with corruptAlways the third echo
// and every later one.
void TSimBootloader::echoWord(std::string &out, uint16_t w) {
    ++m_echoes;
    if (m_cfg.corruptEcho > 0 &&
        (m_echoes == m_cfg.corruptEcho || (m_cfg.corruptAlways && m_echoes > m_cfg.corruptEcho)))
        w ^= 0x0001;
    putWord(out, w);
}

void TSimBootloader::echoByte(std::string &out, uint8_t b) {
    ++m_echoes;
    if (m_cfg.corruptEcho > 0 &&
        (m_echoes == m_cfg.corruptEcho || (m_cfg.corruptAlways && m_echoes > m_cfg.corruptEcho)))
        b ^= 0x01;
    put(out, b);
}

// Counts every write that reached a valid address; the failWrite-th write is refused once, and
// later writes land again.
bool TSimBootloader::takeWrite() {
    ++m_writes;
    return !(m_cfg.failWrite > 0 && m_writes == m_cfg.failWrite);
}

// Reads n bytes of the parameter buffer, starting at index at, as a little-endian number: the
// bytes 0x00 0x40 0x01 give 0x014000.
uint32_t TSimBootloader::addrOf(size_t at, int n) const {
    uint32_t a = 0;
    for (int i = 0; i < n; ++i)
        a |= static_cast<uint32_t>(m_buf[at + static_cast<size_t>(i)]) << (8 * i);
    return a;
}

// Returns the flash index that a host write to user word a lands in, or -1. The first 4 words (2
// on PIC18) are redirected into the vector store, the relocation window of the Reloc styles is
// accepted as it is, and every other address must lie below the user limit.
int TSimBootloader::mapWrite(int a) const {
    switch (m_dev.style) {
    case S::FourWord:
    case S::RowErase:
        if (a >= 0 && a < 4)
            return m_vecStore + a;
        break;
    case S::Pic18:
        if (a >= 0 && a < 2)
            return m_vecStore + a;
        break;
    case S::Reloc8:
    case S::Reloc4: {
        const int b = m_dev.style == S::Reloc8 ? 8 : 4;
        if (a >= m_relocR && a < m_relocR + b)
            return a;
        break;
    }
    default:
        break;
    }
    return a >= 0 && a < m_userWords ? a : -1;
}

// Reads redirect the same first words, but may reach all of flash, so the protected area reads
// back as its fill pattern.
int TSimBootloader::mapRead(int a) const {
    if ((m_dev.style == S::FourWord || m_dev.style == S::RowErase) && a >= 0 && a < 4)
        return m_vecStore + a;
    if (m_dev.style == S::Pic18 && a >= 0 && a < 2)
        return m_vecStore + a;
    return a >= 0 && a < m_flashWords ? a : -1;
}

// Gives the user's view of memory: on the Reloc styles, words 0 to 3 come from the relocation
// window, where the host wrote them, instead of from the bootloader's jump.
uint16_t TSimBootloader::UserWord(int a) const {
    if ((m_dev.style == S::Reloc8 || m_dev.style == S::Reloc4) && a >= 0 && a < 4)
        return m_flash[static_cast<size_t>(m_relocR + a)];
    const int i = mapRead(a);
    return i >= 0 ? m_flash[static_cast<size_t>(i)] : BlankWord();
}

// Writes through the same view as UserWord. Addresses outside flash are ignored, and no write
// counter moves.
void TSimBootloader::SetUserWord(int a, uint16_t v) {
    int i = mapRead(a);
    if ((m_dev.style == S::Reloc8 || m_dev.style == S::Reloc4) && a >= 0 && a < 4)
        i = m_relocR + a;
    if (i >= 0)
        m_flash[static_cast<size_t>(i)] = v;
}

// The failWrite count is used up before the stuck-word test, so a write to the stuck word still
// counts as a write.
void TSimBootloader::writeWord(int a, uint16_t value) {
    const int i = mapWrite(a);
    if (i < 0 || !takeWrite() || a == m_cfg.stuckWord)
        return;
    uint16_t &cell = m_flash[static_cast<size_t>(i)];
    switch (m_dev.style) {
    case S::Record:
    case S::Reloc8:
    case S::Reloc4:
        // Record and the Reloc styles overwrite the cell and keep 14 bits.
        cell = value & 0x3FFF;
        break;
    case S::FourWord:
        if (value != 0xFFFF) // fill positions past a record leave the cell alone
            cell = value & 0x3FFF;
        break;
    case S::RowErase:
        cell &= value & 0x3FFF; // flash bits only clear; rows are erased first
        break;
    case S::Pic18:
        // PIC18 words keep all 16 bits but can only clear bits, so a word takes its full value
        // only in a block that has been erased.
        cell &= value;
        if (a < 2) { // then GOTO 0004 continues the user's program behind them
            m_flash[static_cast<size_t>(m_vecStore + 2)] &= 0xEF02;
            m_flash[static_cast<size_t>(m_vecStore + 3)] &= 0xF000;
        }
        break;
    }
}

// Any part of the range that lies outside flash is skipped, so callers may pass a block that runs
// past either end.
void TSimBootloader::eraseRaw(int first, int count) {
    for (int i = first; i < first + count && i < m_flashWords; ++i)
        if (i >= 0)
            m_flash[static_cast<size_t>(i)] = BlankWord();
}

// Lists only the user words that differ from the blank word, as "C aaaaa wwww", then the EEPROM
// bytes other than 0xFF, as "E aaaa bb"; the protected area never appears.
std::string TSimBootloader::Dump() const {
    std::string s = "# chipsim bootloader memory: " + std::string(m_dev.name) + "\n";
    char line[40];
    for (int a = 0; a < m_userWords; ++a) {
        const uint16_t w = UserWord(a);
        if (w != BlankWord()) {
            std::snprintf(line, sizeof line, "C %05X %04X\n", a, w);
            s += line;
        }
    }
    for (int a = 0; a < m_dev.eeprom; ++a)
        if (m_eeprom[static_cast<size_t>(a)] != 0xFF) {
            std::snprintf(line, sizeof line, "E %04X %02X\n", a, m_eeprom[static_cast<size_t>(a)]);
            s += line;
        }
    return s;
}

// In the user program every byte is ignored until Reset. A hostBaud of 0 skips the rate check.
void TSimBootloader::Receive(uint8_t b, int hostBaud, std::string &out) {
    if (m_user)
        return;
    if (hostBaud != 0 && hostBaud != m_baud)
        return; // a byte at the wrong rate is noise to the UART
    switch (m_state) {
    case St::Idle:
        command(b, out);
        return;
    // The byte after a SPEED that takes a rate code is accepted whatever its value, and the chip
    // moves to 115200.
    case St::SpeedRate:
        m_baud = 115200;
        m_state = St::Idle;
        return;
    // Parameter bytes collect until m_need of them have arrived; params then runs and may go on
    // collecting for the next record word.
    case St::Params:
    case St::RecordWord:
        m_buf.push_back(b);
        if (m_buf.size() >= m_need)
            params(out);
        return;
    }
}

// m_perCommand counts every byte seen in the idle state, noise included.
void TSimBootloader::command(uint8_t c, std::string &out) {
    ++m_perCommand[c];
    const bool p18 = Is18();
    const int ab = addrBytes();
    size_t need = 0;
    switch (c) {
    // PING, IDENTIFY, SPEED and RUN return before the count below, so dropAckOf numbers only the
    // memory commands and the ACK keep-alive.
    case PING:
        ++m_commands;
        put(out, ACK);
        return;
    case IDENTIFY: {
        ++m_commands;
        put(out, ACK);
        put(out, m_cfg.version);
        // The report code overrides the device's own code. Only its low nibble fits the device
        // byte, and codes of 16 and above also go whole into the extended byte: code 19 with speed
        // class 0 sends 0x03 and then 19.
        const int code = m_cfg.reportCode >= 0 ? (m_cfg.reportCode & 0xFF) : m_dev.code;
        put(out, static_cast<uint8_t>((m_cfg.speedClass & 15) << 4 | (code & 15)));
        const double ver = versionValue(m_cfg.version);
        if (ver >= 2.0 || m_cfg.sendExtended)
            put(out, static_cast<uint8_t>(code >= 16 ? code : 0));
        if (ver >= 2.0) {
            put(out, static_cast<uint8_t>(m_dev.flash & 0xFF));
            put(out, static_cast<uint8_t>((m_dev.flash >> 8) & 0xFF));
            put(out, static_cast<uint8_t>((m_dev.flash >> 16) & 0xFF));
            // The reported bootloader size is what lies above the limit, less the 16 vector bytes:
            // 8192 - 7936 - 16 = 240 for the PIC16F877.
            const int size = m_dev.flash - m_limit - 16;
            put(out, static_cast<uint8_t>(size & 0xFF));
            put(out, static_cast<uint8_t>((size >> 8) & 0xFF));
        }
        if (ver >= 2.2)
            put(out, static_cast<uint8_t>(m_cfg.blockSize));
        if (ver >= 3.0) {
            std::string name =
                m_cfg.reportedName.empty() ? std::string(m_dev.name) : m_cfg.reportedName;
            // The name is padded with spaces or cut so that exactly 10 bytes are sent.
            name.resize(10, ' ');
            for (char ch : name)
                put(out, static_cast<uint8_t>(ch));
        }
        return;
    }
    case SPEED: {
        ++m_commands;
        put(out, ACK);
        // These speed classes wait for one more byte before changing rate; any other class
        // switches to 115200 at once, after the ACK.
        static const int withCode[] = {1, 2, 3, 4, 5, 6, 7, 10};
        if (std::find(std::begin(withCode), std::end(withCode), m_cfg.speedClass) !=
            std::end(withCode))
            m_state = St::SpeedRate;
        else
            m_baud = 115200;
        return;
    }
    case RUN:
        ++m_commands;
        m_user = true;
        return;
    case ACK:
    case WRITE_DATA:
    case READ_DATA:
    case WRITE_CODE:
    case READ_CODE:
    case ERASE_BLOCK:
    case READ_VECTOR:
    case WRITE_VECTOR:
    case GET_RELOCATION:
        break;
    default:
        return; // noise
    }
    ++m_commands;
    ++m_counted;
    // A dropped command sends nothing and stays idle, so its parameter bytes are then read as
    // commands or as noise.
    if (m_cfg.dropAckOf > 0 && m_counted == m_cfg.dropAckOf)
        return;
    put(out, ACK);
    switch (c) {
    case ACK:
        return; // keep-alive
    case GET_RELOCATION:
        putWord(out, static_cast<uint16_t>(m_relocR));
        return;
    // The parameter count depends on the style. PIC18 takes an address of addrBytes() bytes plus
    // one block of data; Record takes a count and a 2-byte address; Reloc8 takes a 2-byte address
    // and 8 words; the other 14-bit styles take a 2-byte address and 4 words.
    case WRITE_CODE:
        if (p18)
            need = static_cast<size_t>(ab + m_cfg.blockSize);
        else if (m_dev.style == S::Record)
            need = 3;
        else if (m_dev.style == S::Reloc8)
            need = 2 + 16;
        else
            need = 2 + 8;
        break;
    case READ_CODE:
        need = p18 ? static_cast<size_t>(ab) : 2;
        break;
    case WRITE_DATA:
        need = p18 ? static_cast<size_t>(ab + 1) : 2;
        break;
    case READ_DATA:
        need = p18 ? static_cast<size_t>(ab) : 1;
        break;
    case ERASE_BLOCK:
        need = p18 ? static_cast<size_t>(ab) : 2;
        break;
    case READ_VECTOR:
        need = p18 ? static_cast<size_t>(ab) : 2;
        break;
    case WRITE_VECTOR:
        need = static_cast<size_t>(p18 ? ab : 2) + 8;
        break;
    default:
        return;
    }
    // From here on, Receive routes bytes to params until m_need of them have arrived.
    m_cmd = c;
    m_state = St::Params;
    m_buf.clear();
    m_need = need;
}

void TSimBootloader::params(std::string &out) {
    const bool p18 = Is18();
    const int ab = addrBytes();
    // A Record write takes its words one at a time: each word is written and echoed as soon as its
    // 2 bytes arrive, and the record ends after the count given in its header.
    if (m_state == St::RecordWord) {
        const uint16_t w = static_cast<uint16_t>(m_buf[1] << 8 | m_buf[0]);
        writeWord(m_recordAddr, w);
        // The echo reads back the cell that the write was mapped to, or the readable cell when the
        // write was refused, so a failed or stuck write shows up in the echo.
        const int r = mapWrite(m_recordAddr) >= 0 ? mapWrite(m_recordAddr) : mapRead(m_recordAddr);
        echoWord(out, r >= 0 ? m_flash[static_cast<size_t>(r)] : BlankWord());
        ++m_recordAddr;
        m_buf.clear();
        if (--m_recordLeft <= 0)
            m_state = St::Idle;
        return;
    }
    m_state = St::Idle;
    switch (m_cmd) {
    case WRITE_CODE: {
        // A record with a count of 0 returns to idle without any echo.
        if (!p18 && m_dev.style == S::Record) {
            m_recordLeft = m_buf[0];
            m_recordAddr = m_buf[2] << 8 | m_buf[1];
            if (m_recordLeft > 0) {
                m_state = St::RecordWord;
                m_need = 2;
                m_buf.clear();
            }
            return;
        }
        const int hdr = p18 ? ab : 2;
        // PIC18 addresses are byte addresses and are halved into words; 14-bit addresses are word
        // addresses, sent low byte first.
        const int first = p18 ? static_cast<int>(addrOf(0, ab) / 2) : (m_buf[1] << 8 | m_buf[0]);
        const int n = static_cast<int>(m_buf.size() - static_cast<size_t>(hdr)) / 2;
        for (int i = 0; i < n; ++i) {
            const size_t at = static_cast<size_t>(hdr + 2 * i);
            writeWord(first + i, static_cast<uint16_t>(m_buf[at + 1] << 8 | m_buf[at]));
        }
        // All words are written before any echo is sent, so each echo shows the final content of
        // its cell.
        for (int i = 0; i < n; ++i) {
            const int r = mapWrite(first + i) >= 0 ? mapWrite(first + i) : mapRead(first + i);
            echoWord(out, r >= 0 ? m_flash[static_cast<size_t>(r)] : BlankWord());
        }
        return;
    }
    case READ_CODE: {
        // A PIC18 read returns blockSize/2 words starting at the address; a 14-bit read returns
        // one word.
        if (p18) {
            const int first = static_cast<int>(addrOf(0, ab) / 2);
            for (int i = 0; i < m_cfg.blockSize / 2; ++i) {
                const int r = mapRead(first + i);
                putWord(out, r >= 0 ? m_flash[static_cast<size_t>(r)] : BlankWord());
            }
        } else {
            const int r = mapRead(m_buf[1] << 8 | m_buf[0]);
            putWord(out, r >= 0 ? m_flash[static_cast<size_t>(r)] : BlankWord());
        }
        return;
    }
    case WRITE_DATA: {
        // 14-bit chips send a 1-byte EEPROM address and PIC18 chips a 2-byte one; the value is
        // always the last parameter byte.
        const int a = p18 ? (m_buf[1] << 8 | m_buf[0]) : m_buf[0];
        const uint8_t v = m_buf[m_buf.size() - 1];
        const bool inRange = a < m_dev.eeprom;
        if (inRange && takeWrite())
            m_eeprom[static_cast<size_t>(a)] = v;
        // Outside the EEPROM the echo is 0xFF. A refused write echoes the old byte, which the host
        // can compare with what it sent.
        echoByte(out, inRange ? m_eeprom[static_cast<size_t>(a)] : 0xFF);
        return;
    }
    case READ_DATA: {
        const int a = p18 ? (m_buf[1] << 8 | m_buf[0]) : m_buf[0];
        put(out, a < m_dev.eeprom ? m_eeprom[static_cast<size_t>(a)] : 0xFF);
        return;
    }
    case ERASE_BLOCK: {
        if (p18) {
            // The byte address is aligned down to a 64-byte block (32 words); blocks at or above
            // the limit are left alone.
            const int a = static_cast<int>(addrOf(0, ab)) & ~63;
            if (a < m_limit) {
                eraseRaw(a / 2, 32);
                if (a == 0) {
                    // The reset jump is written back at once, and the vector
                    // store goes with block 0.
                    m_flash[0] = m_resetJump[0];
                    m_flash[1] = m_resetJump[1];
                    eraseRaw(m_vecStore, 32);
                }
            }
        } else if (m_dev.style == S::RowErase) {
            // 14-bit rows are 32 words, and only user rows and the vector store's row can be
            // erased. Styles other than RowErase and Pic18 erase nothing and only send the ACK.
            const int row = (m_buf[1] << 8 | m_buf[0]) & ~31;
            if (row < m_userWords || row == m_vecStore) {
                // The firmware writes its jump at address 0 back at once: the
                // host never gets a chip without it.
                uint16_t jump[4];
                std::copy(m_flash.begin(), m_flash.begin() + 4, jump);
                eraseRaw(row, 32);
                if (row == 0)
                    std::copy(jump, jump + 4, m_flash.begin());
            }
        }
        return;
    }
    case READ_VECTOR: {
        // PIC18 returns the first 4 flash words whatever the address; 14-bit chips return the word
        // chosen by the low 2 bits of the first parameter byte.
        if (p18) {
            for (int i = 0; i < 4; ++i)
                putWord(out, m_flash[static_cast<size_t>(i)]);
        } else {
            putWord(out, m_flash[static_cast<size_t>(m_buf[0] & 3)]);
        }
        return;
    }
    case WRITE_VECTOR: {
        // 14-bit: the jump at address 0 is the firmware's own and was never
        // lost (the erase of row 0 writes it back), so nothing is written.
        const int hdr = p18 ? ab : 2;
        // Only words 2 and 3 change, and only by clearing bits.
        for (int i = 0; i < 4 && p18; ++i) {
            const size_t at = static_cast<size_t>(hdr + 2 * i);
            const uint16_t w = static_cast<uint16_t>(m_buf[at + 1] << 8 | m_buf[at]);
            if (i < 2)
                continue; // the reset jump is the bootloader's; the host cannot change it
            m_flash[static_cast<size_t>(i)] &= w;
        }
        // Both families answer with the first 4 flash words as they stand after the write.
        for (int i = 0; i < 4; ++i)
            putWord(out, m_flash[static_cast<size_t>(i)]);
        return;
    }
    default:
        return;
    }
}

} // namespace chipsim
