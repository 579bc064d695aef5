#include "cSimLinkPort.h"

bool TSimLinkPort::Open(const QString &, int baud) {
    if (m_open || failOpen)
        return false;
    m_open = true;
    m_baud = baud;
    ++m_opens;
    m_rx.clear();
    return true;
}

bool TSimLinkPort::WriteByte(uint8_t b) {
    if (!m_open)
        return false;
    ++m_toChip;
    if (m_dtr)
        return true; // held in reset: nobody listens
    m_scratch.clear();
    m_chip.Receive(b, m_baud, m_scratch);
    for (char c : m_scratch)
        m_rx.push_back(static_cast<uint8_t>(c));
    m_fromChip += static_cast<long long>(m_scratch.size());
    return true;
}

bool TSimLinkPort::ReadByteNow(uint8_t &b) {
    if (!m_open || m_rx.empty())
        return false;
    b = m_rx.front();
    m_rx.pop_front();
    return true;
}

bool TSimLinkPort::ReadByte(uint8_t &b, int) {
    if (ReadByteNow(b))
        return true;
    // The chip answers synchronously: what is not here now will never come.
    if (onIdle)
        onIdle();
    return ReadByteNow(b);
}

bool TSimLinkPort::SetDTR(bool on) {
    if (!m_open)
        return false;
    if (m_dtr && !on)
        m_chip.Reset(); // releasing the reset line starts the bootloader
    m_dtr = on;
    return true;
}
