#pragma once
// TPicBasic: the shallow PICBASIC PRO declaration parser behind the code
// explorer and the debugger's variable list. It recognises DEFINE, INCLUDE,
// SYMBOL, VAR, CON and label declarations and skips every other statement to
// the end of its line; an item is reported (synchronously, through the item
// event) only for a statement that parsed without a recorded error.
//
// Usage: fill Buffer() (AssignLines() or AppendLine() per line), set the item
// event, call Parse(). The event reads Item(), whose fields stay valid until
// the next statement starts; copy what you keep.
#include "CocoBase.h"

#include <functional>

namespace quillpad {

// Terminal numbers of the BASIC scanner.
namespace PicBasicSym {
enum : int {
    EOF_ = 0,
    TokenEOL = 1,
    TokenIdentifier = 2,
    TokenInteger = 3,
    TokenString = 4,
    Dollar = 5,
    Percent = 6,
    Colon = 7,
    VAR = 8,
    Dot = 9,
    BIT0 = 10, // BIT0 .. BIT31 = 10 .. 41
    BIT31 = 41,
    LOWBYTE = 42,
    BYTE0 = 43,
    BYTE1 = 44,
    BYTE2 = 45,
    BYTE3 = 46,
    HIGHBYTE = 47,
    BIT = 48,
    BYTE = 49,
    WORD = 50,
    LONG = 51,
    LBrack = 52,
    LPar = 53,
    RBrack = 54,
    RPar = 55,
    CON = 56,
    Plus = 57,
    Minus = 58,
    Times = 59,
    Slash = 60,
    Caret = 61,
    Amp = 62,
    Bar = 63,
    SYMBOL = 64,
    Equal = 65,
    INCLUDE = 66,
    DEFINE = 67,
    NoSym = 68, // any other symbol
    MaxT = 68,
};
}

class TPicBasicScanner : public TCocoScannerBase {
public:
    void Get(TCocoToken &token) override;
    // Keyword terminal of an upper-cased identifier, or TokenIdentifier.
    static int KeywordKind(std::string_view upper);
};

enum class TPicBasicItemKind : std::uint8_t {
    None,
    Label,
    Variable,
    Constant,
    Alias,
    Include,
    Define,
    Symbol
};

// One reported declaration. All texts keep the letter case of the source.
struct TPicBasicItem {
    TPicBasicItemKind Kind = TPicBasicItemKind::None;
    std::string Name;         // for Include the file name without its quotes
    int Line = 0;             // 1-based line of the name (of the string for Include)
    std::string SizeText;     // token after VAR ("BYTE" as written, or the aliased identifier)
    std::string TypeText;     // same token text as SizeText
    std::string BitText;      // "bit0" for BIT; the bit modifier's text after a bit modifier
    std::string ModifierText; // "bit", "byte" or "SingleArrayElement"; the last one wins
    std::string ValueText;    // value tokens joined without blanks
    bool IsArray = false;     // an array size was parsed in the statement

    void Clear();
};

class TPicBasic : public TCocoParserBase {
public:
    using TItemEvent = std::function<void(const TPicBasic &parser)>;

    TPicBasic();

    TCocoBuffer &Buffer() { return m_scan.Buffer(); }
    void SetOnItem(TItemEvent ev) { m_onItem = std::move(ev); }

    // Parses the whole buffer from its start, reporting items as they are found.
    void Parse();

    const TPicBasicItem &Item() const { return m_item; }
    std::string ErrorText(int number) const override;

    // Error numbers beyond the terminals.
    enum : int {
        errNotExpectedInCode = PicBasicSym::MaxT + 1,
        errInvalidCodeBlock,
        errInvalidVarConstantLabel,
        errInvalidSize,
        errInvalidModifierField,
        errInvalidBitModifier,
        errInvalidByteModifier,
        errInvalidArrayType,
        errInvalidExpression,
        errInvalidNumberOrIdentifier,
        errInvalidUpperIdOrNumber,
        errInvalidNumber,
    };

private:
    void PicBasicCode();
    void CodeBlock();
    void Define();
    void Include();
    void Symbol();
    void VarConstantLabel();
    void Variable();
    void Size();
    void Modifier();
    void ModifierField();
    void BitModifier();
    void ByteModifier();
    void ArrayType();
    void ValueExpression();
    void Expression();
    void NumberOrIdentifier();
    void UpperIdOrNumber();
    void Number();

    bool IsStatementStart(int k) const;
    void Report();
    void AppendValue() { m_item.ValueText.append(m_scan.TokenText(m_t)); }
    std::string_view PrevText() const { return m_scan.TokenText(m_t); }

    TPicBasicScanner m_scan;
    TPicBasicItem m_item;
    TItemEvent m_onItem;
};

} // namespace quillpad
