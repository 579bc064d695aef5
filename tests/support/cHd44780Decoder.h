#pragma once
// Rebuilds what an HD44780 character display receives from a chip's port log
// (chiprun::TChipRun::Ports): the bytes latched at each falling edge of E, split
// into commands (RS low) and data (RS high), played on a model of the display's
// DDRAM so that a test reads the text of each line. In 4-bit wiring the display
// starts in 8-bit mode, as after power-up: each strobe is then one byte of which
// only DB7..DB4 are wired, until a function set with DL = 0; from there two
// strobes (high nibble first) make a byte. It also keeps the shortest gap after
// each kind of byte, so that a test can check the program's waits.
#include "ChipRun.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace chiprun {

struct TLcdWiring {
    char DataPort = 'A';
    int DataBit = 0; // 4-bit wiring: DB4..DB7 on bits DataBit..DataBit+3 (0 or 4)
    int Bits = 4;    // 4 or 8 (8: DB0..DB7 on the whole port)
    char RsPort = 'A';
    int RsBit = 4;
    char EPort = 'B';
    int EBit = 3;
    int Lines = 2; // 2 (2x16) or 4 (4x20)
    int Columns = 16;
};

struct TLcdByte {
    uint64_t Cycle = 0; // the falling edge of E that completed it
    bool Data = false;  // RS high
    uint8_t Value = 0;
};

class THd44780Decoder {
public:
    explicit THd44780Decoder(const TLcdWiring &wiring);

    // Plays a port log (in order) through the model.
    void Feed(const std::vector<TPortChange> &log);

    const std::vector<TLcdByte> &Bytes() const { return m_bytes; }
    // The text of line i (0 = the first), its characters as the display shows them,
    // trailing blanks taken off.
    QString Line(int i) const;
    QStringList Lines() const;
    // Cycles from the end of a byte (its last falling edge of E) to the next rising
    // edge of E, the shortest one seen after: clear/home ($01, $02), any command,
    // any data byte. UINT64_MAX when no such byte was followed by another strobe.
    uint64_t MinAfterClearHome() const { return m_minClearHome; }
    uint64_t MinAfterCommand() const { return m_minCommand; }
    uint64_t MinAfterData() const { return m_minData; }
    // The cycle of the first rising edge of E (the wait after power-up), UINT64_MAX
    // when E never rose.
    uint64_t FirstStrobe() const { return m_firstStrobe; }
    // True when the display ended in 4-bit mode (after a function set with DL = 0).
    bool FourBitMode() const { return !m_interface8; }
    // Commands the model does not play (display/cursor shift, CGRAM reads ...),
    // as "$xx" texts; a test can require it empty.
    QStringList Unmodelled() const { return m_unmodelled; }

private:
    void Strobe(uint64_t cycle, uint8_t data, bool rs);
    void Byte(uint64_t cycle, uint8_t value, bool rs);
    void WriteDdram(uint8_t c);
    int LineStart(int i) const;

    TLcdWiring m_w;
    uint8_t m_port[8] = {};
    bool m_interface8 = true;
    bool m_haveHigh = false;
    uint8_t m_high = 0;
    bool m_highRs = false;
    std::vector<TLcdByte> m_bytes;
    uint8_t m_ddram[128];
    int m_addr = 0;
    bool m_cgram = false;
    bool m_increment = true;
    bool m_twoLineAddressing = true;
    // the byte whose following gap is pending: 0 none, 1 clear/home, 2 command, 3 data
    int m_pending = 0;
    uint64_t m_pendingCycle = 0;
    uint64_t m_minClearHome = UINT64_MAX;
    uint64_t m_minCommand = UINT64_MAX;
    uint64_t m_minData = UINT64_MAX;
    uint64_t m_firstStrobe = UINT64_MAX;
    QStringList m_unmodelled;
};

} // namespace chiprun
