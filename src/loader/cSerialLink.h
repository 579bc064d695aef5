#pragma once
// The loader's synchronous byte channel to the bootloader. It opens a port in
// raw 8N1 mode, writes and reads single bytes, purges, recovers from framing
// errors and drives DTR. Framing, retries and time-outs live in the engine.
//
// The bytes go through a TLinkPort: the raw serial device by default, or any
// other endpoint with the same operations (an in-process simulated chip).
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vxloader {

class TLinkPort {
public:
    virtual ~TLinkPort() = default;
    virtual bool Open(const QString &name, int baud) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool WriteByte(uint8_t b) = 0;
    // Several bytes in one go (one system call on a device); true when all went.
    virtual bool Write(const uint8_t *data, size_t len) {
        for (size_t i = 0; i < len; ++i)
            if (!WriteByte(data[i]))
                return false;
        return true;
    }
    virtual bool ReadByteNow(uint8_t &b) = 0;
    virtual bool ReadByte(uint8_t &b, int timeoutMs) = 0;
    virtual int BytesWaiting() const = 0;
    virtual void Purge() = 0;
    virtual bool TakeFramingError() = 0;
    // False on devices without modem lines (a pseudo-terminal).
    virtual bool SetDTR(bool on) = 0;
};

// The raw serial device of the platform.
std::unique_ptr<TLinkPort> MakeSerialDevicePort();

class TSerialLink {
public:
    explicit TSerialLink(std::unique_ptr<TLinkPort> port = MakeSerialDevicePort());
    ~TSerialLink();

    // Fails (and changes nothing) when already open.
    bool Open();
    void Close();
    bool IsOpen() const { return m_port->IsOpen(); }
    // Stored only; used at the next Open.
    void SetBaudRate(int baud) { m_baud = baud; }
    void SetPortName(const QString &name) { m_portName = name; }
    int BaudRate() const { return m_baud; }
    const QString &PortName() const { return m_portName; }

    int BytesWaiting() {
        Flush();
        return m_port->BytesWaiting();
    }
    bool WriteByte(uint8_t b) { return Flush() && m_port->IsOpen() && m_port->WriteByte(b); }
    // Queues a byte of a request; the queue goes out in one write before the
    // next read, purge, close or DTR change (so a request is one write, not one
    // per byte: one USB transfer on an adapter instead of dozens).
    void QueueByte(uint8_t b) { m_queue.push_back(b); }
    // Sends what is queued; false when the port is closed or the write failed.
    bool Flush();
    bool ReadByteNow(uint8_t &b) { return Flush() && m_port->IsOpen() && m_port->ReadByteNow(b); }
    bool ReadByte(uint8_t &b, int timeoutMs) {
        return Flush() && m_port->IsOpen() && m_port->ReadByte(b, timeoutMs);
    }
    // Discards what has arrived and not been read. Bytes the host has written
    // and the driver not yet sent (the tail of RUN or of a rate code just before
    // a close) are left to go out: throwing them away would corrupt the exchange.
    void Purge();
    // Clears the error state; a framing error is cured by reopening the port.
    void Recover();
    // DTR on or off; false (and nothing happens) where the device has no modem lines.
    bool SetDTR(bool on) { return Flush() && m_port->IsOpen() && m_port->SetDTR(on); }

    TLinkPort &Port() { return *m_port; }

private:
    std::unique_ptr<TLinkPort> m_port;
    QString m_portName;
    int m_baud = 19200;
    std::vector<uint8_t> m_queue;
};

} // namespace vxloader
