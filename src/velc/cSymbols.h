#pragma once
// The symbol pass: every declared name of a program (variables, aliases, constants,
// labels) before code generation, so forward references work; device registers and
// their bits as the part's header names them; RAM places (through cRamAlloc) and
// the declaration lines the listing shows in the forms the debugger reads.
#include "cAst.h"
#include "cDevice.h"
#include "cDiagnostics.h"
#include "cRamAlloc.h"
#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

namespace velc {

enum class TVarType { Bit, Byte, Word, Long };
int TypeBytes(TVarType t); // 0 for Bit

// What a name (with its modifiers and constant index) finally designates: bytes
// or one bit at a RAM/SFR address.
struct TRef {
    bool Valid = false;
    QString Base; // assembler name of the base: "_X", "PORTB", "PB01", "X" (SYSTEM)
    int BaseAddress = -1;
    int Offset = 0; // bytes from the base
    int Bit = -1;   // >= 0: one bit
    TVarType Type = TVarType::Byte;
    int Count = 1; // array elements (an alias of a whole array keeps them)
    bool IsArray = false;
    bool BitArray = false; // a BIT array: Count bits packed eight to a byte, bit 0 first
    int Address() const { return BaseAddress + Offset; }
    int Bytes() const; // bytes of one element (0 for a bit)
    // "_X", "_X + 1"
    QString Asm() const;
};

struct TSymbol {
    enum class TKind { Var, Alias, Const, Label, Register };
    TKind Kind = TKind::Var;
    QString Name; // as declared
    QString Asm;  // "_Name", "Name" (SYSTEM), "PORTB"
    TPos Pos;
    // Var
    TVarType Type = TVarType::Byte;
    int Count = 1; // array elements
    bool IsArray = false;
    int Bank = -1; // BANKn
    bool System = false;
    int Address = -1; // bit variables: their PB byte
    int Bit = -1;     // bit variables: the bit in their PB byte
    QString BitByte;  // "PB01"
    // Alias
    const TExpr *AliasExpr = nullptr;
    TRef Ref; // resolved (alias, var, register)
    bool Resolving = false;
    bool Resolved = false;
    // Const
    const TExpr *ConstExpr = nullptr;
    long long Value = 0;
    bool Evaluating = false;
    bool Evaluated = false;
    bool DataLabel = false; // "name DATA ...": the location of its first byte
};

class TSymbols {
public:
    // `valueBits`: 16, or 32 on PIC18 in a program with LONG (constant folding wraps
    // there as the code does).
    TSymbols(const TDevice &device, TDiagnostics &diag);

    // Collects the declarations and labels, allocates RAM (system block of
    // `systemBytes` bytes first, in bank 0 / access RAM) and resolves aliases and
    // constants. False when an error was reported.
    bool Build(const TProgram &program, int systemBytes);

    bool UsesLong() const { return m_long; }
    int ValueBits() const { return m_long ? 32 : 16; }
    unsigned long long ValueMask() const { return m_long ? 0xFFFFFFFFull : 0xFFFFull; }

    const TSymbol *Find(const QString &name) const;
    TSymbol *Find(const QString &name);
    // The register or variable place a name/member/constant index expression
    // designates (no message when it is none).
    TRef RefOf(const TExpr &e);
    // Constant value; false when not constant. Reports nothing.
    bool ConstValue(const TExpr &e, long long &value);

    int SystemBase() const { return m_systemBase; }
    // More system RAM after the program's variables are placed (bank 0 / access
    // RAM); -1 when there is none left.
    int TakeSystem(int bytes);
    // RAM every bank reaches (shared / access RAM); -1 when there is none left.
    int TakeShared(int bytes);
    // The declaration lines: user variables, bit bytes, aliases, constants.
    const QStringList &Declarations() const { return m_decls; }
    // RAM ranges the program's variables occupy (for CLEAR), in address order.
    const std::vector<std::pair<int, int>> &UsedRanges() const { return m_used; }
    const std::vector<std::unique_ptr<TSymbol>> &All() const { return m_symbols; }
    const TDevice &Device() const { return m_dev; }
    // Where a DATA/EEPROM statement's first byte goes (its @location, else the end of
    // the statement before it in the program); -1 when its location is no constant.
    int DataLocation(const TStmt &s) const { return m_dataAt.value(&s, -1); }

private:
    void Collect(const TBody &body);
    void Declare(const TStmt &s);
    TSymbol *Add(const QString &name, TSymbol::TKind kind, const TPos &pos);
    bool Allocate(int systemBytes);
    void ResolveAll();
    bool Resolve(TSymbol &s);
    TRef RefOfImpl(const TExpr &e, bool report);
    bool Member(TRef &r, const QString &member);
    bool Fold(const TExpr &e, long long &value, int depth);
    void LayOutData(const TBody &body, long long &next);

    const TDevice &m_dev;
    TDiagnostics &m_diag;
    std::vector<std::unique_ptr<TSymbol>> m_symbols;
    QHash<QString, TSymbol *> m_index; // upper-case name
    QStringList m_decls;
    std::vector<std::pair<int, int>> m_used;
    int m_systemBase = -1;
    bool m_long = false;
    std::unique_ptr<TRamAlloc> m_ram;
    QHash<const TStmt *, int> m_dataAt;
};

} // namespace velc
