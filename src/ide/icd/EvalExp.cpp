/*
 * Evaluates integer expressions in 32-bit two's complement, using a recursive-descent parser over
 * a small scanner of identifiers, decimal digits and single-character tokens. Values travel on a
 * stack as short decimal text: numbers are pushed as written or converted, and Combine pops two,
 * computes and pushes the result as text. Identifiers get a leading underscore and are looked up
 * in a case-insensitive symbol table. A syntax error, unknown symbol, bad number, failed division
 * or leftover value makes Evaluate return -1.
 */
#include "EvalExp.h"

#include <limits>

namespace quillpad {

using namespace EvalExpSym;

namespace {
inline unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}
inline bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

// Compares byte by byte after folding ASCII capitals, with a shorter prefix ordering first, so Set
// and Lookup treat "ABC" and "abc" as one name.
bool TEvalSymbolTable::Less::operator()(std::string_view a, std::string_view b) const {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Lower(static_cast<unsigned char>(a[i]));
        const unsigned char y = Lower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

void TEvalSymbolTable::Set(std::string_view name, std::int32_t value) {
    auto it = m_map.find(name);
    if (it != m_map.end())
        it->second = value;
    else
        m_map.emplace(std::string(name), value);
}

bool TEvalSymbolTable::Lookup(std::string_view name, std::int32_t &value) const {
    auto it = m_map.find(name);
    if (it == m_map.end())
        return false;
    value = it->second;
    return true;
}

// End of input is a zero character. The token kind comes from the first character; a letter or
// underscore starts an identifier, which may go on with digits.
void TEvalExpScanner::Get(TCocoToken &t) {
    // Blanks and control characters are skipped.
    while (m_ch != 0 && static_cast<unsigned char>(m_ch) <= 32)
        NextCh();
    BeginToken(t);
    if (m_ch == 0) {
        t.Kind = EOF_;
    } else if (IsLetter(m_ch) || m_ch == '_') {
        do
            NextCh();
        while (IsLetter(m_ch) || IsDigit(m_ch) || m_ch == '_');
        t.Kind = TokenIdentifier;
    } else if (IsDigit(m_ch)) {
        do
            NextCh();
        while (IsDigit(m_ch));
        t.Kind = TokenInteger;
    } else {
        // Any other single character is consumed as its own token; characters not listed become
        // NoSym, which the parser rejects.
        switch (m_ch) {
        case '$':
            t.Kind = Dollar;
            break;
        case '%':
            t.Kind = Percent;
            break;
        case '(':
            t.Kind = LPar;
            break;
        case ')':
            t.Kind = RPar;
            break;
        case '+':
            t.Kind = Plus;
            break;
        case '-':
            t.Kind = Minus;
            break;
        case '*':
            t.Kind = Times;
            break;
        case '/':
            t.Kind = Slash;
            break;
        default:
            t.Kind = NoSym;
            break;
        }
        NextCh();
    }
    EndToken(t);
}

TEvalExp::TEvalExp() : TCocoParserBase(m_scan) {
    m_stack.reserve(16);
    m_errors.reserve(8);
}

std::string TEvalExp::ErrorText(int n) const {
    return ErrorText(n, {});
}

// Numbers 0 through errInvalidNumber index the text table; any other number gives "Error: n", with
// extra added in parentheses when it is given.
std::string TEvalExp::ErrorText(int n, std::string_view extra) {
    static const char *const kTexts[] = {
        "EOF expected",          "TokenIdentifier expected",
        "TokenInteger expected", "\"$\" expected",
        "\"%\" expected",        "\"(\" expected",
        "\")\" expected",        "\"+\" expected",
        "\"-\" expected",        "\"*\" expected",
        "\"/\" expected",        "not expected",
        "invalid Value",         "invalid MulOp",
        "invalid Factor",        "invalid AddOp",
        "invalid Number",
    };
    if (n >= 0 && n <= errInvalidNumber)
        return kTexts[n];
    std::string s = "Error: " + std::to_string(n);
    if (!extra.empty()) {
        s += " (";
        s.append(extra);
        s += ")";
    }
    return s;
}

std::int32_t TEvalExp::Evaluate(const QString &text, const TEvalSymbols &symbols) {
    const QByteArray u = text.toUtf8();
    return Evaluate(std::string_view(u.constData(), std::size_t(u.size())), symbols);
}

// The symbol pointer is set only for the length of the parse and is cleared before returning.
std::int32_t TEvalExp::Evaluate(std::string_view text, const TEvalSymbols &symbols) {
    m_symbols = &symbols;
    m_stack.clear();
    m_failed = false;
    m_scan.Buffer().Assign(text);
    ResetParser();
    Expressions();
    // Text left over after the expressions was not understood.
    Expect(EOF_);
    m_symbols = nullptr;
    std::int32_t v = -1;
    // Success needs exactly one value left on the stack. Example: "1 2" parses as two expressions,
    // leaves two values and returns -1, which is also the result of any failure.
    if (m_failed || !Successful() || m_synErrorCalls != 0 || m_stack.size() != 1 || !PopInt(v))
        return -1;
    return v;
}

// Accepts an optional sign followed by decimal digits only. The running check allows one past
// INT32_MAX, so "-2147483648" parses, while the final range check rejects "2147483648".
bool TEvalExp::TextToInt(std::string_view s, std::int32_t &v) {
    if (s.empty())
        return false;
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '-' || s[0] == '+') {
        neg = s[0] == '-';
        i = 1;
    }
    if (i >= s.size())
        return false;
    std::int64_t acc = 0;
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i]))
            return false;
        acc = acc * 10 + (s[i] - '0');
        if (acc > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            return false;
    }
    if (neg)
        acc = -acc;
    if (acc < std::numeric_limits<std::int32_t>::min() ||
        acc > std::numeric_limits<std::int32_t>::max())
        return false;
    v = std::int32_t(acc);
    return true;
}

