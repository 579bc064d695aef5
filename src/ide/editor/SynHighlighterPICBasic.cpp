#include "SynHighlighterPICBasic.h"

#include <array>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Character tables, built once at program start.

enum CharClass : std::uint8_t {
    ccOther,
    ccNull,
    ccLF,
    ccCR,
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

constexpr std::size_t kSlots = 2048; // power of two
constexpr std::size_t kMaxWord = 12; // longest keyword is 10 characters

struct Entry {
    char text[kMaxWord + 1];
    std::uint8_t len;
    TBasicWordClass cls;
};

struct KeywordTable {
    std::vector<Entry> entries;
    // slot -> [first, end) into `order`
    std::array<std::uint32_t, kSlots + 1> start{};
    std::vector<std::uint16_t> order;
    std::array<int, 4> counts{};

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

    void AddFamily(const char *stem, int from, int to, bool alone, TBasicWordClass c) {
        if (alone)
            Add(stem, c);
        for (int i = from; i <= to; ++i)
            Add(std::string(stem) + std::to_string(i), c);
    }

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
        std::array<std::uint32_t, kSlots> n{};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            slotOf[i] =
                Hash(reinterpret_cast<const unsigned char *>(entries[i].text), entries[i].len);
            ++n[slotOf[i]];
        }
        std::uint32_t acc = 0;
        for (std::size_t s = 0; s < kSlots; ++s) {
            start[s] = acc;
            acc += n[s];
        }
        start[kSlots] = acc;
        order.resize(entries.size());
        std::array<std::uint32_t, kSlots> fill{};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::size_t s = slotOf[i];
            order[start[s] + fill[s]++] = std::uint16_t(i);
        }
    }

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
[[maybe_unused]] const KeywordTable &kKeywordsAtStart = Keywords();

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

TBasicWordClass ClassifyBasicWord(std::string_view word) {
    return Keywords().Find(word);
}

int BasicKeywordCount(TBasicWordClass cls) {
    return Keywords().counts[int(cls)];
}

bool TSynPICBasic::IsIdentChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

TSynPICBasic::TSynPICBasic()
    : fAsm(QStringLiteral("Assembler"), 0x808080),
      fComment(QStringLiteral("Comment"), 0x008000, fsItalic),
      fIdentifier(QStringLiteral("Identifier")),
      fPreProcess(QStringLiteral("Preprocessor"), 0xFF0000),
      fKey(QStringLiteral("Reserved word"), 0xFF0000), fNumber(QStringLiteral("Number")),
      fSpace(QStringLiteral("Space")), fString(QStringLiteral("String"), 0x000080),
      fSymbol(QStringLiteral("Symbol")) {}

TSynHighlighterAttributes *TSynPICBasic::Attribute(int index) const {
    TSynHighlighterAttributes *all[] = {&fAsm,    &fComment, &fIdentifier, &fPreProcess, &fKey,
                                        &fNumber, &fSpace,   &fString,     &fSymbol};
    return (index >= 0 && index < 9) ? all[index] : nullptr;
}

TSynHighlighterAttributes *TSynPICBasic::AttributeByName(const QString &name) const {
    for (int i = 0; i < AttributeCount(); ++i)
        if (Attribute(i)->Name == name)
            return Attribute(i);
    return nullptr;
}

void TSynPICBasic::Assign(const TSynPICBasic &other) {
    if (&other == this)
        return;
    for (int i = 0; i < other.AttributeCount(); ++i) {
        const TSynHighlighterAttributes *src = other.Attribute(i);
        if (TSynHighlighterAttributes *dst = AttributeByName(src->Name))
            dst->AssignFrom(*src);
    }
}

TSynHighlighterAttributes *TSynPICBasic::GetDefaultAttribute(TSynDefaultAttr which) const {
    switch (which) {
    case TSynDefaultAttr::Comment:
        return &fComment;
    case TSynDefaultAttr::Identifier:
        return &fIdentifier;
    case TSynDefaultAttr::Keyword:
        return &fKey;
    case TSynDefaultAttr::String:
        return &fString;
    case TSynDefaultAttr::Whitespace:
        return &fSpace;
    }
    return nullptr;
}

