/*
 * Builds the program's symbol table from the statement tree and turns it into addresses, folded
 * constants and assembler declarations. Build sets the order. It collects every declaration into
 * one flat, case-insensitive table, then decides whether each SYMBOL is a constant or an alias,
 * and fixes array sizes. It then allocates RAM, resolves variables and aliases to TRef locations,
 * evaluates constants and lays out the data EEPROM. Last, it writes the listing lines and merges
 * the occupied RAM ranges. Fold computes constant expressions in a masked width, caching results
 * on the symbols. RefOfImpl turns name, index and member expressions into locations, and aliases
 * reuse it during Resolve.
 */
#include "cSymbols.h"
#include "cRamAlloc.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velc {

// Byte width of a type. A single bit counts as 0 because scalar bits share a byte, and any other
// value falls back to 1.
int TypeBytes(TVarType t) {
    switch (t) {
    case TVarType::Bit:
        return 0;
    case TVarType::Byte:
        return 1;
    case TVarType::Word:
        return 2;
    case TVarType::Long:
        return 4;
    }
    return 1;
}

// A reference narrowed to one bit has no byte width, whatever its Type says.
int TRef::Bytes() const {
    return Bit >= 0 ? 0 : TypeBytes(Type);
}

QString TRef::Asm() const {
    // The assembler's default radix is hex: offsets from 10 on are written as such.
    if (Offset == 0)
        return Base;
    // A single digit reads the same in decimal and hex, so it needs no prefix; offset 12 becomes
    // "_X + 0xc".
    if (Offset < 10)
        return QStringLiteral("%1 + %2").arg(Base).arg(Offset);
    return QStringLiteral("%1 + 0x%2").arg(Base).arg(Offset, 0, 16);
}

namespace {

// The value gets a "0x" prefix and is zero-padded to at least `digits` hex digits: 5 gives "0x05",
// while 0x123 keeps all three digits.
QString Hex(long long v, int digits = 2) {
    return QStringLiteral("0x%1").arg(qulonglong(v), digits, 16, QLatin1Char('0'));
}

// "BIT5" / "5" -> 5; -1 otherwise.
int BitMember(const QString &m) {
    QString t = m;
    if (t.startsWith(QLatin1String("BIT")))
        t = t.mid(3);
    bool ok = false;
    const int n = t.toInt(&ok);
    // Requiring a leading digit stops a signed form such as "-1" or "BIT+5" from counting as a bit
    // number.
    return ok && !t.isEmpty() && t[0].isDigit() ? n : -1;
}

} // namespace

TSymbols::TSymbols(const TDevice &device, TDiagnostics &diag) : m_dev(device), m_diag(diag) {}

// Names are unique regardless of letter case. A duplicate is reported (201) and gives nullptr, so
// every caller checks the result. The assembler name is the name with a leading underscore; SYSTEM
// variables replace it later. The unique_ptr keeps each symbol's address fixed while m_symbols
// grows, which the raw pointers in m_index rely on.
TSymbol *TSymbols::Add(const QString &name, TSymbol::TKind kind, const TPos &pos) {
    const QString key = name.toUpper();
    if (m_index.contains(key)) {
        m_diag.Report(201, pos, {name});
        return nullptr;
    }
    auto s = std::make_unique<TSymbol>();
    s->Kind = kind;
    s->Name = name;
    s->Asm = QLatin1Char('_') + name;
    s->Pos = pos;
    TSymbol *p = s.get();
    m_symbols.push_back(std::move(s));
    m_index.insert(key, p);
    return p;
}

// Case-insensitive lookup that returns nullptr for an unknown name.
const TSymbol *TSymbols::Find(const QString &name) const {
    return m_index.value(name.toUpper(), nullptr);
}

TSymbol *TSymbols::Find(const QString &name) {
    return m_index.value(name.toUpper(), nullptr);
}

