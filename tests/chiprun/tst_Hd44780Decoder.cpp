// The HD44780 decoder on port logs written by hand: what a display wired that way
// shows, worked out from the HD44780 data sheet's instruction table.
#include "cHd44780Decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using chiprun::TLcdWiring;
using chiprun::TPortChange;
using THd = chiprun::THd44780Decoder;

// Writes port logs as a program driving the display would: data and RS set, E
// raised, E lowered, `gap` cycles between strobes.
class TLog {
public:
    explicit TLog(const TLcdWiring &w) : m_w(w) {}
    std::vector<TPortChange> Log;
    uint64_t Cycle = 100;

    void Strobe(uint8_t lines, bool rs, uint64_t gap) {
        uint8_t &d = Port(m_w.DataPort);
        if (m_w.Bits == 8)
            d = lines;
        else
            d = uint8_t((d & ~(0x0F << m_w.DataBit)) | ((lines & 0x0F) << m_w.DataBit));
        Put(m_w.DataPort);
        uint8_t &r = Port(m_w.RsPort);
        r = uint8_t(rs ? r | (1 << m_w.RsBit) : r & ~(1 << m_w.RsBit));
        Put(m_w.RsPort);
        Cycle += 2;
        Port(m_w.EPort) |= uint8_t(1 << m_w.EBit);
        Put(m_w.EPort);
        Cycle += 3;
        Port(m_w.EPort) &= uint8_t(~(1 << m_w.EBit));
        Put(m_w.EPort);
        Cycle += gap;
    }
    // A whole byte: one strobe (8-bit wiring) or two nibbles, high first.
    void Byte(uint8_t v, bool rs, uint64_t gap) {
        if (m_w.Bits == 8) {
            Strobe(v, rs, gap);
            return;
        }
        Strobe(v >> 4, rs, 10);
        Strobe(v & 0x0F, rs, gap);
    }
    void Text(const char *s, uint64_t gap) {
        for (; *s; ++s)
            Byte(uint8_t(*s), true, gap);
    }
    // The data sheet's 4-bit initialisation: $3 three times, $2, then whole bytes.
    void Init4(uint64_t gap) {
        Strobe(0x3, false, 20000);
        Strobe(0x3, false, 5000);
        Strobe(0x3, false, 5000);
        Strobe(0x2, false, gap);
        Byte(0x28, false, gap);
        Byte(0x0C, false, gap);
        Byte(0x01, false, gap);
        Byte(0x06, false, gap);
    }

private:
    uint8_t &Port(char p) { return m_ports[p - 'A']; }
    void Put(char p) { Log.push_back({Cycle, p, m_ports[p - 'A']}); }
    TLcdWiring m_w;
    uint8_t m_ports[8] = {};
};

TLcdWiring Wiring(int bits, int dbit, char dport = 'B') {
    TLcdWiring w;
    w.Bits = bits;
    w.DataBit = dbit;
    w.DataPort = dport;
    w.RsPort = 'A';
    w.RsBit = 2;
    w.EPort = 'A';
    w.EBit = 3;
    return w;
}

// 4-bit wiring on either half of the port and 8-bit wiring give the same text:
// "Hello" on line 1, a number after $C0 on line 2, a clear wiping an earlier text.
TEST(Hd44780Decoder, RebuildsTheTextOfBothLinesForEachWiring) {
    for (const TLcdWiring &w : {Wiring(4, 0), Wiring(4, 4), Wiring(8, 0)}) {
        SCOPED_TRACE(testing::Message() << "bits " << w.Bits << " at " << w.DataBit);
        TLog log(w);
        if (w.Bits == 4) {
            log.Init4(3000);
        } else {
            for (int i = 0; i < 3; ++i)
                log.Strobe(0x30, false, 5000);
            for (uint8_t c : {0x38, 0x0C, 0x01, 0x06})
                log.Byte(c, false, 3000);
        }
        log.Text("gone", 60);
        log.Byte(0x01, false, 2500); // clear
        log.Text("Hello", 60);
        log.Byte(0xC0, false, 3000); // line 2, address $40
        log.Text("1234", 55);
        THd d(w);
        d.Feed(log.Log);
        EXPECT_EQ(d.Line(0), QStringLiteral("Hello"));
        EXPECT_EQ(d.Line(1), QStringLiteral("1234"));
        EXPECT_EQ(d.FourBitMode(), w.Bits == 4);
        EXPECT_TRUE(d.Unmodelled().isEmpty());
        // the gaps run from a byte's last falling edge to the next rising edge
        EXPECT_EQ(d.MinAfterData(), 55u + 2u);
        EXPECT_EQ(d.MinAfterClearHome(), 2500u + 2u);
        EXPECT_EQ(d.MinAfterCommand(), 2500u + 2u);
        EXPECT_EQ(d.FirstStrobe(), 102u);
    }
}

