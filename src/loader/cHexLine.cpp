/*
 * Turns one Intel HEX record into words addressed by word address, or rebuilds such words from
 * plain digit text. Parse trims the text and reads count, address and type with takePair. Type 00
 * data bytes are spread over words by their own byte address; bytes of other record types are
 * paired in order. The record is accepted only if all its bytes, checksum included, sum to zero
 * modulo 256. Renumber and SetWordAddress let the image move a line after it has been classified.
 */
#include "cHexLine.h"

#include "cLoaderCodes.h"

namespace vxloader {

namespace {
inline bool isBlank(char c) {
    // CR, LF and NUL count as blank here, so trim also strips line breaks that are left on the
    // text.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0';
}

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Accepts both letter cases; -1 marks a character that is not a hex digit.
inline int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Takes the next pair of characters off the text and converts it; the rest is
// trimmed. Too short: 0 and nothing consumed. Not hexadecimal: 0.
inline uint8_t takePair(std::string_view &s) {
    // A truncated record reads as zeros from here on, and the checksum test then decides the
    // result.
    if (s.size() < 2)
        return 0;
    const int a = hexDigit(s[0]);
    const int b = hexDigit(s[1]);
    s.remove_prefix(2);
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    // The pair is consumed even when it is invalid, so one bad character does not shift the later
    // fields.
    if (a < 0 || b < 0)
        return 0;
    return static_cast<uint8_t>(a << 4 | b);
}
} // namespace

LoaderCodes::THexResult THexLine::Parse(std::string_view text, bool &flag14) {
    using namespace LoaderCodes;
    // Fields are reset first, so a rejected record leaves no values from an earlier parse.
    text = trim(text);
    m_words.clear();
    wordAddress = 0;
    extValue = 0;
    kind = KIND_OTHER;
    if (text.empty())
        return THexResult::BadRecord;
    if (text.front() != ':') {
        valid = false;
        return THexResult::NotRecord;
    }
    text.remove_prefix(1);
    const uint8_t count = takePair(text);
    const uint8_t ah = takePair(text);
    const uint8_t al = takePair(text);
    const uint8_t type = takePair(text);
    unsigned sum = count + ah + al + type;
    // A byte address of 0x4201 gives word address 0x2100.
    wordAddress = static_cast<uint16_t>(((ah << 8) | al) >> 1);
    switch (type) {
    case 0x00:
        kind = KIND_CODE;
        break;
    case 0x01:
        kind = KIND_END;
        break;
    case 0x04:
        kind = KIND_EXTENDED;
        break;
    default:
        kind = KIND_OTHER;
        break;
    }
    if (type == 0x00) {
        // Every byte at its own byte address: low byte at the even address,
        // high byte at the odd one, whatever the record's start and length.
        const uint32_t byteAddress = static_cast<uint32_t>(ah << 8 | al);
        // A record starting at byte 1 with count 4 covers bytes 1 to 4, which are words 0 to 2.
        // Word 0 gets only its high byte and word 2 only its low byte.
        if (count > 0) {
            const uint32_t first = byteAddress >> 1;
            const uint32_t last = (byteAddress + count - 1) >> 1;
            m_words.resize(static_cast<size_t>(last - first + 1));
            for (size_t i = 0; i < m_words.size(); ++i) {
                THexWord &w = m_words[i];
                w.lo = 0xFF;
                w.hi = 0xFF;
                w.given = 0;
                w.address = static_cast<uint16_t>(wordAddress + i);
            }
            for (uint32_t j = 0; j < count; ++j) {
                const uint8_t b = takePair(text);
                sum += b;
                const uint32_t a = byteAddress + j;
                THexWord &w = m_words[static_cast<size_t>((a >> 1) - first)];
                if (a & 1) {
                    w.hi = b;
                    w.given |= THexWord::HI_GIVEN;
                    // A high byte with bit 6 or 7 set does not fit a 14-bit word, so the image
                    // switches to 16-bit.
                    if (b & 0xC0)
                        flag14 = false;
                } else {
                    w.lo = b;
                    w.given |= THexWord::LO_GIVEN;
                }
            }
        }
    } else {
        // Words of a freshly cleared vector start as BOTH_GIVEN, so only an odd last byte is
        // marked partial.
        const int pairs = count / 2;
        m_words.resize(static_cast<size_t>(pairs + (count & 1)));
        for (int i = 0; i < pairs; ++i) {
            THexWord &w = m_words[static_cast<size_t>(i)];
            w.lo = takePair(text);
            w.hi = takePair(text);
            w.address = static_cast<uint16_t>(wordAddress + i);
            sum += w.lo + w.hi;
            if (w.hi & 0xC0)
                flag14 = false;
        }
        if (count & 1) {
            THexWord &w = m_words[static_cast<size_t>(pairs)];
            w.lo = takePair(text);
            w.hi = 0xFF;
            w.given = THexWord::LO_GIVEN;
            w.address = static_cast<uint16_t>(wordAddress + pairs);
            sum += w.lo;
        }
    }
    // For ":00000001FF" the sum is 0x00 + 0x00 + 0x00 + 0x01 + 0xFF = 0x100, whose low byte is
    // zero.
    sum += takePair(text);
    if ((sum & 0xFF) != 0)
        return THexResult::BadRecord;
    valid = true;
    // The upper half of a 32-bit address: exactly two data bytes.
    if (kind == KIND_EXTENDED && count == 2)
        extValue = static_cast<uint16_t>(m_words[0].lo << 8 | m_words[0].hi);
    return THexResult::Ok;
}

// Leftover digits that are fewer than four are ignored, and no checksum is involved.
void THexLine::BuildFromText(uint8_t lineKind, uint16_t address, std::string_view digits) {
    kind = lineKind;
    wordAddress = address;
    extValue = 0;
    valid = true;
    const size_t n = digits.size() / 4;
    m_words.resize(n);
    for (size_t i = 0; i < n; ++i) {
        std::string_view d = digits.substr(i * 4, 4);
        THexWord &w = m_words[i];
        w.lo = takePair(d);
        w.hi = takePair(d);
        w.address = static_cast<uint16_t>(address + i);
    }
}

// True as soon as any word lacks one of its two bytes.
bool THexLine::HasPartialWords() const {
    for (const THexWord &w : m_words)
        if (w.given != THexWord::BOTH_GIVEN)
            return true;
    return false;
}

void THexLine::SetWordAddress(int index, uint8_t high, uint8_t low) {
    // Builds the address from two bytes, high byte first: 0x21 and 0x08 give 0x2108.
    m_words[static_cast<size_t>(index)].address = static_cast<uint16_t>(high << 8 | low);
}

// Word i gets address start + i, wrapping at 16 bits.
void THexLine::Renumber(uint16_t start) {
    wordAddress = start;
    for (size_t i = 0; i < m_words.size(); ++i)
        m_words[i].address = static_cast<uint16_t>(start + i);
}

} // namespace vxloader
