#include "SynHighlighterPICASM.h"

#include <algorithm>

namespace {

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

const AsmTables &A() {
    static const AsmTables t;
    return t;
}
[[maybe_unused]] const AsmTables &kAsmTablesAtStart = A();

} // namespace

std::size_t TSynPicASM::KeywordHash(std::string_view word) {
    const auto &v = A().value;
    std::size_t h = 0;
    for (unsigned char c : word)
        h = (h * 7 + v[c]) % kBuckets;
    return h;
}

TSynPicASM::TSynPicASM()
    : fComment(QStringLiteral("Comment"), clNone, fsItalic),
      fIdentifier(QStringLiteral("Identifier")),
      fKey(QStringLiteral("Reserved word"), clNone, fsBold), fNumber(QStringLiteral("Number")),
      fSpace(QStringLiteral("Space")), fString(QStringLiteral("String")),
      fSymbol(QStringLiteral("Symbol")) {
    UseOwnAttributes();
    ChooseKeywordList(QStringLiteral("18"));
}

void TSynPicASM::UseOwnAttributes() {
    fCommentP = &fComment;
    fIdentifierP = &fIdentifier;
    fKeyP = &fKey;
    fNumberP = &fNumber;
    fSpaceP = &fSpace;
    fStringP = &fString;
    fSymbolP = &fSymbol;
}

void TSynPicASM::ShareAttributes(const TSynPICBasic &basic) {
    fCommentP = basic.CommentAttri();
    fIdentifierP = basic.IdentifierAttri();
    fKeyP = basic.KeyAttri();
    fNumberP = basic.NumberAttri();
    fSpaceP = basic.SpaceAttri();
    fStringP = basic.StringAttri();
    fSymbolP = basic.SymbolAttri();
}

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
            fEntries.push_back({std::uint16_t(fText.size()), std::uint8_t(p - b)});
            fText.append(b, std::size_t(p - b));
        }
    }
}

void TSynPicASM::ChooseKeywordList(const QString &processorName) {
    fPic18 = processorName.startsWith(QLatin1String("18"));
    fEntries.clear();
    fText.clear();
    AddList(kCommon);
    AddList(fPic18 ? kPic18 : kMidRange);
    // Bucket the entries; inside a bucket order by word length.
    std::vector<std::size_t> bucketOf(fEntries.size());
    std::array<std::uint32_t, kBuckets> n{};
    for (std::size_t i = 0; i < fEntries.size(); ++i) {
        bucketOf[i] =
            KeywordHash(std::string_view(fText).substr(fEntries[i].offset, fEntries[i].len));
        ++n[bucketOf[i]];
    }
    std::uint32_t acc = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        fStart[b] = acc;
        acc += n[b];
    }
    fStart[kBuckets] = acc;
    fOrder.assign(fEntries.size(), 0);
    std::array<std::uint32_t, kBuckets> fill{};
    for (std::size_t i = 0; i < fEntries.size(); ++i)
        fOrder[fStart[bucketOf[i]] + fill[bucketOf[i]]++] = std::uint16_t(i);
    for (std::size_t b = 0; b < kBuckets; ++b)
        std::stable_sort(
            fOrder.begin() + fStart[b], fOrder.begin() + fStart[b + 1],
            [this](std::uint16_t x, std::uint16_t y) { return fEntries[x].len < fEntries[y].len; });
}

bool TSynPicASM::IsKeyword(std::string_view word) const {
    const std::size_t b = KeywordHash(word);
    const auto &lower = A().lower;
    for (std::uint32_t k = fStart[b]; k < fStart[b + 1]; ++k) {
        const Entry &e = fEntries[fOrder[k]];
        if (e.len < word.size())
            continue;
        if (e.len > word.size())
            break; // the chain is ordered by length
        const char *t = fText.data() + e.offset;
        std::size_t i = 0;
        while (i < e.len && lower[static_cast<unsigned char>(word[i])] ==
                                lower[static_cast<unsigned char>(t[i])])
            ++i;
        if (i == e.len)
            return true;
    }
    return false;
}

void TSynPicASM::SetLine(std::string_view line, int) {
    fLine = line;
    fRun = 0;
    Next();
}

