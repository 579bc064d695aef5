#pragma once
// TPicLexer: QScintilla lexer that drives TSynPICBasic or TSynPicASM one line
// at a time, keeping the BASIC range state in each line's Scintilla line state
// so that re-styling can start at any line.
//
// Keyword case and the identifier hook change only what is shown: a token's
// characters are styled with one of three variants of its kind's style (as
// typed, forced upper case, forced lower case; same colours and fonts), so the
// document keeps exactly the text the user typed.
#include "SynHighlighterPICASM.h"
#include "SynHighlighterPICBasic.h"
#include <QFont>
#include <Qsci/qscilexercustom.h>
#include <string>

class QsciScintilla;

namespace quillpad {

class TPicLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    enum class TMode { Basic, Assembler };
    enum TCaseVariant { cvAsTyped = 0, cvUpper = 1, cvLower = 2 };
    static constexpr int kKinds = 11;

    // The highlighters are owned by the caller and must outlive the lexer.
    TPicLexer(TSynPICBasic &basic, TSynPicASM &assembler, QObject *parent = nullptr);

    const char *language() const override;
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;
    bool defaultEolFill(int) const override { return false; }
    int styleBitsNeeded() const override { return 8; }
    void styleText(int start, int end) override;

    TMode Mode() const { return m_mode; }
    // Switches the tokenizer; the caller restyles the document.
    void SetMode(TMode mode);
    void SetEditorFont(const QFont &font);
    const QFont &EditorFont() const { return m_font; }
    // Pushes the attributes' colours and font styles into the styles and sets
    // the case of the variant styles on the editor; then restyles everything.
    void ApplyAttributes();
    // Marks the whole document for restyling (done lazily as it is painted).
    void Restyle();

    // Style number of a token kind in a case variant, and back.
    static int StyleOf(TtkTokenKind kind, int variant);
    static bool KindOfStyle(int style, TtkTokenKind &kind, int &variant);

private:
    TSynHighlighterAttributes *AttributeOf(TtkTokenKind kind) const;
    void StyleLine(std::string_view text, int &state);
    void EmitToken(TtkTokenKind kind, std::string_view raw, const std::string &shown);

    TSynPICBasic &m_basic;
    TSynPicASM &m_asm;
    TMode m_mode = TMode::Basic;
    QFont m_font;
    void Put(int style, int len);
    void Flush();
    std::string m_shown;  // reused buffer for the shown text of a token
    std::string m_styles; // one style byte per character of the range being styled
};

} // namespace quillpad