// Declares the symbol of a single statement without descending into its bodies; Collect does that.
// Stored expression pointers point into the statement tree, so the tree must outlive the table.
void TSymbols::Declare(const TStmt &s) {
    switch (s.Kind) {
    case TStmtKind::Var: {
        if (s.Alias) {
            TSymbol *a = Add(s.Name, TSymbol::TKind::Alias, s.Pos);
            if (a)
                a->AliasExpr = s.Alias.get();
            return;
        }
        TSymbol *v = Add(s.Name, TSymbol::TKind::Var, s.Pos);
        if (!v)
            return;
        // Any type name other than BIT, WORD or LONG, including an empty one, gives a Byte.
        const QString t = s.TypeName.toUpper();
        if (t == QLatin1String("BIT"))
            v->Type = TVarType::Bit;
        else if (t == QLatin1String("WORD"))
            v->Type = TVarType::Word;
        else if (t == QLatin1String("LONG")) {
            v->Type = TVarType::Long;
            // A LONG on another core is reported but still declared as Long, and m_long is set in
            // either case.
            if (m_dev.Core != TCore::Core16)
                m_diag.Report(203, s.Pos, {s.Name});
            m_long = true;
        } else
            v->Type = TVarType::Byte;
        // A non-null first argument makes an array. Its size expression is folded later in Build,
        // once all constants are declared.
        if (!s.Args.empty() && s.Args[0]) {
            v->IsArray = true;
            v->ConstExpr = s.Args[0].get(); // the size, folded once constants are known
        }
        // SYSTEM keeps the plain name as the assembler name. "BANKn" sets bank n when the digits
        // parse, so a bare "BANK" is ignored. BANKA means bank 0. A later modifier overrides an
        // earlier one.
        for (const QString &m : s.Modifiers) {
            const QString u = m.toUpper();
            if (u == QLatin1String("SYSTEM")) {
                v->System = true;
                v->Asm = s.Name;
            } else if (u.startsWith(QLatin1String("BANK")) && u != QLatin1String("BANKA")) {
                bool ok = false;
                const int b = u.mid(4).toInt(&ok);
                if (ok)
                    v->Bank = b;
            } else if (u == QLatin1String("BANKA"))
                v->Bank = 0;
        }
        return;
    }
    case TStmtKind::Con: {
        TSymbol *c = Add(s.Name, TSymbol::TKind::Const, s.Pos);
        if (c && !s.Args.empty())
            c->ConstExpr = s.Args[0].get();
        return;
    }
    case TStmtKind::Symbol: {
        if (s.Args.empty() || !s.Args[0])
            return;
        // A constant when it folds (later: constants may be declared below); else an
        // alias. Decided in Build once every name is known.
        TSymbol *c = Add(s.Name, TSymbol::TKind::Const, s.Pos);
        // Both pointers refer to the same expression. A Const that has an AliasExpr is how Build
        // recognises a SYMBOL.
        if (c) {
            c->ConstExpr = s.Args[0].get();
            c->AliasExpr = s.Args[0].get();
        }
        return;
    }
    // Only a named DATA/EEPROM declares a symbol. It is a constant without an expression, and
    // LayOutData gives it the EEPROM address as its value.
    case TStmtKind::Data:
    case TStmtKind::Eeprom: {
        if (s.Name.isEmpty())
            return;
        TSymbol *c = Add(s.Name, TSymbol::TKind::Const, s.Pos);
        if (c)
            c->DataLabel = true;
        return;
    }
    case TStmtKind::Label: {
        // A label is added only to claim its name and catch duplicates.
        TSymbol *l = Add(s.Name, TSymbol::TKind::Label, s.Pos);
        Q_UNUSED(l);
        return;
    }
    default:
        return;
    }
}

// The data EEPROM's layout in program order: a DATA/EEPROM without a location goes
// on after the bytes of the one before it.
void TSymbols::LayOutData(const TBody &body, long long &next) {
    for (const TStmtPtr &s : body) {
        if (!s)
            continue;
        if (s->Kind == TStmtKind::Data || s->Kind == TStmtKind::Eeprom) {
            long long at = next;
            // An explicit location that does not fold leaves the statement unplaced and `next`
            // unchanged.
            if (!s->Args.empty() && s->Args[0] && !ConstValue(*s->Args[0], at))
                continue; // the code generator reports it
            m_dataAt.insert(s.get(), int(at));
            // Setting Value and Evaluated directly lets Fold read the label's name as its EEPROM
            // address.
            if (TSymbol *l = s->Name.isEmpty() ? nullptr : Find(s->Name); l && l->DataLabel) {
                l->Value = at;
                l->Evaluated = true;
            }
            // Each string item adds its length and each other item adds 1 byte, or 2 if it is
            // marked as a word. For example, a DATA at 10 holding "AB", a byte and a word ends at
            // 10 + 2 + 1 + 2, so the next one starts at 15.
            long long bytes = 0;
            for (size_t i = 0; i < s->List.size(); ++i) {
                const TExpr &e = *s->List[i];
                if (e.Kind == TExprKind::String)
                    bytes += e.Text.size();
                else
                    bytes += i < s->WordItems.size() && s->WordItems[i] ? 2 : 1;
            }
            next = at + bytes;
        }
        // Nested bodies and the Else part are walked in place, so data inside blocks also takes
        // its place in program order.
        for (const TBody &b : s->Bodies)
            LayOutData(b, next);
        LayOutData(s->Else, next);
    }
}

