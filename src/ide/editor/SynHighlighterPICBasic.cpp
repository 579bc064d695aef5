/*
 * Tokenizes one line of PICBASIC PRO at a time for colouring. Byte classes and a case-insensitive
 * keyword hash table are built once during static initialization, and Next() switches on the class
 * of the byte at the scan position to find where each token ends. SetLine() resets the scan
 * position but leaves the range alone, so a block opened by ASM, #HEADER or #CONFIG on one line
 * stops ReadWord() from looking up keywords on later lines until a closing word appears.
 * GetTokenKind() then paints tokens read inside a block as assembler, and GetShownToken() builds
 * display text from the current token without touching the line.
 */
#include "SynHighlighterPICBasic.h"

#include <array>
#include <vector>

namespace quillpad {

namespace {

// ---------------------------------------------------------------------------
// Character tables, built once at program start.

enum CharClass : std::uint8_t {
    // Default class for any byte not listed below, including every byte from 128 up. Next() turns
    // each such byte into a one-byte tkUnknown token.
    ccOther,
    ccNull,
    ccLF,
    ccCR,
    // Besides ' ', every control byte below 32 other than 0, 10 and 13 counts as space, tab
    // included, so a run of them forms one tkSpace token.
    ccSpace,
    ccQuote,
    ccWordStart, // letters, '_', '#'
    ccNumber,    // '$', '%', digits
    ccApostrophe,
    ccSemicolon,
    ccLess,
    ccGreater,
    ccSymbol,
    ccAt,
};

// Every table has one entry per byte value and is indexed by the unsigned byte, so lookups need no
// range check.
struct Tables {
    std::array<std::uint8_t, 256> cls{};
    std::array<bool, 256> wordRun{};  // letters, digits, '#': the first run of a word
    std::array<bool, 256> identRun{}; // letters, digits, '_': after a '_'
    std::array<bool, 256> hexDigit{};
    std::array<std::uint8_t, 256> hashValue{}; // case-insensitive keyword hash value

