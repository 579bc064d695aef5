#pragma once
// The PIC18 core: access RAM and access SFRs without BSR, movlb for the others,
// the access/banked bit on every file register instruction, FSR0 through lfsr,
// rlcf/rrcf, addwfc/subwfb, LATx for output pins; no code pages.
#include "cTargetCore.h"

namespace velc {

class TCore16 : public TTargetCore {
public:
    using TTargetCore::TTargetCore;
    bool Unbanked(int address) const override;
    QStringList SelectBank(int from, int to) const override;
    QString Op(const QString &mnemonic, const QString &operand, int address,
               const QString &dest) const override;
    QString BitOp(const QString &mnemonic, const QString &operand, int address,
                  const QString &bit) const override;
    QString Rlc() const override { return QStringLiteral("rlcf"); }
    QString Rrc() const override { return QStringLiteral("rrcf"); }
    bool HasCarryOps() const override { return true; }
    QStringList LoadFsr(const QString &lo, const QString &hi) const override;
    QStringList LoadFsrLiteral(int address) const override;
    QString Indf() const override { return QStringLiteral("INDF0"); }
    QString FsrLow() const override { return QStringLiteral("FSR0L"); }
    QStringList PageSel(const QString &) const override { return {}; }
    QString OutputRegister(const QString &port) const override;
    int InterruptVector() const override { return 8; }
};

} // namespace velc
