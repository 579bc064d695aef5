#pragma once
// TSynPicASM: the Microchip assembler tokenizer behind the editor's colouring.
//
// Same protocol as TSynPICBasic but stateless from line to line. The keyword
// table (directives plus the mid-range or PIC18 instruction set) is chosen by
// the target processor name. Scanning and keyword lookup never allocate.
#include "SynHighlighterPICBasic.h"

#include <array>
#include <vector>

namespace quillpad {

class TSynPicASM {
public:
    TSynPicASM();
    TSynPicASM(const TSynPicASM &) = delete;
    TSynPicASM &operator=(const TSynPicASM &) = delete;

    // Empties the table and fills it with the PIC18 list when the processor
    // name starts with "18", otherwise with the mid-range list.
    void ChooseKeywordList(const QString &processorName);
    bool IsPic18List() const { return m_pic18; }
    bool IsKeyword(std::string_view word) const;
    int KeywordCount() const { return int(m_entries.size()); }

    // Highlighter protocol --------------------------------------------------
    void SetLine(std::string_view line, int lineNumber);
    void Next();
    bool GetEol() const { return m_tokenId == TtkTokenKind::tkNull; }
    std::string_view GetToken() const { return m_line.substr(m_tokenPos, m_run - m_tokenPos); }
    TtkTokenKind GetTokenKind() const { return m_tokenId; }
    TSynHighlighterAttributes *GetTokenAttribute() const;
    int GetTokenPos() const { return int(m_tokenPos); }
    int GetTokenLen() const { return int(m_run - m_tokenPos); }
    TSynHighlighterAttributes *GetDefaultAttribute(TSynDefaultAttr which) const;
    static QString GetLanguageName() { return QStringLiteral("PIC Assembler"); }
    QString DefaultFilter() const { return QString(); }
    static bool IsIdentChar(unsigned char c) { return TSynPICBasic::IsIdentChar(c); }

    // Shown text: keyword case applied to keywords; writes into `out`.
    void GetShownToken(std::string &out) const;
    QString GetShownTokenText() const;

    int KeywordCase() const { return m_keywordCase; }
    void SetKeywordCase(int c) { m_keywordCase = (c >= 0 && c <= 3) ? c : kcLower; }

    // Makes this highlighter paint with the BASIC highlighter's attributes
    // themselves, so a colour change in one shows in the other. The BASIC
    // highlighter must outlive this one or a later UseOwnAttributes().
    void ShareAttributes(const TSynPICBasic &basic);
    void UseOwnAttributes();

    TSynHighlighterAttributes *CommentAttri() const { return m_commentP; }
    TSynHighlighterAttributes *IdentifierAttri() const { return m_identifierP; }
    TSynHighlighterAttributes *KeyAttri() const { return m_keyP; }
    TSynHighlighterAttributes *NumberAttri() const { return m_numberP; }
    TSynHighlighterAttributes *SpaceAttri() const { return m_spaceP; }
    TSynHighlighterAttributes *StringAttri() const { return m_stringP; }
    TSynHighlighterAttributes *SymbolAttri() const { return m_symbolP; }

    // The hash of the keyword table (h = h * 7 + value, modulo 1024).
    static std::size_t KeywordHash(std::string_view word);

private:
    struct Entry {
        std::uint16_t offset; // into m_text
        std::uint8_t len;
    };
    void AddList(const char *list);

    mutable TSynHighlighterAttributes m_comment, m_identifier, m_key, m_number, m_space, m_string,
        m_symbol;
    TSynHighlighterAttributes *m_commentP, *m_identifierP, *m_keyP, *m_numberP, *m_spaceP,
        *m_stringP, *m_symbolP;

    // 1024 buckets; each a run of `m_order`, ordered by word length.
    static constexpr std::size_t kBuckets = 1024;
    std::vector<Entry> m_entries;
    std::string m_text;
    std::array<std::uint32_t, kBuckets + 1> m_start{};
    std::vector<std::uint16_t> m_order;
    bool m_pic18 = true;

    std::string_view m_line;
    std::size_t m_run = 0;
    std::size_t m_tokenPos = 0;
    TtkTokenKind m_tokenId = TtkTokenKind::tkNull;
    int m_keywordCase = kcLower;
};

} // namespace quillpad
