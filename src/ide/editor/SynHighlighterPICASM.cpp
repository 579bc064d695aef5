/*
 * Tokenizes one line of PIC assembler for a syntax-highlighting editor. SetLine resets the
 * position and reads the first token. Each Next classifies the byte at the run position through a
 * 256-entry class table and advances past the token; words are checked against a keyword set. That
 * set is the directive list plus either the PIC18 or the mid-range instruction list, chosen by
 * ChooseKeywordList and stored as a bucketed hash table of offsets into one text buffer. Token
 * attributes come either from the highlighter's own attribute objects or from ones borrowed from a
 * TSynPICBasic.
 */
#include "SynHighlighterPICASM.h"

#include <algorithm>

namespace quillpad {

namespace {

// AddList treats any non-word character as a separator, so "#define" is stored as "define", while
// "__config" keeps its underscores.
const char kCommon[] =
    "__badram,bankisel,banksel,cblock,endc,code,__config,constant,da,data,db,de,#define,"
    "#undefine,dt,dw,end,equ,error,errorlevel,exitm,expand,noexpand,extern,fill,global,idata,"
    "__idlocs,if,else,endif,ifdef,ifndef,#include,list,nolist,local,macro,endm,__maxram,messg,"
    "org,page,pagesel,processor,radix,res,set,space,title,subtitle,udata,udata_acs,udata_ovr,"
    "udata_shr,variable,while,endw,high,low";

const char kMidRange[] =
    "addwf,andwf,clrf,clrw,comf,decf,decfsz,incf,incfsz,iorwf,movf,movwf,nop,rlf,rrf,subwf,"
    "swapf,xorwf,bcf,bsf,btfsc,btfss,addlw,andlw,call,clrwdt,goto,iorlw,movlw,retfie,retlw,"
    "return,sleep,sublw,xorlw";

const char kPic18[] =
    "addwf,addwfc,andwf,clrf,comf,cpfseq,cpfsgt,cpfslt,decf,decfsz,dcfsnz,incf,incfsz,infsnz,"
    "iorwf,movf,movff,movwf,mulwf,negf,rlcf,rlncf,rrcf,rrncf,setf,subfwb,subwf,subwfb,swapf,"
    "tstfsz,xorwf,bcf,bsf,btfsc,btfss,btg,bc,bn,bnc,bnn,bnov,bnz,bov,bra,bz,call,clrwdt,daw,"
    "goto,nop,pop,push,rcall,reset,retfie,retlw,return,sleep,addlw,andlw,iorlw,lfsr,movlb,"
    "movlw,mullw,sublw,xorlw,tblrd,tblwt";

// acIdentOne is the fallback for every byte not matched in the constructor, including all bytes
// from 128 to 255.
enum AsmClass : std::uint8_t {
    acIdentOne, // any other character: one-character identifier
    acNull,
    acLF,
    acCR,
    acSpace,
    acQuote,
    acDigit,
    acWord,
    acSemicolon,
    acLess,
    acGreater,
    acSymbol,
};

struct AsmTables {
    std::array<std::uint8_t, 256> cls{};
    std::array<bool, 256> word{};          // letters, digits, '_'
    // 'H' and 'h' are included so that a hex suffix such as "0FFh" stays one number. A number only
    // starts at a digit, so "FFh" is read as a word.
    std::array<bool, 256> number{};        // '.', digits, A-F, H, a-f, h
    std::array<std::uint8_t, 256> value{}; // case-insensitive hash value
    std::array<unsigned char, 256> lower{};
    AsmTables() {
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            const bool digit = c >= '0' && c <= '9';
            word[c] = letter || digit || c == '_';
            number[c] = c == '.' || digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') ||
                        c == 'H' || c == 'h';
            // Only ASCII letters are lowered and every other byte maps to itself, so hashing and
            // comparison are ASCII case-insensitive.
            lower[c] = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
            value[c] = lower[c];
            std::uint8_t k = acIdentOne;
            if (c == 0)
                k = acNull;
            else if (c == 10)
                k = acLF;
            else if (c == 13)
                k = acCR;
            else if (c < 32 || c == ' ')
                k = acSpace;
            else if (c == '"')
                k = acQuote;
            else if (digit)
                k = acDigit;
            else if (letter || c == '_')
                k = acWord;
            else if (c == ';')
                k = acSemicolon;
            else if (c == '<')
                k = acLess;
            else if (c == '>')
                k = acGreater;
            else {
                switch (c) {
                case '&':
                case '\'':
                case '(':
                case ')':
                case '*':
                case '+':
                case '-':
                case '.':
                case '/':
                case ':':
                case '=':
                case '^':
                case '{':
                case '}':
                    k = acSymbol;
                    break;
                default:
                    break;
                }
            }
            cls[c] = k;
        }
    }
};

// Built once on first use; C++11 makes this function-local static initialisation thread-safe.
const AsmTables &A() {
    static const AsmTables t;
    return t;
}
// Forces the tables to be built during static initialisation rather than on the first highlighted
// line.
[[maybe_unused]] const AsmTables &kAsmTablesAtStart = A();

} // namespace