// Declares depth-first in program order, so names inside nested bodies enter the same flat table
// and clash with outer ones.
void TSymbols::Collect(const TBody &body) {
    for (const TStmtPtr &s : body) {
        if (!s)
            continue;
        Declare(*s);
        for (const TBody &b : s->Bodies)
            Collect(b);
        Collect(s->Else);
    }
}

bool TSymbols::Fold(const TExpr &e, long long &value, int depth) {
    // The depth limit stops very deep expressions. Cycles between constants are caught separately
    // by Evaluating.
    if (depth > 64)
        return false;
    const unsigned long long mask = ValueMask();
    const int bits = ValueBits();
    switch (e.Kind) {
    // Literals are cut to the value width; with a 16-bit mask, 0x10005 becomes 5.
    case TExprKind::Number:
        value = (long long)((unsigned long long)e.Value & mask);
        return true;
    case TExprKind::Name: {
        TSymbol *s = Find(e.Text);
        // Only constants fold. A variable, alias, label or unknown name makes the whole expression
        // non-constant, without a report here.
        if (!s || s->Kind != TSymbol::TKind::Const)
            return false;
        if (s->Evaluated) {
            value = s->Value;
            return true;
        }
        if (!s->ConstExpr)
            return false;
        // A constant met again while its own expression is being folded (A = B, B = A) fails
        // instead of recursing. The flag is cleared afterwards and failures are not cached, so a
        // later call can try again.
        if (s->Evaluating)
            return false;
        s->Evaluating = true;
        long long v = 0;
        const bool ok = Fold(*s->ConstExpr, v, depth + 1);
        s->Evaluating = false;
        if (!ok)
            return false;
        s->Value = v;
        s->Evaluated = true;
        value = v;
        return true;
    }
    case TExprKind::Unary: {
        long long a = 0;
        if (e.Args.empty() || !Fold(*e.Args[0], a, depth + 1))
            return false;
        // Unary operators work on the masked unsigned value. In 16 bits, Neg of 1 gives 0xFFFF and
        // Abs treats the top bit as the sign, so 0xFFFE gives 2. Sqr is the floor square root,
        // with the loops correcting double rounding: 17 gives 4. Ncd is the highest set bit's
        // position plus one: 0x80 gives 8 and 0 gives 0. Dcd is 1 shifted by u & (bits - 1): 3
        // gives 8.
        unsigned long long u = (unsigned long long)a & mask;
        switch (e.Op) {
        case TOp::Neg:
            u = (0 - u) & mask;
            break;
        case TOp::BitNot:
            u = ~u & mask;
            break;
        case TOp::Abs:
            if (u & (1ull << (bits - 1)))
                u = (0 - u) & mask;
            break;
        case TOp::Sqr: {
            unsigned long long r = (unsigned long long)std::sqrt(double(u));
            while (r * r > u)
                --r;
            while ((r + 1) * (r + 1) <= u)
                ++r;
            u = r;
            break;
        }
        case TOp::Ncd: {
            int n = 0;
            for (int i = 0; i < bits; ++i)
                if (u & (1ull << i))
                    n = i + 1;
            u = (unsigned long long)n;
            break;
        }
        case TOp::Dcd:
            u = (1ull << (u & (unsigned long long)(bits - 1))) & mask;
            break;
        default:
            return false;
        }
        value = (long long)u;
        return true;
    }
    case TExprKind::Binary: {
        long long sa = 0, sb = 0;
        if (e.Args.size() < 2 || !Fold(*e.Args[0], sa, depth + 1) ||
            !Fold(*e.Args[1], sb, depth + 1))
            return false;
        // sa32 and sb32 read the low 32 bits as signed. They are used only when the width is not
        // 16.
        const unsigned long long a = (unsigned long long)sa & mask;
        const unsigned long long b = (unsigned long long)sb & mask;
        // A program with LONG computes with signed 32-bit values.
        const long long sa32 = (long long)(int32_t)(uint32_t)a;
        const long long sb32 = (long long)(int32_t)(uint32_t)b;
        unsigned long long r = 0;
        switch (e.Op) {
        case TOp::Add:
            r = a + b;
            break;
        case TOp::Sub:
            r = a - b;
            break;
        case TOp::Mul:
            r = a * b;
            break;
        // In 16 bits, MulHigh keeps bits 16 and up of the product, and MulMid keeps bits 8 and up
        // before the final mask. For 0x1234 * 0x100 = 0x123400, these give 0x12 and 0x1234. The
        // other width uses the signed product shifted by 32 and by 16.
        case TOp::MulHigh:
            r = bits == 16 ? (a * b) >> 16 : (unsigned long long)((sa32 * sb32) >> 32);
            break;
        case TOp::MulMid:
            r = bits == 16 ? (a * b) >> 8 : (unsigned long long)((sa32 * sb32) >> 16);
            break;
        // Dividing by zero gives all ones and Mod by zero gives the dividend, with no diagnostic.
        // In the signed width, -7 / 2 gives -3 and -7 % 2 gives -1.
        case TOp::Div:
            if (b == 0)
                r = mask;
            else if (bits == 16)
                r = a / b;
            else
                r = (unsigned long long)(sa32 / sb32); // toward zero
            break;
        case TOp::Mod:
            if (b == 0)
                r = a;
            else if (bits == 16)
                r = a % b;
            else
                r = (unsigned long long)(sa32 % sb32); // the dividend's sign
            break;
        case TOp::Shl:
            // A shift by the full width or more gives 0, which also avoids an undefined C++ shift.
            // Shr is always a logical shift.
            r = b >= (unsigned long long)bits ? 0 : a << b;
            break;
        case TOp::Shr:
            r = b >= (unsigned long long)bits ? 0 : a >> b;
            break;
        case TOp::Min:
            // In 16 bits the comparison is unsigned, so MIN(0xFFFF, 1) is 1. In the other width
            // 0xFFFFFFFF is -1 and is the minimum.
            r = bits == 16 ? std::min(a, b) : (unsigned long long)std::min(sa32, sb32);
            break;
        case TOp::Max:
            r = bits == 16 ? std::max(a, b) : (unsigned long long)std::max(sa32, sb32);
            break;
        case TOp::Dig: {
            // Digit b in decimal, counted from 0 at the ones: 1234 DIG 1 gives 3. A digit past the
            // number's length gives 0.
            unsigned long long x = a;
            for (unsigned long long i = 0; i < b && x; ++i)
                x /= 10;
            r = x % 10;
            break;
        }
        case TOp::Rev: {
            // Reverses the lowest b bits (at most the width) and drops the rest: 0b0011 REV 4
            // gives 0b1100.
            const int n = int(std::min<unsigned long long>(b, (unsigned long long)bits));
            for (int i = 0; i < n; ++i)
                if (a & (1ull << i))
                    r |= 1ull << (n - 1 - i);
            break;
        }
        case TOp::BitAnd:
            r = a & b;
            break;
        case TOp::BitOr:
            r = a | b;
            break;
        case TOp::BitXor:
            r = a ^ b;
            break;
        case TOp::BitAndNot:
            // ~b has all 64 bits set above the width; the mask at the end clears them.
            r = a & ~b;
            break;
        case TOp::BitOrNot:
            r = a | ~b;
            break;
        case TOp::BitXorNot:
            r = a ^ ~b;
            break;
        default:
            return false;
        }
        value = (long long)(r & mask);
        return true;
    }
    default:
        return false;
    }
}

