// The 1-wire and I2C decoders on hand-made port logs (1 cycle = 1 us): each log
// is written out level by level with the traffic and times it stands for.
#include "BusDecode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using chiprun::DecodeI2c;
using chiprun::DecodeOneWire;
using chiprun::TOneWirePulse;
using chiprun::TPortChange;

// A 1-wire line on RB0 (RB1 toggling beside it changes nothing) built from low
// pulses: {start, length}.
std::vector<TPortChange> OneWireLog(const std::vector<std::pair<uint64_t, uint64_t>> &lows) {
    std::vector<TPortChange> log;
    for (const auto &[at, len] : lows) {
        log.push_back({at, 'B', 0x02});
        log.push_back({at + len, 'B', 0x03});
        log.push_back({at + len + 1, 'A', 0x00});
    }
    return log;
}

// Eight slots from `at`, 70 us apart, for the byte v (lowest bit first): a 1 is
// 6 us low, a 0 65 us.
void Byte(std::vector<std::pair<uint64_t, uint64_t>> &lows, uint64_t &at, unsigned v) {
    for (int i = 0; i < 8; ++i, at += 70)
        lows.push_back({at, (v >> i) & 1 ? 6 : 65});
}

TEST(BusDecode, OneWireResetPresenceAndBytes) {
    std::vector<std::pair<uint64_t, uint64_t>> lows;
    // Reset 500 us at 10, line up at 510, presence 30 us later for 120 us.
    lows.push_back({10, 500});
    lows.push_back({540, 120});
    uint64_t at = 1100;
    Byte(lows, at, 0xCC);
    Byte(lows, at, 0x35);
    // Three bits more, a device's 0 held 16 us among them: 1 0 1.
    lows.push_back({at, 6});
    lows.push_back({at + 70, 16});
    lows.push_back({at + 140, 3});
    // A reset nobody answers.
    lows.push_back({at + 300, 480});
    const auto d = DecodeOneWire(OneWireLog(lows), {'B', 0}, 1.0);
    EXPECT_EQ(d.Text().toStdString(), "R+ CC 35 b101 R-");
    ASSERT_EQ(d.Pulses.size(), 2u + 16u + 3u + 1u);
    EXPECT_EQ(d.Pulses[0].Kind, TOneWirePulse::Reset);
    EXPECT_DOUBLE_EQ(d.Pulses[0].LowUs, 500);
    EXPECT_EQ(d.Pulses[1].Kind, TOneWirePulse::Presence);
    EXPECT_DOUBLE_EQ(d.Pulses[1].GapUs, 30);
    EXPECT_DOUBLE_EQ(d.Pulses[1].LowUs, 120);
    // 0xCC: bits 0 0 1 1 ...: the first slot is a 65 us 0, 5 us after the one before.
    EXPECT_EQ(d.Pulses[2].Bit, 0);
    EXPECT_DOUBLE_EQ(d.Pulses[2].LowUs, 65);
    EXPECT_DOUBLE_EQ(d.Pulses[3].GapUs, 5);
    EXPECT_EQ(d.Pulses[4].Bit, 1);
    EXPECT_DOUBLE_EQ(d.Pulses[4].LowUs, 6);
    EXPECT_EQ(d.Pulses[19].Bit, 0);
    EXPECT_DOUBLE_EQ(d.Pulses[19].LowUs, 16);
    EXPECT_EQ(d.Pulses.back().Kind, TOneWirePulse::Reset);
    EXPECT_FALSE(d.EndsLow);
}

TEST(BusDecode, OneWireEdgeCases) {
    // 15 us low is a 0 (a write-1 must end before 15 us); a line still low at the
    // end of the log gives no pulse; an empty log nothing.
    const auto d = DecodeOneWire({{0, 'B', 0x00}, {15, 'B', 0x01}, {100, 'B', 0x00}}, {'B', 0}, 1);
    EXPECT_EQ(d.Text().toStdString(), "b0");
    EXPECT_TRUE(d.EndsLow);
    EXPECT_EQ(DecodeOneWire({}, {'B', 0}, 1).Text().toStdString(), "");
    // Cycles per microsecond scale the lengths: 2400 cycles at 5 per us is a reset.
    const auto r = DecodeOneWire({{0, 'C', 0x00}, {2400, 'C', 0x04}}, {'C', 2}, 5);
    EXPECT_EQ(r.Text().toStdString(), "R-");
}

