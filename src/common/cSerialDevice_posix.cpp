// Raw serial I/O over termios.
#include "cSerialDevice.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace velmar {

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace {
// Ports open in this process: a second open must fail before it touches the
// device (opening a tty can toggle its modem lines and reset a target).
QMutex g_inUseLock;
// Keys are canonical paths, so two names for one device, such as a symlink and its target, count
// as the same port.
QSet<QString> g_inUse;

// Resolves symlinks; a path that does not exist gives an empty result, and then the name itself
// becomes the key.
QString canonical(const QString &name) {
    const QString c = QFileInfo(name).canonicalFilePath();
    return c.isEmpty() ? name : c;
}

// Maps a baud rate to its termios constant; any rate not listed, such as 250000, gives 0, which
// Open and SetBaudRate reject.
speed_t speedFor(int baud) {
    switch (baud) {
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
#ifdef B460800
    case 460800:
        return B460800;
#endif
#ifdef B921600
    case 921600:
        return B921600;
#endif
    default:
        return 0;
    }
}

// Monotonic milliseconds, so deadlines do not move when the wall clock is set.
long long nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}
} // namespace

struct TSerialDevice::Impl {
    int fd = -1;
    QString name;
    QString key;
    // Framing error count at open or at the last TakeFramingError; -1 when the system gave none.
    int lastFrameCount = -1;
    // What one read took from the driver beyond the byte asked for: a reply
    // comes in with one system call instead of one per byte.
    uint8_t rx[512];
    // rx from rxPos up to rxLen holds the bytes taken in and not yet read.
    size_t rxPos = 0;
    size_t rxLen = 0;

    size_t buffered() const { return rxLen - rxPos; }
    void dropBuffered() { rxPos = rxLen = 0; }
    bool take(uint8_t &b) {
        if (rxPos >= rxLen)
            return false;
        b = rx[rxPos++];
        return true;
    }
    // Reads what the driver holds (never blocks); true when anything came.
    bool fill() {
        // Overwrites rx from the start, so it is called only after take found the buffer empty;
        // otherwise unread bytes would be lost.
        const ssize_t n = ::read(fd, rx, sizeof rx);
        // With the port non-blocking, 0 means nothing was waiting; errors are treated the same
        // way.
        if (n <= 0)
            return false;
        rxPos = 0;
        rxLen = static_cast<size_t>(n);
        return true;
    }

    int frameCount() const {
#if defined(__linux__) && defined(TIOCGICOUNT)
        // The kernel's running count of framing errors on this line; -1 wherever this ioctl is
        // missing or fails.
        serial_icounter_struct ic{};
        if (ioctl(fd, TIOCGICOUNT, &ic) == 0)
            return ic.frame;
#endif
        return -1;
    }
};

TSerialDevice::TSerialDevice() : d(std::make_unique<Impl>()) {}
TSerialDevice::~TSerialDevice() {
    Close();
}

bool TSerialDevice::Open(const QString &name, int baud) {
    if (d->fd >= 0 || name.isEmpty())
        return false;
    const speed_t speed = speedFor(baud);
    if (speed == 0)
        return false;
    // The key is claimed before the device is opened, so a second Open of the same port in this
    // process fails without touching it; fail gives the claim back on every later error.
    const QString key = canonical(name);
    {
        QMutexLocker lock(&g_inUseLock);
        if (g_inUse.contains(key))
            return false;
        g_inUse.insert(key);
    }
    const auto fail = [&](int fd) {
        if (fd >= 0)
            ::close(fd);
        QMutexLocker lock(&g_inUseLock);
        g_inUse.remove(key);
        return false;
    };
    const QByteArray path = name.toLocal8Bit();
    // O_NONBLOCK keeps the open from waiting on modem lines and makes reads and writes return at
    // once; O_NOCTTY keeps the port from becoming the controlling terminal.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(-1);
    // Another program holding the port: do not share it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(fd);
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return fail(fd);
    cfmakeraw(&tio);
    // 8 data bits, no parity, 1 stop bit, no hardware flow control; CLOCAL ignores the modem lines
    // and CREAD turns the receiver on.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // No software flow control or parity checking; IGNPAR drops bytes that arrived with a parity
    // or framing error.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP);
    tio.c_iflag |= IGNPAR;
    // VMIN and VTIME of 0 make a read return what is there, possibly nothing; all waiting is done
    // with poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        return fail(fd);
    d->fd = fd;
    d->name = name;
    d->key = key;
    d->dropBuffered();
    // Baseline for TakeFramingError, so errors counted before this open are not reported.
    d->lastFrameCount = d->frameCount();
    return true;
}

void TSerialDevice::Close() {
    if (d->fd < 0)
        return;
    ::close(d->fd);
    d->fd = -1;
    d->dropBuffered();
    QMutexLocker lock(&g_inUseLock);
    // The claim is released only after the descriptor is closed, so a new Open cannot reach the
    // device while it is still held.
    g_inUse.remove(d->key);
}

bool TSerialDevice::IsOpen() const {
    return d->fd >= 0;
}
QString TSerialDevice::Name() const {
    return d->name;
}

bool TSerialDevice::SetBaudRate(int baud) {
    const speed_t speed = speedFor(baud);
    if (speed == 0 || d->fd < 0)
        return false;
    termios tio{};
    if (tcgetattr(d->fd, &tio) != 0)
        return false;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    // TCSADRAIN lets bytes already queued go out at the old rate before the change.
    return tcsetattr(d->fd, TCSADRAIN, &tio) == 0;
}

