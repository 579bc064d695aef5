#include "cSimControl.h"

#include <cstdio>
#include <fstream>
#include <poll.h>
#include <unistd.h>

void ServeControlInput(const std::atomic<bool> &quit,
                       const std::function<std::string(const std::string &)> &answer,
                       const std::function<void(const std::string &)> &reply) {
    std::string line;
    bool inputOpen = true;
    while (!quit) {
        if (!inputOpen) {
            usleep(50000); // control input closed: serve until a signal
            continue;
        }
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            inputOpen = false;
            continue;
        }
        line.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = line.find('\n')) != std::string::npos) {
            std::string cmd = line.substr(0, nl);
            line.erase(0, nl + 1);
            while (!cmd.empty() && (cmd.back() == '\r' || cmd.back() == ' '))
                cmd.pop_back();
            if (!cmd.empty())
                reply(answer(cmd));
        }
    }
}

bool WriteFileAtomic(const std::string &file, const std::string &text) {
    const std::string tmp = file + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f)
            return false;
        f << text;
        if (!f.flush())
            return false;
    }
    return std::rename(tmp.c_str(), file.c_str()) == 0;
}
