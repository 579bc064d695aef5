#include "cSimPtyServer.h"

#include <termios.h>

TSimPtyServer::TSimPtyServer(const TSimChipConfig &config) : m_chip(config) {}

TSimPtyServer::~TSimPtyServer() { Stop(); }

bool TSimPtyServer::Start() {
    return m_pty.Start(B19200, [this](const uint8_t *in, size_t n) {
        std::string out;
        {
            std::lock_guard<std::mutex> g(m_lock);
            // The pty carries bytes whatever rate the host set: baud 0 = always heard.
            for (size_t i = 0; i < n; ++i)
                m_chip.Receive(in[i], 0, out);
        }
        m_pty.WriteAll(reinterpret_cast<const uint8_t *>(out.data()), out.size());
    });
}

void TSimPtyServer::Stop() { m_pty.Stop(); }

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
