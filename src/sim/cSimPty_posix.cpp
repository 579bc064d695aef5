/*
 * Implements TSimPty on POSIX: a raw pseudo-terminal pair whose master a worker thread polls and
 * passes to the handler. Rates are mapped through kRates in both directions. Start accepts only a
 * rate listed there, and HostBaud maps the slave's current output speed back through the same
 * table, giving 0 for any other. WriteAll retries while the queue is full, while WriteNow writes
 * once and only when poll reports room. PromptThread and DemoteThread switch the calling thread
 * between SCHED_FIFO and ordinary scheduling.
 */
#include "cSimPty.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace chipsim {

namespace {
// The termios rates a host may set on the slave.
const struct {
    speed_t code;
    unsigned baud;
} kRates[] = {{B50, 50},         {B300, 300},       {B600, 600},       {B1200, 1200},
              {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
              {B38400, 38400},   {B57600, 57600},   {B115200, 115200}, {B230400, 230400},
              {B460800, 460800}, {B500000, 500000}, {B921600, 921600}, {B1000000, 1000000}};
} // namespace

bool TSimPty::Start(unsigned baud, THandler handler) {
    if (m_master >= 0)
        return false;
    speed_t speed = B0;
    // Linear search of the table: 19200 yields B19200, while 20000 leaves B0 and Start fails
    // before opening anything.
    for (const auto &r : kRates)
        if (r.baud == baud)
            speed = r.code;
    if (speed == B0)
        return false;
    char name[256] = {0};
    termios tio{};
    cfmakeraw(&tio);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (openpty(&m_master, &m_slave, name, &tio, nullptr) != 0)
        return false;
    // Close-on-exec keeps both descriptors out of programs started with exec.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    termios mt{};
    if (tcgetattr(m_master, &mt) == 0) {
        cfmakeraw(&mt);
        tcsetattr(m_master, TCSANOW, &mt);
    }
    m_slavePath = name;
    m_handler = std::move(handler);
    m_stop = false;
    // The thread captures this, so the object must not move until Stop has joined it. The
    // destructor calls Stop.
    m_thread = std::thread([this] { serve(); });
    return true;
}

unsigned TSimPty::HostBaud() const {
    // The master reads back the settings the host made on the slave.
    termios tio{};
    if (m_master < 0 || tcgetattr(m_master, &tio) != 0)
        return 0;
    const speed_t s = cfgetospeed(&tio);
    for (const auto &r : kRates)
        if (r.code == s)
            return r.baud;
    return 0;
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

bool TSimPty::WriteAll(const uint8_t *data, size_t len) {
    size_t done = 0;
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

size_t TSimPty::WriteNow(const uint8_t *data, size_t len) {
    pollfd p{m_master, POLLOUT, 0};
    // A zero time-out poll: when the queue is full this returns 0 at once instead of blocking.
    if (m_master < 0 || poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT))
        return 0;
    const ssize_t w = ::write(m_master, data, len);
    return w > 0 ? size_t(w) : 0;
}

bool TSimPty::PromptThread() {
    // Timer slack of 1 ns makes sleeps end as close to their due time as the kernel allows. It is
    // set even when the priority change below is refused.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    sched_param sp{};
    // The lowest FIFO priority is enough to run ahead of every ordinary thread without outranking
    // other real-time threads.
    sp.sched_priority = sched_get_priority_min(SCHED_FIFO);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0;
}

void TSimPty::DemoteThread() {
    sched_param sp{};
    sp.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &sp);
}

void TSimPty::serve() {
    // Requested here, on the serving thread itself, because the scheduling calls act on the
    // calling thread.
    if (m_prompt)
        m_prompted = PromptThread();
    uint8_t in[512];
    while (!m_stop) {
        pollfd p{m_master, POLLIN, 0};
        const int r = poll(&p, 1, 20);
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

} // namespace chipsim
