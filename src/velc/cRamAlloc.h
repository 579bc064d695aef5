#pragma once
// RAM placement over a part's banks: general purpose RAM per bank and the RAM every
// bank sees (14-bit shared RAM, PIC18 access RAM). A block never straddles a bank,
// so one bank selection reaches all of its bytes.
#include "cDevice.h"
#include <vector>

namespace velc {

class TRamAlloc {
public:
    explicit TRamAlloc(const TDevice &device);

    // The bank an address is in (address / bank size).
    int BankOf(int address) const;
    // The system block: bank 0 on 14-bit cores (its general purpose RAM first, the
    // shared RAM after), access RAM on PIC18. -1 when there is no room.
    int TakeSystem(int bytes);
    // Bytes every bank reaches at the same address (14-bit shared RAM, PIC18 access
    // RAM), for code that runs whatever bank is selected (the interrupt vector).
    // -1 when there is no room.
    int TakeShared(int bytes);
    // A variable of `bytes` bytes: in bank `bank` when >= 0, else the first place with
    // room (bank 0 first; PIC18: access RAM first). -1 when there is no room.
    int Take(int bytes, int bank = -1);
    // An array: the bank whose free block fits it most tightly (large blocks stay free
    // for other arrays). -1 when there is no room.
    int TakeArray(int bytes, int bank = -1);
    int FreeBytes() const;

private:
    int TakeFrom(std::vector<TRange> &pool, int bytes, int bank, bool bestFit);
    const TDevice &m_dev;
    std::vector<TRange> m_gpr;    // free blocks, general purpose RAM
    std::vector<TRange> m_shared; // free blocks, shared / access RAM
};

} // namespace velc
