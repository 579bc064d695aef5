/*
 * The signal handler writes each signal's number as one byte into a process-wide pipe. A socket
 * notifier on the pipe's read end drains it on the event loop and hands the latest signal to
 * deliver(). The pipe is made once and kept for later instances. Each instance installs the SIGINT
 * and SIGTERM handlers and saves the previous ones for its destructor to restore.
 */
#include "cInterruptWatch.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vxloader {

namespace {
int g_pipe[2] = {-1, -1};

// errno is saved and restored because write may change it under the interrupted code.
void onSignal(int sig) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    if (g_pipe[1] >= 0) {
        // Async-signal-safe; a full pipe already holds a pending interruption.
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
    }
    errno = saved;
}
} // namespace

struct TInterruptWatch::THook {
    QSocketNotifier *notifier = nullptr; // owned by the watch
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
};

TInterruptWatch::TInterruptWatch(QObject *parent)
    : QObject(parent), m_hook(std::make_unique<THook>()) {
    // Non-blocking ends keep the handler from stalling and let the drain loop stop when empty.
    // Close-on-exec keeps the pipe out of child processes.
    if (g_pipe[0] < 0 && ::pipe(g_pipe) == 0) {
        for (int fd : g_pipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (g_pipe[0] >= 0) {
        m_hook->notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(m_hook->notifier, &QSocketNotifier::activated, this, [this] {
            unsigned char buf[16];
            ssize_t n = 0;
            int sig = 0;
            // Reads until empty; only the last byte counts, so several presses become one
            // delivery.
            while ((n = ::read(g_pipe[0], buf, sizeof buf)) > 0)
                sig = buf[n - 1];
            deliver(sig);
        });
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets blocking calls cut by the signal resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &m_hook->oldInt);
    sigaction(SIGTERM, &sa, &m_hook->oldTerm);
}

TInterruptWatch::~TInterruptWatch() {
    sigaction(SIGINT, &m_hook->oldInt, nullptr);
    sigaction(SIGTERM, &m_hook->oldTerm, nullptr);
}

} // namespace vxloader
