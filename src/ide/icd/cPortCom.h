#pragma once
// TPortCom: the debugger's serial port, always 8N1 without flow control, over
// the raw serial link. A port open in this process cannot be opened twice (the
// link keeps the process-wide in-use table, keyed by device).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace velmar {
class TSerialDevice;
}

namespace quillpad {

class TPortCom {
public:
    TPortCom();
    ~TPortCom();
    TPortCom(const TPortCom &) = delete;
    TPortCom &operator=(const TPortCom &) = delete;

    // The port by name: "COM3" on Windows, a device path such as /dev/ttyUSB0
    // elsewhere. The port number is made of the name's digits (1 when none).
    void SetPortName(const QString &name);
    QString PortName() const { return m_name; }
    void SetPort(int number); // selects "COM<n>"
    int Port() const { return m_number; }
    void SetBaud(int baud) { m_baud = baud; }
    int Baud() const { return m_baud; }

    bool Open();
    void Close();
    bool IsOpen() const;

    // Sends exactly one byte: the first of text (nothing for empty text).
    bool Write(const QByteArray &text);
    bool WriteByte(uint8_t b);
    // Everything waiting, at most 1024 bytes; never blocks.
    QByteArray ReadAvailable();
    // One byte when one is waiting; never blocks.
    QByteArray ReadOne();
    // Waits up to timeoutMs for one byte (used by the worker's waits).
    bool ReadByte(uint8_t &b, int timeoutMs);
    bool HasInput() const;
    void Purge();
    void SetDTR();
    void ClearDTR();

    static int PortNumberFromName(const QString &name);
    static QString PortNameFromNumber(int number) {
        return QStringLiteral("COM") + QString::number(number);
    }
    // The machine's serial ports, sorted, without duplicates; true when any.
    static bool ListPorts(QStringList &ports);

    enum { kBufferSize = 1024 };

private:
    std::unique_ptr<velmar::TSerialDevice> m_device;
    QString m_name = QStringLiteral("COM2");
    int m_number = 2;
    int m_baud = 9600;
};

} // namespace quillpad
