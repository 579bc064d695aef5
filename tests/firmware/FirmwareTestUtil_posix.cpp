// The host's end of the line on POSIX: the pseudo-terminal's slave opened raw
// through termios.
#include "FirmwareTestUtil.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace fwtest {

// O_NONBLOCK keeps every later read from blocking; Read and ReadFor wait in poll instead. O_NOCTTY
// stops the pseudo-terminal becoming the test's controlling terminal.
bool Port::Open(const QString &path) {
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    termios tio{};
    tcgetattr(fd, &tio);
    // Raw mode turns off echo, line editing and byte translation, so protocol bytes such as 0xF0
    // or 0x0D pass through unchanged.
    cfmakeraw(&tio);
    cfsetispeed(&tio, B19200);
    cfsetospeed(&tio, B19200);
    // On failure fd stays open; the destructor still closes it.
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool Port::SetRate(int baud) {
    speed_t speed;
    // Only 9600 and 19200 are mapped; any other rate returns false before the line is touched.
    switch (baud) {
    case 9600:
        speed = B9600;
        break;
    case 19200:
        speed = B19200;
        break;
    default:
        return false;
    }
    termios tio{};
    // Starts from the current settings, so the raw mode set by Open is kept and only the speed
    // changes.
    tcgetattr(fd, &tio);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

Port::~Port() {
    if (fd >= 0)
        ::close(fd);
}

bool Port::Send(const QByteArray &b) {
    // A short write or -1 (a full buffer on the non-blocking fd) counts as failure.
    return ::write(fd, b.constData(), size_t(b.size())) == b.size();
}

QByteArray Port::Read(int n, int boundMs) {
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // Polls in 20 ms slices until n bytes arrive or boundMs passes; on time-out it returns what it
    // has, possibly fewer than n.
    while (got.size() < n && t.elapsed() < boundMs) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char buf[64];
            // Each read is capped at the bytes still missing, so a later reply is never taken in.
            const ssize_t r = ::read(fd, buf, std::min<size_t>(sizeof buf, size_t(n - got.size())));
            if (r > 0)
                got.append(buf, int(r));
        }
    }
    return got;
}

QByteArray Port::ReadFor(int ms) {
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // Always spends the whole ms, keeping every byte that comes; the tests use it to drain the
    // line.
    while (t.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char buf[256];
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r > 0)
                got.append(buf, int(r));
        }
    }
    return got;
}

} // namespace fwtest
