#pragma once
// TSynPicASM: the Microchip assembler tokenizer behind the editor's colouring.
//
// Same protocol as TSynPICBasic but stateless from line to line. The keyword
// table (directives plus the mid-range or PIC18 instruction set) is chosen by
// the target processor name. Scanning and keyword lookup never allocate.
#include "SynHighlighterPICBasic.h"

#include <array>
#include <vector>

class TSynPicASM {
public:
    TSynPicASM();
    TSynPicASM(const TSynPicASM &) = delete;
    TSynPicASM &operator=(const TSynPicASM &) = delete;

    // Empties the table and fills it with the PIC18 list when the processor
    // name starts with "18", otherwise with the mid-range list.
    void ChooseKeywordList(const QString &processorName);
    bool IsPic18List() const { return fPic18; }
    bool IsKeyword(std::string_view word) const;
    int KeywordCount() const { return int(fEntries.size()); }

    // Highlighter protocol --------------------------------------------------
    void SetLine(std::string_view line, int lineNumber);
    void Next();
    bool GetEol() const { return fTokenId == TtkTokenKind::tkNull; }
    std::string_view GetToken() const { return fLine.substr(fTokenPos, fRun - fTokenPos); }
    TtkTokenKind GetTokenKind() const { return fTokenId; }
    TSynHighlighterAttributes *GetTokenAttribute() const;
    int GetTokenPos() const { return int(fTokenPos); }
    int GetTokenLen() const { return int(fRun - fTokenPos); }
    TSynHighlighterAttributes *GetDefaultAttribute(TSynDefaultAttr which) const;
    static QString GetLanguageName() { return QStringLiteral("PIC Assembler"); }
    QString DefaultFilter() const { return QString(); }
    static bool IsIdentChar(unsigned char c) { return TSynPICBasic::IsIdentChar(c); }

    // Shown text: keyword case applied to keywords; writes into `out`.
    void GetShownToken(std::string &out) const;
    QString GetShownTokenText() const;

    int KeywordCase() const { return fKeywordCase; }
    void SetKeywordCase(int c) { fKeywordCase = (c >= 0 && c <= 3) ? c : kcLower; }

    // Makes this highlighter paint with the BASIC highlighter's attributes
    // themselves, so a colour change in one shows in the other. The BASIC
    // highlighter must outlive this one or a later UseOwnAttributes().
    void ShareAttributes(const TSynPICBasic &basic);
    void UseOwnAttributes();

    TSynHighlighterAttributes *CommentAttri() const { return fCommentP; }
    TSynHighlighterAttributes *IdentifierAttri() const { return fIdentifierP; }
    TSynHighlighterAttributes *KeyAttri() const { return fKeyP; }
    TSynHighlighterAttributes *NumberAttri() const { return fNumberP; }
    TSynHighlighterAttributes *SpaceAttri() const { return fSpaceP; }
    TSynHighlighterAttributes *StringAttri() const { return fStringP; }
    TSynHighlighterAttributes *SymbolAttri() const { return fSymbolP; }

    // The hash of the keyword table (h = h * 7 + value, modulo 1024).
    static std::size_t KeywordHash(std::string_view word);

private:
    struct Entry {
        std::uint16_t offset; // into fText
        std::uint8_t len;
    };
    void AddList(const char *list);

    mutable TSynHighlighterAttributes fComment, fIdentifier, fKey, fNumber, fSpace, fString,
        fSymbol;
    TSynHighlighterAttributes *fCommentP, *fIdentifierP, *fKeyP, *fNumberP, *fSpaceP, *fStringP,
        *fSymbolP;

    // 1024 buckets; each a run of `fOrder`, ordered by word length.
    static constexpr std::size_t kBuckets = 1024;
    std::vector<Entry> fEntries;
    std::string fText;
    std::array<std::uint32_t, kBuckets + 1> fStart{};
    std::vector<std::uint16_t> fOrder;
    bool fPic18 = true;

    std::string_view fLine;
    std::size_t fRun = 0;
    std::size_t fTokenPos = 0;
    TtkTokenKind fTokenId = TtkTokenKind::tkNull;
    int fKeywordCase = kcLower;
};
