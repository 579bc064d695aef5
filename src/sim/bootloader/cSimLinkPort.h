#pragma once
// An in-process link endpoint wired straight to a simulated bootloader chip:
// no pseudo-terminal, no pacing. Bytes sent at a rate the chip is not using are
// lost, and DTR drives the chip's reset line. It counts the bytes that cross
// the "wire" in each direction.
#include "cSerialLink.h"
#include "cSimBootloader.h"

#include <deque>
#include <functional>

class TSimLinkPort final : public vxloader::TLinkPort {
public:
    explicit TSimLinkPort(TSimBootloader &chip) : m_chip(chip) {}

    bool Open(const QString &name, int baud) override;
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    bool WriteByte(uint8_t b) override;
    bool ReadByteNow(uint8_t &b) override;
    bool ReadByte(uint8_t &b, int timeoutMs) override;
    int BytesWaiting() const override { return static_cast<int>(m_rx.size()); }
    void Purge() override { m_rx.clear(); }
    bool TakeFramingError() override {
        const bool seen = framingError;
        framingError = false;
        return seen;
    }
    bool SetDTR(bool on) override;

    long long BytesToChip() const { return m_toChip; }
    long long BytesFromChip() const { return m_fromChip; }
    int Opens() const { return m_opens; }
    int Baud() const { return m_baud; }
    // Called when the host waits for a byte that is not there (tests use it to
    // act as the user, e.g. press the chip's reset button).
    std::function<void()> onIdle;
    // Fails Open while set (a port that cannot be opened).
    bool failOpen = false;
    // Reported once by TakeFramingError (a byte received at the wrong rate).
    bool framingError = false;

private:
    TSimBootloader &m_chip;
    std::deque<uint8_t> m_rx;
    std::string m_scratch;
    bool m_open = false;
    bool m_dtr = false;
    int m_baud = 0;
    int m_opens = 0;
    long long m_toChip = 0;
    long long m_fromChip = 0;
};
