#pragma once
// DEFINE values: the program's DEFINE statements by name, and their numbers read in
// every radix the dialect writes: 24h / 24H, $24, %00100100, 0x24, decimal.
#include "cAst.h"
#include <QMap>
#include <QString>

namespace velc {

// Reads a DEFINE value as a number. Leading/trailing blanks and a trailing comment
// are ignored; anything else that is not one whole number in one radix is false.
bool ParseDefineNumber(const QString &text, long long &value);

// The program's DEFINEs, name (upper case) -> the statement (the last one wins, as
// each DEFINE replaces an earlier one of the same name).
class TDefines {
public:
    void Collect(const TProgram &program);
    bool Has(const QString &name) const { return m_map.contains(name.toUpper()); }
    const TStmt *Find(const QString &name) const { return m_map.value(name.toUpper()); }
    QString Text(const QString &name) const;
    // The number of a DEFINE; false (and `value` untouched) when absent. A DEFINE that
    // is present but not a number reports through `bad` = true.
    bool Number(const QString &name, long long &value, bool *bad = nullptr) const;

private:
    void Walk(const TBody &body);
    QMap<QString, const TStmt *> m_map;
};

} // namespace velc
