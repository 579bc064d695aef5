/*
 * Emits PIC assembly lines that burn an exact number of instruction cycles through the counters
 * V?D1 and V?D0. Emit spends most of the count in a two-level decfsz loop, the remainder in a
 * one-level loop, and the last zero to three cycles in nops. Labels are the prefix plus a
 * per-instance counter, so one instance never repeats a label.
 */
#include "cExactDelay.h"
#include "cAsmText.h"

#include <algorithm>
#include <utility>

namespace velc {

TExactDelay::TExactDelay(QStringList &out, bool pic18, QString prefix)
    : m_out(out), m_pic18(pic18), m_prefix(std::move(prefix)) {}

void TExactDelay::Emit(long long n) {
    // Two nested loops of 1 + m * (3 * 255 + 4) cycles.
    while (n > 772) {
        // Above 772 the one-level loop (at most 769 cycles) plus three nops cannot cover n.
        // Example: n = 1000 gives m = 1, which spends 770 cycles. That leaves 230, which the
        // single loop covers with k = 76 (229 cycles) plus one nop.
        const long long m = std::min<long long>(255, (n - 1) / 769);
        const QString outer = Label(), inner = Label();
        Op(QStringLiteral("movlw"), Hex2(m));
        Op(QStringLiteral("movwf"), QStringLiteral("V?D1"));
        m_out << outer;
        Op(QStringLiteral("movlw"), Hex2(255));
        Op(QStringLiteral("movwf"), QStringLiteral("V?D0"));
        m_out << inner;
        Op(QStringLiteral("decfsz"), QStringLiteral("V?D0,f"));
        Jump(inner);
        Op(QStringLiteral("decfsz"), QStringLiteral("V?D1,f"));
        Jump(outer);
        n -= 1 + m * 769;
    }
    // One loop of 3k + 1 cycles (k = 256 written as 0).
    if (n >= 4) {
        const long long k = std::min<long long>(256, (n - 1) / 3);
        const QString loop = Label();
        Op(QStringLiteral("movlw"), Hex2(k));
        Op(QStringLiteral("movwf"), QStringLiteral("V?D0"));
        m_out << loop;
        Op(QStringLiteral("decfsz"), QStringLiteral("V?D0,f"));
        Jump(loop);
        n -= 3 * k + 1;
    }
    for (; n > 0; --n)
        Op(QStringLiteral("nop"), QString());
}

QString TExactDelay::Label() {
    return QStringLiteral("%1D%2").arg(m_prefix).arg(m_next++);
}

void TExactDelay::Op(const QString &mnemonic, const QString &args) {
    m_out << (args.isEmpty() ? QStringLiteral("\t") + mnemonic
                             : QStringLiteral("\t%1 %2").arg(mnemonic, args));
}

void TExactDelay::Jump(const QString &label) {
    Op(m_pic18 ? QStringLiteral("bra") : QStringLiteral("goto"), label);
}

} // namespace velc
