/*
 * Reads hex text into an ordered list of owned THexLine records, sorts those records into code,
 * configuration and EEPROM, and turns them back into listings and word counts. LoadFile and
 * LoadText clear the image and hand the text to loadLines. loadLines splits the text with
 * forEachLine and passes each non-blank line to AddRecord, which parses it and lets classify
 * relabel it using m_flag14 and m_region as they stand at that moment. After the whole text is
 * read, SettlePartialWords completes words that were given only in part. BuildReadBack14 and
 * BuildReadBack16 build the same structure from words read off a chip.
 */
#include "cHexImage.h"

#include "cLoaderCodes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <unordered_map>

namespace vxloader {

using namespace LoaderCodes;

namespace {
// Splits on CR, LF or CR LF; a last line without a break counts.
template <typename F> void forEachLine(std::string_view text, F &&f) {
    size_t i = 0;
    const size_t n = text.size();
    // The callback returns false to stop early. A text ending in a line break yields no empty last
    // line: for "a\n", i reaches n after "a" and the loop ends.
    while (i < n) {
        size_t j = i;
        while (j < n && text[j] != '\n' && text[j] != '\r')
            ++j;
        if (!f(text.substr(i, j - i)))
            return;
        // A CR LF pair counts as one break, while a lone CR or a lone LF each ends a line. So
        // "a\r\nb" yields "a" and "b", but "a\n\rb" yields "a", "" and "b".
        if (j < n && text[j] == '\r' && j + 1 < n && text[j + 1] == '\n')
            ++j;
        i = j + 1;
    }
}

// Counts blank lines too, exactly as loadLines visits them, so the total passed to progress
// matches the final index.
int countLines(std::string_view text) {
    int n = 0;
    forEachLine(text, [&](std::string_view) {
        ++n;
        return true;
    });
    return n;
}

// An empty line counts as blank. CR and LF are not tested because forEachLine has already cut them
// off.
inline bool blankOnly(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\v' && c != '\f' && c != '\0')
            return false;
    return true;
}

const char kHex[] = "0123456789ABCDEF";
// Writes two upper-case digits, high nibble first; for example 0x3A becomes "3A".
inline void hex2(QString &s, uint8_t b) {
    s += QLatin1Char(kHex[b >> 4]);
    s += QLatin1Char(kHex[b & 15]);
}
// Writes the lowest `digits` nibbles, most significant first, and drops higher bits; for example v
// = 0x12345 with digits 4 gives "2345".
inline void hexN(QString &s, uint32_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i)
        s += QLatin1Char(kHex[(v >> (4 * i)) & 15]);
}
inline void digits2(std::string &s, uint8_t b) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
}
} // namespace

// Resets to the 14-bit assumption with no extended region. The file name and the no-code flag are
// left alone.
void THexImage::Clear() {
    m_lines.clear();
    m_flag14 = true;
    m_region = 0;
}

// In 14-bit mode only the start word address of a code line is tested. Byte address 0x4000 gives
// word 0x2000 and becomes config. Byte address 0x4210 gives word 0x2108, becomes EEPROM14 and is
// renumbered to 8.
void THexImage::classify(THexLine &line) {
    if (m_flag14) {
        if (line.kind == KIND_CODE) {
            if (line.wordAddress >= 0x2000 && line.wordAddress <= 0x20FF) {
                line.kind = KIND_CONFIG;
            } else if (line.wordAddress >= 0x2100) {
                line.kind = KIND_EEPROM14;
                line.Renumber(static_cast<uint16_t>(line.wordAddress - 0x2100));
            }
        }
        return;
    }
    // In 16-bit mode the kind follows m_region. m_region changes only on an extended record whose
    // first word has lo 0x00 and hi 0x30 or 0xF0; Parse stores that word as the value 0x0030 or
    // 0x00F0.
    if (line.kind == KIND_CODE) {
        if (m_region == 0x0030) {
            line.kind = KIND_CONFIG;
        } else if (m_region == 0x00F0) {
            line.kind = KIND_EEPROM16;
            // Restores the byte offset inside the EEPROM region: byte address 0x0010 parses to
            // word 8, which becomes 16.
            line.Renumber(static_cast<uint16_t>(line.wordAddress * 2));
        }
    } else if (line.kind == KIND_EXTENDED && line.WordCount() >= 1) {
        const THexWord &w = line.GetWord(0);
        if (w.lo == 0x00 && (w.hi == 0x30 || w.hi == 0xF0))
            m_region = line.extValue;
    }
}

