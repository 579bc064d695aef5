/*
 * Hands out RAM addresses from two free lists, one for general purpose RAM and one for shared or
 * access RAM, each sorted by start address with no block crossing a bank. Each take carves bytes
 * off the front of one chosen block. The public takes differ only in which pools and banks they
 * try, and in what order.
 */
#include "cRamAlloc.h"
#include <algorithm>

namespace velc {

TRamAlloc::TRamAlloc(const TDevice &device)
    : m_dev(device), m_gpr(device.Gpr), m_shared(device.Shared) {
    // A range that spans banks (linker scripts of some parts join them) is split so
    // that no block straddles a bank.
    auto split = [this](std::vector<TRange> &v) {
        std::vector<TRange> out;
        for (TRange r : v) {
            // With a bank size of 0x80, the range 0x70..0x90 becomes 0x70..0x7F and 0x80..0x90.
            while (m_dev.BankSize > 0 && BankOf(r.Start) != BankOf(r.End)) {
                const int end = (BankOf(r.Start) + 1) * m_dev.BankSize - 1;
                out.push_back({r.Start, end});
                r.Start = end + 1;
            }
            out.push_back(r);
        }
        std::sort(out.begin(), out.end(),
                  [](const TRange &a, const TRange &b) { return a.Start < b.Start; });
        v = out;
    };
    split(m_gpr);
    split(m_shared);
}

int TRamAlloc::BankOf(int address) const {
    // A bank size of 0 puts every address in bank 0.
    return m_dev.BankSize > 0 ? address / m_dev.BankSize : 0;
}

// First fit takes the first block with room; best fit takes the smallest such block, the earliest
// on ties. A bank of -1 accepts any bank. A block that is used up exactly is erased: taking 3
// bytes from 0x20..0x22 leaves Start 0x23 past End 0x22.
int TRamAlloc::TakeFrom(std::vector<TRange> &pool, int bytes, int bank, bool bestFit) {
    int best = -1;
    for (int i = 0; i < int(pool.size()); ++i) {
        const TRange &r = pool[size_t(i)];
        if (r.End - r.Start + 1 < bytes)
            continue;
        if (bank >= 0 && BankOf(r.Start) != bank)
            continue;
        if (!bestFit) {
            best = i;
            break;
        }
        if (best < 0 || (r.End - r.Start) < (pool[size_t(best)].End - pool[size_t(best)].Start))
            best = i;
    }
    if (best < 0)
        return -1;
    TRange &r = pool[size_t(best)];
    const int a = r.Start;
    r.Start += bytes;
    if (r.Start > r.End)
        pool.erase(pool.begin() + best);
    return a;
}

int TRamAlloc::TakeSystem(int bytes) {
    if (m_dev.Core == TCore::Core16)
        return TakeFrom(m_shared, bytes, -1, false);
    const int a = TakeFrom(m_gpr, bytes, 0, false);
    return a >= 0 ? a : TakeFrom(m_shared, bytes, -1, false);
}

int TRamAlloc::TakeShared(int bytes) {
    return TakeFrom(m_shared, bytes, -1, false);
}

int TRamAlloc::Take(int bytes, int bank) {
    if (m_dev.Core == TCore::Core16) {
        // On PIC18, access RAM is tried first unless a bank above 0 is asked for.
        if (bank < 0 || bank == 0) {
            const int a = TakeFrom(m_shared, bytes, -1, false);
            if (a >= 0)
                return a;
        }
        return TakeFrom(m_gpr, bytes, bank, false);
    }
    const int a = TakeFrom(m_gpr, bytes, bank, false);
    // An explicit bank above 0 never falls back to shared RAM.
    if (a >= 0 || (bank > 0))
        return a;
    return TakeFrom(m_shared, bytes, -1, false);
}

int TRamAlloc::TakeArray(int bytes, int bank) {
    int a = TakeFrom(m_gpr, bytes, bank, true);
    if (a < 0 && bank <= 0)
        a = TakeFrom(m_shared, bytes, -1, true);
    return a;
}

int TRamAlloc::FreeBytes() const {
    int n = 0;
    for (const auto *pool : {&m_gpr, &m_shared})
        for (const TRange &r : *pool)
            n += r.End - r.Start + 1;
    return n;
}

} // namespace velc