// Hashes the lowered bytes, so "MOVLW" and "movlw" land in the same bucket; the modulo keeps h
// below kBuckets at every step.
std::size_t TSynPicASM::KeywordHash(std::string_view word) {
    const auto &v = A().value;
    std::size_t h = 0;
    for (unsigned char c : word)
        h = (h * 7 + v[c]) % kBuckets;
    return h;
}

TSynPicASM::TSynPicASM()
    : m_comment(QStringLiteral("Comment"), clNone, fsItalic),
      m_identifier(QStringLiteral("Identifier")),
      m_key(QStringLiteral("Reserved word"), clNone, fsBold), m_number(QStringLiteral("Number")),
      m_space(QStringLiteral("Space")), m_string(QStringLiteral("String")),
      m_symbol(QStringLiteral("Symbol")) {
    // The attribute pointers must be set before any token's attribute is asked for. PIC18 is the
    // default keyword list.
    UseOwnAttributes();
    ChooseKeywordList(QStringLiteral("18"));
}

void TSynPicASM::UseOwnAttributes() {
    m_commentP = &m_comment;
    m_identifierP = &m_identifier;
    m_keyP = &m_key;
    m_numberP = &m_number;
    m_spaceP = &m_space;
    m_stringP = &m_string;
    m_symbolP = &m_symbol;
}

// The pointers are borrowed and not owned: the TSynPICBasic must outlive this highlighter unless
// UseOwnAttributes is called again.
void TSynPicASM::ShareAttributes(const TSynPICBasic &basic) {
    m_commentP = basic.CommentAttri();
    m_identifierP = basic.IdentifierAttri();
    m_keyP = basic.KeyAttri();
    m_numberP = basic.NumberAttri();
    m_spaceP = basic.SpaceAttri();
    m_stringP = basic.StringAttri();
    m_symbolP = basic.SymbolAttri();
}

// Appends each word to m_text with no separator and records its offset and length. The offset is
// stored in 16 bits and the length in 8, so the buffer must stay below 65536 bytes and each word
// below 256.
void TSynPicASM::AddList(const char *list) {
    const auto &w = A().word;
    const char *p = list;
    while (*p) {
        while (*p && !w[static_cast<unsigned char>(*p)])
            ++p;
        const char *b = p;
        while (*p && w[static_cast<unsigned char>(*p)])
            ++p;
        if (p > b) {
            m_entries.push_back({std::uint16_t(m_text.size()), std::uint8_t(p - b)});
            m_text.append(b, std::size_t(p - b));
        }
    }
}

void TSynPicASM::ChooseKeywordList(const QString &processorName) {
    // Any name starting with "18" selects the PIC18 instructions; every other name, an empty one
    // included, gets mid-range.
    m_pic18 = processorName.startsWith(QLatin1String("18"));
    m_entries.clear();
    m_text.clear();
    AddList(kCommon);
    AddList(m_pic18 ? kPic18 : kMidRange);
    // Bucket the entries; inside a bucket order by word length.
    std::vector<std::size_t> bucketOf(m_entries.size());
    std::array<std::uint32_t, kBuckets> n{};
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        bucketOf[i] =
            KeywordHash(std::string_view(m_text).substr(m_entries[i].offset, m_entries[i].len));
        ++n[bucketOf[i]];
    }
    std::uint32_t acc = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        m_start[b] = acc;
        acc += n[b];
    }
    m_start[kBuckets] = acc;
    m_order.assign(m_entries.size(), 0);
    std::array<std::uint32_t, kBuckets> fill{};
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_order[m_start[bucketOf[i]] + fill[bucketOf[i]]++] = std::uint16_t(i);
    // The stable sort keeps list order among words of equal length. IsKeyword relies on this
    // length order to stop early.
    for (std::size_t b = 0; b < kBuckets; ++b)
        std::stable_sort(m_order.begin() + m_start[b], m_order.begin() + m_start[b + 1],
                         [this](std::uint16_t x, std::uint16_t y) {
                             return m_entries[x].len < m_entries[y].len;
                         });
}

bool TSynPicASM::IsKeyword(std::string_view word) const {
    const std::size_t b = KeywordHash(word);
    const auto &lower = A().lower;
    for (std::uint32_t k = m_start[b]; k < m_start[b + 1]; ++k) {
        const Entry &e = m_entries[m_order[k]];
        // Shorter entries are skipped. The first longer one ends the search, because every entry
        // after it is at least as long.
        if (e.len < word.size())
            continue;
        if (e.len > word.size())
            break; // the chain is ordered by length
        const char *t = m_text.data() + e.offset;
        std::size_t i = 0;
        // Both sides are lowered, so "MOVLW" matches the stored "movlw".
        while (i < e.len && lower[static_cast<unsigned char>(word[i])] ==
                                lower[static_cast<unsigned char>(t[i])])
            ++i;
        if (i == e.len)
            return true;
    }
    return false;
}

// The line-index argument is ignored; the first token is read at once.
void TSynPicASM::SetLine(std::string_view line, int) {
    m_line = line;
    m_run = 0;
    Next();
}

