/*
 * Replays a port log into a model of an HD44780 display. Feed keeps the last value written to each
 * port and watches the E bit. Each rise of E closes the gap timed since the previous byte. Each
 * fall passes the data port and RS level to Strobe, which builds a byte from one strobe (8-bit
 * wiring or 8-bit mode) or from two nibbles (4-bit mode). Byte records every byte, carries out the
 * commands that move the address counter or change modes, and sends data bytes to WriteDdram.
 * WriteDdram advances the address the way the display's addressing mode does.
 */
#include "cHd44780Decoder.h"

#include <algorithm>
#include <cstring>

namespace chiprun {

namespace {
// Port letters map to slots 0..7 of m_port; letters outside A..H are clamped onto A or H, so they
// share a slot rather than index past the array.
int PortIndex(char p) {
    return std::clamp(p - 'A', 0, 7);
}
} // namespace

// DDRAM starts as blanks, so a line never written reads as "" once Line trims trailing spaces.
THd44780Decoder::THd44780Decoder(const TLcdWiring &wiring) : m_w(wiring) {
    std::memset(m_ddram, ' ', sizeof m_ddram);
}

int THd44780Decoder::LineStart(int i) const {
    static const int starts[4] = {0x00, 0x40, 0x14, 0x54};
    return starts[std::clamp(i, 0, 3)];
}

void THd44780Decoder::Feed(const std::vector<TPortChange> &log) {
    const int e = PortIndex(m_w.EPort);
    for (const TPortChange &c : log) {
        const int p = PortIndex(c.Port);
        // E is read before and after this write is applied, so only a write that changes E's bit
        // counts as an edge; writes to other ports leave both readings equal.
        const bool eWas = (m_port[e] >> m_w.EBit) & 1;
        m_port[p] = c.Value;
        const bool eNow = (m_port[e] >> m_w.EBit) & 1;
        // A rising edge closes the pending gap. Example: clear ($01) latched at cycle 1000 and E
        // rising again at 2640 gives 1640, which lowers both MinAfterClearHome and
        // MinAfterCommand, because clear/home (1) also counts as a command (<= 2).
        if (!eWas && eNow) {
            m_firstStrobe = std::min(m_firstStrobe, c.Cycle);
            if (m_pending != 0) {
                const uint64_t gap = c.Cycle - m_pendingCycle;
                if (m_pending == 1)
                    m_minClearHome = std::min(m_minClearHome, gap);
                if (m_pending <= 2)
                    m_minCommand = std::min(m_minCommand, gap);
                else
                    m_minData = std::min(m_minData, gap);
                m_pending = 0;
            }
        } else if (eWas && !eNow) {
            // On the falling edge RS and data come from the ports as they stand after this write,
            // so data changed in the same write as E's fall still counts.
            const bool rs = (m_port[PortIndex(m_w.RsPort)] >> m_w.RsBit) & 1;
            Strobe(c.Cycle, m_port[PortIndex(m_w.DataPort)], rs);
        }
    }
}

void THd44780Decoder::Strobe(uint64_t cycle, uint8_t data, bool rs) {
    // In 8-bit wiring every strobe is one whole byte read from the full port.
    if (m_w.Bits == 8) {
        Byte(cycle, data, rs);
        return;
    }
    // The four wired lines DB4..DB7 sit on bits DataBit..DataBit+3; shifting down yields them as a
    // nibble.
    const uint8_t nibble = (data >> m_w.DataBit) & 0x0F;
    // Still in the power-up 8-bit mode: one strobe is one byte, with the nibble as its upper half.
    if (m_interface8) {
        // only DB7..DB4 are wired; DB3..DB0 read as low
        Byte(cycle, uint8_t(nibble << 4), rs);
        return;
    }
    if (!m_haveHigh) {
        m_haveHigh = true;
        m_high = nibble;
        m_highRs = rs;
        return;
    }
    m_haveHigh = false;
    // the display takes RS at each strobe; a byte whose halves disagree is the low
    // half's, as the second strobe completes the write
    (void)m_highRs;
    // Example: strobes with nibbles $4 and then $1 make the byte $41.
    Byte(cycle, uint8_t((m_high << 4) | nibble), rs);
}

void THd44780Decoder::Byte(uint64_t cycle, uint8_t v, bool rs) {
    // Every byte is recorded, including those written while the address points into CGRAM.
    m_bytes.push_back({cycle, rs, v});
    m_pendingCycle = cycle;
    if (rs) {
        m_pending = 3;
        // CGRAM writes leave the text alone; only the 6-bit address moves, so $3F + 1 wraps to
        // $00.
        if (m_cgram) {
            m_addr = (m_addr + (m_increment ? 1 : -1)) & 0x3F;
            return;
        }
        WriteDdram(v);
        return;
    }
    m_pending = 2;
    // Clear display blanks the DDRAM, resets the address to 0 in DDRAM, and restores increment;
    // pending 1 times the following gap as clear/home.
    if (v == 0x01) {
        std::memset(m_ddram, ' ', sizeof m_ddram);
        m_addr = 0;
        m_cgram = false;
        m_increment = true;
        m_pending = 1;
    } else if ((v & 0xFE) == 0x02) {
        m_addr = 0;
        m_cgram = false;
        m_pending = 1;
    } else if ((v & 0xFC) == 0x04) {
        m_increment = (v & 0x02) != 0;
        if (v & 0x01)
            m_unmodelled << QStringLiteral("$%1").arg(v, 2, 16, QLatin1Char('0'));
    } else if ((v & 0xF8) == 0x08) {
        // display on/off, cursor, blink: the text stays as it is
    } else if ((v & 0xF0) == 0x10) {
        // Cursor/display shift commands are noted as two-digit hex texts, e.g. "$1c".
        m_unmodelled << QStringLiteral("$%1").arg(v, 2, 16, QLatin1Char('0'));
    } else if ((v & 0xE0) == 0x20) {
        // Function set: bit 4 is DL (8-bit interface) and bit 3 is N (two-line addressing, used by
        // WriteDdram). Changing DL in 4-bit wiring drops any held high nibble, so the next strobe
        // starts a fresh pair.
        const bool dl8 = (v & 0x10) != 0;
        if (m_w.Bits == 4 && m_interface8 != dl8)
            m_haveHigh = false;
        m_interface8 = dl8;
        m_twoLineAddressing = (v & 0x08) != 0;
    } else if ((v & 0xC0) == 0x40) {
        // Set CGRAM address: 6 bits; data bytes that follow go to CGRAM until a DDRAM address,
        // clear or home command.
        m_cgram = true;
        m_addr = v & 0x3F;
    } else if (v & 0x80) {
        m_cgram = false;
        m_addr = v & 0x7F;
    }
}

void THd44780Decoder::WriteDdram(uint8_t c) {
    // The address is masked to 7 bits, so the index always stays inside the 128-byte array.
    m_ddram[m_addr & 0x7F] = c;
    if (!m_twoLineAddressing) {
        // One-line addressing runs over 80 cells; adding 79 mod 80 steps back one, so 0 becomes
        // 79.
        m_addr = (m_addr + (m_increment ? 1 : 79)) % 80;
        return;
    }
    // two address ranges, $00-$27 and $40-$67, each running on into the other
    int a = m_addr + (m_increment ? 1 : -1);
    // Examples: incrementing from $27 gives $28, which jumps to $40; decrementing from $40 gives
    // $3F, which jumps to $27; decrementing from $00 gives -1, which jumps to $67.
    if (m_increment && a == 0x28)
        a = 0x40;
    else if (m_increment && a == 0x68)
        a = 0x00;
    else if (!m_increment && a == 0x3F)
        a = 0x27;
    else if (!m_increment && a == -1)
        a = 0x67;
    m_addr = a;
}

QString THd44780Decoder::Line(int i) const {
    QString s;
    const int start = LineStart(i);
    // Columns cells are read from the line's start address; the mask wraps any address past $7F
    // back to the array's start.
    for (int k = 0; k < m_w.Columns; ++k)
        s += QChar::fromLatin1(char(m_ddram[(start + k) & 0x7F]));
    // Trailing blanks are dropped, so an all-blank line returns "".
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

QStringList THd44780Decoder::Lines() const {
    QStringList l;
    // One entry per configured line, so the wiring's Lines sets the list's length.
    for (int i = 0; i < m_w.Lines; ++i)
        l << Line(i);
    return l;
}

} // namespace chiprun
