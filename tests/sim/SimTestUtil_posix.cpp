// The host's end of the line on POSIX: the pseudo-terminal's slave opened raw
// through termios.
#include "SimTestUtil.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {

namespace {
// Maps a baud rate to its termios speed constant; only 4800, 9600, 19200, 38400, 57600 and 115200
// are known, and any other rate gives B0.
speed_t SpeedCode(int baud) {
    switch (baud) {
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
    default:
        return B0;
    }
}
} // namespace

// A rate is accepted exactly when SpeedCode knows it, so 4800 passes and 300 does not.
bool PortRate(int baud) {
    return SpeedCode(baud) != B0;
}

bool Port::Open(const QString &path, int baud) {
    const speed_t speed = SpeedCode(baud);
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. O_NONBLOCK
    // makes reads return at once, so Read and ReadQuiet wait through poll instead.
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    termios tio{};
    tcgetattr(fd, &tio);
    // Raw mode turns off echo, line editing and CR/LF translation, so the monitor's binary replies
    // pass through unchanged.
    cfmakeraw(&tio);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

Port::~Port() {
    if (fd >= 0)
        ::close(fd);
}

void Port::Send(const QByteArray &b) {
    // ASSERT_EQ in a void function only records the failure and returns from Send; the calling
    // test goes on.
    ASSERT_EQ(::write(fd, b.constData(), size_t(b.size())), b.size());
}

QByteArray Port::Read(int n, int boundMs) {
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < n && t.elapsed() < boundMs) {
        pollfd p{fd, POLLIN, 0};
        // The 20 ms poll lets the bound be checked often. Each read is capped at the bytes still
        // wanted, so no more than n bytes are returned.
        if (poll(&p, 1, 20) > 0) {
            char buf[256];
            const ssize_t r = ::read(fd, buf, std::min<size_t>(sizeof buf, size_t(n - got.size())));
            if (r > 0)
                got.append(buf, int(r));
        }
    }
    return got;
}

QByteArray Port::ReadQuiet(int quietMs, int firstMs, int boundMs) {
    QByteArray got;
    QElapsedTimer t, q;
    t.start();
    q.start();
    // The loop waits up to firstMs for the first byte, then until quietMs pass with no new byte,
    // and never past boundMs. With the defaults, bytes at 100 ms and 200 ms end the read at about
    // 600 ms.
    while (t.elapsed() < boundMs &&
           (got.isEmpty() ? t.elapsed() < firstMs : q.elapsed() < quietMs)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char buf[256];
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r > 0) {
                got.append(buf, int(r));
                q.restart();
            }
        }
    }
    return got;
}

} // namespace simtest
