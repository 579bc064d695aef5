#pragma once
// The enhanced mid-range core (16F1xxx): movlb/movlp, addwfc/subwfb, FSR0 reaching
// every bank with a 16-bit address, LATx for output pins.
#include "cTargetCore.h"

namespace velc {

class TCore14E : public TTargetCore {
public:
    using TTargetCore::TTargetCore;
    bool Unbanked(int address) const override;
    QStringList SelectBank(int from, int to) const override;
    bool HasCarryOps() const override { return true; }
    QStringList LoadFsr(const QString &lo, const QString &hi) const override;
    QStringList LoadFsrLiteral(int address) const override;
    QString Indf() const override { return QStringLiteral("INDF0"); }
    QString FsrLow() const override { return QStringLiteral("FSR0L"); }
    QString OutputRegister(const QString &port) const override;
};

} // namespace velc