void TSynPicASM::Next() {
    m_tokenPos = m_run;
    const std::size_t n = m_line.size();
    // Reads past the end return 0, which classifies as acNull. So the end of the line gives
    // tkNull, and Next stops advancing there.
    const auto at = [&](std::size_t i) -> unsigned char {
        return i < n ? static_cast<unsigned char>(m_line[i]) : 0;
    };
    const AsmTables &t = A();
    switch (t.cls[at(m_run)]) {
    case acNull:
        m_tokenId = TtkTokenKind::tkNull;
        return;
    case acLF:
        ++m_run;
        m_tokenId = TtkTokenKind::tkSpace;
        return;
    case acCR:
        ++m_run;
        if (at(m_run) == '\n')
            ++m_run;
        m_tokenId = TtkTokenKind::tkSpace;
        return;
    case acSpace:
        ++m_run;
        while (t.cls[at(m_run)] == acSpace)
            ++m_run;
        m_tokenId = TtkTokenKind::tkSpace;
        return;
    case acQuote: {
        // A string that begins with three quotes searches for its end after the first two.
        std::size_t from = (at(m_run + 1) == '"' && at(m_run + 2) == '"') ? m_run + 2 : m_run + 1;
        m_run = from;
        for (;;) {
            const unsigned char d = at(m_run);
            if (d == 0 || d == '\r' || d == '\n')
                break;
            ++m_run;
            if (d == '"')
                break;
        }
        m_tokenId = TtkTokenKind::tkString;
        return;
    }
    case acDigit:
        ++m_run;
        // Hex letters, '.' and 'h' continue the number, but 'x' does not. So "0x1F" reads as the
        // number "0" followed by the word "x1F".
        while (t.number[at(m_run)])
            ++m_run;
        m_tokenId = TtkTokenKind::tkNumber;
        return;
    case acWord:
        ++m_run;
        while (t.word[at(m_run)])
            ++m_run;
        // The whole word is checked, so "movlwx" is an identifier and not a keyword.
        m_tokenId = IsKeyword(GetToken()) ? TtkTokenKind::tkKey : TtkTokenKind::tkIdentifier;
        return;
    case acSemicolon:
        // The comment runs to the end of the line but stops before CR or LF, which then become
        // their own space token.
        while (m_run < n) {
            const char d = m_line[m_run];
            if (d == 0 || d == '\r' || d == '\n')
                break;
            ++m_run;
        }
        m_tokenId = TtkTokenKind::tkComment;
        return;
    case acLess:
        ++m_run;
        // "<=" and "<>" become one symbol, but "<<" is read as two separate symbols.
        if (at(m_run) == '=' || at(m_run) == '>')
            ++m_run;
        m_tokenId = TtkTokenKind::tkSymbol;
        return;
    case acGreater:
        ++m_run;
        if (at(m_run) == '=')
            ++m_run;
        m_tokenId = TtkTokenKind::tkSymbol;
        return;
    case acSymbol:
        ++m_run;
        m_tokenId = TtkTokenKind::tkSymbol;
        return;
    default:
        // Any other character (',', '#', '$', ...) is a one-character identifier.
        ++m_run;
        m_tokenId = TtkTokenKind::tkIdentifier;
        return;
    }
}

// tkUnknown is shown as an identifier; tkNull and any other kind give nullptr.
TSynHighlighterAttributes *TSynPicASM::GetTokenAttribute() const {
    switch (m_tokenId) {
    case TtkTokenKind::tkComment:
        return m_commentP;
    case TtkTokenKind::tkIdentifier:
        return m_identifierP;
    case TtkTokenKind::tkKey:
        return m_keyP;
    case TtkTokenKind::tkNumber:
        return m_numberP;
    case TtkTokenKind::tkSpace:
        return m_spaceP;
    case TtkTokenKind::tkString:
        return m_stringP;
    case TtkTokenKind::tkSymbol:
        return m_symbolP;
    case TtkTokenKind::tkUnknown:
        return m_identifierP;
    default:
        return nullptr;
    }
}

TSynHighlighterAttributes *TSynPicASM::GetDefaultAttribute(TSynDefaultAttr which) const {
    switch (which) {
    case TSynDefaultAttr::Comment:
        return m_commentP;
    case TSynDefaultAttr::Identifier:
        return m_identifierP;
    case TSynDefaultAttr::Keyword:
        return m_keyP;
    case TSynDefaultAttr::String:
        return m_stringP;
    case TSynDefaultAttr::Whitespace:
        return m_spaceP;
    }
    return nullptr;
}

void TSynPicASM::GetShownToken(std::string &out) const {
    // Only keyword tokens are recased, and only when m_keywordCase is not kcAsTyped; every other
    // token is copied as typed.
    if (m_tokenId == TtkTokenKind::tkKey && m_keywordCase != kcAsTyped)
        ApplyKeywordCase(GetToken(), m_keywordCase, out);
    else
        out.assign(GetToken().data(), GetToken().size());
}

QString TSynPicASM::GetShownTokenText() const {
    std::string s;
    GetShownToken(s);
    // The token bytes are decoded as UTF-8.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace quillpad
