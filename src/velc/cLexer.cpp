/*
 * Splits one logical source line into tokens that point into the file's text. LexLine runs
 * LexSegment over each segment and then closes the line with an Eol token. LexSegment looks up
 * each byte's class in a compile-time table. It then reads an identifier, a number in one of three
 * bases, a quoted string, or an operator by longest match. Malformed input becomes a Bad token
 * that carries its message code, and the scan goes on.
 */
#include "cLexer.h"

namespace velc {

namespace {
// Character classes of the byte kernel, one table lookup per byte.
enum : unsigned char { CBlank = 1, CStart = 2, CIdent = 4, CDigit = 8, CHex = 16 };

// A byte left at class 0 falls to the operator branch. Unless OneCharOps lists it, it becomes a
// Bad 115 token; examples are bytes 128 and up, or a lone '?'.
struct TClassTable {
    unsigned char c[256] = {};
    constexpr TClassTable() {
        for (int i = 1; i <= 32; ++i)
            c[i] = CBlank;
        c[0x1A] = CBlank;
        for (int i = 'A'; i <= 'Z'; ++i)
            c[i] = c[i + 32] = CStart | CIdent;
        c[int('_')] = CStart | CIdent;
        c[int('?')] = CIdent;
        for (int i = '0'; i <= '9'; ++i)
            c[i] = CIdent | CDigit | CHex;
        for (int i = 'A'; i <= 'F'; ++i)
            c[i] |= CHex, c[i + 32] |= CHex;
    }
};
constexpr TClassTable Classes;

inline unsigned char Class(char ch) {
    return Classes.c[static_cast<unsigned char>(ch)];
}

// Two-character operators; everything else is one character.
constexpr std::string_view TwoCharOps[] = {"**", "*/", "//", "<<", ">>", "<>", "!=", "<=", "=<",
                                           ">=", "=>", "==", "&/", "|/", "^/", "&&", "||", "^^"};
constexpr std::string_view OneCharOps = "+-*/=<>&|^~()[]{},.:\\@#!";

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    // Only called on bytes that have CHex; OR-ing with 0x20 folds 'A'..'F' into 'a'..'f'.
    return (ch | 0x20) - 'a' + 10;
}
} // namespace

// Only a-z in the token are folded to capitals. A length mismatch fails before any byte is
// compared.
bool TToken::Is(std::string_view upper) const {
    if (Text.size() != upper.size())
        return false;
    for (size_t i = 0; i < upper.size(); ++i) {
        char ch = Text[i];
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 32);
        if (ch != upper[i])
            return false;
    }
    return true;
}

bool LexSegment(std::string_view text, const char *lineStart, int file, int line,
                std::vector<TToken> &out) {
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        const char ch = *p;
        const unsigned char cls = Class(ch);
        if (cls & CBlank) {
            ++p;
            continue;
        }
        TToken t;
        t.Pos = TPos{file, line, int(p - lineStart) + 1};
        const char *s = p;
        if (cls & CStart) {
            while (p < end && (Class(*p) & CIdent))
                ++p;
            t.Kind = TTok::Ident;
            t.Text = std::string_view(s, size_t(p - s));
            // Matched against the whole identifier, so REMARK stays a name. After REM, the rest of
            // this segment and all later segments of the line are dropped.
            if (t.Is("REM"))
                return false;
        } else if ((cls & CDigit) || ch == '$' || ch == '%') {
            int base = 10;
            if (ch == '$')
                base = 16, ++p;
            else if (ch == '%')
                base = 2, ++p;
            const char *digits = p;
            unsigned long long v = 0;
            bool big = false, bad = false;
            // The scan takes every identifier byte, not only valid digits. So 24h or $1G becomes
            // one Bad token instead of a number followed by a name.
            while (p < end && (Class(*p) & CIdent)) {
                const unsigned char dc = Class(*p);
                int d = -1;
                if (base == 16 && (dc & CHex))
                    d = HexDigit(*p);
                else if (base != 16 && (dc & CDigit))
                    d = *p - '0';
                if (d < 0 || d >= base)
                    bad = true;
                else if (!big) {
                    v = v * unsigned(base) + unsigned(d);
                    // Accumulation stops once the value passes 32 bits, so a long literal cannot
                    // overflow v. For example, $100000000 ends with big set and gets code 117.
                    big = v > 0xFFFFFFFFull;
                }
                ++p;
            }
            t.Text = std::string_view(s, size_t(p - s));
            // A bad digit takes priority over overflow. A bare $ or % with no digits after it also
            // gets 116.
            if (bad || p == digits) {
                t.Kind = TTok::Bad;
                t.BadCode = 116;
            } else if (big) {
                t.Kind = TTok::Bad;
                t.BadCode = 117;
            } else {
                t.Kind = TTok::Number;
                t.Value = (long long)v;
            }
        } else if (ch == '"') {
            ++p;
            // Strings have no escapes and end at the next quote. Without a closing quote the token
            // runs to the segment's end and becomes Bad 114.
            while (p < end && *p != '"')
                ++p;
            if (p < end) {
                ++p;
                t.Kind = TTok::String;
            } else {
                t.Kind = TTok::Bad;
                t.BadCode = 114;
            }
            t.Text = std::string_view(s, size_t(p - s));
        } else {
            t.Kind = TTok::Op;
            // Two-character operators are tried only when two bytes remain, so a trailing '<' is
            // read alone.
            if (p + 1 < end) {
                const std::string_view two(p, 2);
                for (std::string_view op : TwoCharOps)
                    if (op == two) {
                        p += 2;
                        break;
                    }
            }
            if (p == s) {
                if (OneCharOps.find(ch) == std::string_view::npos) {
                    t.Kind = TTok::Bad;
                    t.BadCode = 115;
                }
                ++p;
            }
            t.Text = std::string_view(s, size_t(p - s));
        }
        out.push_back(t);
    }
    return true;
}

void LexLine(const TSourceLine &line, std::vector<TToken> &out) {
    for (const TSegment &seg : line.Segments)
        if (!LexSegment(seg.Text, seg.LineStart, line.File, seg.Line, out))
            break;
    // The Eol is appended even after REM, so every token vector ends with Eol. Its column is just
    // past the last segment's last byte, or 1 on a line with no segments.
    TToken eol;
    eol.Kind = TTok::Eol;
    const TSegment *last = line.Segments.empty() ? nullptr : &line.Segments.back();
    eol.Pos = TPos{line.File, last ? last->Line : line.Line,
                   last ? int(last->Text.data() + last->Text.size() - last->LineStart) + 1 : 1};
    out.push_back(eol);
}

} // namespace velc
