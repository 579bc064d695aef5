#pragma once
// DEFINE values: the program's DEFINE statements by name, and their numbers read in
// every radix the dialect writes: 24h / 24H, $24, %00100100, 0x24, decimal.
#include "cAst.h"
#include "cDiagnostics.h"
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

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

// What velc does with a DEFINE name the dialect knows.
enum class TDefineUse {
    Read,     // a statement or the build reads it
    NoEffect, // accepted on purpose: it changes nothing velc builds (Why says why)
    Refused,  // velc does not follow it: an error unless its value is Harmless
};

struct TKnownDefine {
    const char *Name; // upper case; "#" stands for a channel number (CCP#_REG)
    TDefineUse Use;
    const char *Why;                // what reads it, or why it is accepted or refused
    const char *Harmless = nullptr; // Refused: the value that asks for nothing different
};

// Every DEFINE name velc knows, in one table.
const std::vector<TKnownDefine> &KnownDefines();
const TKnownDefine *FindKnownDefine(const QString &name);

// The known names closest to a name velc does not know: those at the smallest edit
// distance (letters inserted, deleted, replaced or two neighbours swapped), if it is
// 2 or less; empty when none is that close.
QStringList CloseDefineNames(const QString &name);

// Reports every DEFINE of the program velc does not know (a warning: it has no
// effect, with the close names as a suggestion) and every one it refuses (an error).
void CheckDefineNames(const TProgram &program, TDiagnostics &diag);

} // namespace velc
