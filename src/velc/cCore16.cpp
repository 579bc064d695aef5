/*
 * Builds assembler text for PIC18. Every file register operation carries ACCESS or BANKED, chosen
 * by Unbanked from the device's access SFR start and shared ranges. movlb reaches the other banks,
 * and FSR0 is loaded with movff or lfsr.
 */
#include "cCore16.h"

namespace velc {

// ---------------------------------------------------------------- PIC18

bool TCore16::Unbanked(int address) const {
    // Unlike the 14-bit cores, a negative address counts as unbanked, so it gets ACCESS. An
    // AccessSfrStart of 0 or less turns off the SFR test.
    if (address < 0)
        return true;
    if (address >= m_dev.AccessSfrStart && m_dev.AccessSfrStart > 0)
        return true;
    for (const TRange &r : m_dev.Shared)
        if (address >= r.Start && address <= r.End)
            return true;
    return false;
}

QStringList TCore16::SelectBank(int from, int to) const {
    if (from == to)
        return {};
    return {QStringLiteral("\tmovlb 0x%1").arg(to, 0, 16)};
}

// With no dest, a banked address gives "\tclrf X, BANKED"; with dest W, access RAM gives "\tmovf
// X, W, ACCESS".
QString TCore16::Op(const QString &mnemonic, const QString &operand, int address,
                    const QString &dest) const {
    const QLatin1String a(Unbanked(address) ? "ACCESS" : "BANKED");
    if (dest.isEmpty())
        return QStringLiteral("\t%1 %2, %3").arg(mnemonic, operand, a);
    return QStringLiteral("\t%1 %2, %3, %4").arg(mnemonic, operand, dest, a);
}

QString TCore16::BitOp(const QString &mnemonic, const QString &operand, int address,
                       const QString &bit) const {
    const QLatin1String a(Unbanked(address) ? "ACCESS" : "BANKED");
    return QStringLiteral("\t%1 %2, %3, %4").arg(mnemonic, operand, bit, a);
}

QStringList TCore16::LoadFsr(const QString &lo, const QString &hi) const {
    return {QStringLiteral("\tmovff %1, FSR0L").arg(lo),
            QStringLiteral("\tmovff %1, FSR0H").arg(hi)};
}

QStringList TCore16::LoadFsrLiteral(int address) const {
    // The value is padded to three hex digits: 0x5 gives "lfsr 0, 0x005".
    return {QStringLiteral("\tlfsr 0, 0x%1").arg(address, 3, 16, QLatin1Char('0'))};
}

QString TCore16::OutputRegister(const QString &port) const {
    if (port.startsWith(QLatin1String("PORT"))) {
        const QString lat = QStringLiteral("LAT") + port.mid(4);
        if (m_dev.Registers.contains(lat))
            return lat;
    }
    return port;
}

} // namespace velc
