#pragma once
// Rebuilds 1-wire and I2C traffic from the log of pin levels chipsim gives, with
// the times a test holds against the buses' timing limits. The log shows each
// line as it stands (the master, the devices and the pull-up together), so a
// device's answer is in it as well as the master's writes.
#include "ChipRun.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace chiprun {

struct TBusPin {
    char Port = 'B';
    int Bit = 0;
};

// ---------------------------------------------------------------- 1-wire

// One low pulse on a 1-wire line and what it was, by its length: a reset (480 us
// or more), a presence pulse (one that starts before a reset's 480 us recovery is
// over), or a time slot: low under 15 us is a 1, 15 us up to the reset length a 0.
struct TOneWirePulse {
    enum TKind { Reset, Presence, Slot } Kind = Slot;
    uint64_t FallCycle = 0;
    double LowUs = 0;
    // From the end of the pulse before (its rising edge) to this falling edge; -1
    // for the first pulse of the log.
    double GapUs = -1;
    int Bit = 0; // Slot: the bit it carried
};

struct TOneWireDecode {
    std::vector<TOneWirePulse> Pulses;
    bool EndsLow = false; // the line was still low at the end of the log

    // The traffic as text: "R+" a reset answered by a presence pulse, "R-" one
    // without, the slots after it as bytes of two hex digits (lowest bit first on
    // the line) and bits left over as "b" and 0/1, separated by blanks:
    // "R+ CC 44 R+ CC BE 50 05 b1".
    QString Text() const;
};

// pin: the 1-wire line; cyclesPerUs: instruction cycles per microsecond. Before
// the first write of its port the line counts as high (released, pulled up).
TOneWireDecode DecodeOneWire(const std::vector<TPortChange> &log, const TBusPin &pin,
                             double cyclesPerUs);

// ---------------------------------------------------------------- I2C

// Times of an I2C master's traffic, shortest seen, in microseconds (-1: none seen).
struct TI2cTimes {
    double ClockHighUs = -1;   // SCL high between a rising and a falling edge
    double ClockLowUs = -1;    // SCL low between a falling and a rising edge, after a start
    double ClockPeriodUs = -1; // one SCL rise to the next, within a transfer
    double ClockLowMaxUs = -1; // the longest SCL low within a transfer (a held clock)
    double StartSetupUs = -1;  // SCL rise to SDA fall of a (repeated) start
    double StartHoldUs = -1;   // SDA fall to SCL fall after a start
    double StopSetupUs = -1;   // SCL rise to SDA rise of a stop
    double BusFreeUs = -1;     // a stop to the next start
    double DataSetupUs = -1;   // an SDA change to the SCL rise after it (while SCL is low)
};

struct TI2cDecode {
    // "S A0 a 00 a 05 a P S A1 a 12 a 34 n P": S start (also a repeated start), P
    // stop, each byte as two hex digits followed by the ninth bit: "a" (ACK, SDA
    // low) or "n" (NAK); bits of an unfinished byte as "b" and 0/1.
    QString Text;
    TI2cTimes Times;
    // SDA changed while SCL was high other than as a start or stop (never in
    // correct traffic, which changes SDA only while SCL is low).
    int Glitches = 0;
};

// Both lines count as high before the first write of their ports.
TI2cDecode DecodeI2c(const std::vector<TPortChange> &log, const TBusPin &sda, const TBusPin &scl,
                     double cyclesPerUs);

} // namespace chiprun
