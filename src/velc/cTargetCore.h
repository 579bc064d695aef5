#pragma once
// One interface over the three PIC cores velc generates code for: how a file
// register operand is written, how a bank or page is selected, how indirect
// addressing reaches RAM. The code generator (cCodeGen.cpp) speaks only to it.
#include "cDevice.h"
#include <QString>
#include <QStringList>
#include <memory>

namespace velc {

class TTargetCore {
public:
    explicit TTargetCore(const TDevice &device) : m_dev(device) {}
    virtual ~TTargetCore() = default;

    const TDevice &Device() const { return m_dev; }
    // True when the register at `address` is reached from every bank (core SFRs,
    // shared RAM, access RAM).
    virtual bool Unbanked(int address) const = 0;
    int BankOf(int address) const { return m_dev.BankSize > 0 ? address / m_dev.BankSize : 0; }
    // Lines selecting bank `to` when `from` is selected (-1: not known).
    virtual QStringList SelectBank(int from, int to) const = 0;
    // A file register instruction: "\tmovf _X, W" (PIC18: "\tmovf _X, W, BANKED").
    virtual QString Op(const QString &mnemonic, const QString &operand, int address,
                       const QString &dest) const;
    // A bit instruction: "\tbsf PORTB, 3" (PIC18 with the access bit).
    virtual QString BitOp(const QString &mnemonic, const QString &operand, int address,
                          const QString &bit) const;
    // Rotate left/right through carry.
    virtual QString Rlc() const { return QStringLiteral("rlf"); }
    virtual QString Rrc() const { return QStringLiteral("rrf"); }
    // addwfc / subwfb exist.
    virtual bool HasCarryOps() const { return false; }
    // Points the indirect register at the address held in the system registers lo:hi
    // (bank 0 selected).
    virtual QStringList LoadFsr(const QString &lo, const QString &hi) const = 0;
    virtual QStringList LoadFsrLiteral(int address) const = 0;
    virtual QString Indf() const = 0;
    virtual QString FsrLow() const = 0;
    // Page selection before a goto/call to `label` (none on PIC18 or a one-page part).
    virtual QStringList PageSel(const QString &label) const;
    bool MultiPage() const { return m_dev.PageSize > 0 && m_dev.CodeEnd >= m_dev.PageSize; }
    // The register an output pin is written through: LATx where the part has it
    // (enhanced and PIC18), else the port itself.
    virtual QString OutputRegister(const QString &port) const { return port; }
    // The interrupt vector's address.
    virtual int InterruptVector() const { return 4; }

protected:
    bool InShared(int address, int mask) const;
    const TDevice &m_dev;
};

std::unique_ptr<TTargetCore> MakeTargetCore(const TDevice &device);

} // namespace velc
