/*
 * Rebuilds 1-wire and I2C traffic from a port log by following one or two pins edge by edge, and
 * renders it as text. DecodeOneWire turns each low pulse into a classified TOneWirePulse, and
 * TOneWireDecode::Text later groups the slots between resets into bytes. DecodeI2c does everything
 * in one pass: a small state machine over SDA and SCL appends start, stop, byte and ACK tokens
 * straight to Text while keeping the shortest of each timing it measures. Writes that leave a
 * line's level unchanged are skipped.
 */
#include "BusDecode.h"

namespace chiprun {

namespace {

// Puts one blank between words and none before the first, so the text never starts or ends with a
// blank.
void Append(QString &text, const QString &word) {
    if (!text.isEmpty())
        text += QLatin1Char(' ');
    text += word;
}

// Two upper-case hex digits of the low byte: 5 gives "05", 0x1BE gives "BE".
QString Hex2(unsigned v) {
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// ---------------------------------------------------------------- 1-wire

TOneWireDecode DecodeOneWire(const std::vector<TPortChange> &log, const TBusPin &pin,
                             double cyclesPerUs) {
    TOneWireDecode out;
    // The line starts high, so the first change seen is a fall, and every rise below has a fall
    // before it to pair with.
    bool level = true;
    uint64_t fall = 0;
    bool haveRise = false;
    uint64_t lastRise = 0;
    bool afterReset = false; // the last pulse was a reset
    for (const TPortChange &c : log) {
        if (c.Port != pin.Port)
            continue;
        const bool high = (c.Value >> pin.Bit) & 1;
        if (high == level)
            continue;
        level = high;
        // A fall only opens a pulse; the pulse is measured and classified at the rise that ends
        // it.
        if (!high) {
            fall = c.Cycle;
            continue;
        }
        TOneWirePulse p;
        p.FallCycle = fall;
        p.LowUs = double(c.Cycle - fall) / cyclesPerUs;
        p.GapUs = haveRise ? double(fall - lastRise) / cyclesPerUs : -1;
        // With cyclesPerUs 1, a 500-cycle low is a Reset. The pulse straight after a reset is
        // Presence if it falls within 480 us of the reset's rise. Otherwise a 6 us low is a Slot
        // carrying 1, and a 60 us low is a Slot carrying 0.
        if (p.LowUs >= 480) {
            p.Kind = TOneWirePulse::Reset;
        } else if (afterReset && p.GapUs >= 0 && p.GapUs < 480) {
            p.Kind = TOneWirePulse::Presence;
        } else {
            p.Kind = TOneWirePulse::Slot;
            p.Bit = p.LowUs < 15 ? 1 : 0;
        }
        afterReset = p.Kind == TOneWirePulse::Reset;
        out.Pulses.push_back(p);
        haveRise = true;
        lastRise = c.Cycle;
    }
    // A fall with no rise before the log ends makes no entry in Pulses; EndsLow records it
    // instead.
    out.EndsLow = !level;
    return out;
}

QString TOneWireDecode::Text() const {
    QString text;
    std::vector<int> bits;
    auto flush = [&] {
        size_t i = 0;
        // Bits are taken in line order, the first at bit 0: slots 0,0,1,1,0,0,1,1 give 0xCC, shown
        // as "CC".
        for (; i + 8 <= bits.size(); i += 8) {
            unsigned v = 0;
            for (size_t k = 0; k < 8; ++k)
                v |= unsigned(bits[i + k]) << k;
            Append(text, Hex2(v));
        }
        // Fewer than eight bits left before a reset or the end are shown raw, as in "b101".
        if (i < bits.size()) {
            QString rest = QStringLiteral("b");
            for (; i < bits.size(); ++i)
                rest += bits[i] ? QLatin1Char('1') : QLatin1Char('0');
            Append(text, rest);
        }
        bits.clear();
    };
    for (size_t i = 0; i < Pulses.size(); ++i) {
        const TOneWirePulse &p = Pulses[i];
        if (p.Kind == TOneWirePulse::Reset) {
            flush();
            // A reset counts as answered only when the very next pulse is Presence; presence
            // pulses add no text of their own.
            const bool answered =
                i + 1 < Pulses.size() && Pulses[i + 1].Kind == TOneWirePulse::Presence;
            Append(text, answered ? QStringLiteral("R+") : QStringLiteral("R-"));
        } else if (p.Kind == TOneWirePulse::Slot) {
            bits.push_back(p.Bit);
        }
    }
    flush();
    return text;
}

// ---------------------------------------------------------------- I2C

TI2cDecode DecodeI2c(const std::vector<TPortChange> &log, const TBusPin &sda, const TBusPin &scl,
                     double cyclesPerUs) {
    TI2cDecode out;
    bool d = true, k = true;
    bool started = false;
    bool haveStop = false;
    uint64_t startAt = 0, stopAt = 0, sclRise = 0, sclFall = 0, sdaFall = 0, sdaChange = 0;
    bool haveSclRise = false, haveSclFall = false, haveSdaChange = false;
    bool startPending = false; // a start whose SCL fall is still to come
    // SDA as taken at SCL's rise; a bit only once SCL falls with no start or stop
    // in between (the rise before a repeated start or a stop carries none).
    bool pending = false;
    int pendingBit = 0;
    std::vector<int> bits;
    auto us = [&](uint64_t from, uint64_t to) { return double(to - from) / cyclesPerUs; };
    // A slot below 0 means nothing has been measured yet, so the first value always fills it;
    // later values replace it only when they are shorter.
    auto least = [](double &slot, double v) {
        if (slot < 0 || v < slot)
            slot = v;
    };
    auto flushBits = [&] {
        if (bits.empty())
            return;
        QString rest = QStringLiteral("b");
        for (int b : bits)
            rest += b ? QLatin1Char('1') : QLatin1Char('0');
        Append(out.Text, rest);
        bits.clear();
    };
    for (const TPortChange &c : log) {
        bool nd = d, nk = k;
        if (c.Port == sda.Port)
            nd = (c.Value >> sda.Bit) & 1;
        if (c.Port == scl.Port)
            nk = (c.Value >> scl.Bit) & 1;
        // SDA first: a port write changes one line at a time in a correct master.
        if (nd != d) {
            // With SCL high, an SDA change is a start (a fall) or, inside a transfer, a stop (a
            // rise). The bit sampled at the last SCL rise is dropped, since no SCL fall follows to
            // confirm it.
            if (k) {
                pending = false;
                if (!nd) { // start
                    flushBits();
                    Append(out.Text, QStringLiteral("S"));
                    if (haveSclRise)
                        least(out.Times.StartSetupUs, us(sclRise, c.Cycle));
                    if (haveStop)
                        least(out.Times.BusFreeUs, us(stopAt, c.Cycle));
                    started = true;
                    startPending = true;
                    sdaFall = c.Cycle;
                    startAt = c.Cycle;
                } else if (started) { // stop
                    flushBits();
                    Append(out.Text, QStringLiteral("P"));
                    if (haveSclRise)
                        least(out.Times.StopSetupUs, us(sclRise, c.Cycle));
                    started = false;
                    haveStop = true;
                    stopAt = c.Cycle;
                } else {
                    ++out.Glitches;
                }
            } else {
                // SDA moved while SCL was low; the cycle is kept so data setup can be timed at the
                // next SCL rise.
                sdaChange = c.Cycle;
                haveSdaChange = true;
            }
            d = nd;
        }
        if (nk != k) {
            if (nk) { // rising: the receiver takes SDA
                if (started && haveSclFall) {
                    least(out.Times.ClockLowUs, us(sclFall, c.Cycle));
                    if (us(sclFall, c.Cycle) > out.Times.ClockLowMaxUs)
                        out.Times.ClockLowMaxUs = us(sclFall, c.Cycle);
                }
                // The test sdaChange > sclFall keeps only a change made during this low phase.
                if (started && haveSdaChange && sdaChange > sclFall)
                    least(out.Times.DataSetupUs, us(sdaChange, c.Cycle));
                // The test sclRise > startAt keeps a period from spanning a start, such as the
                // rise just before a repeated start.
                if (started && haveSclRise && sclRise > startAt)
                    least(out.Times.ClockPeriodUs, us(sclRise, c.Cycle));
                sclRise = c.Cycle;
                haveSclRise = true;
                pending = started;
                pendingBit = d ? 1 : 0;
            } else { // falling
                if (pending) {
                    bits.push_back(pendingBit);
                    pending = false;
                    // Nine bits make a byte: the first eight, most significant first, then the ACK
                    // bit. Bits 1,0,1,0,0,0,0,0 and then 0 give "A0 a".
                    if (bits.size() == 9) {
                        unsigned v = 0;
                        for (int i = 0; i < 8; ++i)
                            v = (v << 1) | unsigned(bits[size_t(i)]);
                        Append(out.Text, Hex2(v));
                        Append(out.Text, bits[8] ? QStringLiteral("n") : QStringLiteral("a"));
                        bits.clear();
                    }
                }
                if (haveSclRise && started)
                    least(out.Times.ClockHighUs, us(sclRise, c.Cycle));
                // The first SCL fall after a start ends that start's hold time.
                if (startPending) {
                    least(out.Times.StartHoldUs, us(sdaFall, c.Cycle));
                    startPending = false;
                }
                sclFall = c.Cycle;
                haveSclFall = true;
            }
            k = nk;
        }
    }
    flushBits();
    return out;
}

} // namespace chiprun