void TSynPICBasic::SetLine(std::string_view line, int lineNumber) {
    fLine = line;
    fLineNumber = lineNumber;
    fRun = 0;
    Next();
}

TtkTokenKind TSynPICBasic::GetTokenKind() const {
    if (fReadInBlock && !fChangedRange) {
        switch (fTokenId) {
        case TtkTokenKind::tkComment:
        case TtkTokenKind::tkSpace:
        case TtkTokenKind::tkNull:
            return fTokenId;
        default:
            return TtkTokenKind::tkAsm;
        }
    }
    return fTokenId;
}

TSynHighlighterAttributes *TSynPICBasic::GetTokenAttribute() const {
    switch (GetTokenKind()) {
    case TtkTokenKind::tkAsm:
        return &fAsm;
    case TtkTokenKind::tkComment:
        return &fComment;
    case TtkTokenKind::tkIdentifier:
        return &fIdentifier;
    case TtkTokenKind::tkPreprocessor:
        return &fPreProcess;
    case TtkTokenKind::tkKey:
        return &fKey;
    case TtkTokenKind::tkNumber:
        return &fNumber;
    case TtkTokenKind::tkSpace:
        return &fSpace;
    case TtkTokenKind::tkString:
        return &fString;
    case TtkTokenKind::tkSymbol:
    case TtkTokenKind::tkUnknown:
        return &fSymbol;
    case TtkTokenKind::tkNull:
        return nullptr;
    }
    return nullptr;
}

void TSynPICBasic::ReadRemRest() {
    // The rest of the line, up to the line break, is the comment.
    const std::size_t n = fLine.size();
    while (fRun < n) {
        const char c = fLine[fRun];
        if (c == 0 || c == '\r' || c == '\n')
            break;
        ++fRun;
    }
    fTokenId = TtkTokenKind::tkComment;
    fRange = rsNormal;
}

void TSynPICBasic::ReadWord() {
    const Tables &t = T();
    const std::size_t n = fLine.size();
    const auto at = [&](std::size_t i) -> unsigned char {
        return i < n ? static_cast<unsigned char>(fLine[i]) : 0;
    };
    while (t.wordRun[at(fRun)])
        ++fRun;
    bool underscore = false;
    if (at(fRun) == '_') {
        underscore = true;
        ++fRun;
        while (t.identRun[at(fRun)])
            ++fRun;
    }
    fTokenId = TtkTokenKind::tkIdentifier;
    if (underscore)
        return;
    const std::string_view w = fLine.substr(fTokenPos, fRun - fTokenPos);
    if (fRange == rsBlock) {
        if (EqualsNoCase(w, "endasm")) {
            fTokenId = TtkTokenKind::tkKey;
        } else if (EqualsNoCase(w, "#endheader") || EqualsNoCase(w, "#endconfig")) {
            fTokenId = TtkTokenKind::tkPreprocessor;
        } else {
            return;
        }
        fRange = rsNormal;
        fChangedRange = true;
        return;
    }
    switch (Keywords().Find(w)) {
    case TBasicWordClass::Preprocessor:
        fTokenId = TtkTokenKind::tkPreprocessor;
        if (EqualsNoCase(w, "#header") || EqualsNoCase(w, "#config")) {
            fRange = rsBlock;
            fChangedRange = true;
        }
        break;
    case TBasicWordClass::LongReserved:
        if (fLongWords)
            fTokenId = TtkTokenKind::tkKey;
        break;
    case TBasicWordClass::Reserved:
        fTokenId = TtkTokenKind::tkKey;
        if (w.size() == 3) {
            if (EqualsNoCase(w, "asm")) {
                fRange = rsBlock;
                fChangedRange = true;
            } else if (EqualsNoCase(w, "rem")) {
                fRange = rsRemComment;
                fChangedRange = true;
            }
        }
        break;
    case TBasicWordClass::None:
        break;
    }
}

