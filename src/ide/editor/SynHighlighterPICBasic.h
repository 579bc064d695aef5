#pragma once
// TSynPICBasic: the PICBASIC PRO tokenizer behind the editor's colouring.
//
// Editor-independent: the editor adapter hands it one line at a time (bytes,
// no line break needed) together with the range state stored at the end of the
// previous line, then walks the tokens with Next() until GetEol(). Positions
// and lengths are byte offsets into the line, so an adapter over QScintilla's
// byte-addressed styling can use them directly. Scanning never allocates; the
// shown text of a token (keyword case, identifier hook) is produced separately
// into a caller-owned buffer and never touches the document.
#include "cSynAttributes.h"

#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace quillpad {

enum class TtkTokenKind : std::uint8_t {
    tkAsm,
    tkComment,
    tkIdentifier,
    tkPreprocessor,
    tkKey,
    tkNull,
    tkNumber,
    tkSpace,
    tkString,
    tkSymbol,
    tkUnknown, // "other"
};

// Range state carried from the end of one line to the start of the next.
enum TPICBasicRange : int { rsNormal = 0, rsRemComment = 1, rsBlock = 2 };

// Identifier hook: may replace the shown text of an identifier. Receives the
// token text; writes the replacement into `shown` and returns true, or returns
// false to keep the text. The main window connects it to the explorer's
// declared-name table, e.g.
//   hl.SetIdentifierHook([&table](std::string_view t, std::string &out) {
//       const std::string *s = table.Find(t);   // THashTable, no allocation
//       if (!s) return false;
//       out.assign(*s);
//       return true;
//   });
using TIdentifierHook = std::function<bool(std::string_view text, std::string &shown)>;

// Keyword lookup shared by the highlighter and its tests.
enum class TBasicWordClass : std::uint8_t { None, Reserved, LongReserved, Preprocessor };
TBasicWordClass ClassifyBasicWord(std::string_view word);
// Number of entries of each list (266 reserved, 122 long, 14 preprocessor).
int BasicKeywordCount(TBasicWordClass cls);

class TSynPICBasic {
public:
    TSynPICBasic();
    TSynPICBasic(const TSynPICBasic &) = delete;
    TSynPICBasic &operator=(const TSynPICBasic &) = delete;

    // Highlighter protocol --------------------------------------------------
    void SetLine(std::string_view line, int lineNumber);
    void Next();
    bool GetEol() const { return m_tokenId == TtkTokenKind::tkNull; }
    std::string_view GetToken() const { return m_line.substr(m_tokenPos, m_run - m_tokenPos); }
    // The kind the token is painted with (block masking applied).
    TtkTokenKind GetTokenKind() const;
    // The kind as scanned, before block masking.
    TtkTokenKind GetRawTokenKind() const { return m_tokenId; }
    TSynHighlighterAttributes *GetTokenAttribute() const;
    int GetTokenPos() const { return int(m_tokenPos); }
    int GetTokenLen() const { return int(m_run - m_tokenPos); }
    int GetLineNumber() const { return m_lineNumber; }

    // The state at the end of a line; a REM comment never carries over.
    int GetRange() const { return m_range == rsRemComment ? rsNormal : m_range; }
    void SetRange(int value) {
        m_range = (value == rsBlock) ? rsBlock : (value == rsRemComment ? rsRemComment : rsNormal);
    }
    void ResetRange() { m_range = rsNormal; }

    TSynHighlighterAttributes *GetDefaultAttribute(TSynDefaultAttr which) const;
    static QString GetLanguageName() { return QStringLiteral("PICBasic"); }
    QString DefaultFilter() const { return QStringLiteral("*.bas"); }
    static bool IsIdentChar(unsigned char c);

    // Shown text of the current token: identifier hook, then keyword case.
    // Writes into `out` (reusing its capacity).
    void GetShownToken(std::string &out) const;
    QString GetShownTokenText() const;

    // Settings -----------------------------------------------------------------
    int KeywordCase() const { return m_keywordCase; }
    void SetKeywordCase(int c) { m_keywordCase = (c >= 0 && c <= 3) ? c : kcLower; }
    bool LongWords() const { return m_longWords; }
    void SetLongWords(bool on) { m_longWords = on; }
    void SetIdentifierHook(TIdentifierHook hook) { m_hook = std::move(hook); }
    bool HasIdentifierHook() const { return bool(m_hook); }

    // Copies the attributes by name from another instance (keyword case is
    // copied separately by the caller).
    void Assign(const TSynPICBasic &other);

    // The nine attributes, in the order of their properties.
    int AttributeCount() const { return 9; }
    TSynHighlighterAttributes *Attribute(int index) const;
    TSynHighlighterAttributes *AttributeByName(const QString &name) const;

    TSynHighlighterAttributes *AsmAttri() const { return &m_asm; }
    TSynHighlighterAttributes *CommentAttri() const { return &m_comment; }
    TSynHighlighterAttributes *IdentifierAttri() const { return &m_identifier; }
    TSynHighlighterAttributes *PreProcessAttri() const { return &m_preProcess; }
    TSynHighlighterAttributes *KeyAttri() const { return &m_key; }
    TSynHighlighterAttributes *NumberAttri() const { return &m_number; }
    TSynHighlighterAttributes *SpaceAttri() const { return &m_space; }
    TSynHighlighterAttributes *StringAttri() const { return &m_string; }
    TSynHighlighterAttributes *SymbolAttri() const { return &m_symbol; }

private:
    void ReadWord();
    void ReadRemRest();

    // Attributes are painted-from data: mutable so that const queries can hand
    // out the editable attribute the editor options change.
    mutable TSynHighlighterAttributes m_asm, m_comment, m_identifier, m_preProcess, m_key, m_number,
        m_space, m_string, m_symbol;

    std::string_view m_line;
    int m_lineNumber = 0;
    std::size_t m_run = 0;
    std::size_t m_tokenPos = 0;
    TtkTokenKind m_tokenId = TtkTokenKind::tkNull;
    int m_range = rsNormal;
    bool m_readInBlock = false;  // the token started in the block state
    bool m_changedRange = false; // the token itself opened or closed a block
    int m_keywordCase = kcLower;
    bool m_longWords = false;
    TIdentifierHook m_hook;
};

} // namespace quillpad
