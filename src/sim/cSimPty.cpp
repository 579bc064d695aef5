/*
 * Runs a raw-mode pseudo-terminal pair. A worker thread reads the master side and hands each chunk
 * to the handler, while WriteAll sends bytes back towards the host on the slave side. Start opens
 * the pair, stores the slave's name and launches serve. Stop sets the shared stop flag, joins the
 * thread and closes both descriptors, which lets Start succeed again afterwards. HostBaud reads
 * back the rate the host set on the slave and maps the termios code to bits per second.
 */
#include "cSimPty.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

bool TSimPty::Start(unsigned speed, THandler handler) {
    if (m_master >= 0)
        return false;
    char name[256] = {0};
    termios tio{};
    cfmakeraw(&tio);
    cfsetispeed(&tio, static_cast<speed_t>(speed));
    cfsetospeed(&tio, static_cast<speed_t>(speed));
    if (openpty(&m_master, &m_slave, name, &tio, nullptr) != 0)
        return false;
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    // openpty made the slave raw; the master is made raw as well, so that no line-discipline
    // processing alters bytes in either direction.
    termios mt{};
    if (tcgetattr(m_master, &mt) == 0) {
        cfmakeraw(&mt);
        tcsetattr(m_master, TCSANOW, &mt);
    }
    m_slavePath = name;
    m_handler = std::move(handler);
    m_stop = false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void TSimPty::Stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

unsigned TSimPty::HostBaud() const {
    termios t{};
    // Termios requests on the master act on the slave: this is what the host set.
    if (m_master < 0 || tcgetattr(m_master, &t) != 0)
        return 0;
    switch (cfgetospeed(&t)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
    }
}

bool TSimPty::WriteAll(const uint8_t *data, size_t len) {
    size_t done = 0;
    // At most 1000 attempts, and each one that writes nothing sleeps 1 ms, so a full queue is
    // given up on after about a second. Stop ends the loop early.
    for (int tries = 0; done < len && tries < 1000 && !m_stop; ++tries) {
        const ssize_t w = ::write(m_master, data + done, len - done);
        if (w > 0)
            done += static_cast<size_t>(w);
        else if (w < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        else
            usleep(1000);
    }
    return done == len;
}

void TSimPty::serve() {
    uint8_t in[512];
    while (!m_stop) {
        pollfd p{m_master, POLLIN, 0};
        const int r = poll(&p, 1, 20);
        // A poll event without POLLIN, such as a hang-up while no host holds the slave open, falls
        // through here.
        if (r <= 0 || !(p.revents & POLLIN)) {
            if (r > 0)
                usleep(2000); // no host on the slave side yet: do not spin
            continue;
        }
        const ssize_t n = ::read(m_master, in, sizeof in);
        if (n <= 0) {
            usleep(2000);
            continue;
        }
        m_handler(in, static_cast<size_t>(n));
    }
}