    Tables() {
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            const bool digit = c >= '0' && c <= '9';
            wordRun[c] = letter || digit || c == '#';
            identRun[c] = letter || digit || c == '_';
            hexDigit[c] = digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
            // Only A-Z are folded to a-z and every other byte maps to itself, so this table also
            // serves as the lowercasing step in Find() and EqualsNoCase().
            hashValue[c] = std::uint8_t((c >= 'A' && c <= 'Z') ? c + 32 : c);
            std::uint8_t k = ccOther;
            if (c == 0)
                k = ccNull;
            else if (c == 10)
                k = ccLF;
            else if (c == 13)
                k = ccCR;
            else if (c < 32 || c == ' ')
                k = ccSpace;
            else if (c == '"')
                k = ccQuote;
            else if (letter || c == '_' || c == '#')
                k = ccWordStart;
            else if (digit || c == '$' || c == '%')
                k = ccNumber;
            else if (c == '\'')
                k = ccApostrophe;
            else if (c == ';')
                k = ccSemicolon;
            else if (c == '<')
                k = ccLess;
            else if (c == '>')
                k = ccGreater;
            else if (c == '@')
                k = ccAt;
            else {
                switch (c) {
                case '&':
                case '(':
                case ')':
                case '*':
                case '+':
                case ',':
                case '-':
                case '.':
                case '/':
                case ':':
                case '=':
                case '[':
                case ']':
                case '^':
                case '|':
                case '~':
                    k = ccSymbol;
                    break;
                default:
                    break;
                }
            }
            cls[c] = k;
        }
    }
};

// This is a function-local static: it is built on the first call, and every later call returns the
// same instance.
const Tables &T() {
    static const Tables t;
    return t;
}
// Forces the tables to be built at program start rather than on first paint.
[[maybe_unused]] const Tables &kTablesAtStart = T();

// ---------------------------------------------------------------------------
// Keyword lists and their hash table.

const char *const kWords[] = {
    "abs",      "adcin",     "and",      "arrayread", "arraywrite", "asm",        "atn",
    "bit",      "branch",    "branchl",  "button",    "byte",       "call",       "case",
    "clear",    "clearwdt",  "con",      "cos",       "count",      "data",       "dcd",
    "debug",    "debugin",   "define",   "dig",       "disable",    "div32",      "do",
    "dtmfout",  "eeprom",    "else",     "elseif",    "enable",     "end",        "endasm",
    "endif",    "erasecode", "exit",     "for",       "freqout",    "gosub",      "goto",
    "high",     "highbyte",  "hpwm",     "hserin",    "hserin2",    "hserout",    "hserout2",
    "hyp",      "i2cread",   "i2cwrite", "if",        "include",    "input",      "interrupt",
    "is",       "lcdin",     "lcdout",   "let",       "long",       "lookdown",   "lookdown2",
    "lookup",   "lookup2",   "loop",     "low",       "lowbyte",    "max",        "min",
    "nap",      "ncd",       "next",     "not",       "on",         "or",         "output",
    "owin",     "owout",     "pause",    "pauseus",   "peek",       "peekcode",   "poke",
    "pokecode", "pot",       "pulsin",   "pulsout",   "pwm",        "random",     "rctime",
    "read",     "readcode",  "rem",      "rep",       "repeat",     "resume",     "return",
    "rev",      "reverse",   "select",   "serin",     "serin2",     "serout",     "serout2",
    "shiftin",  "shiftout",  "sin",      "skip",      "sleep",      "sound",      "sqr",
    "step",     "stop",      "str",      "swap",      "symbol",     "then",       "to",
    "toggle",   "until",     "usbin",    "usbinit",   "usbout",     "usbservice", "var",
    "wait",     "waitstr",   "wend",     "while",     "word",       "write",      "writecode",
    "xin",      "xor",       "xout",
};

const char *const kPreprocessor[] = {
    "#config", "#define", "#else",  "#endconfig", "#endheader", "#endif",    "#error",
    "#header", "#if",     "#ifdef", "#ifndef",    "#msg",       "#undefine", "#warning",
};

// Hash() reduces with a mask of kSlots - 1 instead of a modulo, which gives the right slot only
// while this stays a power of two.
constexpr std::size_t kSlots = 2048; // power of two
constexpr std::size_t kMaxWord = 12; // longest keyword is 10 characters

// Entry{} in Add() zero-fills text, so the bytes past len are NUL. Find() compares only len bytes
// against this lowercase text.
struct Entry {
    char text[kMaxWord + 1];
    std::uint8_t len;
    TBasicWordClass cls;
};

// Entries are chained without pointers: entries holds the words in insertion order, and order
// lists entry indices grouped by slot, with slot s owning order[start[s]] up to but not including
// order[start[s + 1]].
struct KeywordTable {
    std::vector<Entry> entries;
    // slot -> [first, end) into `order`
    std::array<std::uint32_t, kSlots + 1> start{};
    std::vector<std::uint16_t> order;
    // Counts the entries added for each TBasicWordClass, indexed by its value; the None count
    // stays 0.
    std::array<int, 4> counts{};

    // For example, "on" gives 111 * 37 + 110 = 4217, and 4217 & 2047 = 121. "ON" lands in the same
    // slot because hashValue folds the capitals first.
    static std::size_t Hash(const unsigned char *p, std::size_t n) {
        const auto &hv = T().hashValue;
        std::size_t h = 0;
        for (std::size_t i = 0; i < n; ++i)
            h = h * 37 + hv[p[i]];
        return h & (kSlots - 1);
    }

    void Add(const std::string &w, TBasicWordClass c) {
        Entry e{};
        for (std::size_t i = 0; i < w.size(); ++i)
            e.text[i] = w[i];
        e.len = std::uint8_t(w.size());
        e.cls = c;
        entries.push_back(e);
        ++counts[int(c)];
    }

    // Adds the stem followed by each decimal number from `from` to `to`, plus the bare stem when
    // alone is set; e.g. ("hex", 1, 4, true) adds hex, hex1, hex2, hex3 and hex4.
    void AddFamily(const char *stem, int from, int to, bool alone, TBasicWordClass c) {
        if (alone)
            Add(stem, c);
        for (int i = from; i <= to; ++i)
            Add(std::string(stem) + std::to_string(i), c);
    }

