#pragma once
// Straight-line code of exactly n cycles for the send routines of the bit-banged
// statements (SEROUT, SHIFTOUT ...), through the delay counters V?D0 and V?D1.
// The cycle counts are the same on every core: a taken decfsz skips one word.
#include <QString>
#include <QStringList>

namespace velc {

class TExactDelay {
public:
    // out: where the lines go; prefix: makes the loops' labels unique.
    TExactDelay(QStringList &out, bool pic18, QString prefix);

    void Emit(long long cycles);

private:
    QString Label();
    void Op(const QString &mnemonic, const QString &args);
    void Jump(const QString &label);

    QStringList &m_out;
    bool m_pic18;
    QString m_prefix;
    int m_next = 0;
};

} // namespace velc