// Public entry to Fold at depth 0. As a side effect, it caches the value of every constant it
// evaluates.
bool TSymbols::ConstValue(const TExpr &e, long long &value) {
    return Fold(e, value, 0);
}

bool TSymbols::Member(TRef &r, const QString &member) {
    const QString m = member.toUpper();
    // `bytes` is the size of the whole referenced object, measured before any flags change. A bit
    // array takes (Count + 7) / 8 bytes, an array takes element size times Count, and a scalar
    // takes at least 1.
    const int bytes = r.BitArray  ? (r.Count + 7) / 8
                      : r.IsArray ? TypeBytes(r.Type) * r.Count
                                  : std::max(1, r.Bytes());
    r.BitArray = false;
    // A base without a leading underscore is a device register or a SYSTEM variable, and these
    // skip the size check.
    const bool reg = r.Base.isEmpty() || !r.Base.startsWith(QLatin1Char('_'));
    if (r.Bit >= 0)
        return false; // a bit has no members
    auto within = [&](int offset, int size) { return reg || offset + size <= bytes; };
    const int bit = BitMember(m);
    // A bit member may reach past the first byte. On a WORD, BIT10 moves the offset by 1 and
    // selects bit 2. On a Byte it fails, because byte 1 lies outside the variable.
    if (bit >= 0) {
        if (!within(bit / 8, 1))
            return false;
        r.Offset += bit / 8;
        r.Bit = bit % 8;
        r.IsArray = false;
        r.Count = 1;
        return true;
    }
    int byte = -1, word = -1;
    if (m == QLatin1String("LOWBYTE") || m == QLatin1String("BYTE0"))
        byte = 0;
    else if (m == QLatin1String("HIGHBYTE") || m == QLatin1String("BYTE1"))
        byte = 1;
    else if (m == QLatin1String("BYTE2"))
        byte = 2;
    else if (m == QLatin1String("BYTE3"))
        byte = 3;
    else if (m == QLatin1String("LOWWORD") || m == QLatin1String("WORD0"))
        word = 0;
    else if (m == QLatin1String("HIGHWORD") || m == QLatin1String("WORD1"))
        word = 1;
    // Byte members narrow to a Byte at that offset. HIGHBYTE of a WORD is offset 1, BYTE3 of a
    // LONG is offset 3, and HIGHBYTE of a Byte fails.
    if (byte >= 0) {
        if (!within(byte, 1))
            return false;
        r.Offset += byte;
        r.Type = TVarType::Byte;
        r.IsArray = false;
        r.Count = 1;
        return true;
    }
    if (word >= 0) {
        // HIGHWORD needs bytes 2 and 3 to exist, so it is accepted on a LONG but not on a WORD.
        if (!within(word * 2, 2))
            return false;
        r.Offset += word * 2;
        r.Type = TVarType::Word;
        r.IsArray = false;
        r.Count = 1;
        return true;
    }
    // A named bit of a register: INTCON.GIE, STATUS.C
    if (reg && m_dev.Bits.contains(m)) {
        r.Bit = m_dev.Bits.value(m);
        r.IsArray = false;
        return true;
    }
    return false;
}

