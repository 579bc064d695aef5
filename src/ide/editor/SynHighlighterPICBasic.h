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
    bool GetEol() const { return fTokenId == TtkTokenKind::tkNull; }
    std::string_view GetToken() const { return fLine.substr(fTokenPos, fRun - fTokenPos); }
    // The kind the token is painted with (block masking applied).
    TtkTokenKind GetTokenKind() const;
    // The kind as scanned, before block masking.
    TtkTokenKind GetRawTokenKind() const { return fTokenId; }
    TSynHighlighterAttributes *GetTokenAttribute() const;
    int GetTokenPos() const { return int(fTokenPos); }
    int GetTokenLen() const { return int(fRun - fTokenPos); }
    int GetLineNumber() const { return fLineNumber; }

    // The state at the end of a line; a REM comment never carries over.
    int GetRange() const { return fRange == rsRemComment ? rsNormal : fRange; }
    void SetRange(int value) {
        fRange = (value == rsBlock) ? rsBlock : (value == rsRemComment ? rsRemComment : rsNormal);
    }
    void ResetRange() { fRange = rsNormal; }

    TSynHighlighterAttributes *GetDefaultAttribute(TSynDefaultAttr which) const;
    static QString GetLanguageName() { return QStringLiteral("PICBasic"); }
    QString DefaultFilter() const { return QStringLiteral("*.bas"); }
    static bool IsIdentChar(unsigned char c);

    // Shown text of the current token: identifier hook, then keyword case.
    // Writes into `out` (reusing its capacity).
    void GetShownToken(std::string &out) const;
    QString GetShownTokenText() const;

    // Settings -----------------------------------------------------------------
    int KeywordCase() const { return fKeywordCase; }
    void SetKeywordCase(int c) { fKeywordCase = (c >= 0 && c <= 3) ? c : kcLower; }
    bool LongWords() const { return fLongWords; }
    void SetLongWords(bool on) { fLongWords = on; }
    void SetIdentifierHook(TIdentifierHook hook) { fHook = std::move(hook); }
    bool HasIdentifierHook() const { return bool(fHook); }

    // Copies the attributes by name from another instance (keyword case is
    // copied separately by the caller).
    void Assign(const TSynPICBasic &other);

    // The nine attributes, in the order of their properties.
    int AttributeCount() const { return 9; }
    TSynHighlighterAttributes *Attribute(int index) const;
    TSynHighlighterAttributes *AttributeByName(const QString &name) const;

    TSynHighlighterAttributes *AsmAttri() const { return &fAsm; }
    TSynHighlighterAttributes *CommentAttri() const { return &fComment; }
    TSynHighlighterAttributes *IdentifierAttri() const { return &fIdentifier; }
    TSynHighlighterAttributes *PreProcessAttri() const { return &fPreProcess; }
    TSynHighlighterAttributes *KeyAttri() const { return &fKey; }
    TSynHighlighterAttributes *NumberAttri() const { return &fNumber; }
    TSynHighlighterAttributes *SpaceAttri() const { return &fSpace; }
    TSynHighlighterAttributes *StringAttri() const { return &fString; }
    TSynHighlighterAttributes *SymbolAttri() const { return &fSymbol; }

private:
    void ReadWord();
    void ReadRemRest();

    // Attributes are painted-from data: mutable so that const queries can hand
    // out the editable attribute the editor options change.
    mutable TSynHighlighterAttributes fAsm, fComment, fIdentifier, fPreProcess, fKey, fNumber,
        fSpace, fString, fSymbol;

    std::string_view fLine;
    int fLineNumber = 0;
    std::size_t fRun = 0;
    std::size_t fTokenPos = 0;
    TtkTokenKind fTokenId = TtkTokenKind::tkNull;
    int fRange = rsNormal;
    bool fReadInBlock = false;  // the token started in the block state
    bool fChangedRange = false; // the token itself opened or closed a block
    int fKeywordCase = kcLower;
    bool fLongWords = false;
    TIdentifierHook fHook;
};