void TSynPICBasic::Next() {
    fTokenPos = fRun;
    fChangedRange = false;
    const std::size_t n = fLine.size();
    const auto at = [&](std::size_t i) -> unsigned char {
        return i < n ? static_cast<unsigned char>(fLine[i]) : 0;
    };
    if (fRange == rsRemComment) {
        const unsigned char c = at(fRun);
        if (c != 0 && c != '\r' && c != '\n') {
            fReadInBlock = false;
            ReadRemRest();
            return;
        }
        // Nothing left on the line: the comment state ends with it.
        fRange = rsNormal;
    }
    fReadInBlock = fRange == rsBlock;
    const Tables &t = T();
    const unsigned char c = at(fRun);
    switch (t.cls[c]) {
    case ccNull:
        fTokenId = TtkTokenKind::tkNull;
        return;
    case ccLF:
        ++fRun;
        fTokenId = TtkTokenKind::tkSpace;
        return;
    case ccCR:
        ++fRun;
        if (at(fRun) == '\n')
            ++fRun;
        fTokenId = TtkTokenKind::tkSpace;
        return;
    case ccSpace:
        ++fRun;
        while (t.cls[at(fRun)] == ccSpace)
            ++fRun;
        fTokenId = TtkTokenKind::tkSpace;
        return;
    case ccQuote:
        ++fRun;
        for (;;) {
            const unsigned char d = at(fRun);
            if (d == 0 || d == '\r' || d == '\n')
                break; // unterminated: ends with the line
            ++fRun;
            if (d == '"') {
                if (at(fRun) == '"') {
                    ++fRun; // a doubled quote stays inside
                    continue;
                }
                break;
            }
        }
        fTokenId = TtkTokenKind::tkString;
        return;
    case ccWordStart:
        ReadWord();
        return;
    case ccNumber:
        ++fRun;
        while (t.hexDigit[at(fRun)])
            ++fRun;
        fTokenId = TtkTokenKind::tkNumber;
        return;
    case ccApostrophe:
        if (fRange == rsBlock) {
            ++fRun;
            fTokenId = TtkTokenKind::tkIdentifier;
            return;
        }
        [[fallthrough]];
    case ccSemicolon:
        while (fRun < n) {
            const char d = fLine[fRun];
            if (d == 0 || d == '\r' || d == '\n')
                break;
            ++fRun;
        }
        fTokenId = TtkTokenKind::tkComment;
        return;
    case ccLess:
        ++fRun;
        if (at(fRun) == '=' || at(fRun) == '>')
            ++fRun;
        fTokenId = TtkTokenKind::tkSymbol;
        return;
    case ccGreater:
        ++fRun;
        if (at(fRun) == '=')
            ++fRun;
        fTokenId = TtkTokenKind::tkSymbol;
        return;
    case ccSymbol:
        ++fRun;
        fTokenId = TtkTokenKind::tkSymbol;
        return;
    case ccAt:
        if (fRun == 0) {
            while (fRun < n) {
                const char d = fLine[fRun];
                if (d == 0 || d == '\r' || d == '\n' || d == ';')
                    break;
                ++fRun;
            }
            fTokenId = TtkTokenKind::tkAsm;
            return;
        }
        ++fRun;
        fTokenId = TtkTokenKind::tkSymbol;
        return;
    default:
        ++fRun;
        fTokenId = TtkTokenKind::tkUnknown;
        return;
    }
}

void TSynPICBasic::GetShownToken(std::string &out) const {
    const std::string_view tok = GetToken();
    if (fTokenId == TtkTokenKind::tkIdentifier && !fReadInBlock && fHook) {
        if (fHook(tok, out))
            return;
    }
    if (fKeywordCase != kcAsTyped &&
        (fTokenId == TtkTokenKind::tkKey || fTokenId == TtkTokenKind::tkPreprocessor)) {
        ApplyKeywordCase(tok, fKeywordCase, out);
        return;
    }
    out.assign(tok.data(), tok.size());
}

QString TSynPICBasic::GetShownTokenText() const {
    std::string s;
    GetShownToken(s);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