bool TSymbols::Resolve(TSymbol &s) {
    // Results are memoised. An alias chain that leads back to itself is reported once (204). The
    // inner call returns false, so the outer one ends with an invalid reference.
    if (s.Resolved)
        return s.Ref.Valid;
    if (s.Resolving) {
        m_diag.Report(204, s.Pos, {s.Name});
        s.Resolved = true;
        return false;
    }
    s.Resolving = true;
    TRef r;
    if (s.Kind == TSymbol::TKind::Var) {
        // The reference is valid only once Allocate has given an address, so this must run after
        // Allocate.
        r.Valid = s.Address >= 0;
        r.Type = s.Type;
        r.Count = s.Count;
        r.IsArray = s.IsArray;
        // A scalar bit is addressed through the shared byte's name (PBnn) and its bit position.
        if (s.Type == TVarType::Bit && !s.IsArray) {
            r.Base = s.BitByte;
            r.BaseAddress = s.Address;
            r.Bit = s.Bit;
        } else {
            r.Base = s.Asm;
            r.BaseAddress = s.Address;
            // A bit array is treated as bytes flagged BitArray, so that index i selects byte i /
            // 8, bit i % 8.
            if (s.Type == TVarType::Bit) { // a bit array: its bytes, element size as a byte
                r.Type = TVarType::Byte;
                r.BitArray = true;
            }
        }
    } else if (s.Kind == TSymbol::TKind::Alias && s.AliasExpr) {
        // Any other kind, such as a constant or a label, keeps the default invalid reference.
        r = RefOfImpl(*s.AliasExpr, true);
    }
    s.Ref = r;
    s.Resolving = false;
    s.Resolved = true;
    return r.Valid;
}

TRef TSymbols::RefOf(const TExpr &e) {
    return RefOfImpl(e, false);
}

