/*
 * Wraps the platform serial device as a TLinkPort and implements TSerialLink's queue: every read,
 * purge, close and DTR change first flushes m_queue in one write, so queued request bytes always
 * go out before what follows.
 */
#include "cSerialLink.h"

#include "cSerialDevice.h"

using namespace velmar;

namespace vxloader {

namespace {
// Forwards each call unchanged to one TSerialDevice.
class TDevicePort final : public TLinkPort {
public:
    bool Open(const QString &name, int baud) override { return m_dev.Open(name, baud); }
    void Close() override { m_dev.Close(); }
    bool IsOpen() const override { return m_dev.IsOpen(); }
    bool WriteByte(uint8_t b) override { return m_dev.WriteByte(b); }
    bool Write(const uint8_t *data, size_t len) override { return m_dev.Write(data, len); }
    bool ReadByteNow(uint8_t &b) override { return m_dev.ReadByteNow(b); }
    bool ReadByte(uint8_t &b, int timeoutMs) override { return m_dev.ReadByte(b, timeoutMs); }
    int BytesWaiting() const override { return m_dev.BytesWaiting(); }
    void Purge() override { m_dev.Purge(); }
    bool TakeFramingError() override { return m_dev.TakeFramingError(); }
    bool SetDTR(bool on) override { return m_dev.SetDTR(on); }

private:
    TSerialDevice m_dev;
};
} // namespace

std::unique_ptr<TLinkPort> MakeSerialDevicePort() {
    return std::make_unique<TDevicePort>();
}

TSerialLink::TSerialLink(std::unique_ptr<TLinkPort> port) : m_port(std::move(port)) {}

TSerialLink::~TSerialLink() {
    Close();
}

bool TSerialLink::Open() {
    if (m_port->IsOpen())
        return false;
    return m_port->Open(m_portName, m_baud);
}

void TSerialLink::Close() {
    // Flushed before closing so the tail of a queued request still goes out; the queue is cleared
    // even if that write failed.
    Flush();
    m_queue.clear();
    if (m_port->IsOpen())
        m_port->Close();
}

bool TSerialLink::Flush() {
    if (m_queue.empty())
        return true;
    const bool ok = m_port->IsOpen() && m_port->Write(m_queue.data(), m_queue.size());
    m_queue.clear();
    return ok;
}

void TSerialLink::Purge() {
    Flush();
    if (!m_port->IsOpen())
        return;
    uint8_t b;
    // Drains whatever is readable right now, at most 65536 bytes, so a line that keeps sending
    // cannot hold this loop forever.
    for (int i = 0; i < 65536 && m_port->ReadByteNow(b); ++i) {
    }
}

void TSerialLink::Recover() {
    if (!m_port->IsOpen())
        return;
    // Close must come first because Open refuses a port that is already open; the reopen uses the
    // stored name and baud.
    if (m_port->TakeFramingError()) {
        Close();
        Open();
    }
}

} // namespace vxloader
