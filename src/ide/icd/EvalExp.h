#pragma once
// TEvalExp: evaluates the constant expressions of array sizes (SIZE*2, $1F+1,
// (A+B)/2) over the program's symbols, for the debugger. Integer + - * / and
// parentheses over decimal, $hex and %binary numbers and names; a name N is
// looked up as the symbol "_N" (letter case ignored). Values travel on a stack
// of decimal texts. Every failure (syntax error, unknown symbol, a value that
// is not a 32-bit integer, division by zero, not exactly one value left) gives -1.
#include "CocoBase.h"

#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillpad {

namespace EvalExpSym {
enum : int {
    EOF_ = 0,
    TokenIdentifier = 1,
    TokenInteger = 2,
    Dollar = 3,
    Percent = 4,
    LPar = 5,
    RPar = 6,
    Plus = 7,
    Minus = 8,
    Times = 9,
    Slash = 10,
    NoSym = 11,
    MaxT = 11,
};
}

// Symbol lookup (letter case ignored by the implementation).
class TEvalSymbols {
public:
    virtual ~TEvalSymbols() = default;
    virtual bool Lookup(std::string_view name, std::int32_t &value) const = 0;
};

// A simple name -> value table with case-insensitive lookup.
class TEvalSymbolTable : public TEvalSymbols {
public:
    void Set(std::string_view name, std::int32_t value);
    void Clear() { m_map.clear(); }
    bool Lookup(std::string_view name, std::int32_t &value) const override;
    int Count() const { return int(m_map.size()); }

private:
    struct Less {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::map<std::string, std::int32_t, Less> m_map;
};

class TEvalExpScanner : public TCocoScannerBase {
public:
    void Get(TCocoToken &token) override;
};

class TEvalExp : public TCocoParserBase {
public:
    TEvalExp();

    // The value of the expression, or -1.
    std::int32_t Evaluate(std::string_view text, const TEvalSymbols &symbols);
    std::int32_t Evaluate(const QString &text, const TEvalSymbols &symbols);

    // Error texts by number; other numbers give "Error: n" plus " (extra)".
    std::string ErrorText(int number) const override;
    static std::string ErrorText(int number, std::string_view extra);

    enum : int {
        errInvalidValue = 12,
        errInvalidMulOp = 13,
        errInvalidFactor = 14,
        errInvalidAddOp = 15,
        errInvalidNumber = 16,
    };

private:
    // A value on the stack: a decimal text (or the text that failed to be one).
    struct TValue {
        char text[24];
        std::uint8_t len;
    };

    void Expressions();
    void Expression();
    void Term();
    void Factor();
    void Value();
    void AddOp();
    void MulOp();
    void Number();
    void Combine(int op);

    void PushInt(std::int64_t v);
    void PushText(std::string_view text);
    bool PopInt(std::int32_t &v);
    static bool TextToInt(std::string_view text, std::int32_t &v);

    TEvalExpScanner m_scan;
    const TEvalSymbols *m_symbols = nullptr;
    std::vector<TValue> m_stack;
    std::string m_lookupName;
    std::string m_hex;
    bool m_failed = false;
};

} // namespace quillpad
