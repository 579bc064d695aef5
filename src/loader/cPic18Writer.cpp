/*
 * Drives a PIC18 bootloader, whose code is addressed in bytes and handled here as 16-bit slots,
 * one per two bytes. buildMap turns the image into a slot map and a used mask; CheckImage, program
 * and verify each rebuild it from the same image and profile, so they agree on every slot. Program
 * erases 64-byte blocks just ahead of chunks of blockSize bytes, writes only chunks holding image
 * words, then writes EEPROM one byte per exchange with each echo checked. Read fetches whole
 * chunks, and Erase clears the user area block by block with eraseBlockZero keeping the vector.
 */
#include "cPic18Writer.h"

#include "cLoaderCodes.h"

#include <algorithm>

namespace vxloader {

using namespace LoaderCodes;

// ------------------------------------------------------------------ exchanges

bool TPic18Writer::erase(uint32_t byteAddress) {
    // The block's byte address goes out through sendAddress and no reply is read.
    if (!command(ERASE_BLOCK))
        return false;
    sendAddress(byteAddress);
    return true;
}

bool TPic18Writer::eraseBlockZero(const std::vector<uint16_t> *map,
                                  const std::vector<uint8_t> *used) {
    // Block 0 holds the bootloader's jump: its first words are read first and
    // written back after the erase, with the image's words 2 and 3 when given.
    uint16_t kept[4] = {0, 0, 0, 0};
    // All four vector words come from one READ_VECTOR at address 0; a failed receive returns
    // before the erase.
    if (!command(READ_VECTOR))
        return false;
    sendAddress(0);
    for (uint16_t &w : kept)
        if (!receiveWord(w))
            return false;
    if (!erase(0))
        return false;
    if (!command(WRITE_VECTOR))
        return false;
    sendAddress(0);
    // When the first saved word is zero, words 1 and 2 move down into places 0 and 1; otherwise
    // words 0 and 1 go back as read. Saved word 3 is never sent.
    if (kept[0] == 0x0000) {
        kept[0] = kept[1];
        kept[1] = kept[2];
    }
    sendWord(kept[0]);
    sendWord(kept[1]);
    // Places 2 and 3 take the image's slots only when map and used are both given and the slot is
    // marked used; otherwise 0x0000 goes out, as always from Erase, which passes null for both.
    for (size_t slot = 2; slot < 4; ++slot) {
        const bool have = map && used && slot < used->size() && (*used)[slot];
        sendWord(have ? (*map)[slot] : 0x0000);
    }
    // The four echoed words are read to keep the exchange in step and are not compared.
    for (int i = 0; i < 4; ++i) {
        uint16_t e;
        if (!receiveWord(e))
            return false;
    }
    return true;
}

bool TPic18Writer::readData(uint16_t address, uint8_t &b) {
    if (!command(READ_DATA))
        return false;
    sendWord(address);
    // Profiles with three-byte addressing get a zero third byte after the 16-bit EEPROM address.
    if (m_profile.threeByteAddress)
        send(0x00);
    return receive(b);
}

bool TPic18Writer::writeData(uint16_t address, uint8_t value, bool &matched) {
    if (!command(WRITE_DATA))
        return false;
    sendWord(address);
    if (m_profile.threeByteAddress)
        send(0x00);
    send(value);
    uint8_t e = 0;
    if (!receive(e))
        return false;
    // matched carries the echo result while the return value only says the exchange completed, so
    // each caller decides what a mismatch means.
    matched = e == value;
    return true;
}

// ------------------------------------------------------------------ program

void TPic18Writer::buildMap(std::vector<uint16_t> &map, std::vector<uint8_t> &used,
                            bool &outOfRange) const {
    // The code limit is in bytes, so it gives half as many slots: 7936 gives 3968. Unset slots
    // hold 0xFFFF, except slots 0 to 3, which default to 0x0000.
    const int nSlots = std::max(0, m_profile.userCodeLimit / 2);
    map.assign(static_cast<size_t>(nSlots), 0xFFFF);
    used.assign(static_cast<size_t>(nSlots), 0);
    for (int i = 0; i < 4 && i < nSlots; ++i)
        map[static_cast<size_t>(i)] = 0x0000;
    outOfRange = false;
    uint32_t ext = 0;
    for (int li = 0; li < m_image.LineCount(); ++li) {
        const THexLine &l = m_image.Line(li);
        // An extended-address record sets the 64K page for every later code record until the next
        // one.
        if (l.kind == KIND_EXTENDED) {
            ext = l.extValue;
        } else if (l.kind == KIND_CODE) {
            // The slot is the byte address halved: with ext = 1 and wordAddress 0x10 it is (0x20 +
            // 0x10000) / 2 = 0x8010.
            const uint32_t base = ((uint32_t(l.wordAddress) * 2) + ext * 65536u) / 2;
            for (int i = 0; i < l.WordCount(); ++i) {
                const uint32_t slot = base + static_cast<uint32_t>(i);
                // The first word past the last slot sets outOfRange and stops the walk, leaving
                // later records unmapped.
                if (slot >= static_cast<uint32_t>(nSlots)) {
                    outOfRange = true;
                    return;
                }
                map[slot] = l.GetWord(i).Value();
                used[slot] = 1;
            }
        }
    }
}

TStepResult TPic18Writer::CheckImage() {
    // Code is mapped only when it will be programmed, so out-of-range code passes otherwise; the
    // EEPROM check below runs whatever ProgramData says.
    if (m_opt.ProgramCode) {
        std::vector<uint16_t> map;
        std::vector<uint8_t> used;
        bool outOfRange = false;
        buildMap(map, used, outOfRange);
        if (outOfRange)
            return result(fail(TStepResult::CodeProtected));
    }
    // For EEPROM16 records wordAddress is a byte address: with eepromSize 256, a record at 250
    // with 4 words ends at 257 and is refused.
    for (int li = 0; li < m_image.LineCount(); ++li) {
        const THexLine &l = m_image.Line(li);
        // A record covers two bytes per word.
        if (l.kind == KIND_EEPROM16 &&
            static_cast<int>(l.wordAddress) + 2 * l.WordCount() - 1 >= m_profile.eepromSize)
            return result(fail(TStepResult::DataOutOfRange));
    }
    return TStepResult::Ok;
}

TStepResult TPic18Writer::Program() {
    if (const TStepResult fits = CheckImage(); fits != TStepResult::Ok)
        return fits;
    return result(program());
}

bool TPic18Writer::program() {
    // total counts every slot below the limit, not just those the image sets, since the chunk loop
    // advances progress for every chunk.
    const int nSlots = std::max(0, m_profile.userCodeLimit / 2);
    const long long total =
        (m_opt.ProgramData ? m_image.DataWordCount() : 0) + (m_opt.ProgramCode ? nSlots : 0);
    m_progressDone = 0;
    // blockSize is in bytes, so half is the words per WRITE_CODE chunk: 64 gives 32.
    const int half = m_profile.blockSize / 2;
    if (m_opt.ProgramCode) {
        std::vector<uint16_t> map;
        std::vector<uint8_t> used;
        bool outOfRange = false;
        buildMap(map, used, outOfRange);
        const int limit = m_profile.userCodeLimit;
        // Erase blocks are 64 bytes, rounded up: a limit of 7936 bytes gives 124 blocks.
        const int blocks = limit > 0 ? (limit + 63) / 64 : 0;
        std::vector<uint8_t> erased(static_cast<size_t>(blocks), 0);
        auto eraseBlock = [&](int b) {
            return b == 0 ? eraseBlockZero(&map, &used) : erase(static_cast<uint32_t>(b) * 64);
        };
        // The last block below the limit is erased first and marked, so the walk never erases it
        // again.
        if (blocks > 0) {
            if (!eraseBlock(blocks - 1))
                return false;
            erased[static_cast<size_t>(blocks - 1)] = 1;
        }
        int next = 0;
        for (int r = 0; r < nSlots; r += half) {
            // Unless FullEraseBefore is set, blocks whose start is at or below 2r + blockSize are
            // erased: with blockSize 64, chunk r = 0 erases blocks 0 and 1 (starts 0 and 64) and
            // chunk r = 32 (byte 64) then erases block 2. Block 0 goes through eraseBlockZero with
            // the map, so the image's slots 2 and 3 enter the vector.
            if (!m_opt.FullEraseBefore) {
                // Every block up to the one the chunk reaches is erased first, so a
                // firmware block size above the erase size never writes ahead of it.
                while (next < blocks &&
                       static_cast<long long>(next) * 64 <= 2LL * r + m_profile.blockSize) {
                    if (!erased[static_cast<size_t>(next)]) {
                        if (!eraseBlock(next))
                            return false;
                        erased[static_cast<size_t>(next)] = 1;
                    }
                    ++next;
                }
            }
            // n trims the last chunk when nSlots is not a multiple of half.
            const int n = std::min(half, nSlots - r);
            bool any = false;
            for (int i = 0; i < n; ++i)
                any = any || used[static_cast<size_t>(r + i)];
            // A chunk with any used slot goes out whole, unused slots as their map defaults; only
            // used slots are compared, and a mismatch reports the byte address 2(r + i).
            if (any) {
                if (!command(WRITE_CODE))
                    return false;
                sendAddress(static_cast<uint32_t>(2 * r));
                for (int i = 0; i < n; ++i)
                    sendWord(map[static_cast<size_t>(r + i)]);
                for (int i = 0; i < n; ++i) {
                    uint16_t e;
                    if (!receiveWord(e))
                        return false;
                    if (m_opt.ProgramVerifyCode && used[static_cast<size_t>(r + i)] &&
                        e != map[static_cast<size_t>(r + i)])
                        return fail(TStepResult::WriteMismatch, static_cast<uint32_t>(2 * (r + i)),
                                    false);
                }
            } else if (r % 1024 == 0) {
                // A long stretch without code: an ACK echoed keeps the exchange alive.
                if (!command(ACK))
                    return false;
            }
            // Progress advances by half for every chunk, written or skipped.
            m_progressDone += half;
            progress(m_progressDone, total);
            if (!pump())
                return false;
        }
        if (outOfRange) // CheckImage refuses such an image before anything is written
            return fail(TStepResult::CodeProtected);
    }
    for (int li = 0; li < m_image.LineCount(); ++li) {
        const THexLine &l = m_image.Line(li);
        // The range check applies to every EEPROM16 record, even when ProgramData is off.
        if (l.kind != KIND_EEPROM16)
            continue;
        // The record covers two bytes per word.
        if (static_cast<int>(l.wordAddress) + 2 * l.WordCount() - 1 >= m_profile.eepromSize)
            return fail(TStepResult::DataOutOfRange);
        if (m_opt.ProgramData) {
            for (int i = 0; i < l.WordCount(); ++i) {
                const THexWord &w = l.GetWord(i);
                // Word i sits at byte wordAddress + 2i: its low byte goes there and its high byte
                // one above, each written and echoed on its own; with ProgramVerifyData the first
                // differing echo fails with that byte's address.
                const uint16_t a = static_cast<uint16_t>(l.wordAddress + 2 * i);
                bool matched = false;
                if (!writeData(a, w.lo, matched))
                    return false;
                if (m_opt.ProgramVerifyData && !matched)
                    return fail(TStepResult::WriteMismatch, a, true);
                if (!writeData(static_cast<uint16_t>(a + 1), w.hi, matched))
                    return false;
                if (m_opt.ProgramVerifyData && !matched)
                    return fail(TStepResult::WriteMismatch, static_cast<uint32_t>(a + 1), true);
            }
            ++m_progressDone;
            progress(m_progressDone, total);
            if (!pump())
                return false;
        }
    }
    return true;
}

TStepResult TPic18Writer::Verify(bool &clean) {
    // clean starts true and only a differing value clears it; the step result reports whether the
    // walk reached its end.
    clean = true;
    return result(verify(clean));
}

bool TPic18Writer::verify(bool &clean) {
    const int half = m_profile.blockSize / 2;
    std::vector<uint16_t> map;
    std::vector<uint8_t> used;
    bool outOfRange = false;
    // Code is mapped only when it is verified; otherwise map and used stay empty and total counts
    // only EEPROM words.
    if (m_opt.VerifyCode)
        buildMap(map, used, outOfRange);
    long long usedSlots = 0;
    for (uint8_t u : used)
        usedSlots += u;
    const long long total = (m_opt.VerifyData ? m_image.DataWordCount() : 0) + usedSlots;
    m_progressDone = 0;
    if (m_opt.VerifyCode) {
        const int nSlots = static_cast<int>(map.size());
        int c = 0;
        while (c < nSlots) {
            // Unused slots are passed one at a time; at a used slot c one READ_CODE at byte 2c
            // returns half words for slots c to c + half - 1 and the walk resumes after them. With
            // half 32 and first used slot 5, slots 5 to 36 are read and the next test is at 37.
            if (!used[static_cast<size_t>(c)]) {
                ++c;
                continue;
            }
            if (!command(READ_CODE))
                return false;
            sendAddress(static_cast<uint32_t>(2 * c));
            for (int i = 0; i < half; ++i) {
                uint16_t v = 0;
                if (!receiveWord(v))
                    return false;
                const int s = c + i;
                // Words past the last slot or at unused slots are received to keep the exchange in
                // step but not compared.
                if (s < nSlots && used[static_cast<size_t>(s)] &&
                    v != map[static_cast<size_t>(s)]) {
                    clean = false;
                    // verifyError gets the byte address 2s; a false from it ends the walk.
                    if (!verifyError(static_cast<uint32_t>(2 * s), v, map[static_cast<size_t>(s)],
                                     false))
                        return false;
                }
            }
            c += half;
            m_progressDone += half;
            progress(m_progressDone, total);
            if (!pump())
                return false;
        }
        if (outOfRange) // code past the limit was never written and cannot be read back
            return fail(TStepResult::CodeProtected);
    }
    if (m_opt.VerifyData) {
        for (int li = 0; li < m_image.LineCount(); ++li) {
            const THexLine &l = m_image.Line(li);
            if (l.kind != KIND_EEPROM16)
                continue;
            for (int i = 0; i < l.WordCount(); ++i) {
                const THexWord &w = l.GetWord(i);
                const uint16_t a = static_cast<uint16_t>(l.wordAddress + 2 * i);
                uint8_t v = 0;
                if (!readData(a, v))
                    return false;
                // Each byte of an EEPROM word is read and compared on its own, low then high, and
                // each difference is reported with its own address.
                if (v != w.lo) {
                    clean = false;
                    if (!verifyError(a, v, w.lo, true))
                        return false;
                }
                if (!readData(static_cast<uint16_t>(a + 1), v))
                    return false;
                if (v != w.hi) {
                    clean = false;
                    if (!verifyError(static_cast<uint32_t>(a + 1), v, w.hi, true))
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

TStepResult TPic18Writer::Read(std::vector<uint16_t> &code, std::vector<uint8_t> &data) {
    // Negative sizes are clamped to zero; code holds limit / 2 words of 0xFFFF and data holds
    // bytes of 0xFF, and entries not reached keep these values.
    const int limit = std::max(0, m_profile.userCodeLimit);
    const int eeprom = std::max(0, m_profile.eepromSize);
    data.assign(static_cast<size_t>(eeprom), 0xFF);
    code.assign(static_cast<size_t>(limit / 2), 0xFFFF);
    // An EEPROM byte weighs 8 against 1 per code byte: 7936 + 8 × 256 = 9984 steps by default.
    const long long total = limit + 8LL * eeprom;
    const int bs = m_profile.blockSize;
    bool complete = true;
    // Each READ_CODE at byte a returns bs / 2 words; words past the limit are received but not
    // stored, so a limit that is not a multiple of bs stays within code.
    for (int a = 0; a < limit && complete; a += bs) {
        if (!command(READ_CODE)) {
            complete = false;
            break;
        }
        sendAddress(static_cast<uint32_t>(a));
        for (int i = 0; i < bs / 2; ++i) {
            uint16_t w = 0;
            if (!receiveWord(w)) {
                complete = false;
                break;
            }
            const size_t idx = static_cast<size_t>(a / 2 + i);
            if (idx < code.size())
                code[idx] = w;
        }
        complete = complete && pump();
        // Progress is capped at limit for the last chunk.
        progress(std::min(a + bs, limit), total);
    }
    // EEPROM is read one byte per exchange, only when every code read and pump succeeded.
    for (int a = 0; a < eeprom && complete; ++a) {
        complete = readData(static_cast<uint16_t>(a), data[static_cast<size_t>(a)]) && pump();
        progress(limit + 8LL * (a + 1), total);
    }
    // The caption changes only after a complete read.
    if (complete)
        caption(QStringLiteral("Processing..."));
    return result(complete);
}

void TPic18Writer::StoreReadBack(THexImage &image, const std::vector<uint16_t> &code,
                                 const std::vector<uint8_t> &data) const {
    image.BuildReadBack16(code, data);
}

TStepResult TPic18Writer::Erase() {
    // Block 0 keeps the bootloader's jump; the rest of the user area is erased
    // 64 bytes at a time.
    const int limit = m_profile.userCodeLimit;
    caption(QStringLiteral("Erasing..."));
    bool ok = true;
    // No profile flag gates this erase. Block 0 goes through eraseBlockZero without a map, so its
    // slots 2 and 3 become 0x0000; progress reads a + 64 of limit, and the first failed erase or
    // pump ends the loop.
    for (int a = 0; a < limit && ok; a += 64) {
        ok = a == 0 ? eraseBlockZero(nullptr, nullptr) : erase(static_cast<uint32_t>(a));
        if (ok) {
            progress(a + 64, limit);
            ok = pump();
        }
    }
    return result(ok);
}

} // namespace vxloader
