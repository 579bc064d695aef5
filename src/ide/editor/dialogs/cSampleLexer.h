#pragma once
// A small QScintilla lexer for read-only example texts (the options dialog's
// sample): it styles every token of the BASIC tokenizer with the colours and
// font styles of the given highlighter, and shows reserved words in the
// highlighter's keyword case.
#include "SynHighlighterPICBasic.h"
#include <QFont>
#include <Qsci/qscilexercustom.h>

namespace quillpad {

class TSampleLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    // The highlighter is owned by the caller and must outlive the lexer.
    explicit TSampleLexer(TSynPICBasic &basic, QObject *parent = nullptr);

    const char *language() const override { return "PICBasic"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QFont defaultFont(int style) const override;
    QColor defaultPaper(int style) const override;
    void styleText(int start, int end) override;

    void SetEditorFont(const QFont &font);
    // Pushes the highlighter's colours, styles and keyword case into the
    // editor's styles and restyles the text.
    void ApplyAttributes();

    static constexpr int kStyles = 11; // one per token kind

private:
    TSynHighlighterAttributes *AttributeOf(int style) const;
    TSynPICBasic &m_basic;
    QFont m_font;
};

} // namespace quillpad
