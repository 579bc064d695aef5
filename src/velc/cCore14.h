#pragma once
// The mid-range 14-bit core (16F628A, 16F877A ...): banks through STATUS RP0/RP1,
// indirect addressing through FSR/INDF with IRP for banks 2 and 3, pages through
// PCLATH.
#include "cTargetCore.h"

namespace velc {

class TCore14 : public TTargetCore {
public:
    using TTargetCore::TTargetCore;
    bool Unbanked(int address) const override;
    QStringList SelectBank(int from, int to) const override;
    QStringList LoadFsr(const QString &lo, const QString &hi) const override;
    QStringList LoadFsrLiteral(int address) const override;
    QString Indf() const override { return QStringLiteral("INDF"); }
    QString FsrLow() const override { return QStringLiteral("FSR"); }
};

} // namespace velc
