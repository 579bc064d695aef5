/*
 * Builds assembler text for the 14-bit core and also holds the TTargetCore defaults that the other
 * cores override. MakeTargetCore picks the subclass from the device's core. Each core reads the
 * device tables through m_dev to decide whether an address needs a bank switch.
 */
#include "cCore14.h"
#include "cCore14E.h"
#include "cCore16.h"

namespace velc {

// The address argument is ignored here; an empty dest gives "\tclrf X", and a dest of W gives
// "\tmovf X, W".
QString TTargetCore::Op(const QString &mnemonic, const QString &operand, int,
                        const QString &dest) const {
    if (dest.isEmpty())
        return QStringLiteral("\t%1 %2").arg(mnemonic, operand);
    return QStringLiteral("\t%1 %2, %3").arg(mnemonic, operand, dest);
}

QString TTargetCore::BitOp(const QString &mnemonic, const QString &operand, int,
                           const QString &bit) const {
    return QStringLiteral("\t%1 %2, %3").arg(mnemonic, operand, bit);
}

QStringList TTargetCore::PageSel(const QString &label) const {
    if (!MultiPage())
        return {};
    return {QStringLiteral("\tpagesel %1").arg(label)};
}

// Both the address and the range ends are masked, so with mask 0x7F, 0xF0 matches a shared range
// 0x70-0x7F the same way 0x70 does; one check covers every bank's mirror.
bool TTargetCore::InShared(int address, int mask) const {
    for (const TRange &r : m_dev.Shared)
        if ((address & mask) >= (r.Start & mask) && (address & mask) <= (r.End & mask))
            return true;
    return false;
}

std::unique_ptr<TTargetCore> MakeTargetCore(const TDevice &device) {
    switch (device.Core) {
    case TCore::Core14:
        return std::make_unique<TCore14>(device);
    case TCore::Core14E:
        return std::make_unique<TCore14E>(device);
    case TCore::Core16:
        return std::make_unique<TCore16>(device);
    }
    return nullptr;
}

// ---------------------------------------------------------------- 14-bit

bool TCore14::Unbanked(int address) const {
    if (address < 0)
        return false;
    // INDF, PCL, STATUS, FSR, PCLATH, INTCON are mirrored in every bank.
    const int off = address & 0x7F;
    if (off == 0x00 || off == 0x02 || off == 0x03 || off == 0x04 || off == 0x0A || off == 0x0B)
        return true;
    return InShared(address, 0x7F);
}

// Emits only the RP bits that differ; a negative from means the bank is unknown, so both bits are
// written. Bank 1 to bank 2 gives bcf RP0 then bsf RP1, and 2 to 2 gives nothing.
QStringList TCore14::SelectBank(int from, int to) const {
    QStringList l;
    for (int bit = 0; bit < 2; ++bit) {
        const int want = (to >> bit) & 1;
        if (from >= 0 && ((from >> bit) & 1) == want)
            continue;
        l << QStringLiteral("\t%1 STATUS, %2")
                 .arg(want ? QLatin1String("bsf") : QLatin1String("bcf"),
                      bit ? QLatin1String("RP1") : QLatin1String("RP0"));
    }
    return l;
}

// IRP is taken from bit 0 of the high byte, which is how indirect access reaches banks 2 and 3.
QStringList TCore14::LoadFsr(const QString &lo, const QString &hi) const {
    return {QStringLiteral("\tmovf %1, W").arg(lo), QStringLiteral("\tmovwf FSR"),
            QStringLiteral("\tbcf STATUS, IRP"), QStringLiteral("\tbtfsc %1, 0").arg(hi),
            QStringLiteral("\tbsf STATUS, IRP")};
}

// Address 0x1A0 gives movlw 0xa0, movwf FSR, bsf STATUS, IRP.
QStringList TCore14::LoadFsrLiteral(int address) const {
    return {QStringLiteral("\tmovlw 0x%1").arg(address & 0xFF, 2, 16, QLatin1Char('0')),
            QStringLiteral("\tmovwf FSR"),
            QStringLiteral("\t%1 STATUS, IRP")
                .arg((address & 0x100) ? QLatin1String("bsf") : QLatin1String("bcf"))};
}

} // namespace velc