    // All three groups share one table and differ only in cls, which ReadWord() maps to a token
    // kind.
    KeywordTable() {
        using C = TBasicWordClass;
        for (const char *s : {"bin", "ibin", "isbin", "sbin"})
            AddFamily(s, 1, 16, true, C::Reserved);
        AddFamily("bit", 0, 15, false, C::Reserved);
        for (const char *s : {"dec", "idec", "isdec", "sdec"})
            AddFamily(s, 1, 5, true, C::Reserved);
        for (const char *s : {"hex", "ihex", "ishex", "shex"})
            AddFamily(s, 1, 4, true, C::Reserved);
        AddFamily("byte", 0, 1, false, C::Reserved);
        for (const char *w : kWords)
            Add(w, C::Reserved);

        // The higher-numbered members of the same families are classed LongReserved, so ReadWord()
        // colours them only when long words are enabled.
        for (const char *s : {"bin", "ibin", "isbin", "sbin"})
            AddFamily(s, 17, 32, false, C::LongReserved);
        AddFamily("bit", 16, 31, false, C::LongReserved);
        for (const char *s : {"dec", "idec", "isdec", "sdec"})
            AddFamily(s, 6, 10, false, C::LongReserved);
        for (const char *s : {"hex", "ihex", "ishex", "shex"})
            AddFamily(s, 5, 8, false, C::LongReserved);
        for (const char *w : {"byte2", "byte3", "word0", "word1", "highword", "lowword"})
            Add(w, C::LongReserved);

        for (const char *w : kPreprocessor)
            Add(w, C::Preprocessor);

        // Counting sort of the entries into their slots.
        std::vector<std::size_t> slotOf(entries.size());
        // Number of entries per slot, the first pass of the counting sort.
        std::array<std::uint32_t, kSlots> n{};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            slotOf[i] =
                Hash(reinterpret_cast<const unsigned char *>(entries[i].text), entries[i].len);
            ++n[slotOf[i]];
        }
        // Prefix sums make start[s] the number of entries in lower slots; e.g. with 2 entries in
        // slot 0 and 1 in slot 1, start[0] = 0, start[1] = 2 and start[2] = 3.
        std::uint32_t acc = 0;
        for (std::size_t s = 0; s < kSlots; ++s) {
            start[s] = acc;
            acc += n[s];
        }
        // This sentinel lets Find() read start[s + 1] for the last slot too.
        start[kSlots] = acc;
        order.resize(entries.size());
        std::array<std::uint32_t, kSlots> fill{};
        // Entries are placed in index order, so within a slot Find() meets them in insertion
        // order.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::size_t s = slotOf[i];
            order[start[s] + fill[s]++] = std::uint16_t(i);
        }
    }

    // A word longer than kMaxWord cannot match and returns None before hashing. Within the slot,
    // the length test skips most candidates before the byte loop runs.
    TBasicWordClass Find(std::string_view w) const {
        if (w.empty() || w.size() > kMaxWord)
            return TBasicWordClass::None;
        const auto *p = reinterpret_cast<const unsigned char *>(w.data());
        const std::size_t s = Hash(p, w.size());
        const auto &hv = T().hashValue;
        for (std::uint32_t k = start[s]; k < start[s + 1]; ++k) {
            const Entry &e = entries[order[k]];
            if (e.len != w.size())
                continue;
            std::size_t i = 0;
            // Each input byte is lowercased through hashValue and compared with the stored
            // lowercase text, so "GoSub" matches "gosub".
            while (i < e.len && hv[p[i]] == static_cast<unsigned char>(e.text[i]))
                ++i;
            if (i == e.len)
                return e.cls;
        }
        return TBasicWordClass::None;
    }
};

const KeywordTable &Keywords() {
    static const KeywordTable t;
    return t;
}
// Builds the keyword table during static initialization as well, in the same way as
// kTablesAtStart.
[[maybe_unused]] const KeywordTable &kKeywordsAtStart = Keywords();

// lowerB must be a NUL-terminated lowercase word. The result is true only when a, once folded,
// equals it in full, so "ENDASM" matches "endasm" but "endasm2" and "end" do not.
bool EqualsNoCase(std::string_view a, const char *lowerB) {
    const auto &hv = T().hashValue;
    std::size_t i = 0;
    for (; i < a.size(); ++i) {
        if (lowerB[i] == 0 ||
            hv[static_cast<unsigned char>(a[i])] != static_cast<unsigned char>(lowerB[i]))
            return false;
    }
    return lowerB[i] == 0;
}

} // namespace

// Runs the same lookup ReadWord() uses, but does not consult the long-word setting.
TBasicWordClass ClassifyBasicWord(std::string_view word) {
    return Keywords().Find(word);
}

// The counts are fixed when the table is built; None gives 0.
int BasicKeywordCount(TBasicWordClass cls) {
    return Keywords().counts[int(cls)];
}