void TSynPicASM::Next() {
    fTokenPos = fRun;
    const std::size_t n = fLine.size();
    const auto at = [&](std::size_t i) -> unsigned char {
        return i < n ? static_cast<unsigned char>(fLine[i]) : 0;
    };
    const AsmTables &t = A();
    switch (t.cls[at(fRun)]) {
    case acNull:
        fTokenId = TtkTokenKind::tkNull;
        return;
    case acLF:
        ++fRun;
        fTokenId = TtkTokenKind::tkSpace;
        return;
    case acCR:
        ++fRun;
        if (at(fRun) == '\n')
            ++fRun;
        fTokenId = TtkTokenKind::tkSpace;
        return;
    case acSpace:
        ++fRun;
        while (t.cls[at(fRun)] == acSpace)
            ++fRun;
        fTokenId = TtkTokenKind::tkSpace;
        return;
    case acQuote: {
        // A string that begins with three quotes searches for its end after the first two.
        std::size_t from = (at(fRun + 1) == '"' && at(fRun + 2) == '"') ? fRun + 2 : fRun + 1;
        fRun = from;
        for (;;) {
            const unsigned char d = at(fRun);
            if (d == 0 || d == '\r' || d == '\n')
                break;
            ++fRun;
            if (d == '"')
                break;
        }
        fTokenId = TtkTokenKind::tkString;
        return;
    }
    case acDigit:
        ++fRun;
        while (t.number[at(fRun)])
            ++fRun;
        fTokenId = TtkTokenKind::tkNumber;
        return;
    case acWord:
        ++fRun;
        while (t.word[at(fRun)])
            ++fRun;
        fTokenId = IsKeyword(GetToken()) ? TtkTokenKind::tkKey : TtkTokenKind::tkIdentifier;
        return;
    case acSemicolon:
        while (fRun < n) {
            const char d = fLine[fRun];
            if (d == 0 || d == '\r' || d == '\n')
                break;
            ++fRun;
        }
        fTokenId = TtkTokenKind::tkComment;
        return;
    case acLess:
        ++fRun;
        if (at(fRun) == '=' || at(fRun) == '>')
            ++fRun;
        fTokenId = TtkTokenKind::tkSymbol;
        return;
    case acGreater:
        ++fRun;
        if (at(fRun) == '=')
            ++fRun;
        fTokenId = TtkTokenKind::tkSymbol;
        return;
    case acSymbol:
        ++fRun;
        fTokenId = TtkTokenKind::tkSymbol;
        return;
    default:
        // Any other character (',', '#', '$', ...) is a one-character identifier.
        ++fRun;
        fTokenId = TtkTokenKind::tkIdentifier;
        return;
    }
}

TSynHighlighterAttributes *TSynPicASM::GetTokenAttribute() const {
    switch (fTokenId) {
    case TtkTokenKind::tkComment:
        return fCommentP;
    case TtkTokenKind::tkIdentifier:
        return fIdentifierP;
    case TtkTokenKind::tkKey:
        return fKeyP;
    case TtkTokenKind::tkNumber:
        return fNumberP;
    case TtkTokenKind::tkSpace:
        return fSpaceP;
    case TtkTokenKind::tkString:
        return fStringP;
    case TtkTokenKind::tkSymbol:
        return fSymbolP;
    case TtkTokenKind::tkUnknown:
        return fIdentifierP;
    default:
        return nullptr;
    }
}

TSynHighlighterAttributes *TSynPicASM::GetDefaultAttribute(TSynDefaultAttr which) const {
    switch (which) {
    case TSynDefaultAttr::Comment:
        return fCommentP;
    case TSynDefaultAttr::Identifier:
        return fIdentifierP;
    case TSynDefaultAttr::Keyword:
        return fKeyP;
    case TSynDefaultAttr::String:
        return fStringP;
    case TSynDefaultAttr::Whitespace:
        return fSpaceP;
    }
    return nullptr;
}

void TSynPicASM::GetShownToken(std::string &out) const {
    if (fTokenId == TtkTokenKind::tkKey && fKeywordCase != kcAsTyped)
        ApplyKeywordCase(GetToken(), fKeywordCase, out);
    else
        out.assign(GetToken().data(), GetToken().size());
}

QString TSynPicASM::GetShownTokenText() const {
    std::string s;
    GetShownToken(s);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