// `report` says whether failures are reported. RefOf passes false, while alias resolution passes
// true, so a bad alias is reported where it is declared.
TRef TSymbols::RefOfImpl(const TExpr &e, bool report) {
    TRef none;
    switch (e.Kind) {
    case TExprKind::Name: {
        TSymbol *s = Find(e.Text);
        if (s && (s->Kind == TSymbol::TKind::Var || s->Kind == TSymbol::TKind::Alias)) {
            Resolve(*s);
            return s->Ref;
        }
        // A declared name of another kind is not a location, and it hides a device register with
        // the same name.
        if (s)
            return none;
        const QString up = e.Text.toUpper();
        // A register is its own base name, at its device address, with Byte width.
        if (m_dev.Registers.contains(up)) {
            TRef r;
            r.Valid = true;
            r.Base = up;
            r.BaseAddress = m_dev.Registers.value(up);
            r.Type = TVarType::Byte;
            return r;
        }
        if (report)
            m_diag.Report(200, e.Pos, {e.Text});
        return none;
    }
    case TExprKind::Index: {
        if (e.Args.size() < 2)
            return none;
        TRef r = RefOfImpl(*e.Args[0], report);
        long long i = 0;
        // A subscript must fold to a constant. Otherwise the result is invalid, with no report.
        if (!r.Valid || !ConstValue(*e.Args[1], i))
            return none;
        const bool bitArray = r.BitArray;
        // Only an indexed bit member qualifies; an indexed bit alias name gives an invalid
        // reference. Example: for a WORD W, W.BIT6[3] gives bit 0 * 8 + 6 + 3 = 9, which is offset
        // 1, bit 1. A register base is limited only to 4096 bytes' worth of bits.
        if (r.Bit >= 0 && !bitArray) {
            // B.n[i]: bit n + i of the variable, on into its following bytes.
            if (e.Args[0]->Kind != TExprKind::Member || e.Args[0]->Args.empty())
                return none;
            const TRef whole = RefOfImpl(*e.Args[0]->Args[0], false);
            const bool reg = !whole.Base.startsWith(QLatin1Char('_'));
            const int bytes = whole.BitArray  ? (whole.Count + 7) / 8
                              : whole.IsArray ? TypeBytes(whole.Type) * whole.Count
                                              : std::max(1, whole.Bytes());
            const long long bit = (r.Offset - whole.Offset) * 8LL + r.Bit + i;
            if (i < 0 || (!reg && bit >= bytes * 8LL) || bit >= 8 * 4096LL) {
                if (report)
                    m_diag.Report(205, e.Pos, {e.Args[0]->Args[0]->Text});
                return none;
            }
            r.Offset = whole.Offset + int(bit / 8);
            r.Bit = int(bit % 8);
            r.Count = 1;
            return r;
        }
        // For a bit array the limit counts bits. FLAGS declared as BIT[12] accepts FLAGS[9], which
        // is byte 1, bit 1, and rejects FLAGS[12].
        if (bitArray) {
            if (i < 0 || i >= r.Count) {
                if (report)
                    m_diag.Report(205, e.Pos, {e.Args[0]->Text});
                return none;
            }
            r.Offset += int(i / 8);
            r.Bit = int(i % 8);
        } else {
            // Only arrays are bounds-checked. An indexed scalar or register moves by whole
            // elements of its type, so PORTA[1] is the byte after PORTA.
            if (r.IsArray && (i < 0 || i >= r.Count)) {
                if (report)
                    m_diag.Report(205, e.Pos, {e.Args[0]->Text});
                return none;
            }
            r.Offset += int(i) * std::max(1, TypeBytes(r.Type));
        }
        // The result is always a single element.
        r.IsArray = false;
        r.BitArray = false;
        r.Count = 1;
        return r;
    }
    case TExprKind::Member: {
        if (e.Args.empty())
            return none;
        TRef r = RefOfImpl(*e.Args[0], report);
        if (!r.Valid)
            return none;
        // Member does the narrowing; a member that does not apply to this reference is reported
        // (206).
        if (!Member(r, e.Text)) {
            if (report)
                m_diag.Report(206, e.Pos, {e.Text});
            return none;
        }
        return r;
    }
    default:
        return none;
    }
}

// Gives -1 until Allocate has created the allocator.
int TSymbols::TakeSystem(int bytes) {
    return m_ram ? m_ram->TakeSystem(bytes) : -1;
}

int TSymbols::TakeShared(int bytes) {
    return m_ram ? m_ram->TakeShared(bytes) : -1;
}

