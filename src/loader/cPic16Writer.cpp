/*
 * Drives a 14-bit core's bootloader through the exchange inherited from TCoreWriter: each
 * operation is a command code, then bytes sent with send or sendWord, then replies read with
 * receive or receiveWord. Program checks the image with CheckImage and then picks one code-writing
 * scheme from the chip profile; every scheme writes EEPROM records through programEepromRecord.
 * All schemes share m_progressDone as the running count and call pump after their exchanges, and a
 * false from pump ends the run. Verify and Read walk the chip one address per exchange, and Erase
 * clears 32-word rows while keeping row 0's first four words.
 */
#include "cPic16Writer.h"

#include "cLoaderCodes.h"

#include <algorithm>

namespace vxloader {

using namespace LoaderCodes;

// ------------------------------------------------------------------ exchanges

bool TPic16Writer::erase(uint16_t row) {
    // The erase command carries the row's first word address and no reply is read, so true here
    // only means command succeeded.
    if (!command(ERASE_BLOCK))
        return false;
    sendWord(row);
    return true;
}

bool TPic16Writer::eraseRowZero() {
    // Row 0 holds the bootloader's jump: its first four words are read first
    // and written back after the erase.
    uint16_t kept[4] = {0, 0, 0, 0};
    // Each READ_VECTOR sends the word index and a zero byte and gets one word back; a failed
    // receive returns before the erase, so the row is never cleared without its saved words.
    for (int i = 0; i < 4; ++i) {
        if (!command(READ_VECTOR))
            return false;
        send(static_cast<uint8_t>(i));
        send(0x00);
        if (!receiveWord(kept[i]))
            return false;
    }
    if (!erase(0))
        return false;
    // WRITE_VECTOR is addressed with two zero bytes, and the four saved words follow in their
    // original order.
    if (!command(WRITE_VECTOR))
        return false;
    send(0x00);
    send(0x00);
    for (uint16_t w : kept)
        sendWord(w);
    // The four echoed words are read to keep the exchange in step and are not compared with what
    // was sent.
    for (int i = 0; i < 4; ++i) {
        uint16_t e;
        if (!receiveWord(e))
            return false;
    }
    return true;
}

bool TPic16Writer::readCode(uint16_t address, uint16_t &w) {
    if (!command(READ_CODE))
        return false;
    sendWord(address);
    return receiveWord(w);
}

// The EEPROM address goes out as a single byte, so only addresses 0 to 255 can be reached.
bool TPic16Writer::readData(uint8_t address, uint8_t &b) {
    if (!command(READ_DATA))
        return false;
    send(address);
    return receive(b);
}

// ------------------------------------------------------------------ program

long long TPic16Writer::programTotal() const {
    // Progress is counted against this: the words of every record Program may write, code and
    // EEPROM each counted only when its option is on.
    return (m_opt.ProgramCode ? m_image.CodeWordCount() : 0) +
           (m_opt.ProgramData ? m_image.DataWordCount() : 0);
}

TStepResult TPic16Writer::CheckImage() {
    for (int li = 0; li < m_image.LineCount(); ++li) {
        const THexLine &l = m_image.Line(li);
        // last is the record's final word address: with userCodeLimit 7936, a code record at 7930
        // with 8 words ends at 7937 and is refused as CodeProtected, while one ending at 7935
        // passes. A kind whose programming option is off is not checked.
        const int last = static_cast<int>(l.wordAddress) + l.WordCount() - 1;
        if (l.kind == KIND_CODE && m_opt.ProgramCode && last >= m_profile.userCodeLimit)
            return result(fail(TStepResult::CodeProtected));
        if (l.kind == KIND_EEPROM14 && m_opt.ProgramData && last >= m_profile.eepromSize)
            return result(fail(TStepResult::DataOutOfRange));
    }
    return TStepResult::Ok;
}

TStepResult TPic16Writer::Program() {
    // The image is checked before any byte is sent, so a refused image leaves the chip untouched.
    if (const TStepResult fits = CheckImage(); fits != TStepResult::Ok)
        return fits;
    bool ok;
    // The flags are tested in this order, so a profile with several set uses the first of
    // rowErase, fourWord, reloc4 and reloc8; with none set each record goes out whole.
    if (m_profile.rowErase)
        ok = programFourWord(true);
    else if (m_profile.fourWord)
        ok = programFourWord(false);
    else if (m_profile.reloc4)
        ok = programBlocks(4);
    else if (m_profile.reloc8)
        ok = programBlocks(8);
    else
        ok = programRecords();
    return result(ok);
}

bool TPic16Writer::programEepromRecord(const THexLine &l, bool retries, long long total) {
    const int n = l.WordCount();
    // With retries the record is sent again while any byte's echo differed, at
    // most five more times; a byte that never matched is an error.
    for (int pass = 0;; ++pass) {
        bool mismatch = false;
        for (const THexWord &w : l.Words()) {
            if (!command(WRITE_DATA))
                return false;
            if (static_cast<int>(l.wordAddress) + n - 1 >= m_profile.eepromSize)
                return fail(TStepResult::DataOutOfRange);
            // Only the address's low byte and the word's low byte are sent, one EEPROM location
            // per exchange.
            send(static_cast<uint8_t>(w.address));
            send(w.lo);
            uint8_t e = 0;
            if (!receive(e))
                return false;
            // With ProgramVerifyData off every echo counts as a match and the record is written
            // once; with retries off the first differing echo fails the record.
            if (m_opt.ProgramVerifyData && e != w.lo) {
                if (!retries || pass >= 5)
                    return fail(TStepResult::WriteMismatch, w.address, true);
                mismatch = true;
            } else {
                ++m_progressDone;
            }
            // Progress and pump run after every byte, so a stop is honoured inside a record.
            progress(m_progressDone, total);
            if (!pump())
                return false;
        }
        if (!mismatch)
            return true;
    }
}

bool TPic16Writer::programCodeRecord(const THexLine &l, long long total) {
    const int n = l.WordCount();
    // The header's address is that of the first word, falling back to the record's own address
    // when it has no words.
    const uint16_t first = n > 0 ? l.GetWord(0).address : l.wordAddress;
    // The record is sent again while any word's echo differed (a word whose
    // write failed must be written again even when later words matched), at
    // most five more times; a word that never matched is an error.
    for (int pass = 0;; ++pass) {
        if (!command(WRITE_CODE))
            return false;
        if (static_cast<int>(l.wordAddress) + n - 1 >= m_profile.userCodeLimit)
            return fail(TStepResult::CodeProtected);
        // The header is the word count as one byte and then the first address; the words follow
        // low byte first and each is echoed as one full word.
        send(static_cast<uint8_t>(n));
        sendWord(first);
        bool mismatch = false;
        for (const THexWord &w : l.Words()) {
            send(w.lo);
            send(w.hi);
            uint16_t e;
            if (!receiveWord(e))
                return false;
            // With ProgramVerifyCode off every echo is accepted and the record goes out once.
            if (m_opt.ProgramVerifyCode && e != w.Value()) {
                if (pass >= 5)
                    return fail(TStepResult::WriteMismatch, w.address, false);
                mismatch = true;
            } else {
                ++m_progressDone;
            }
        }
        // Unlike EEPROM records, progress and pump run once per pass here, not per word.
        progress(m_progressDone, total);
        if (!pump())
            return false;
        if (!mismatch)
            return true;
    }
}

bool TPic16Writer::programRecords() {
    const long long total = programTotal();
    m_progressDone = 0;
    // Records are written in image order, each whole, and EEPROM records are allowed their
    // resends.
    for (int li = 0; li < m_image.LineCount(); ++li) {
        const THexLine &l = m_image.Line(li);
        if (l.kind == KIND_CODE && m_opt.ProgramCode) {
            if (!programCodeRecord(l, total))
                return false;
        } else if (l.kind == KIND_EEPROM14 && m_opt.ProgramData) {
            if (!programEepromRecord(l, true, total))
                return false;
        }
    }
    return true;
}

bool TPic16Writer::programFourWordRecord(const THexLine &l, long long total) {
    const int n = l.WordCount();
    // The record is cut into chunks of four words, each its own WRITE_CODE addressed by the
    // chunk's first word; with n = 6 the second chunk carries words 4 and 5 followed by two 0xFFFF
    // fillers.
    for (int c = 0; c < n; c += 4) {
        if (!command(WRITE_CODE))
            return false;
        sendWord(l.GetWord(c).address);
        for (int k = 0; k < 4; ++k)
            sendWord(c + k < n ? l.GetWord(c + k).Value() : 0xFFFF);
        for (int k = 0; k < 4; ++k) {
            uint16_t e;
            if (!receiveWord(e))
                return false;
            // Fillers are never compared, and the first differing echo fails at once with that
            // word's address; this scheme has no resends.
            if (m_opt.ProgramVerifyCode && c + k < n && e != l.GetWord(c + k).Value())
                return fail(TStepResult::WriteMismatch, l.GetWord(c + k).address, false);
            ++m_progressDone;
        }
        progress(m_progressDone, total);
        if (!pump())
            return false;
    }
    return true;
}

bool TPic16Writer::programFourWord(bool rowErase) {
    const long long total = programTotal();
    m_progressDone = 0;
    const int limit = m_profile.userCodeLimit;
    // rows is the count of 32-word rows below the limit, rounded up: 7936 gives 248, 7940 gives
    // 249. erased marks cleared rows so none is erased twice.
    const int rows = limit > 0 ? (limit + 31) / 32 : 0;
    std::vector<uint8_t> erased(static_cast<size_t>(rows), 0);
    int nextRow = 0;
    bool firstCode = true;
    for (int li = 0; li < m_image.LineCount(); ++li) {
        const THexLine &l = m_image.Line(li);
        if (l.kind == KIND_CODE && m_opt.ProgramCode) {
            // With row erase, the last flash row (flashSize - 32, e.g. 8160 for 8192 words) is
            // erased once, just before the first code record, so an image without code to program
            // leaves it alone.
            if (rowErase && firstCode) {
                firstCode = false;
                if (!erase(static_cast<uint16_t>(m_profile.flashSize - 32)))
                    return false;
            }
            const int n = l.WordCount();
            const int last = static_cast<int>(l.wordAddress) + n - 1;
            // A record reaching the limit stops programming with CodeProtected before any of its
            // rows is erased.
            if (last >= limit)
                return fail(TStepResult::CodeProtected);
            // Only when FullEraseBefore is off, every row whose start is at or below last + 8 is
            // cleared: a record ending at word 40 clears rows 0 and 1 (starts 0 and 32, both
            // within 48) but not row 2 (start 64). nextRow only moves forward, so each row is
            // looked at once.
            if (rowErase && !m_opt.FullEraseBefore) {
                // Every row up to the one just past this record is erased before
                // the record is written, so a sparse image never writes onto an
                // unerased row.
                while (nextRow < rows && nextRow * 32 <= last + 8) {
                    if (!erased[static_cast<size_t>(nextRow)]) {
                        // Row 0 goes through eraseRowZero so its first four words survive; other
                        // rows are addressed by their first word, row index times 32.
                        const bool ok = nextRow == 0 ? eraseRowZero()
                                                     : erase(static_cast<uint16_t>(nextRow * 32));
                        if (!ok)
                            return false;
                        erased[static_cast<size_t>(nextRow)] = 1;
                    }
                    ++nextRow;
                }
            }
            if (!programFourWordRecord(l, total))
                return false;
        } else if (l.kind == KIND_EEPROM14 && m_opt.ProgramData) {
            // EEPROM resends are allowed in the plain four-word scheme but not with row erase.
            if (!programEepromRecord(l, !rowErase, total))
                return false;
        }
    }
    return true;
}

bool TPic16Writer::programBlocks(int B) {
    const long long total = programTotal();
    m_progressDone = 0;
    const int limit = m_profile.userCodeLimit;
    if (m_opt.ProgramCode && limit > 0) {
        // The image's code below the limit by address; code at or above it is not written.
        std::vector<int32_t> words(static_cast<size_t>(limit), -1);
        // Each code word below the limit lands at its address, and a later word for the same
        // address replaces an earlier one; -1 marks addresses the image leaves unset and differs
        // from every 16-bit value.
        for (int li = 0; li < m_image.LineCount(); ++li) {
            const THexLine &l = m_image.Line(li);
            if (l.kind != KIND_CODE)
                continue;
            for (const THexWord &w : l.Words())
                if (w.address < limit)
                    words[w.address] = w.Value();
        }
        std::vector<uint16_t> buf(static_cast<size_t>(B));
        // Unset words become 0xFFFF in buf and gathered counts the set ones, so an empty block
        // costs no exchange. With B = 4 and image words only at 5 and 6, block 0 is skipped and
        // block 4 goes out as FFFF, w5, w6, FFFF.
        for (int d = 0; d < limit; d += B) {
            int gathered = 0;
            for (int k = 0; k < B; ++k) {
                const int a = d + k;
                const int32_t v = a < limit ? words[static_cast<size_t>(a)] : -1;
                buf[static_cast<size_t>(k)] = v >= 0 ? static_cast<uint16_t>(v) : 0xFFFF;
                if (v >= 0)
                    ++gathered;
            }
            if (gathered == 0)
                continue;
            // Block 0 takes an extra step: GET_RELOCATION returns the address r where the image's
            // first four words are written, padded with 0xFFFF to B words.
            if (d == 0) {
                if (!command(GET_RELOCATION))
                    return false;
                uint16_t r = 0;
                if (!receiveWord(r))
                    return false;
                if (!command(WRITE_CODE))
                    return false;
                sendWord(r);
                for (int k = 0; k < B; ++k)
                    sendWord(k < 4 ? buf[static_cast<size_t>(k)] : 0xFFFF);
                for (int k = 0; k < B; ++k) {
                    uint16_t e;
                    if (!receiveWord(e))
                        return false;
                    const uint16_t want = buf[static_cast<size_t>(k)];
                    // Only relocated words the image sets are compared, and a mismatch reports k,
                    // the word's place in the image, rather than r + k.
                    if (k < 4 && m_opt.ProgramVerifyCode && want != 0xFFFF && e != want)
                        return fail(TStepResult::WriteMismatch, static_cast<uint32_t>(k), false);
                }
                // The bootloader's own first four words go back unchanged.
                for (int i = 0; i < 4; ++i)
                    if (!readCode(static_cast<uint16_t>(i), buf[static_cast<size_t>(i)]))
                        return false;
            }
            // Every gathered block, block 0 included, is written at d with all B words; its 0xFFFF
            // entries are sent but not compared.
            if (!command(WRITE_CODE))
                return false;
            sendWord(static_cast<uint16_t>(d));
            for (uint16_t w : buf)
                sendWord(w);
            for (int k = 0; k < B; ++k) {
                uint16_t e;
                if (!receiveWord(e))
                    return false;
                const uint16_t want = buf[static_cast<size_t>(k)];
                if (m_opt.ProgramVerifyCode && want != 0xFFFF && e != want)
                    return fail(TStepResult::WriteMismatch, static_cast<uint32_t>(d + k), false);
            }
            // Progress advances by the image words the block carried, not by B.
            m_progressDone += gathered;
            progress(m_progressDone, total);
            if (!pump())
                return false;
        }
    }
    // EEPROM records follow all code, each with resends allowed, and only when data programming is
    // on.
    if (m_opt.ProgramData)
        for (int li = 0; li < m_image.LineCount(); ++li) {
            const THexLine &l = m_image.Line(li);
            if (l.kind == KIND_EEPROM14 && !programEepromRecord(l, true, total))
                return false;
        }
    return true;
}

// ------------------------------------------------------------------ verify

TStepResult TPic16Writer::Verify(bool &clean) {
    // clean starts true and only a differing word clears it; the step result reports whether the
    // walk reached its end.
    clean = true;
    return result(verify(clean));
}

bool TPic16Writer::verify(bool &clean) {
    // Unlike programTotal, this total follows the Verify options.
    const long long total = (m_opt.VerifyCode ? m_image.CodeWordCount() : 0) +
                            (m_opt.VerifyData ? m_image.DataWordCount() : 0);
    m_progressDone = 0;
    for (int li = 0; li < m_image.LineCount(); ++li) {
        const THexLine &l = m_image.Line(li);
        if (l.kind == KIND_CODE && m_opt.VerifyCode) {
            for (const THexWord &w : l.Words()) {
                // Relocated words hold the bootloader's jump, not the image's.
                const bool skip = m_profile.reloc4 || (m_profile.reloc8 && w.address < 4);
                if (!skip) {
                    uint16_t v = 0;
                    if (!readCode(w.address, v))
                        return false;
                    if (v != w.Value()) {
                        clean = false;
                        // A differing word goes to verifyError with its address, the value read
                        // and the image's value; a false from it ends the walk, otherwise checking
                        // goes on.
                        if (!verifyError(w.address, v, w.Value(), false))
                            return false;
                    }
                }
                progress(++m_progressDone, total);
                if (!pump())
                    return false;
            }
        } else if (l.kind == KIND_EEPROM14 && m_opt.VerifyData) {
            for (const THexWord &w : l.Words()) {
                uint8_t v = 0;
                if (!readData(static_cast<uint8_t>(w.address), v))
                    return false;
                // Only the low byte of each EEPROM word is compared, the byte programEepromRecord
                // writes.
                if (v != w.lo) {
                    clean = false;
                    if (!verifyError(w.address, v, w.lo, true))
                        return false;
                }
                progress(++m_progressDone, total);
                if (!pump())
                    return false;
            }
        }
    }
    return true;
}

// ------------------------------------------------------------------ read, erase

TStepResult TPic16Writer::Read(std::vector<uint16_t> &code, std::vector<uint8_t> &data) {
    // Negative sizes are clamped to zero. code starts as zeros and data as 0xFF, and entries past
    // a failed read keep these values.
    const int limit = std::max(0, m_profile.userCodeLimit);
    const int eeprom = std::max(0, m_profile.eepromSize);
    data.assign(static_cast<size_t>(eeprom), 0xFF);
    code.assign(static_cast<size_t>(limit), 0);
    const long long total = limit + eeprom;
    bool complete = true;
    // The first failed read or pump stops both loops, though progress is still reported for that
    // address. A code word and an EEPROM byte weigh the same: 7936 + 256 = 8192 steps by default.
    for (int a = 0; a < limit && complete; ++a) {
        complete = readCode(static_cast<uint16_t>(a), code[static_cast<size_t>(a)]) && pump();
        progress(a + 1, total);
    }
    for (int a = 0; a < eeprom && complete; ++a) {
        complete = readData(static_cast<uint8_t>(a), data[static_cast<size_t>(a)]) && pump();
        progress(limit + a + 1, total);
    }
    return result(complete);
}

void TPic16Writer::StoreReadBack(THexImage &image, const std::vector<uint16_t> &code,
                                 const std::vector<uint8_t> &data) const {
    image.BuildReadBack14(code, data);
}

TStepResult TPic16Writer::Erase() {
    // Without row erase NotAvailable is returned and nothing is sent.
    if (!m_profile.rowErase)
        return TStepResult::NotAvailable;
    const int limit = m_profile.userCodeLimit;
    caption(QStringLiteral("Erasing..."));
    bool ok = true;
    // Rows are cleared 32 words at a time up to the limit, row 0 through eraseRowZero, and
    // progress reads a + 32 of limit, e.g. 32 of 7936 after the first row; the first failed erase
    // or pump ends the loop.
    for (int a = 0; a < limit && ok; a += 32) {
        ok = a == 0 ? eraseRowZero() : erase(static_cast<uint16_t>(a));
        if (ok) {
            progress(a + 32, limit);
            ok = pump();
        }
    }
    // After the user area, the last flash row at flashSize - 32 is erased as well, as Program does
    // before its first code record.
    if (ok)
        ok = erase(static_cast<uint16_t>(m_profile.flashSize - 32));
    return result(ok);
}

} // namespace vxloader