// Unlike the word scanner's tables, this test does not treat '#' as an identifier character.
bool TSynPICBasic::IsIdentChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

TSynPICBasic::TSynPICBasic()
    : m_asm(QStringLiteral("Assembler"), 0x808080),
      m_comment(QStringLiteral("Comment"), 0x008000, fsItalic),
      m_identifier(QStringLiteral("Identifier")),
      m_preProcess(QStringLiteral("Preprocessor"), 0xFF0000),
      m_key(QStringLiteral("Reserved word"), 0xFF0000), m_number(QStringLiteral("Number")),
      m_space(QStringLiteral("Space")), m_string(QStringLiteral("String"), 0x000080),
      m_symbol(QStringLiteral("Symbol")) {}

// The order of this array fixes each attribute's index; an index outside 0 to 8 gives nullptr.
TSynHighlighterAttributes *TSynPICBasic::Attribute(int index) const {
    TSynHighlighterAttributes *all[] = {&m_asm,    &m_comment, &m_identifier, &m_preProcess, &m_key,
                                        &m_number, &m_space,   &m_string,     &m_symbol};
    return (index >= 0 && index < 9) ? all[index] : nullptr;
}

// Searches linearly for an exact name; the first match wins, and an unknown name gives nullptr.
TSynHighlighterAttributes *TSynPICBasic::AttributeByName(const QString &name) const {
    for (int i = 0; i < AttributeCount(); ++i)
        if (Attribute(i)->Name == name)
            return Attribute(i);
    return nullptr;
}

// Attributes are matched by Name rather than by index, and a name with no counterpart here is
// skipped. Copying onto itself does nothing.
void TSynPICBasic::Assign(const TSynPICBasic &other) {
    if (&other == this)
        return;
    for (int i = 0; i < other.AttributeCount(); ++i) {
        const TSynHighlighterAttributes *src = other.Attribute(i);
        if (TSynHighlighterAttributes *dst = AttributeByName(src->Name))
            dst->AssignFrom(*src);
    }
}

// Only these five defaults exist; any other enumerator falls through to nullptr.
TSynHighlighterAttributes *TSynPICBasic::GetDefaultAttribute(TSynDefaultAttr which) const {
    switch (which) {
    case TSynDefaultAttr::Comment:
        return &m_comment;
    case TSynDefaultAttr::Identifier:
        return &m_identifier;
    case TSynDefaultAttr::Keyword:
        return &m_key;
    case TSynDefaultAttr::String:
        return &m_string;
    case TSynDefaultAttr::Whitespace:
        return &m_space;
    }
    return nullptr;
}

// m_range is left as SetRange() or the previous line's scan set it, which is how block state
// carries across lines. The first token is scanned at once, so GetEol() is already true for an
// empty line.
void TSynPICBasic::SetLine(std::string_view line, int lineNumber) {
    m_line = line;
    m_lineNumber = lineNumber;
    m_run = 0;
    Next();
}

// Masking applies only to tokens that began in block state and did not close it. For "endasm",
// m_readInBlock is true but ReadWord() set m_changedRange, so the word keeps tkKey while other
// words in the block paint as tkAsm.
TtkTokenKind TSynPICBasic::GetTokenKind() const {
    if (m_readInBlock && !m_changedRange) {
        switch (m_tokenId) {
        case TtkTokenKind::tkComment:
        case TtkTokenKind::tkSpace:
        case TtkTokenKind::tkNull:
            return m_tokenId;
        default:
            return TtkTokenKind::tkAsm;
        }
    }
    return m_tokenId;
}

TSynHighlighterAttributes *TSynPICBasic::GetTokenAttribute() const {
    switch (GetTokenKind()) {
    case TtkTokenKind::tkAsm:
        return &m_asm;
    case TtkTokenKind::tkComment:
        return &m_comment;
    case TtkTokenKind::tkIdentifier:
        return &m_identifier;
    case TtkTokenKind::tkPreprocessor:
        return &m_preProcess;
    case TtkTokenKind::tkKey:
        return &m_key;
    case TtkTokenKind::tkNumber:
        return &m_number;
    case TtkTokenKind::tkSpace:
        return &m_space;
    case TtkTokenKind::tkString:
        return &m_string;
    case TtkTokenKind::tkSymbol:
    // Unknown bytes share the symbol attribute, while tkNull has no attribute.
    case TtkTokenKind::tkUnknown:
        return &m_symbol;
    case TtkTokenKind::tkNull:
        return nullptr;
    }
    return nullptr;
}