// Only records that parse as Ok are kept. A line without ':' and a record with a bad checksum are
// both discarded here, and the caller decides what each means.
THexResult THexImage::AddRecord(std::string_view text) {
    auto line = std::make_unique<THexLine>();
    const THexResult r = line->Parse(text, m_flag14);
    if (r == THexResult::Ok) {
        classify(*line);
        m_lines.push_back(std::move(line));
    }
    return r;
}

TLoadResult THexImage::loadLines(std::string_view text, bool quickCheck,
                                 const TLineProgress &progress) {
    QElapsedTimer clock;
    clock.start();
    // Reset at the start so that a flag left from an earlier failed load does not survive a
    // successful one.
    m_noCode = false;
    const int total = countLines(text);
    // The time is checked once, after a fifth of the lines. With 1000 lines that is index 200.
    // With fewer than 5 lines checkAt is 0, so the check falls on the first line.
    const int checkAt = total / 5;
    int index = 0;
    TLoadResult result = TLoadResult::Ok;
    bool anyData = false;
    forEachLine(text, [&](std::string_view raw) {
        if (!blankOnly(raw)) {
            const THexResult r = AddRecord(raw);
            // A bad record empties the whole image and stops the load. Lines not starting with ':'
            // are only skipped.
            if (r != THexResult::Ok && r != THexResult::NotRecord) {
                Clear();
                result = TLoadResult::BadFile;
                return false;
            }
            if (r == THexResult::Ok) {
                // End, extended and unknown records do not count as data, so a file holding only
                // those is rejected below.
                const uint8_t k = m_lines.back()->kind;
                anyData = anyData || k == KIND_CODE || k == KIND_EEPROM14 || k == KIND_EEPROM16 ||
                          k == KIND_CONFIG;
            }
        }
        // elapsed() is never negative, so a limit below zero makes every quick-check load stop
        // here as LargeFile. The lines read so far stay in the image, and they are not settled.
        if (quickCheck && index == checkAt && clock.elapsed() > m_quickLimitMs) {
            result = TLoadResult::LargeFile;
            return false;
        }
        ++index;
        // Called after each line, blank ones included, with done running from 1 to total.
        if (progress)
            progress(index, total);
        return true;
    });
    if (result == TLoadResult::Ok && !anyData) {
        // Text without a single data record is not a hex file: nothing to program.
        Clear();
        m_noCode = true;
        result = TLoadResult::BadFile;
    }
    // Partial words are settled only after a complete, successful load.
    if (result == TLoadResult::Ok)
        SettlePartialWords();
    return result;
}

