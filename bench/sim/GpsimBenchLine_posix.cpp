/*
 * Talks to a serial line opened raw at 9600 baud without blocking: Open sets up the port, Send
 * writes one byte, and Read gathers bytes until it has a count or a deadline passes. Close resets
 * fd to -1, so the destructor's second call does nothing.
 */
#include "GpsimBenchLine.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

bool TBenchLine::Open(const QString &slave) {
    fd = ::open(QFile::encodeName(slave).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

void TBenchLine::Close() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool TBenchLine::Send(char c) {
    return ::write(fd, &c, 1) == 1;
}

bool TBenchLine::Read(QByteArray &got, int n, int boundMs) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
    while (got.size() < n && Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // The 1 ms poll timeout lets the loop recheck the deadline at least every millisecond.
        if (poll(&p, 1, 1) > 0) {
            char buf[64];
            // Reading no more than the bytes still missing means got never grows past n.
            const ssize_t r = ::read(fd, buf, std::min<size_t>(sizeof buf, size_t(n - got.size())));
            if (r > 0)
                got.append(buf, int(r));
        }
    }
    return got.size() >= n;
}