// Consumes everything after REM, leading space included, so "REM hello" gives a key token and then
// one comment token " hello". The range returns to normal because the comment ends with the line.
void TSynPICBasic::ReadRemRest() {
    // The rest of the line, up to the line break, is the comment.
    const std::size_t n = m_line.size();
    while (m_run < n) {
        const char c = m_line[m_run];
        if (c == 0 || c == '\r' || c == '\n')
            break;
        ++m_run;
    }
    m_tokenId = TtkTokenKind::tkComment;
    m_range = rsNormal;
}

void TSynPICBasic::ReadWord() {
    const Tables &t = T();
    const std::size_t n = m_line.size();
    const auto at = [&](std::size_t i) -> unsigned char {
        return i < n ? static_cast<unsigned char>(m_line[i]) : 0;
    };
    // '_' is not in wordRun, so a word that starts with '_' stops here at once and is handled by
    // the underscore branch below.
    while (t.wordRun[at(m_run)])
        ++m_run;
    bool underscore = false;
    // Any underscore makes the token a plain identifier with no keyword lookup, e.g. "pause_ms" or
    // "_x".
    if (at(m_run) == '_') {
        underscore = true;
        ++m_run;
        while (t.identRun[at(m_run)])
            ++m_run;
    }
    m_tokenId = TtkTokenKind::tkIdentifier;
    if (underscore)
        return;
    const std::string_view w = m_line.substr(m_tokenPos, m_run - m_tokenPos);
    // Inside a block only the three closing words are recognised, and any of them closes the block
    // whichever word opened it. Every other word stays an identifier, which GetTokenKind() paints
    // as assembler.
    if (m_range == rsBlock) {
        if (EqualsNoCase(w, "endasm")) {
            m_tokenId = TtkTokenKind::tkKey;
        } else if (EqualsNoCase(w, "#endheader") || EqualsNoCase(w, "#endconfig")) {
            m_tokenId = TtkTokenKind::tkPreprocessor;
        } else {
            return;
        }
        m_range = rsNormal;
        m_changedRange = true;
        return;
    }
    switch (Keywords().Find(w)) {
    case TBasicWordClass::Preprocessor:
        m_tokenId = TtkTokenKind::tkPreprocessor;
        if (EqualsNoCase(w, "#header") || EqualsNoCase(w, "#config")) {
            m_range = rsBlock;
            m_changedRange = true;
        }
        break;
    // Long words are coloured only after SetLongWords(true); otherwise they stay identifiers.
    case TBasicWordClass::LongReserved:
        if (m_longWords)
            m_tokenId = TtkTokenKind::tkKey;
        break;
    case TBasicWordClass::Reserved:
        m_tokenId = TtkTokenKind::tkKey;
        // The size test is a cheap filter before the two string compares, since only ASM and REM
        // change the range.
        if (w.size() == 3) {
            if (EqualsNoCase(w, "asm")) {
                m_range = rsBlock;
                m_changedRange = true;
            } else if (EqualsNoCase(w, "rem")) {
                m_range = rsRemComment;
                m_changedRange = true;
            }
        }
        break;
    case TBasicWordClass::None:
        break;
    }
}