// Works in two passes over all data lines. Pass 0 gathers, per memory word, the bytes that any
// record gives, with later records overwriting earlier ones. Pass 1 rewrites each partial word
// from that merge, or with erased filler where no record gave the byte. If no line has a partial
// word, nothing is touched.
void THexImage::SettlePartialWords() {
    bool partial = false;
    for (const auto &l : m_lines)
        partial = partial || l->HasPartialWords();
    if (!partial)
        return;
    // One key per memory word: the kind's own space, the extended address for code.
    auto keyOf = [](const THexLine &l, uint32_t ext, size_t i) -> uint64_t {
        uint64_t a = 0;
        if (l.kind == KIND_EEPROM16)
            a = static_cast<uint64_t>(l.wordAddress) + 2 * i; // byte offset of the pair
        else if (l.kind == KIND_CODE)
            a = (static_cast<uint64_t>(ext) << 16) | l.GetWord(static_cast<int>(i)).address;
        else
            a = l.GetWord(static_cast<int>(i)).address;
        return (static_cast<uint64_t>(l.kind) << 40) | a;
    };
    auto holdsData = [](uint8_t k) {
        return k == KIND_CODE || k == KIND_EEPROM14 || k == KIND_EEPROM16;
    };
    struct TBytes {
        uint8_t lo = 0, hi = 0, given = 0;
    };
    std::unordered_map<uint64_t, TBytes> merged;
    for (int pass = 0; pass < 2; ++pass) {
        // ext restarts at 0 on each pass, so both passes compute the same key for the same word.
        uint32_t ext = 0;
        for (const auto &lp : m_lines) {
            THexLine &l = *lp;
            if (l.kind == KIND_EXTENDED)
                ext = l.extValue;
            if (!holdsData(l.kind))
                continue;
            std::vector<THexWord> &words = l.Words();
            for (size_t i = 0; i < words.size(); ++i) {
                THexWord &w = words[i];
                if (pass == 0) {
                    // Later records win, as they would on the chip.
                    TBytes &m = merged[keyOf(l, ext, i)];
                    if (w.given & THexWord::LO_GIVEN)
                        m.lo = w.lo;
                    if (w.given & THexWord::HI_GIVEN)
                        m.hi = w.hi;
                    m.given |= w.given;
                    continue;
                }
                // Complete words keep their own bytes, even when a later record gave the same
                // address.
                if (w.given == THexWord::BOTH_GIVEN)
                    continue;
                const TBytes &m = merged[keyOf(l, ext, i)];
                // A high byte given nowhere becomes 0x3F for 14-bit code, which makes 0x3FFF with
                // an erased low byte; otherwise it becomes 0xFF.
                w.lo = (m.given & THexWord::LO_GIVEN) ? m.lo : 0xFF;
                w.hi = (m.given & THexWord::HI_GIVEN)      ? m.hi
                       : (m_flag14 && l.kind == KIND_CODE) ? 0x3F
                                                           : 0xFF;
                w.given = THexWord::BOTH_GIVEN;
            }
        }
    }
}

// Clearing first drops earlier records and restores the 14-bit assumption; the stored file name is
// not changed.
TLoadResult THexImage::LoadText(std::string_view text, bool quickCheck,
                                const TLineProgress &progress) {
    Clear();
    return loadLines(text, quickCheck, progress);
}

TLoadResult THexImage::LoadFile(const QString &name, bool quickCheck,
                                const TLineProgress &progress) {
    QFile f(name);
    // The file is tested before Clear, so NoFile leaves the current image and name as they were.
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return TLoadResult::NoFile;
    Clear();
    m_fileName = name;
    if (!f.open(QIODevice::ReadOnly)) {
        m_fileName.clear();
        return TLoadResult::BadFile;
    }
    const QByteArray data = f.readAll();
    const TLoadResult r = loadLines(
        std::string_view(data.constData(), static_cast<size_t>(data.size())), quickCheck, progress);
    // The name is kept for LargeFile, so a partly read image still refers to its file.
    if (r != TLoadResult::Ok && r != TLoadResult::LargeFile)
        m_fileName.clear();
    return r;
}

// Counts words on code lines only; lines classified as config are not included.
int THexImage::CodeWordCount() const {
    int n = 0;
    for (const auto &l : m_lines)
        if (l->kind == KIND_CODE)
            n += l->WordCount();
    return n;
}

// Counts words from both EEPROM kinds together.
int THexImage::DataWordCount() const {
    int n = 0;
    for (const auto &l : m_lines)
        if (l->kind == KIND_EEPROM14 || l->kind == KIND_EEPROM16)
            n += l->WordCount();
    return n;
}

void THexImage::CodeListing(QStringList &list) const {
    list.clear();
    // Takes the value of the most recent extended record, whichever region it names.
    uint32_t ext = 0;
    for (const auto &l : m_lines) {
        if (l->kind == KIND_EXTENDED) {
            ext = l->extValue;
        } else if (l->kind == KIND_CODE) {
            QString s;
            s.reserve(8 + 6 * l->WordCount());
            s += QLatin1Char('$');
            // Gives the word address across the 32-bit space: ext 1 and word 0x0008 give (0x10 +
            // 0x10000) / 2 = 0x8008, printed as "$08008".
            hexN(s, ((uint32_t(l->wordAddress) * 2) + ext * 65536u) / 2, 5);
            s += QLatin1String(" -");
            for (const THexWord &w : l->Words()) {
                s += QLatin1String(" $");
                // Each word is printed low byte first: lo 0x8C and hi 0x01 show as "$8C01".
                hex2(s, w.lo);
                hex2(s, w.hi);
            }
            list.append(s);
        }
    }
    if (list.isEmpty())
        list.append(QStringLiteral("No Code."));
}