void TEvalExp::PushText(std::string_view text) {
    TValue val{};
    // Copies at most the text field's capacity; longer text is replaced by "?", which TextToInt
    // later rejects.
    const std::size_t n = text.size() < sizeof(val.text) ? text.size() : sizeof(val.text);
    for (std::size_t i = 0; i < n; ++i)
        val.text[i] = text[i];
    // A text too long for a 32-bit value cannot be one; keep a marker that fails.
    if (text.size() > sizeof(val.text)) {
        val.text[0] = '?';
        val.len = 1;
    } else {
        val.len = std::uint8_t(n);
    }
    m_stack.push_back(val);
}

// Writes the digits in reverse into tmp, then copies them forward after any sign. Example: -42
// gives u=42, tmp "24" and buf "-42"; negating in unsigned also handles INT64_MIN.
void TEvalExp::PushInt(std::int64_t v) {
    char buf[24];
    int p = 0;
    const bool neg = v < 0;
    std::uint64_t u = neg ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
    char tmp[24];
    int k = 0;
    do {
        tmp[k++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (neg)
        buf[p++] = '-';
    while (k)
        buf[p++] = tmp[--k];
    PushText(std::string_view(buf, std::size_t(p)));
}

bool TEvalExp::PopInt(std::int32_t &v) {
    if (m_stack.empty())
        return false;
    const TValue val = m_stack.back();
    m_stack.pop_back();
    return TextToInt(std::string_view(val.text, val.len), v);
}

// The right operand is popped first, so for "8-3" r=3 and l=8. A failed pop marks the evaluation
// as failed and pushes -1 as a placeholder.
void TEvalExp::Combine(int op) {
    std::int32_t r = 0, l = 0;
    const bool okR = PopInt(r);
    const bool okL = PopInt(l);
    if (!okR || !okL) {
        m_failed = true;
        PushText("-1");
        return;
    }
    // 32-bit two's complement arithmetic.
    const std::uint32_t ul = std::uint32_t(l), ur = std::uint32_t(r);
    std::int32_t res = 0;
    switch (op) {
    // The result wraps in unsigned arithmetic and is cast back. Example: 2147483647 + 1 gives
    // 0x80000000, which reads as -2147483648.
    case Plus:
        res = std::int32_t(ul + ur);
        break;
    case Minus:
        res = std::int32_t(ul - ur);
        break;
    case Times:
        res = std::int32_t(ul * ur);
        break;
    case Slash:
        // Division by zero and INT32_MIN / -1, whose quotient does not fit, both fail.
        if (r == 0 || (l == std::numeric_limits<std::int32_t>::min() && r == -1)) {
            // Cannot be evaluated: the whole expression gives -1.
            m_failed = true;
            res = -1;
        } else {
            res = l / r; // truncates toward zero
        }
        break;
    default:
        break;
    }
    PushInt(res);
}

// Further expressions follow as long as the lookahead can start a factor, and each one leaves its
// own value.
void TEvalExp::Expressions() {
    Expression();
    while (m_la.Kind == TokenIdentifier || m_la.Kind == TokenInteger || m_la.Kind == Dollar ||
           m_la.Kind == Percent || m_la.Kind == LPar)
        Expression();
}

// Operators of equal precedence combine left to right: "8-3-2" gives (8-3)-2 = 3.
void TEvalExp::Expression() {
    Term();
    while (m_la.Kind == Plus || m_la.Kind == Minus) {
        const int op = m_la.Kind;
        AddOp();
        Term();
        Combine(op);
    }
}

// Term binds tighter than Expression, so "2+3*4" combines 3*4 first and gives 14.
void TEvalExp::Term() {
    Factor();
    while (m_la.Kind == Times || m_la.Kind == Slash) {
        const int op = m_la.Kind;
        MulOp();
        Factor();
        Combine(op);
    }
}

void TEvalExp::Factor() {
    if (m_la.Kind == TokenIdentifier || m_la.Kind == TokenInteger || m_la.Kind == Dollar ||
        m_la.Kind == Percent) {
        Value();
    } else if (m_la.Kind == LPar) {
        Get();
        Expression();
        Expect(RPar);
    } else {
        SynError(errInvalidFactor);
        m_failed = true;
    }
}

// The identifier is looked up with an underscore in front: "count" looks up "_count". An unknown
// name pushes "?", so the stack depth stays right.
void TEvalExp::Value() {
    if (m_la.Kind == TokenIdentifier) {
        Get();
        m_lookupName.assign("_");
        m_lookupName.append(m_scan.TokenText(m_t));
        std::int32_t v = 0;
        if (m_symbols && m_symbols->Lookup(m_lookupName, v)) {
            PushInt(v);
        } else {
            m_failed = true; // unknown symbol
            PushText("?");
        }
    } else if (m_la.Kind == TokenInteger || m_la.Kind == Dollar || m_la.Kind == Percent) {
        Number();
    } else {
        SynError(errInvalidValue);
        m_failed = true;
    }
}

void TEvalExp::AddOp() {
    if (m_la.Kind == Plus || m_la.Kind == Minus)
        Get();
    else
        SynError(errInvalidAddOp);
}

void TEvalExp::MulOp() {
    if (m_la.Kind == Times || m_la.Kind == Slash)
        Get();
    else
        SynError(errInvalidMulOp);
}

// Decimal digits are pushed as written, and their range is checked only when they are popped.
void TEvalExp::Number() {
    if (m_la.Kind == TokenInteger) {
        Get();
        PushText(m_scan.TokenText(m_t)); // the digits as written
    } else if (m_la.Kind == Percent) {
        Get();
        if (m_la.Kind == TokenInteger) {
            Get();
            const std::string_view d = m_scan.TokenText(m_t);
            // Digit k from the right adds digit * 2^k.
            std::uint64_t acc = 0;
            bool fits = true;
            // Zero digits are skipped, so they never trip the k >= 32 check. Example: %101 gives 4
            // + 1 = 5.
            for (std::size_t i = 0; i < d.size() && fits; ++i) {
                const std::size_t k = d.size() - 1 - i;
                const unsigned digit = unsigned(d[i] - '0');
                if (digit == 0)
                    continue;
                if (k >= 32) {
                    fits = false;
                    break;
                }
                acc += std::uint64_t(digit) << k;
                if (acc > 0xFFFFFFFFull)
                    fits = false;
            }
            // Sums up to 0xFFFFFFFF are kept as a bit pattern, so thirty-two ones push -1.
            if (fits)
                PushInt(std::int32_t(std::uint32_t(acc)));
            else
                PushText("?");
        } else {
            SynError(TokenInteger);
            m_failed = true;
        }
    } else if (m_la.Kind == Dollar) {
        // The scanner splits hexadecimal text at the first letter that follows digits: "$1F"
        // arrives as integer 1 then identifier F, and "$FF" as identifier FF. The parts are joined
        // again in m_hex.
        Get();
        m_hex.clear();
        if (m_la.Kind == TokenInteger) {
            Get();
            m_hex.append(m_scan.TokenText(m_t));
        }
        if (m_la.Kind == TokenIdentifier) {
            Get();
            m_hex.append(m_scan.TokenText(m_t));
        }
        // Read as hexadecimal; up to 8 digits, taken as a 32-bit pattern.
        std::uint32_t acc = 0;
        bool ok = !m_hex.empty();
        std::size_t digits = 0;
        for (char c : m_hex) {
            unsigned v;
            if (c >= '0' && c <= '9')
                v = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                v = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v = unsigned(c - 'A' + 10);
            else {
                ok = false;
                break;
            }
            // Leading zeros are not counted, so "$00FFFFFFFF" still fits in eight digits.
            if (acc != 0 || v != 0)
                ++digits;
            if (digits > 8) {
                ok = false;
                break;
            }
            acc = (acc << 4) | v;
        }
        // Example: "$FFFFFFFF" gives 0xFFFFFFFF and pushes -1, while "$1G" joins to "1G" and
        // pushes "?".
        if (ok)
            PushInt(std::int32_t(acc));
        else
            PushText("?");
    } else {
        SynError(errInvalidNumber);
        m_failed = true;
    }
}

} // namespace quillpad
