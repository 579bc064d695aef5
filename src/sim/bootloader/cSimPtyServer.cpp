#include "cSimPtyServer.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

TSimPtyServer::TSimPtyServer(const TSimChipConfig &config) : m_chip(config) {}

TSimPtyServer::~TSimPtyServer() { Stop(); }

bool TSimPtyServer::Start() {
    if (m_master >= 0)
        return false;
    char name[256] = {0};
    termios tio{};
    cfmakeraw(&tio);
    cfsetispeed(&tio, B19200);
    cfsetospeed(&tio, B19200);
    if (openpty(&m_master, &m_slave, name, &tio, nullptr) != 0)
        return false;
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    termios mt{};
    if (tcgetattr(m_master, &mt) == 0) {
        cfmakeraw(&mt);
        tcsetattr(m_master, TCSANOW, &mt);
    }
    m_slavePath = name;
    m_stop = false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void TSimPtyServer::Stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

void TSimPtyServer::Reset() {
    std::lock_guard<std::mutex> g(m_lock);
    m_chip.Reset();
}

void TSimPtyServer::WithChip(const std::function<void(TSimBootloader &)> &f) {
    std::lock_guard<std::mutex> g(m_lock);
    f(m_chip);
}

std::string TSimPtyServer::Dump() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_chip.Dump();
}

void TSimPtyServer::serve() {
    uint8_t in[512];
    std::string out;
    while (!m_stop) {
        pollfd p{m_master, POLLIN, 0};
        const int r = poll(&p, 1, 20);
        if (r <= 0 || !(p.revents & POLLIN)) {
            if (r > 0 && (p.revents & (POLLHUP | POLLERR)))
                usleep(2000);
            continue;
        }
        const ssize_t n = ::read(m_master, in, sizeof in);
        if (n <= 0) {
            usleep(2000);
            continue;
        }
        out.clear();
        {
            std::lock_guard<std::mutex> g(m_lock);
            // The pty carries bytes whatever rate the host set: baud 0 = always heard.
            for (ssize_t i = 0; i < n; ++i)
                m_chip.Receive(in[i], 0, out);
        }
        size_t done = 0;
        while (done < out.size() && !m_stop) {
            const ssize_t w = ::write(m_master, out.data() + done, out.size() - done);
            if (w > 0)
                done += static_cast<size_t>(w);
            else if (w < 0 && errno != EAGAIN && errno != EINTR)
                break;
            else
                usleep(1000);
        }
    }
}