// Every call starts a new token at m_run and clears m_changedRange, so that flag only ever
// describes the current token.
void TSynPICBasic::Next() {
    m_tokenPos = m_run;
    m_changedRange = false;
    const std::size_t n = m_line.size();
    const auto at = [&](std::size_t i) -> unsigned char {
        return i < n ? static_cast<unsigned char>(m_line[i]) : 0;
    };
    // After a REM keyword, the next token is the rest of the line as a comment, unless the line
    // has already ended.
    if (m_range == rsRemComment) {
        const unsigned char c = at(m_run);
        if (c != 0 && c != '\r' && c != '\n') {
            m_readInBlock = false;
            ReadRemRest();
            return;
        }
        // Nothing left on the line: the comment state ends with it.
        m_range = rsNormal;
    }
    // This is recorded before the token is read, so a token that opens a block is not masked and a
    // token that closes one is.
    m_readInBlock = m_range == rsBlock;
    const Tables &t = T();
    const unsigned char c = at(m_run);
    switch (t.cls[c]) {
    // Past the end of the view, or at a NUL byte, the scan stops without advancing, so further
    // Next() calls keep returning tkNull.
    case ccNull:
        m_tokenId = TtkTokenKind::tkNull;
        return;
    case ccLF:
        ++m_run;
        m_tokenId = TtkTokenKind::tkSpace;
        return;
    // CR LF becomes one space token of two bytes; a lone CR is one byte.
    case ccCR:
        ++m_run;
        if (at(m_run) == '\n')
            ++m_run;
        m_tokenId = TtkTokenKind::tkSpace;
        return;
    case ccSpace:
        ++m_run;
        while (t.cls[at(m_run)] == ccSpace)
            ++m_run;
        m_tokenId = TtkTokenKind::tkSpace;
        return;
    // The string token includes both quotes; e.g. "a""b" is a single token of six bytes.
    case ccQuote:
        ++m_run;
        for (;;) {
            const unsigned char d = at(m_run);
            if (d == 0 || d == '\r' || d == '\n')
                break; // unterminated: ends with the line
            ++m_run;
            if (d == '"') {
                if (at(m_run) == '"') {
                    ++m_run; // a doubled quote stays inside
                    continue;
                }
                break;
            }
        }
        m_tokenId = TtkTokenKind::tkString;
        return;
    case ccWordStart:
        ReadWord();
        return;
    // After the first byte only hex digits continue the token, so "$1F", "%101" and "12abc" are
    // one number each, while "9g" splits into "9" and the identifier "g".
    case ccNumber:
        ++m_run;
        while (t.hexDigit[at(m_run)])
            ++m_run;
        m_tokenId = TtkTokenKind::tkNumber;
        return;
    // Inside a block an apostrophe is a one-byte identifier, not the start of a comment. Outside a
    // block it falls through and is handled like ';'.
    case ccApostrophe:
        if (m_range == rsBlock) {
            ++m_run;
            m_tokenId = TtkTokenKind::tkIdentifier;
            return;
        }
        [[fallthrough]];
    // A ';' starts a comment up to the line break in every state, and GetTokenKind() leaves
    // comments unmasked even inside a block.
    case ccSemicolon:
        while (m_run < n) {
            const char d = m_line[m_run];
            if (d == 0 || d == '\r' || d == '\n')
                break;
            ++m_run;
        }
        m_tokenId = TtkTokenKind::tkComment;
        return;
    // Reads "<", "<=" or "<>" as one symbol.
    case ccLess:
        ++m_run;
        if (at(m_run) == '=' || at(m_run) == '>')
            ++m_run;
        m_tokenId = TtkTokenKind::tkSymbol;
        return;
    case ccGreater:
        ++m_run;
        if (at(m_run) == '=')
            ++m_run;
        m_tokenId = TtkTokenKind::tkSymbol;
        return;
    case ccSymbol:
        ++m_run;
        m_tokenId = TtkTokenKind::tkSymbol;
        return;
    // An '@' in the first byte makes the line, up to a ';' or line break, one tkAsm token, so a
    // trailing ';' comment is still scanned as its own token. Anywhere else, '@' is a plain
    // symbol.
    case ccAt:
        if (m_run == 0) {
            while (m_run < n) {
                const char d = m_line[m_run];
                if (d == 0 || d == '\r' || d == '\n' || d == ';')
                    break;
                ++m_run;
            }
            m_tokenId = TtkTokenKind::tkAsm;
            return;
        }
        ++m_run;
        m_tokenId = TtkTokenKind::tkSymbol;
        return;
    default:
        ++m_run;
        m_tokenId = TtkTokenKind::tkUnknown;
        return;
    }
}

// Uses the raw kind, so the hook sees only identifiers read outside a block. When the hook returns
// false, the identifier is copied unchanged, because the keyword-case branch covers only keys and
// preprocessor words.
void TSynPICBasic::GetShownToken(std::string &out) const {
    const std::string_view tok = GetToken();
    if (m_tokenId == TtkTokenKind::tkIdentifier && !m_readInBlock && m_hook) {
        if (m_hook(tok, out))
            return;
    }
    if (m_keywordCase != kcAsTyped &&
        (m_tokenId == TtkTokenKind::tkKey || m_tokenId == TtkTokenKind::tkPreprocessor)) {
        ApplyKeywordCase(tok, m_keywordCase, out);
        return;
    }
    out.assign(tok.data(), tok.size());
}

// The shown bytes are decoded as UTF-8.
QString TSynPICBasic::GetShownTokenText() const {
    std::string s;
    GetShownToken(s);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace quillpad
