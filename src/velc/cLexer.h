#pragma once
// Tokens of a code line. The lexer works on the line's bytes in place: a token is a
// view into the file's text and its position, so lexing allocates nothing per
// token (the caller's vector keeps its capacity from line to line). Bad input does
// not stop it: it yields a Bad token with the message code, and the parser reports
// it only where the token is used (a DEFINE value such as 24h is fine as text).
#include "cSource.h"
#include <string_view>
#include <vector>

namespace velc {

enum class TTok : unsigned char {
    Ident,  // letters, digits, "_" and "?", not starting with a digit or "?"
    Number, // Value: decimal, $hex, %binary
    String, // Text with its quotes; a one-character string is also a character code
    Op,     // operators and punctuation, longest match: "**", "<>", "&/", "[", ...
    Bad,    // BadCode: 114 unterminated string, 115 unexpected character, 116/117 number
    Eol,    // the end of the logical line
};

struct TToken {
    TTok Kind = TTok::Eol;
    std::string_view Text; // as written
    long long Value = 0;   // Number
    int BadCode = 0;
    TPos Pos;

    // The text between the quotes of a String.
    std::string_view Inner() const { return Text.substr(1, Text.size() - 2); }
    // Letter case ignored; `upper` is written in capitals.
    bool Is(std::string_view upper) const;
    bool IsOp(std::string_view op) const { return Kind == TTok::Op && Text == op; }
    bool IsWord(std::string_view upper) const { return Kind == TTok::Ident && Is(upper); }
};

// Appends the tokens of one code line (all its segments) and an Eol token.
void LexLine(const TSourceLine &line, std::vector<TToken> &out);

// Appends the tokens of one piece of text; `lineStart` is column 1 of its line.
// A REM word ends the line (the rest is a comment); returns false then.
bool LexSegment(std::string_view text, const char *lineStart, int file, int line,
                std::vector<TToken> &out);

} // namespace velc
