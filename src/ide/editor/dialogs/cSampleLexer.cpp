/*
 * Connects the BASIC highlighter to a QScintilla editor, using style numbers that equal token
 * kinds. AttributeOf maps each style to the highlighter's attribute, and the default overrides
 * turn that attribute into a colour and a font. ApplyAttributes pushes these styles into the
 * attached editor and restyles it. styleText runs the tokenizer over every line and emits one
 * style run per token, filling any gaps with the space style.
 */
#include "cSampleLexer.h"

#include <QColor>
#include <Qsci/qsciscintilla.h>

namespace quillpad {

TSampleLexer::TSampleLexer(TSynPICBasic &basic, QObject *parent)
    : QsciLexerCustom(parent), m_basic(basic), m_font(QStringLiteral("Courier New"), 10) {}

QString TSampleLexer::description(int style) const {
    static const char *const names[kStyles] = {
        "Assembler", "Comment", "Identifier", "Preprocessor", "Reserved word", "Null",
        "Number",    "Space",   "String",     "Symbol",       "Other"};
    return style >= 0 && style < kStyles ? QString::fromLatin1(names[style]) : QString();
}

TSynHighlighterAttributes *TSampleLexer::AttributeOf(int style) const {
    // Any kind without its own case, identifiers among them, uses the identifier attribute.
    switch (TtkTokenKind(style)) {
    case TtkTokenKind::tkAsm:
        return m_basic.AsmAttri();
    case TtkTokenKind::tkComment:
        return m_basic.CommentAttri();
    case TtkTokenKind::tkPreprocessor:
        return m_basic.PreProcessAttri();
    case TtkTokenKind::tkKey:
        return m_basic.KeyAttri();
    case TtkTokenKind::tkNumber:
        return m_basic.NumberAttri();
    case TtkTokenKind::tkSpace:
        return m_basic.SpaceAttri();
    case TtkTokenKind::tkString:
        return m_basic.StringAttri();
    case TtkTokenKind::tkSymbol:
        return m_basic.SymbolAttri();
    default:
        return m_basic.IdentifierAttri();
    }
}

QColor TSampleLexer::defaultColor(int style) const {
    const TSynHighlighterAttributes *a =
        style >= 0 && style < kStyles ? AttributeOf(style) : nullptr;
    // A missing attribute or a clNone foreground shows as black.
    if (!a || a->Foreground == clNone)
        return QColor(Qt::black);
    return QColor::fromRgb(TSynHighlighterAttributes::ToRgb(a->Foreground));
}

QColor TSampleLexer::defaultPaper(int) const {
    return QColor(Qt::white);
}

QFont TSampleLexer::defaultFont(int style) const {
    QFont f = m_font;
    if (const TSynHighlighterAttributes *a =
            style >= 0 && style < kStyles ? AttributeOf(style) : nullptr) {
        f.setBold(a->Bold());
        f.setItalic(a->Italic());
        f.setUnderline(a->Underline());
    }
    return f;
}

void TSampleLexer::SetEditorFont(const QFont &font) {
    m_font = font;
    ApplyAttributes();
}

void TSampleLexer::ApplyAttributes() {
    for (int s = 0; s < kStyles; ++s) {
        setColor(defaultColor(s), s);
        setFont(defaultFont(s), s);
        setPaper(defaultPaper(s), s);
    }
    setDefaultFont(m_font);
    // Without an attached editor, only the style table changes. A keyword case outside 0..3 shows
    // as mixed.
    if (QsciScintilla *ed = editor()) {
        // Reserved words show in the keyword case; the text itself is untouched.
        static const int cases[4] = {
            QsciScintillaBase::SC_CASE_MIXED, QsciScintillaBase::SC_CASE_CAMEL,
            QsciScintillaBase::SC_CASE_LOWER, QsciScintillaBase::SC_CASE_UPPER};
        const int kc = m_basic.KeywordCase();
        ed->SendScintilla(QsciScintillaBase::SCI_STYLESETCASE, int(TtkTokenKind::tkKey),
                          long(cases[kc >= 0 && kc <= 3 ? kc : 0]));
        ed->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
        ed->recolor();
    }
}

void TSampleLexer::styleText(int, int) {
    QsciScintilla *ed = editor();
    if (!ed)
        return;
    // The sample is a few lines: style all of it from the first line so the
    // asm block range carries over correctly.
    const int lines = ed->lines();
    startStyling(0);
    m_basic.ResetRange();
    for (int l = 0; l < lines; ++l) {
        const QByteArray bytes = ed->text(l).toUtf8();
        qsizetype body = bytes.size();
        // The line break is cut off before tokenizing but is styled afterwards as space. This
        // keeps the styled length equal to the line's full UTF-8 byte count, which the styling
        // position relies on.
        while (body > 0 && (bytes[body - 1] == '\n' || bytes[body - 1] == '\r'))
            --body;
        std::string_view sv(bytes.constData(), size_t(body));
        m_basic.SetLine(sv, l);
        int done = 0;
        while (!m_basic.GetEol()) {
            const int pos = m_basic.GetTokenPos();
            // A gap between tokens gets the space style. For example, a 2-byte token at 0 followed
            // by a token at 5 produces a 3-byte space run.
            if (pos > done)
                setStyling(pos - done, int(TtkTokenKind::tkSpace));
            setStyling(m_basic.GetTokenLen(), int(m_basic.GetTokenKind()));
            done = pos + m_basic.GetTokenLen();
            m_basic.Next();
        }
        if (bytes.size() > done)
            setStyling(int(bytes.size()) - done, int(TtkTokenKind::tkSpace));
    }
}

} // namespace quillpad