void THexImage::DataListing(QStringList &list) const {
    list.clear();
    for (const auto &l : m_lines) {
        if (l->kind != KIND_EEPROM14 && l->kind != KIND_EEPROM16)
            continue;
        QString s;
        s += QLatin1Char('$');
        // Shows the line's address after classify renumbered it: the word index for EEPROM14 and
        // the byte offset for EEPROM16.
        hexN(s, l->wordAddress, 4);
        s += QLatin1String(" -");
        for (const THexWord &w : l->Words()) {
            s += QLatin1String(" $");
            hex2(s, w.lo);
            // EEPROM14 words carry one data byte, so only the low byte is shown; EEPROM16 words
            // show both bytes of the pair.
            if (l->kind == KIND_EEPROM16) {
                s += QLatin1String(" $");
                hex2(s, w.hi);
            }
        }
        list.append(s);
    }
    if (list.isEmpty())
        list.append(QStringLiteral("No Data."));
}

// Packs 8 code words per line as four digits each, low byte first, and reads them back through
// BuildFromText. 20 words give lines at 0, 8 and 16 holding 8, 8 and 4 words. The built words keep
// their default given value, so nothing is left to settle.
void THexImage::BuildReadBack14(const std::vector<uint16_t> &code,
                                const std::vector<uint8_t> &eeprom) {
    Clear();
    std::string digits;
    for (size_t a = 0; a < code.size(); a += 8) {
        digits.clear();
        for (size_t i = a; i < code.size() && i < a + 8; ++i) {
            digits2(digits, static_cast<uint8_t>(code[i] & 0xFF));
            digits2(digits, static_cast<uint8_t>(code[i] >> 8));
        }
        auto line = std::make_unique<THexLine>();
        line->BuildFromText(KIND_CODE, static_cast<uint16_t>(a), digits);
        m_lines.push_back(std::move(line));
    }
    for (size_t a = 0; a < eeprom.size(); a += 8) {
        digits.clear();
        for (size_t i = a; i < eeprom.size() && i < a + 8; ++i) {
            digits2(digits, eeprom[i]);
            // Each EEPROM byte becomes the low byte of a word, with a zero high byte.
            digits += "00";
        }
        auto line = std::make_unique<THexLine>();
        line->BuildFromText(KIND_EEPROM14, static_cast<uint16_t>(a), digits);
        m_lines.push_back(std::move(line));
    }
    // Set after the lines are built; Clear has already chosen 14-bit, and this keeps the flag
    // explicit for readers of Is14Bit.
    m_flag14 = true;
}

void THexImage::BuildReadBack16(const std::vector<uint16_t> &code,
                                const std::vector<uint8_t> &eeprom) {
    Clear();
    std::string digits;
    for (size_t a = 0; a < code.size(); a += 8) {
        digits.clear();
        for (size_t i = a; i < code.size() && i < a + 8; ++i) {
            digits2(digits, static_cast<uint8_t>(code[i] & 0xFF));
            digits2(digits, static_cast<uint8_t>(code[i] >> 8));
        }
        auto line = std::make_unique<THexLine>();
        line->BuildFromText(KIND_CODE, static_cast<uint16_t>(a), digits);
        m_lines.push_back(std::move(line));
    }
    // Each line covers 16 EEPROM bytes as 8 pairs, and its address is the byte offset a.
    for (size_t a = 0; a < eeprom.size(); a += 16) {
        digits.clear();
        // i + 1 < size + 1 holds exactly when i < size. For 5 bytes the pairs are (0,1), (2,3) and
        // (4, 0xFF), so an odd last byte is padded with 0xFF.
        for (size_t i = a; i + 1 < eeprom.size() + 1 && i < a + 16; i += 2) {
            digits2(digits, eeprom[i]);
            digits2(digits, i + 1 < eeprom.size() ? eeprom[i + 1] : 0xFF);
        }
        auto line = std::make_unique<THexLine>();
        line->BuildFromText(KIND_EEPROM16, static_cast<uint16_t>(a), digits);
        m_lines.push_back(std::move(line));
    }
    // Marks the image as 16-bit so that later settling and anything reading Is14Bit treat it as
    // such.
    m_flag14 = false;
}

} // namespace vxloader
