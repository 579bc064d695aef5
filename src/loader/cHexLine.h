#pragma once
// One Intel HEX record (INHX8M / INHX32), or one line rebuilt from words read
// back from a chip. Addresses are word addresses (byte address >> 1).
#include "cLoaderCodes.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vxloader {

struct THexWord {
    enum : uint8_t { LO_GIVEN = 1, HI_GIVEN = 2, BOTH_GIVEN = 3 };
    uint8_t hi = 0;
    uint8_t lo = 0;
    uint16_t address = 0;
    // Which bytes the record gave; a byte it did not give holds a filler until
    // the image settles it (THexImage::SettlePartialWords).
    uint8_t given = BOTH_GIVEN;
    uint16_t Value() const { return static_cast<uint16_t>(hi << 8 | lo); }
};

class THexLine {
public:
    bool valid = false;
    uint8_t kind = 0;
    uint16_t wordAddress = 0;
    uint16_t extValue = 0;

    // Parses one record: Ok, BadRecord (bad checksum / empty) or NotRecord (no ':').
    // Clears flag14 when any parsed word has bit 6 or 7 of its high byte set.
    // Data bytes (type 00) sit at their true byte address: a record may start at
    // an odd address or hold an odd number of bytes, so its first or last word
    // may be given only in part.
    bool HasPartialWords() const;
    LoaderCodes::THexResult Parse(std::string_view text, bool &flag14);
    // Builds a line from hexadecimal digits: four per word, low byte first.
    void BuildFromText(uint8_t lineKind, uint16_t address, std::string_view digits);

    int WordCount() const { return static_cast<int>(m_words.size()); }
    const THexWord &GetWord(int index) const { return m_words[static_cast<size_t>(index)]; }
    void SetWordAddress(int index, uint8_t high, uint8_t low);
    // Moves the line to a new start and renumbers every word from it.
    void Renumber(uint16_t start);
    const std::vector<THexWord> &Words() const { return m_words; }
    std::vector<THexWord> &Words() { return m_words; }

private:
    std::vector<THexWord> m_words;
};

} // namespace vxloader
