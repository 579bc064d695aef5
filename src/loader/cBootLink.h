#pragma once
// The bootloader's side of the serial link: one command-and-acknowledge
// exchange, the byte and word send/receive primitives of the wire protocol and
// the pings of the connect sequence. Every call returns a typed result and
// shows nothing; what a failure means to the user is decided by the engine.
//
// Sends are queued and go out as one write before the next read (see
// TSerialLink::QueueByte); pings are written at once.
#include "cSerialLink.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace vxloader {

enum class TLinkResult {
    Ok,
    NoReply,    // nothing arrived within the time allowed
    WrongReply, // a byte arrived, not the acknowledge
    NotSent,    // the port is closed or refused the write
};

// A short English description of a result, for logs and messages.
QString LinkResultText(TLinkResult result);

class TBootLink {
public:
    explicit TBootLink(std::unique_ptr<TLinkPort> port);

    TSerialLink &Serial() { return m_serial; }
    const TSerialLink &Serial() const { return m_serial; }

    // Sends a command byte and waits the protocol's reply time for the ACK.
    [[nodiscard]] TLinkResult Command(uint8_t command);
    // Writes PING now (not queued) and waits up to timeoutMs for the answer:
    // Ok for the ACK, WrongReply for any other byte.
    [[nodiscard]] TLinkResult Ping(int timeoutMs);

    void Send(uint8_t b) { m_serial.QueueByte(b); }
    // Low byte first, as every word of the protocol.
    void SendWord(uint16_t w) {
        Send(static_cast<uint8_t>(w & 0xFF));
        Send(static_cast<uint8_t>(w >> 8));
    }
    // A 16-bit core's byte address: two bytes, or three with the v2 firmware.
    void SendAddress(uint32_t byteAddress, bool threeBytes);

    // One byte or one word (low byte first) within the protocol's reply time.
    [[nodiscard]] TLinkResult Receive(uint8_t &b);
    [[nodiscard]] TLinkResult ReceiveWord(uint16_t &w);

private:
    TSerialLink m_serial;
};

} // namespace vxloader
