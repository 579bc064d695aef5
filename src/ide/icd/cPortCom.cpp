/*
 * Wraps a TSerialDevice for the debugger, keeping the port's name and number in step and passing
 * reads, writes, purges and DTR changes through to the device.
 */
#include "cPortCom.h"

#include "cSerialDevice.h"

using namespace velmar;

namespace quillpad {

TPortCom::TPortCom() : m_device(std::make_unique<TSerialDevice>()) {}
TPortCom::~TPortCom() {
    Close();
}

// Joins every digit in the name: COM12 gives 12 and ttyUSB0 gives 0; a name with no digits, or
// digits too long for an int, gives 1.
int TPortCom::PortNumberFromName(const QString &name) {
    QString digits;
    for (const QChar c : name)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : 1;
}

void TPortCom::SetPortName(const QString &name) {
    m_name = name;
    m_number = PortNumberFromName(name);
}

void TPortCom::SetPort(int number) {
    m_number = number;
    m_name = PortNameFromNumber(number);
}

bool TPortCom::Open() {
    // Opening a port that is already open fails rather than reopening it; after a new open, the
    // purge drops any bytes left over from before.
    if (m_device->IsOpen())
        return false;
    if (!m_device->Open(m_name, m_baud))
        return false;
    m_device->Purge();
    return true;
}

void TPortCom::Close() {
    m_device->Close();
}
bool TPortCom::IsOpen() const {
    return m_device->IsOpen();
}

bool TPortCom::Write(const QByteArray &text) {
    if (text.isEmpty())
        return true;
    // Only the first byte of the text is written; empty text counts as success.
    return WriteByte(uint8_t(text[0]));
}

bool TPortCom::WriteByte(uint8_t b) {
    return m_device->WriteByte(b);
}

QByteArray TPortCom::ReadAvailable() {
    QByteArray out;
    uint8_t b = 0;
    // Takes only bytes that have already arrived, at most kBufferSize of them per call.
    while (out.size() < kBufferSize && m_device->ReadByteNow(b))
        out.append(char(b));
    return out;
}

QByteArray TPortCom::ReadOne() {
    uint8_t b = 0;
    if (m_device->ReadByteNow(b))
        return QByteArray(1, char(b));
    return QByteArray();
}

bool TPortCom::ReadByte(uint8_t &b, int timeoutMs) {
    return m_device->ReadByte(b, timeoutMs);
}
bool TPortCom::HasInput() const {
    return m_device->BytesWaiting() > 0;
}
void TPortCom::Purge() {
    m_device->Purge();
}
// A link without modem lines (a pseudo-terminal) simply has no DTR.
void TPortCom::SetDTR() {
    m_device->SetDTR(true);
}
void TPortCom::ClearDTR() {
    m_device->SetDTR(false);
}

bool TPortCom::ListPorts(QStringList &ports) {
    ports.clear();
    GetSerialPorts(ports);
    // Sorted before duplicates are removed; returns true when at least one port is listed.
    ports.sort(Qt::CaseInsensitive);
    ports.removeDuplicates();
    return !ports.isEmpty();
}

} // namespace quillpad
