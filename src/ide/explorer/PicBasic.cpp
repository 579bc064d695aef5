/*
 * Turns a PICBASIC PRO source buffer into declaration items: a table-driven scanner splits the
 * text into terminals, and a recursive-descent parser walks it one line at a time. Parse runs
 * PicBasicCode once per line. Each colon-separated CodeBlock starts by clearing m_errors and
 * m_item. The production methods then steer on the lookahead m_la and fill m_item from the
 * consumed token m_t. Report hands the parser to the item callback only when Successful() holds
 * after that. Tokens a statement cannot use are skipped with errors up to the line's TokenEOL, and
 * then up to the next token that can start a statement.
 */
#include "PicBasic.h"

#include <array>

namespace quillpad {

using namespace PicBasicSym;

namespace {

// Class of a token's first character, which Get's switch uses to pick how the rest of the token is
// read; scNoSym covers every character without a rule, and Get turns it into a one-character NoSym
// token.
enum StartClass : std::uint8_t { scNoSym, scEOF, scIdent, scDigit, scString, scEOL, scSingle };

struct BasicScanTables {
    // StartClass of each character; the singles loop in the constructor overwrites entries with
    // scSingle.
    std::array<std::uint8_t, 256> start{};
    std::array<std::uint8_t, 256> single{}; // terminal of a one-character symbol
    std::array<bool, 256> identCont{};      // 0-9, A-Z, a-z, '_'
    std::array<bool, 256> white{};          // 1..32 except carriage return
    BasicScanTables() {
        for (int c = 0; c < 256; ++c) {
            const bool up = c >= 'A' && c <= 'Z';
            const bool low = c >= 'a' && c <= 'z';
            const bool digit = c >= '0' && c <= '9';
            identCont[c] = up || low || digit || c == '_';
            // Line feed (10) counts as white space, so only a carriage return ends a line with
            // TokenEOL; 0 is left out because it is read as end of input (scEOF).
            white[c] = c >= 1 && c <= 32 && c != 13;
            std::uint8_t k = scNoSym;
            if (c == 0)
                k = scEOF;
            else if (up || low || c == '_')
                k = scIdent;
            else if (digit)
                k = scDigit;
            else if (c == '"')
                k = scString;
            else if (c == 13)
                k = scEOL;
            start[c] = k;
        }
        // Each listed character is reclassified as scSingle and mapped to its terminal, which Get
        // copies straight into the token kind.
        const std::pair<char, int> singles[] = {
            {'$', Dollar}, {'%', Percent}, {':', Colon}, {'.', Dot},   {'[', LBrack}, {'(', LPar},
            {']', RBrack}, {')', RPar},    {'+', Plus},  {'-', Minus}, {'*', Times},  {'/', Slash},
            {'^', Caret},  {'&', Amp},     {'|', Bar},   {'=', Equal},
        };
        for (auto [ch, kind] : singles) {
            start[static_cast<unsigned char>(ch)] = scSingle;
            single[static_cast<unsigned char>(ch)] = std::uint8_t(kind);
        }
    }
};

// Function-local static: the tables are built once, on the first call, and C++ makes that
// construction thread-safe.
const BasicScanTables &S() {
    static const BasicScanTables t;
    return t;
}
// Calling S() here builds the tables while this file's statics are initialised, before any Get.
[[maybe_unused]] const BasicScanTables &kScanTablesAtStart = S();

// ASCII-only upper-casing; other bytes pass through unchanged.
inline char Up(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

// Case-insensitive match of s against kw, which must be upper case and NUL-terminated; the kw[i]
// == 0 test stops at kw's end, and the final test rejects a shorter s. Example: "Var" against
// "VAR" is true, while "VA" and "VARS" are false.
bool EqUpper(std::string_view s, const char *kw) {
    std::size_t i = 0;
    for (; i < s.size(); ++i)
        if (kw[i] == 0 || Up(s[i]) != kw[i])
            return false;
    return kw[i] == 0;
}

// Relies on Plus..Bar being the seven contiguous terminals + - * / ^ & |.
bool IsOperator(int k) {
    return k >= Plus && k <= Bar;
}
bool IsBitModifier(int k) {
    // A plain integer also counts as a bit modifier, so the 0 in PORTB.0 is accepted like BIT0.
    return k == TokenInteger || (k >= BIT0 && k <= BIT31);
}
// Covers LOWBYTE, BYTE0..BYTE3 and HIGHBYTE, which are numbered contiguously.
bool IsByteModifier(int k) {
    return k >= LOWBYTE && k <= HIGHBYTE;
}
// '$' and '%' start a number because Number reads them as a prefix before the digits.
bool IsNumberStart(int k) {
    return k == TokenInteger || k == Dollar || k == Percent;
}

} // namespace

// Lengths outside 3..8 are rejected at once, that being the span from VAR, CON and BIT up to
// HIGHBYTE; the first letter then picks the few keywords to compare. Letters go through Up, so any
// letter case matches.
int TPicBasicScanner::KeywordKind(std::string_view w) {
    const std::size_t n = w.size();
    if (n < 3 || n > 8)
        return TokenIdentifier;
    switch (Up(w[0])) {
    case 'B':
        // A word of four or more letters that begins with BIT is either a BITn keyword or an
        // identifier, never BYTE or another keyword.
        if (n >= 4 && Up(w[1]) == 'I' && Up(w[2]) == 'T') {
            // BIT0 .. BIT31, written without leading zeros
            if (n == 4 && w[3] >= '0' && w[3] <= '9')
                return BIT0 + (w[3] - '0');
            // Two digits must start with 1..3 and give at most 31: "BIT31" gives v = 31 and BIT0 +
            // 31 = 41 = BIT31, while "BIT05" and "BIT35" stay identifiers.
            if (n == 5 && w[3] >= '1' && w[3] <= '3' && w[4] >= '0' && w[4] <= '9') {
                const int v = (w[3] - '0') * 10 + (w[4] - '0');
                if (v <= 31)
                    return BIT0 + v;
            }
            return TokenIdentifier;
        }
        if (n == 3 && EqUpper(w, "BIT"))
            return BIT;
        if (n == 4 && EqUpper(w, "BYTE"))
            return BYTE;
        // "Byte2" gives BYTE0 + 2 = 45 = BYTE2; a fifth character outside 0..3 leaves an
        // identifier.
        if (n == 5 && EqUpper(w.substr(0, 4), "BYTE") && w[4] >= '0' && w[4] <= '3')
            return BYTE0 + (w[4] - '0');
        return TokenIdentifier;
    case 'V':
        return EqUpper(w, "VAR") ? VAR : TokenIdentifier;
    case 'C':
        return EqUpper(w, "CON") ? CON : TokenIdentifier;
    case 'W':
        return EqUpper(w, "WORD") ? WORD : TokenIdentifier;
    case 'L':
        if (EqUpper(w, "LONG"))
            return LONG;
        return EqUpper(w, "LOWBYTE") ? LOWBYTE : TokenIdentifier;
    case 'H':
        return EqUpper(w, "HIGHBYTE") ? HIGHBYTE : TokenIdentifier;
    case 'S':
        return EqUpper(w, "SYMBOL") ? SYMBOL : TokenIdentifier;
    case 'I':
        return EqUpper(w, "INCLUDE") ? INCLUDE : TokenIdentifier;
    case 'D':
        return EqUpper(w, "DEFINE") ? DEFINE : TokenIdentifier;
    default:
        return TokenIdentifier;
    }
}

// Reads the next token into t. White space and comments are skipped in a loop because a comment
// may stop at a line feed, which is white space, and further comment lines may follow.
void TPicBasicScanner::Get(TCocoToken &t) {
    const BasicScanTables &tb = S();
    for (;;) {
        while (tb.white[static_cast<unsigned char>(m_ch)])
            NextCh();
        if (m_ch == '\'' || m_ch == ';') {
            // The comment ends before the line break, which still gives TokenEOL.
            while (m_ch != 0 && m_ch != '\r' && m_ch != '\n')
                NextCh();
            continue;
        }
        break;
    }
    BeginToken(t);
    switch (tb.start[static_cast<unsigned char>(m_ch)]) {
    case scEOF:
        t.Kind = EOF_;
        break;
    case scIdent:
        do
            NextCh();
        while (tb.identCont[static_cast<unsigned char>(m_ch)]);
        // The keyword lookup reads the token text through t.Pos and t.Len, so EndToken runs before
        // it, and the return skips the shared EndToken at the end.
        EndToken(t);
        t.Kind = KeywordKind(m_buffer.Text().substr(t.Pos, t.Len));
        return;
    case scDigit:
        // Only decimal digits are read: "$1F" yields Dollar, TokenInteger "1" and identifier "F",
        // which Number joins back together.
        do
            NextCh();
        while (m_ch >= '0' && m_ch <= '9');
        t.Kind = TokenInteger;
        break;
    case scString:
        // The token text keeps both quotes; Include strips them.
        NextCh();
        t.Kind = TokenString;
        for (;;) {
            if (m_ch == '"') {
                NextCh();
                break;
            }
            // A string still open at a line break or at the end of input becomes NoSym, and the
            // line break is left in place, so the line still ends with TokenEOL.
            if (m_ch == 0 || m_ch == '\r' || m_ch == '\n') {
                t.Kind = NoSym; // unterminated on its line
                break;
            }
            NextCh();
        }
        break;
    case scEOL:
        NextCh();
        t.Kind = TokenEOL;
        break;
    case scSingle:
        // The terminal is read before NextCh replaces m_ch.
        t.Kind = tb.single[static_cast<unsigned char>(m_ch)];
        NextCh();
        break;
    // A character without a rule is consumed as a one-character NoSym token, so scanning always
    // advances.
    default:
        NextCh();
        t.Kind = NoSym;
        break;
    }
    EndToken(t);
}

// Called at the start of each CodeBlock, so one statement never keeps text from the one before.
void TPicBasicItem::Clear() {
    Kind = TPicBasicItemKind::None;
    Name.clear();
    Line = 0;
    SizeText.clear();
    TypeText.clear();
    BitText.clear();
    ModifierText.clear();
    ValueText.clear();
    IsArray = false;
}

TPicBasic::TPicBasic() : TCocoParserBase(m_scan) {
    m_errors.reserve(16);
    m_item.Name.reserve(64);
    m_item.ValueText.reserve(64);
}

// Maps an error number to text in four ranges: terminals 0..9 from kNamed, BIT0..BIT31 built on
// the fly, LOWBYTE..NoSym from kAfterBits, and production errors from kProductions; anything else
// gives "error n". Example: 25 gives "BIT15" expected, and 56 (CON) gives kAfterBits[56 - 42 =
// 14], "CON" expected.
std::string TPicBasic::ErrorText(int n) const {
    static const char *const kNamed[] = {
        "EOF expected",          "TokenEOL expected",    "TokenIdentifier expected",
        "TokenInteger expected", "TokenString expected", "\"$\" expected",
        "\"%\" expected",        "\":\" expected",       "\"VAR\" expected",
        "\".\" expected",
    };
    static const char *const kAfterBits[] = {
        "\"LOWBYTE\" expected", "\"BYTE0\" expected",  "\"BYTE1\" expected",
        "\"BYTE2\" expected",   "\"BYTE3\" expected",  "\"HIGHBYTE\" expected",
        "\"BIT\" expected",     "\"BYTE\" expected",   "\"WORD\" expected",
        "\"LONG\" expected",    "\"[\" expected",      "\"(\" expected",
        "\"]\" expected",       "\")\" expected",      "\"CON\" expected",
        "\"+\" expected",       "\"-\" expected",      "\"*\" expected",
        "\"/\" expected",       "\"^\" expected",      "\"&\" expected",
        "\"|\" expected",       "\"SYMBOL\" expected", "\"=\" expected",
        "\"INCLUDE\" expected", "\"DEFINE\" expected", "not expected",
    };
    static const char *const kProductions[] = {
        "this symbol not expected in PicBasicCode",
        "invalid CodeBlock",
        "invalid VarConstantLabel",
        "invalid Size",
        "invalid ModifierField",
        "invalid BitModifier",
        "invalid ByteModifier",
        "invalid ArrayType",
        "invalid Expression",
        "invalid NumberOrIdentifier",
        "invalid UpperIdOrNumber",
        "invalid Number",
    };
    if (n >= 0 && n < BIT0)
        return kNamed[n];
    if (n >= BIT0 && n <= BIT31)
        return "\"BIT" + std::to_string(n - BIT0) + "\" expected";
    if (n >= LOWBYTE && n <= NoSym)
        return kAfterBits[n - LOWBYTE];
    if (n >= errNotExpectedInCode && n <= errInvalidNumber)
        return kProductions[n - errNotExpectedInCode];
    return "error " + std::to_string(n);
}

// Exactly the lookaheads that CodeBlock dispatches on.
bool TPicBasic::IsStatementStart(int k) const {
    return k == TokenIdentifier || k == SYMBOL || k == INCLUDE || k == DEFINE;
}

void TPicBasic::Report() {
    if (m_onItem)
        m_onItem(*this);
}

// The first PicBasicCode runs unconditionally, so leading text that cannot start a statement is
// still consumed; each later call begins at a statement start, because PicBasicCode stops only
// there or at EOF_.
void TPicBasic::Parse() {
    ResetParser();
    PicBasicCode();
    while (IsStatementStart(m_la.Kind))
        PicBasicCode();
}

// Handles one source line of colon-separated blocks, each reported on its own as it finishes. A
// label takes its colon, so in "Main: x VAR BYTE" only Main is reported, and x VAR BYTE is skipped
// to the line end.
void TPicBasic::PicBasicCode() {
    CodeBlock();
    while (m_la.Kind == Colon) {
        Get();
        CodeBlock();
    }
    // These errors come after the block's report, so they never withdraw an item already reported.
    while (m_la.Kind != EOF_ && m_la.Kind != TokenEOL) {
        SynError(errNotExpectedInCode);
        Get();
    }
    Expect(TokenEOL);
    // Skips blank lines and lines that cannot start a statement, so the next PicBasicCode begins
    // at a statement start or at EOF_.
    while (m_la.Kind != EOF_ && !IsStatementStart(m_la.Kind)) {
        SynError(errNotExpectedInCode);
        Get();
    }
}

// Clearing first keeps errors and item text from an earlier block, on this line or before, out of
// this block's check and report.
void TPicBasic::CodeBlock() {
    m_errors.clear();
    m_item.Clear();
    switch (m_la.Kind) {
    case TokenIdentifier:
        VarConstantLabel();
        break;
    case SYMBOL:
        Symbol();
        break;
    case INCLUDE:
        Include();
        break;
    case DEFINE:
        Define();
        break;
    default:
        SynError(errInvalidCodeBlock);
        break;
    }
}

// Handles DEFINE name value: "DEFINE OSC 20" gives Name "OSC" and ValueText "20". Kind is set even
// after an error, but only a successful statement is reported.
void TPicBasic::Define() {
    Expect(DEFINE);
    if (m_la.Kind == TokenIdentifier) {
        Get();
        m_item.Name.assign(PrevText());
        m_item.Line = m_t.Line;
    } else {
        SynError(TokenIdentifier);
    }
    UpperIdOrNumber();
    m_item.Kind = TPicBasicItemKind::Define;
    if (Successful())
        Report();
}

void TPicBasic::Include() {
    Expect(INCLUDE);
    if (m_la.Kind == TokenString) {
        Get();
        std::string_view s = PrevText();
        // Drops the first and last character, the two quotes the scanner kept in the token.
        s = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string_view();
        m_item.Name.assign(s);
        m_item.Line = m_t.Line;
    } else {
        SynError(TokenString);
    }
    m_item.Kind = TPicBasicItemKind::Include;
    if (Successful())
        Report();
}

// The value is read by ValueExpression, so only operands joined by + - * / ^ & | go into
// ValueText.
void TPicBasic::Symbol() {
    Expect(SYMBOL);
    if (m_la.Kind == TokenIdentifier) {
        Get();
        m_item.Name.assign(PrevText());
        m_item.Line = m_t.Line;
    } else {
        SynError(TokenIdentifier);
    }
    Expect(Equal);
    ValueExpression();
    m_item.Kind = TPicBasicItemKind::Symbol;
    if (Successful())
        Report();
}

// The name comes first, then the next token picks the kind: VAR leads to Variable, CON to a
// constant, and a colon makes a label. Kind stays None when Size finds no size or no case matches,
// and such an item is not reported.
void TPicBasic::VarConstantLabel() {
    Expect(TokenIdentifier);
    m_item.Name.assign(PrevText());
    m_item.Line = m_t.Line;
    switch (m_la.Kind) {
    case VAR:
        Variable();
        break;
    case CON:
        Get();
        ValueExpression();
        m_item.Kind = TPicBasicItemKind::Constant;
        break;
    case Colon:
        Get();
        m_item.Kind = TPicBasicItemKind::Label;
        break;
    default:
        SynError(errInvalidVarConstantLabel);
        break;
    }
    if (Successful() && m_item.Kind != TPicBasicItemKind::None)
        Report();
}

// Example: "LED VAR PORTB.0" takes PORTB as the size (an alias), then .0 adds BitText "0" and
// ModifierText "bit". Any modifier turns the item into an alias, whatever its size.
void TPicBasic::Variable() {
    Expect(VAR);
    Size();
    while (m_la.Kind == Dot) {
        Modifier();
        m_item.Kind = TPicBasicItemKind::Alias;
    }
}

void TPicBasic::Size() {
    switch (m_la.Kind) {
    case TokenIdentifier:
        Get();
        m_item.Kind = TPicBasicItemKind::Alias;
        break;
    case BIT:
        Get();
        m_item.Kind = TPicBasicItemKind::Variable;
        m_item.BitText.assign("bit0");
        break;
    case BYTE:
    case WORD:
    case LONG:
        Get();
        m_item.Kind = TPicBasicItemKind::Variable;
        break;
    default:
        SynError(errInvalidSize);
        break;
    }
    // m_t is the last consumed token; when no size was taken it is still the VAR token, which is
    // outside these kinds, so both texts stay empty.
    if (m_t.Kind == TokenIdentifier || (m_t.Kind >= BIT && m_t.Kind <= LONG)) {
        m_item.SizeText.assign(PrevText());
        m_item.TypeText.assign(PrevText());
    }
    // "buf VAR BYTE[16]" reaches here after BYTE, sets IsArray and puts "16" in ValueText.
    if (m_la.Kind == LBrack || m_la.Kind == LPar) {
        ArrayType();
        m_item.ModifierText.assign("SingleArrayElement");
    }
}

void TPicBasic::Modifier() {
    Expect(Dot);
    ModifierField();
    if (m_la.Kind == LBrack || m_la.Kind == LPar)
        ArrayType();
}

// BitText keeps the bit token as written, such as "Bit3" or "0"; a byte modifier records only the
// word "byte".
void TPicBasic::ModifierField() {
    if (IsBitModifier(m_la.Kind)) {
        BitModifier();
        m_item.BitText.assign(PrevText());
        m_item.ModifierText.assign("bit");
    } else if (IsByteModifier(m_la.Kind)) {
        ByteModifier();
        m_item.ModifierText.assign("byte");
    } else {
        SynError(errInvalidModifierField);
    }
}

void TPicBasic::BitModifier() {
    if (IsBitModifier(m_la.Kind))
        Get();
    else
        SynError(errInvalidBitModifier);
}

void TPicBasic::ByteModifier() {
    if (IsByteModifier(m_la.Kind))
        Get();
    else
        SynError(errInvalidByteModifier);
}

void TPicBasic::ArrayType() {
    if (m_la.Kind == LBrack || m_la.Kind == LPar)
        Get();
    else
        SynError(errInvalidArrayType);
    // The size is optional: "[]" parses without error and adds nothing to ValueText.
    if (m_la.Kind == TokenIdentifier || IsNumberStart(m_la.Kind))
        ValueExpression();
    if (m_la.Kind == RBrack || m_la.Kind == RPar)
        Get();
    else
        SynError(errInvalidArrayType);
    m_item.IsArray = true;
}

// Reads a flat operand-operator chain with no precedence or parentheses. Each token's text is
// appended without blanks, so "A + 2" gives ValueText "A+2".
void TPicBasic::ValueExpression() {
    NumberOrIdentifier();
    while (IsOperator(m_la.Kind))
        Expression();
}

void TPicBasic::Expression() {
    if (IsOperator(m_la.Kind)) {
        Get();
        AppendValue();
    } else {
        SynError(errInvalidExpression);
    }
    NumberOrIdentifier();
}

void TPicBasic::NumberOrIdentifier() {
    if (m_la.Kind == TokenIdentifier) {
        Get();
        AppendValue();
    } else if (IsNumberStart(m_la.Kind)) {
        Number();
    } else {
        SynError(errInvalidNumberOrIdentifier);
    }
}

// Same as NumberOrIdentifier, except for the error number it reports.
void TPicBasic::UpperIdOrNumber() {
    if (m_la.Kind == TokenIdentifier) {
        Get();
        AppendValue();
    } else if (IsNumberStart(m_la.Kind)) {
        Number();
    } else {
        SynError(errInvalidUpperIdOrNumber);
    }
}

// "%1010" appends "%" and then "1010", and the digits are required. "$1F" appends "$", "1" and
// "F", and "$FF" appends "$" and the identifier "FF". Both parts after "$" are optional, so a lone
// "$" raises no error.
void TPicBasic::Number() {
    switch (m_la.Kind) {
    case TokenInteger:
        Get();
        AppendValue();
        break;
    case Percent:
        Get();
        AppendValue();
        if (m_la.Kind == TokenInteger) {
            Get();
            AppendValue();
        } else {
            SynError(TokenInteger);
        }
        break;
    case Dollar:
        Get();
        AppendValue();
        if (m_la.Kind == TokenInteger) {
            Get();
            AppendValue();
        }
        if (m_la.Kind == TokenIdentifier) {
            Get();
            AppendValue();
        }
        break;
    default:
        SynError(errInvalidNumber);
        break;
    }
}

} // namespace quillpad
