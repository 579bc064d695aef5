#pragma once
// Raw serial link (8N1, no flow control) used by the bootloader host and the
// debugger. termios on POSIX, the Win32 comm API on Windows. One object may be
// used from any thread, but by one thread at a time.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <memory>

namespace velmar {

class TSerialDevice {
public:
    TSerialDevice();
    ~TSerialDevice();
    TSerialDevice(const TSerialDevice &) = delete;
    TSerialDevice &operator=(const TSerialDevice &) = delete;

    // Opens a port by name ("/dev/ttyUSB0", "COM3") in raw mode at the baud rate.
    // Fails when this object is open, or when the port is already open in this
    // process (the device is not touched then).
    bool Open(const QString &name, int baud);
    void Close();
    bool IsOpen() const;
    QString Name() const;
    bool SetBaudRate(int baud); // applies at once when open

    bool WriteByte(uint8_t b);
    bool Write(const uint8_t *data, size_t len); // true only when all bytes were written
    // One byte if one is waiting; never blocks.
    bool ReadByteNow(uint8_t &b);
    // Waits up to timeoutMs for one byte.
    // Both take everything the driver holds in one call and hand out the rest
    // on later reads, so a reply costs one system call, not one per byte.
    bool ReadByte(uint8_t &b, int timeoutMs);
    int BytesWaiting() const; // counts the bytes taken in and not yet read
    void Purge();             // discard both queues, and what was taken in and not yet read
    // Reads and clears the line error state; true when a framing error was seen
    // since the last call (where the OS reports it).
    bool TakeFramingError();
    // DTR where the device has modem lines; false when it has none.
    bool SetDTR(bool on);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Every serial port of the machine, sorted, without duplicates. True when any.
bool GetSerialPorts(QStringList &ports);

// Why the port named cannot be used, in words for the user: missing, not a
// serial line, or no permission (with how to get it on Linux); "" when nothing
// stands in the way as far as can be told without opening it. permission is
// set when the only problem is a missing permission.
QString PortAccessProblem(const QString &name, bool *permission = nullptr);
// The user's text for an open of the port that failed with the system's
// error number; a permission failure says how to get access.
QString PortOpenFailureText(const QString &name, int error);

// Reports serial ports that come and go (re-enumerates on a timer).
class TSerialPortWatcher : public QObject {
    Q_OBJECT
public:
    explicit TSerialPortWatcher(QObject *parent = nullptr, int intervalMs = 500);
    void Poll(); // one re-enumeration now (tests)
signals:
    void PortArrived(const QString &name);
    void PortRemoved(const QString &name);

private:
    QTimer m_timer;
    QStringList m_known;
};

} // namespace velmar