bool TSerialDevice::WriteByte(uint8_t b) {
    return Write(&b, 1);
}

bool TSerialDevice::Write(const uint8_t *data, size_t len) {
    if (d->fd < 0)
        return false;
    size_t done = 0;
    const long long deadline = nowMs() + 2000; // a stuck driver must not hang us
    while (done < len) {
        const ssize_t n = ::write(d->fd, data + done, len - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // EAGAIN (driver queue full) and EINTR mean wait and retry; any other error ends the write
        // with part of the data possibly sent.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The 2 s deadline covers the whole buffer, not each chunk: a write that stalls after its
        // first kilobyte fails about 2 s after it started.
        const long long left = deadline - nowMs();
        if (left <= 0)
            return false;
        pollfd p{d->fd, POLLOUT, 0};
        // Sleeps until the driver can take more or the deadline passes; the loop then tries the
        // write again.
        poll(&p, 1, static_cast<int>(left));
    }
    return true;
}

bool TSerialDevice::ReadByteNow(uint8_t &b) {
    if (d->fd < 0)
        return false;
    // Serves from the buffer first and asks the driver only when the buffer is empty.
    return d->take(b) || (d->fill() && d->take(b));
}

bool TSerialDevice::ReadByte(uint8_t &b, int timeoutMs) {
    if (d->fd < 0)
        return false;
    if (d->take(b))
        return true;
    // Wait first, then read all that came: a byte asked for right after a
    // request is not there yet, so reading first would only cost a call.
    const long long deadline = nowMs() + (timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        const long long left = deadline - nowMs();
        pollfd p{d->fd, POLLIN, 0};
        // A negative timeout becomes 0: one poll that does not wait, then false when nothing came.
        const int r = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        // EINTR goes round again with the time that is left.
        if (r < 0 && errno != EINTR)
            return false;
        // POLLIN with nothing to read (fill got 0) falls through and polls again until the
        // deadline.
        if (r > 0 && (p.revents & POLLIN) && d->fill() && d->take(b))
            return true;
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            // The other end is gone: nothing will arrive; still honour the wait
            // so callers' timing stays as they asked, without spinning.
            const long long rest = deadline - nowMs();
            if (rest > 0)
                usleep(static_cast<useconds_t>(rest * 1000));
            return false;
        }
        if (left <= 0)
            return false;
    }
}

int TSerialDevice::BytesWaiting() const {
    if (d->fd < 0)
        return 0;
    int n = 0;
    // Bytes still in the driver plus bytes already in rx; a failed FIONREAD counts as 0.
    const int queued = ioctl(d->fd, FIONREAD, &n) == 0 ? n : 0;
    return queued + static_cast<int>(d->buffered());
}

void TSerialDevice::Purge() {
    // The local buffer is dropped even when the port is closed; tcflush then discards both unread
    // input and unsent output.
    d->dropBuffered();
    if (d->fd >= 0)
        tcflush(d->fd, TCIOFLUSH);
}

bool TSerialDevice::TakeFramingError() {
    if (d->fd < 0)
        return false;
    const int now = d->frameCount();
    if (now < 0)
        return false;
    // Any change from the baseline means new framing errors: 3 at open and 5 now gives true, and
    // the next call at 5 gives false. With no baseline, the first count only becomes one.
    const bool seen = d->lastFrameCount >= 0 && now != d->lastFrameCount;
    d->lastFrameCount = now;
    return seen;
}

bool TSerialDevice::SetDTR(bool on) {
    if (d->fd < 0)
        return false;
    int bits = TIOCM_DTR;
    // TIOCMBIS sets and TIOCMBIC clears just the DTR bit, leaving the other modem lines as they
    // are.
    return ioctl(d->fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

QString PortOpenFailureText(const QString &name, int error) {
    // EACCES and EPERM mean no access, ENOENT, ENODEV and ENXIO a missing device, EBUSY a port
    // held elsewhere; any other error gets the system's own message.
    if (error == EACCES || error == EPERM)
        return QStringLiteral("Permission denied on %1. Serial ports belong to the group dialout: "
                              "add yourself with "
                              "\"sudo usermod -a -G dialout $USER\", then log out and back in.")
            .arg(name);
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        return QStringLiteral("%1 does not exist (is the adapter plugged in?)").arg(name);
    if (error == EBUSY)
        return QStringLiteral("%1 is in use by another program").arg(name);
    return name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

QString PortAccessProblem(const QString &name, bool *permission) {
    if (permission)
        *permission = false;
    const QByteArray path = QFile::encodeName(name);
    struct stat st {};
    // A stat failure is worded like an open failure with the same errno, so a missing node reads
    // as a missing adapter.
    if (::stat(path.constData(), &st) != 0)
        return PortOpenFailureText(name, errno);
    if (!S_ISCHR(st.st_mode))
        return QStringLiteral("%1 is not a serial port").arg(name);
    // access checks read and write rights for the real user; only EACCES or EPERM here sets
    // permission.
    if (::access(path.constData(), R_OK | W_OK) != 0) {
        const int error = errno;
        if (permission)
            *permission = error == EACCES || error == EPERM;
        return PortOpenFailureText(name, error);
    }
    return QString();
}

} // namespace velmar