bool TSymbols::Allocate(int systemBytes) {
    // Each call starts a new allocator. The system bytes are taken first, and their failure has no
    // source position.
    m_ram = std::make_unique<TRamAlloc>(m_dev);
    TRamAlloc &ram = *m_ram;
    if (systemBytes > 0) {
        m_systemBase = ram.TakeSystem(systemBytes);
        if (m_systemBase < 0) {
            m_diag.Report(202, QString(), 0, {QStringLiteral("the system registers")});
            return false;
        }
    }
    // Arrays first, largest first, so that they find a bank with room; then the
    // scalars from bank 0 on, widest first.
    std::vector<TSymbol *> vars;
    for (auto &s : m_symbols)
        if (s->Kind == TSymbol::TKind::Var)
            vars.push_back(s.get());
    // A scalar bit counts as 0 bytes, so scalar bits sort after every byte-wide scalar. A bit
    // array counts its bytes.
    auto bytesOf = [](const TSymbol *s) {
        if (s->Type == TVarType::Bit)
            return s->IsArray ? (s->Count + 7) / 8 : 0;
        return TypeBytes(s->Type) * s->Count;
    };
    std::stable_sort(vars.begin(), vars.end(), [&](const TSymbol *a, const TSymbol *b) {
        if (a->Bank >= 0 && b->Bank < 0)
            return true;
        if (a->IsArray != b->IsArray)
            return a->IsArray;
        return bytesOf(a) > bytesOf(b);
    });
    bool ok = true;
    // Scalar bits are packed eight to a byte, taken from any bank. nextBit starts at 8 so the
    // first bit takes a byte. Bit bytes are named PB01, PB02 and so on as they are taken, so ten
    // BIT variables fill PB01 and two bits of PB02. A bit's own BANK modifier is not used. When no
    // byte is free, nextBit stays 8 and the next bit tries again.
    int bitByte = -1, nextBit = 8, bitBytes = 0;
    for (TSymbol *v : vars) {
        if (v->Type == TVarType::Bit && !v->IsArray) {
            if (nextBit >= 8) {
                bitByte = ram.Take(1, -1);
                if (bitByte < 0) {
                    m_diag.Report(202, v->Pos, {v->Name});
                    ok = false;
                    continue;
                }
                nextBit = 0;
                ++bitBytes;
            }
            v->Address = bitByte;
            v->Bit = nextBit++;
            v->BitByte = QStringLiteral("PB%1").arg(bitBytes, 2, 10, QLatin1Char('0'));
            continue;
        }
        const int n = bytesOf(v);
        // Arrays go through TakeArray and other variables through Take. Both receive the declared
        // bank, and a failure is reported per variable (202).
        const int a = v->IsArray ? ram.TakeArray(n, v->Bank) : ram.Take(n, v->Bank);
        if (a < 0) {
            m_diag.Report(202, v->Pos, {v->Name});
            ok = false;
            continue;
        }
        v->Address = a;
    }
    return ok;
}