// In 4-bit wiring each strobe before the function set with DL = 0 is a byte of its
// own (DB3..DB0 unwired, low); the nibbles pair from there on, high first. The
// bytes seen tell whether the pairing starts at the right strobe.
TEST(Hd44780Decoder, PairsNibblesOnlyAfterTheSwitchToFourBits) {
    const TLcdWiring w = Wiring(4, 4);
    TLog log(w);
    log.Init4(3000);
    log.Text("A", 60);
    THd d(w);
    d.Feed(log.Log);
    std::vector<std::pair<bool, int>> got;
    for (const auto &b : d.Bytes())
        got.push_back({b.Data, b.Value});
    const std::vector<std::pair<bool, int>> want = {{false, 0x30}, {false, 0x30}, {false, 0x30},
                                                    {false, 0x20}, {false, 0x28}, {false, 0x0C},
                                                    {false, 0x01}, {false, 0x06}, {true, 0x41}};
    EXPECT_EQ(got, want);
}

// Addressing: $80|a places the cursor, line starts $00/$40/$14/$54 on a 4x20
// display, a line running on past its last column goes on where the DDRAM goes on
// ($00-$13 line 1 into $14 line 3), a home ($02) goes back to $00 without clearing,
// decrement mode writes leftwards.
TEST(Hd44780Decoder, FollowsTheAddressCounterOnFourLines) {
    TLcdWiring w = Wiring(8, 0);
    w.Lines = 4;
    w.Columns = 20;
    TLog log(w);
    for (uint8_t c : {0x30, 0x30, 0x30, 0x38, 0x0C, 0x01, 0x06})
        log.Byte(c, false, 3000);
    log.Byte(0x80 | 0x40, false, 3000);
    log.Text("two", 60);
    log.Byte(0x80 | 0x54, false, 3000);
    log.Text("four", 60);
    log.Byte(0x80 | 0x12, false, 3000);
    log.Text("xyZ", 60); // $12, $13, then $14: line 3's first column
    log.Byte(0x02, false, 3000);
    log.Text("O", 60);
    log.Byte(0x04, false, 3000); // entry mode: decrement
    log.Byte(0x80 | 0x1A, false, 3000);
    log.Text("cba", 60); // $1A, $19, $18
    THd d(w);
    d.Feed(log.Log);
    EXPECT_EQ(d.Lines(), (QStringList{QStringLiteral("O                 xy"), QStringLiteral("two"),
                                      QStringLiteral("Z   abc"), QStringLiteral("four")}));
}

// A command the model does not play is named, so a test does not pass on a text
// the model got wrong; a log with no strobe leaves the display blank.
TEST(Hd44780Decoder, NamesWhatItDoesNotModel) {
    const TLcdWiring w = Wiring(8, 0);
    TLog log(w);
    log.Byte(0x38, false, 3000);
    log.Byte(0x18, false, 3000); // display shift
    THd d(w);
    d.Feed(log.Log);
    EXPECT_EQ(d.Unmodelled(), QStringList{QStringLiteral("$18")});
    THd blank(w);
    blank.Feed({});
    EXPECT_EQ(blank.Lines(), (QStringList{QString(), QString()}));
    EXPECT_EQ(blank.FirstStrobe(), UINT64_MAX);
    EXPECT_EQ(blank.MinAfterData(), UINT64_MAX);
}

} // namespace