// I2C on RB1 (SDA) and RB2 (SCL): levels written one change a line, 5 us apart.
struct TI2cLog {
    std::vector<TPortChange> Log;
    bool Sda = true, Scl = true;
    uint64_t At = 0;
    void Put(bool sda, bool scl, uint64_t step = 5) {
        At += step;
        Sda = sda;
        Scl = scl;
        Log.push_back({At, 'B', uint8_t((sda ? 2 : 0) | (scl ? 4 : 0) | 0x01)});
    }
    void Start() {
        Put(true, Scl);
        Put(true, true);
        Put(false, true);
        Put(false, false);
    }
    void Bit(bool b) {
        Put(b, false);
        Put(b, true);
        Put(b, false);
    }
    void Byte(unsigned v, bool ack) {
        for (int i = 7; i >= 0; --i)
            Bit((v >> i) & 1);
        Bit(!ack);
    }
    void Stop() {
        Put(false, false);
        Put(false, true);
        Put(true, true);
    }
};

TEST(BusDecode, I2cTransfersAndTimes) {
    TI2cLog l;
    l.Start();
    l.Byte(0xA0, true);
    l.Byte(0x5A, true);
    l.Start(); // repeated start
    l.Byte(0xA1, true);
    l.Byte(0x81, false);
    l.Stop();
    l.Put(true, true, 20); // nothing happens for 20 us (no change)
    l.Start();
    l.Byte(0xA4, false);
    l.Bit(true); // two bits of a byte cut short by the stop
    l.Bit(false);
    l.Stop();
    const auto d = DecodeI2c(l.Log, {'B', 1}, {'B', 2}, 1.0);
    EXPECT_EQ(d.Text.toStdString(), "S A0 a 5A a S A1 a 81 n P S A4 n b10 P");
    EXPECT_EQ(d.Glitches, 0);
    // Every step is 5 us: SCL high 5 (data unchanged around it), low 10 (data set
    // 5 us before the rise), period 15.
    EXPECT_DOUBLE_EQ(d.Times.ClockHighUs, 5);
    EXPECT_DOUBLE_EQ(d.Times.ClockLowUs, 10);
    EXPECT_DOUBLE_EQ(d.Times.ClockLowMaxUs, 10);
    EXPECT_DOUBLE_EQ(d.Times.ClockPeriodUs, 15);
    EXPECT_DOUBLE_EQ(d.Times.DataSetupUs, 5);
    EXPECT_DOUBLE_EQ(d.Times.StartSetupUs, 5);
    EXPECT_DOUBLE_EQ(d.Times.StartHoldUs, 5);
    EXPECT_DOUBLE_EQ(d.Times.StopSetupUs, 5);
    // The stop's SDA rise to the next start's SDA fall: the 20 us pause, then 5 (SDA
    // stays high), 5 (SCL stays high), 5.
    EXPECT_DOUBLE_EQ(d.Times.BusFreeUs, 35);
}

TEST(BusDecode, I2cGlitchAndSeparatePorts) {
    // SDA on RA0, SCL on RC3. SDA rising while SCL is high without a start before is
    // no stop but a glitch; then a start (SDA falls at 20, SCL at 30) and one ACKed
    // byte 0x01, a stop.
    // Both lines low at 0 (SCL first), SCL up at 5 with no start before.
    std::vector<TPortChange> log = {{0, 'C', 0x00},  {0, 'A', 0x00},  {5, 'C', 0x08},
                                    {10, 'A', 0x01}, {20, 'A', 0x00}, {30, 'C', 0x00}};
    uint64_t at = 30;
    for (int i = 0; i < 9; ++i) {
        const bool b = i == 7; // 0000 0001, then ACK 0
        log.push_back({at += 2, 'A', uint8_t(b)});
        log.push_back({at += 6, 'C', 0x08});
        log.push_back({at += 5, 'C', 0x00});
    }
    log.push_back({at += 2, 'A', 0x00});
    log.push_back({at += 6, 'C', 0x08});
    log.push_back({at += 5, 'A', 0x01});
    const auto d = DecodeI2c(log, {'A', 0}, {'C', 3}, 1.0);
    EXPECT_EQ(d.Text.toStdString(), "S 01 a P");
    EXPECT_EQ(d.Glitches, 1);
    EXPECT_DOUBLE_EQ(d.Times.ClockHighUs, 5);
    EXPECT_DOUBLE_EQ(d.Times.DataSetupUs, 6);
    EXPECT_DOUBLE_EQ(d.Times.StartHoldUs, 10);
    EXPECT_DOUBLE_EQ(d.Times.StopSetupUs, 5);
    EXPECT_DOUBLE_EQ(d.Times.BusFreeUs, -1);
}

} // namespace
