/*
 * Builds protocol exchanges from the serial link's byte primitives. Sends are only queued, so
 * Command, SendWord and SendAddress bytes go out together at the next read. Ping writes at once
 * and is the only exchange that can report NotSent.
 */
#include "cBootLink.h"

#include "cLoaderCodes.h"

namespace vxloader {

using namespace LoaderCodes;

QString LinkResultText(TLinkResult result) {
    switch (result) {
    case TLinkResult::Ok:
        return QStringLiteral("acknowledged");
    case TLinkResult::NoReply:
        return QStringLiteral("no reply");
    case TLinkResult::WrongReply:
        return QStringLiteral("unexpected reply");
    case TLinkResult::NotSent:
        return QStringLiteral("not sent");
    }
    // Reached only for a value outside the enumeration; it gives an empty string.
    return {};
}

TBootLink::TBootLink(std::unique_ptr<TLinkPort> port) : m_serial(std::move(port)) {}

// The ReadByte flushes this command together with anything queued before it, so a failed write
// surfaces as NoReply, not NotSent.
TLinkResult TBootLink::Command(uint8_t command) {
    Send(command);
    uint8_t b = 0;
    if (!m_serial.ReadByte(b, REPLY_TIMEOUT_MS))
        return TLinkResult::NoReply;
    return b == ACK ? TLinkResult::Ok : TLinkResult::WrongReply;
}

TLinkResult TBootLink::Ping(int timeoutMs) {
    if (!m_serial.WriteByte(PING))
        return TLinkResult::NotSent;
    uint8_t b = 0;
    if (!m_serial.ReadByte(b, timeoutMs))
        return TLinkResult::NoReply;
    return b == ACK ? TLinkResult::Ok : TLinkResult::WrongReply;
}

// Low byte first: 0x012345 goes out as 45 23 01, or as 45 23 with two bytes, dropping bits 16 and
// up.
void TBootLink::SendAddress(uint32_t byteAddress, bool threeBytes) {
    Send(static_cast<uint8_t>(byteAddress & 0xFF));
    Send(static_cast<uint8_t>((byteAddress >> 8) & 0xFF));
    if (threeBytes)
        Send(static_cast<uint8_t>((byteAddress >> 16) & 0xFF));
}

TLinkResult TBootLink::Receive(uint8_t &b) {
    // A byte already waiting comes back at once; otherwise the read waits
    // without spinning.
    return m_serial.ReadByte(b, REPLY_TIMEOUT_MS) ? TLinkResult::Ok : TLinkResult::NoReply;
}

// Each byte has its own reply time; if either is missing, w is left unchanged. lo 0x34 and hi 0x12
// give 0x1234.
TLinkResult TBootLink::ReceiveWord(uint16_t &w) {
    uint8_t lo = 0, hi = 0;
    if (Receive(lo) != TLinkResult::Ok || Receive(hi) != TLinkResult::Ok)
        return TLinkResult::NoReply;
    w = static_cast<uint16_t>(hi << 8 | lo);
    return TLinkResult::Ok;
}

} // namespace vxloader