bool TSymbols::Build(const TProgram &program, int systemBytes) {
    // Success means no error was added during this call; earlier errors do not count.
    const int before = m_diag.ErrorCount();
    Collect(program.Statements);
    // SYMBOL: a constant when its value folds, else an alias.
    for (auto &s : m_symbols) {
        if (s->Kind == TSymbol::TKind::Const && s->AliasExpr) {
            long long v = 0;
            if (!ConstValue(*s->ConstExpr, v)) {
                s->Kind = TSymbol::TKind::Alias;
                s->ConstExpr = nullptr;
            }
        }
    }
    // Array sizes.
    for (auto &s : m_symbols) {
        if (s->Kind != TSymbol::TKind::Var || !s->IsArray)
            continue;
        long long n = 0;
        // Sizes outside 1 to 4096 are reported (207) and replaced by 1, so allocation can still go
        // on.
        if (!s->ConstExpr || !ConstValue(*s->ConstExpr, n) || n < 1 || n > 4096) {
            m_diag.Report(207, s->Pos, {s->Name});
            n = 1;
        }
        s->Count = int(n);
        s->ConstExpr = nullptr;
    }
    // Addresses must exist before Resolve can build valid references.
    if (!Allocate(systemBytes))
        return false;
    for (auto &s : m_symbols)
        if (s->Kind == TSymbol::TKind::Var || s->Kind == TSymbol::TKind::Alias)
            Resolve(*s);
    for (auto &s : m_symbols) {
        // Data labels are skipped because LayOutData, which runs next, gives them their values.
        if (s->Kind != TSymbol::TKind::Const || s->DataLabel)
            continue;
        long long v = 0;
        if (!s->ConstExpr || !ConstValue(*s->ConstExpr, v)) {
            m_diag.Report(208, s->Pos, {s->Name});
            continue;
        }
        s->Value = v;
        s->Evaluated = true;
    }
    long long dataNext = 0;
    LayOutData(program.Statements, dataNext);

    // The listing's forms, in declaration order.
    QString lastBitByte;
    // Listing lines are written in declaration order. A variable gives "_X EQU 0x20". A scalar bit
    // gives one "PB01 EQU ..." per shared byte, with the contains check stopping repeats, followed
    // by "#define _F PB01, 3".
    for (auto &s : m_symbols) {
        switch (s->Kind) {
        case TSymbol::TKind::Var:
            if (s->Address < 0)
                break;
            if (s->Type == TVarType::Bit && !s->IsArray) {
                if (!m_decls.contains(s->BitByte + QStringLiteral(" EQU ") + Hex(s->Address))) {
                    m_decls << s->BitByte + QStringLiteral(" EQU ") + Hex(s->Address);
                }
                m_decls << QStringLiteral("#define %1 %2, %3").arg(s->Asm, s->BitByte).arg(s->Bit);
            } else {
                m_decls << QStringLiteral("%1 EQU %2").arg(s->Asm, Hex(s->Address));
            }
            break;
        case TSymbol::TKind::Alias:
            if (!s->Ref.Valid)
                break;
            if (s->Ref.Offset >= 10) {
                // The debugger reads "+ n" in decimal, the assembler in hex: a far offset
                // becomes an address of its own.
                if (s->Ref.Bit >= 0) {
                    // A bit at a far offset gets a helper name: "_A?A EQU" with the byte's
                    // address, then "#define _A _A?A, bit".
                    m_decls << QStringLiteral("%1?A EQU %2").arg(s->Asm, Hex(s->Ref.Address()));
                    m_decls << QStringLiteral("#define %1 %1?A, %2").arg(s->Asm).arg(s->Ref.Bit);
                } else
                    m_decls << QStringLiteral("%1 EQU %2").arg(s->Asm, Hex(s->Ref.Address()));
                break;
            }
            // Near offsets stay symbolic through TRef::Asm, for example "#define _H _W + 1" or
            // "#define _B _W, 2".
            if (s->Ref.Bit >= 0)
                m_decls << QStringLiteral("#define %1 %2, %3")
                               .arg(s->Asm, s->Ref.Asm())
                               .arg(s->Ref.Bit);
            else
                m_decls << QStringLiteral("#define %1 %2").arg(s->Asm, s->Ref.Asm());
            break;
        case TSymbol::TKind::Const:
            // Only constants that were evaluated appear. Their values are masked, so they print as
            // non-negative hex.
            if (s->Evaluated)
                m_decls
                    << QStringLiteral("%1 EQU 0x%2").arg(s->Asm).arg(qulonglong(s->Value), 0, 16);
            break;
        default:
            break;
        }
    }
    Q_UNUSED(lastBitByte);

    // Occupied RAM, for CLEAR.
    std::vector<std::pair<int, int>> used;
    // Ranges are inclusive. A scalar bit counts as its whole byte, so bits sharing a byte give
    // equal ranges that merge.
    for (auto &s : m_symbols) {
        if (s->Kind != TSymbol::TKind::Var || s->Address < 0)
            continue;
        int n = s->Type == TVarType::Bit ? (s->IsArray ? (s->Count + 7) / 8 : 1)
                                         : TypeBytes(s->Type) * s->Count;
        used.push_back({s->Address, s->Address + n - 1});
    }
    std::sort(used.begin(), used.end());
    for (const auto &r : used) {
        // Overlapping or adjacent ranges merge only when both starts lie in the same bank, and
        // max(1, ...) guards a zero bank size. With a bank size of 0x80, 0x20–0x21 and 0x22 become
        // 0x20–0x22, while 0x7F and 0x80 stay separate.
        if (!m_used.empty() && r.first <= m_used.back().second + 1 &&
            r.first / std::max(1, m_dev.BankSize) ==
                m_used.back().first / std::max(1, m_dev.BankSize))
            m_used.back().second = std::max(m_used.back().second, r.second);
        else
            m_used.push_back(r);
    }
    return m_diag.ErrorCount() == before;
}

} // namespace velc
