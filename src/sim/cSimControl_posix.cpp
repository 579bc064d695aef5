// The control interface on POSIX: standard input and output as file descriptors.
#include "cSimControl.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace chipsim {

void ServeControlInput(const std::atomic<bool> &quit,
                       const std::function<std::string(const std::string &)> &answer,
                       const std::function<void(const std::string &)> &reply) {
    // Holds the bytes read but not yet ended by a newline, so a command split over two reads is
    // joined here before it is answered.
    std::string line;
    while (!quit) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // The 100 ms time-out means quit is checked at least that often even when no input
        // arrives. Time-outs and poll errors both just loop.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // control input closed: whoever started us is gone
        line.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = line.find('\n')) != std::string::npos) {
            std::string cmd = line.substr(0, nl);
            line.erase(0, nl + 1);
            // Strips trailing CR and blanks, so "dump x\r\n" from a CRLF sender becomes "dump x".
            // Leading blanks stay.
            while (!cmd.empty() && (cmd.back() == '\r' || cmd.back() == ' '))
                cmd.pop_back();
            if (!cmd.empty())
                reply(answer(cmd));
        }
    }
}

void DrainControlInput(const std::atomic<bool> &quit) {
    char buf[64];
    while (!quit) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // control input closed: whoever started us is gone
    }
}

int DivertStandardOutput() {
    // Flushes first so that text still buffered for the original standard output goes there, and
    // not to standard error after the redirect.
    std::fflush(stdout);
    const int kept = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return kept;
}

bool WriteToHandle(int handle, const std::string &bytes) {
    // One write call only: a short write counts as failure and is not retried.
    return handle >= 0 && ::write(handle, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

} // namespace chipsim
