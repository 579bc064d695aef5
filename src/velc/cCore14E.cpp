/*
 * Builds assembler text for the enhanced 14-bit core: one movlb selects the bank, and FSR0 takes a
 * full address in two bytes.
 */
#include "cCore14E.h"

namespace velc {

// ---------------------------------------------------------------- enhanced 14-bit

bool TCore14E::Unbanked(int address) const {
    if (address < 0)
        return false;
    const int off = address & 0x7F;
    return off < 0x0C || InShared(address, 0x7F);
}

// A negative (unknown) from never equals to, so movlb is always emitted; bank 10 gives "movlb
// 0xa".
QStringList TCore14E::SelectBank(int from, int to) const {
    if (from == to)
        return {};
    return {QStringLiteral("\tmovlb 0x%1").arg(to, 0, 16)};
}

QStringList TCore14E::LoadFsr(const QString &lo, const QString &hi) const {
    return {QStringLiteral("\tmovf %1, W").arg(lo), QStringLiteral("\tmovwf FSR0L"),
            QStringLiteral("\tmovf %1, W").arg(hi), QStringLiteral("\tmovwf FSR0H")};
}

QStringList TCore14E::LoadFsrLiteral(int address) const {
    return {QStringLiteral("\tmovlw 0x%1").arg(address & 0xFF, 2, 16, QLatin1Char('0')),
            QStringLiteral("\tmovwf FSR0L"),
            QStringLiteral("\tmovlw 0x%1").arg((address >> 8) & 0xFF, 2, 16, QLatin1Char('0')),
            QStringLiteral("\tmovwf FSR0H")};
}

// PORTB becomes LATB only when the device lists LATB.
QString TCore14E::OutputRegister(const QString &port) const {
    if (port.startsWith(QLatin1String("PORT"))) {
        const QString lat = QStringLiteral("LAT") + port.mid(4);
        if (m_dev.Registers.contains(lat))
            return lat;
    }
    return port;
}

} // namespace velc
