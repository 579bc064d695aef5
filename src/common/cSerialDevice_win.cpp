// Raw serial I/O over the Win32 communications API.
#include "cSerialDevice.h"

#include <QMutex>
#include <QSet>
#include <windows.h>

namespace velmar {

namespace {
QMutex g_inUseLock;
// Keys are upper-cased device paths, so "com3", "COM3" and "3" all claim the same port.
QSet<QString> g_inUse;

// Turns a port name into a device path: "3" and "COM3" both become \\.\COM3, and a name that
// already has that prefix stays as it is; the prefix is what lets ports numbered 10 and up be
// opened.
QString devicePath(const QString &name) {
    QString n = name.trimmed();
    bool numeric = false;
    n.toInt(&numeric);
    if (numeric)
        n = QStringLiteral("COM") + n; // a bare number still means COMn
    return n.startsWith(QLatin1String("\\\\.\\")) ? n : QStringLiteral("\\\\.\\") + n;
}
} // namespace

struct TSerialDevice::Impl {
    HANDLE h = INVALID_HANDLE_VALUE;
    QString name, key;
};

TSerialDevice::TSerialDevice() : d(std::make_unique<Impl>()) {}
TSerialDevice::~TSerialDevice() {
    Close();
}

bool TSerialDevice::Open(const QString &name, int baud) {
    if (d->h != INVALID_HANDLE_VALUE || name.isEmpty())
        return false;
    const QString key = devicePath(name).toUpper();
    {
        QMutexLocker lock(&g_inUseLock);
        if (g_inUse.contains(key))
            return false;
        g_inUse.insert(key);
    }
    const std::wstring path = devicePath(name).toStdWString();
    // Share mode 0 asks for exclusive access, so a port held by another program fails with
    // ERROR_ACCESS_DENIED, which PortOpenFailureText words as in use.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    COMMTIMEOUTS to{};
    // SetupComm asks the driver for 1024-byte input and output queues; GetCommState then fills dcb
    // so only the fields below change.
    const bool ok = h != INVALID_HANDLE_VALUE && SetupComm(h, 1024, 1024) && GetCommState(h, &dcb);
    if (ok) {
        // Raw 8N1 with no flow control of either kind; DTR and RTS are held off, and line errors
        // do not abort transfers.
        dcb.BaudRate = static_cast<DWORD>(baud);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fAbortOnError = FALSE;
    }
    // Reads return at once with what is there; timed reads set their own limits.
    to.ReadIntervalTimeout = MAXDWORD;
    // Any failed step closes the handle if it was opened and gives back the claim taken above.
    if (!ok || !SetCommState(h, &dcb) || !SetCommTimeouts(h, &to)) {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        QMutexLocker lock(&g_inUseLock);
        g_inUse.remove(key);
        return false;
    }
    d->h = h;
    d->name = name;
    d->key = key;
    return true;
}

void TSerialDevice::Close() {
    if (d->h == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(d->h);
    d->h = INVALID_HANDLE_VALUE;
    QMutexLocker lock(&g_inUseLock);
    g_inUse.remove(d->key);
}

bool TSerialDevice::IsOpen() const {
    return d->h != INVALID_HANDLE_VALUE;
}
QString TSerialDevice::Name() const {
    return d->name;
}

bool TSerialDevice::SetBaudRate(int baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!IsOpen() || !GetCommState(d->h, &dcb))
        return false;
    dcb.BaudRate = static_cast<DWORD>(baud);
    return SetCommState(d->h, &dcb) != 0;
}

bool TSerialDevice::WriteByte(uint8_t b) {
    return Write(&b, 1);
}

bool TSerialDevice::Write(const uint8_t *data, size_t len) {
    DWORD written = 0;
    // One WriteFile call; true only when the count written equals len.
    return IsOpen() && WriteFile(d->h, data, static_cast<DWORD>(len), &written, nullptr) &&
           written == len;
}

bool TSerialDevice::ReadByteNow(uint8_t &b) {
    // Reads only when the driver reports a byte waiting, so the call never waits.
    if (BytesWaiting() <= 0)
        return false;
    DWORD n = 0;
    return ReadFile(d->h, &b, 1, &n, nullptr) && n == 1;
}

bool TSerialDevice::ReadByte(uint8_t &b, int timeoutMs) {
    if (!IsOpen())
        return false;
    COMMTIMEOUTS saved{}, to{};
    GetCommTimeouts(d->h, &saved);
    to = saved;
    // For this one read, the interval limit is off and the total limit is 1 ms per byte plus
    // timeoutMs: timeoutMs 50 waits up to 51 ms. The saved limits are put back afterwards.
    to.ReadIntervalTimeout = 0;
    to.ReadTotalTimeoutMultiplier = 1;
    to.ReadTotalTimeoutConstant = static_cast<DWORD>(timeoutMs < 0 ? 0 : timeoutMs);
    SetCommTimeouts(d->h, &to);
    DWORD n = 0;
    const bool ok = ReadFile(d->h, &b, 1, &n, nullptr) && n == 1;
    SetCommTimeouts(d->h, &saved);
    return ok;
}

int TSerialDevice::BytesWaiting() const {
    DWORD errors = 0;
    COMSTAT stat{};
    // ClearCommError also clears the line error flags that TakeFramingError reads; the count is
    // cbInQue, the input queued in the driver.
    if (!IsOpen() || !ClearCommError(d->h, &errors, &stat))
        return 0;
    return static_cast<int>(stat.cbInQue);
}

void TSerialDevice::Purge() {
    if (IsOpen())
        PurgeComm(d->h, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
}

bool TSerialDevice::TakeFramingError() {
    DWORD errors = 0;
    // True when CE_FRAME is among the errors recorded since the last ClearCommError call.
    return IsOpen() && ClearCommError(d->h, &errors, nullptr) && (errors & CE_FRAME);
}

bool TSerialDevice::SetDTR(bool on) {
    // EscapeCommFunction sets or clears DTR directly on the open handle.
    return IsOpen() && EscapeCommFunction(d->h, on ? SETDTR : CLRDTR) != 0;
}

QString PortOpenFailureText(const QString &name, int error) {
    // With share mode 0, a held port fails with access denied, hence the in-use wording; other
    // codes show as a bare number.
    if (error == ERROR_ACCESS_DENIED)
        return QStringLiteral("%1 is in use by another program").arg(name);
    if (error == ERROR_FILE_NOT_FOUND)
        return QStringLiteral("%1 does not exist (is the adapter plugged in?)").arg(name);
    return QStringLiteral("%1: error %2").arg(name).arg(error);
}

// Windows ports are names, not files: their problems show when they are opened.
QString PortAccessProblem(const QString &, bool *permission) {
    if (permission)
        *permission = false;
    return QString();
}

} // namespace velmar
