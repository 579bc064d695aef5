/*
 * Styles a QScintilla document with the PIC BASIC or assembler highlighter and gives each token
 * kind three style numbers: as typed, forced upper case and forced lower case. styleText widens
 * the requested range to whole lines and reads them straight from Scintilla's buffer. StyleLine
 * walks each line's tokens and appends one style byte per character with Put, and Flush sends all
 * the bytes at once. The default* overrides read the attributes of the current mode's highlighter,
 * so after SetMode or SetEditorFont the new values reach the editor through ApplyAttributes or
 * Restyle.
 */
#include "cPicLexer.h"

#include <QColor>
#include <QPalette>
#include <Qsci/qsciscintilla.h>
#include <cstdint>

namespace quillpad {

namespace {
// Styles 32..39 are Scintilla's predefined ones; the case variants start above them.
constexpr int kUpperBase = 40;
// Lower-case variants follow the upper-case block: with 11 kinds, upper styles are 40..50 and
// lower styles 51..61, all below 256 as the 8 style bits require.
constexpr int kLowerBase = kUpperBase + TPicLexer::kKinds;

bool IsUpperAscii(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsLowerAscii(char c) {
    return c >= 'a' && c <= 'z';
}

} // namespace

TPicLexer::TPicLexer(TSynPICBasic &basic, TSynPicASM &assembler, QObject *parent)
    : QsciLexerCustom(parent), m_basic(basic), m_asm(assembler),
      m_font(QStringLiteral("Courier New"), 10) {}

const char *TPicLexer::language() const {
    return m_mode == TMode::Basic ? "PICBasic" : "PIC Assembler";
}

// Any variant other than upper or lower gives the kind's own number, so as-typed styles are 0..10;
// e.g. kind 4 gives 4, 44 or 55.
int TPicLexer::StyleOf(TtkTokenKind kind, int variant) {
    const int k = int(kind);
    if (variant == cvUpper)
        return kUpperBase + k;
    if (variant == cvLower)
        return kLowerBase + k;
    return k;
}

// Inverse of StyleOf. Styles 11..39 and above 61, Scintilla's predefined ones among them, return
// false and leave kind and variant unset.
bool TPicLexer::KindOfStyle(int style, TtkTokenKind &kind, int &variant) {
    if (style >= 0 && style < kKinds) {
        kind = TtkTokenKind(style);
        variant = cvAsTyped;
        return true;
    }
    if (style >= kUpperBase && style < kUpperBase + kKinds) {
        kind = TtkTokenKind(style - kUpperBase);
        variant = cvUpper;
        return true;
    }
    if (style >= kLowerBase && style < kLowerBase + kKinds) {
        kind = TtkTokenKind(style - kLowerBase);
        variant = cvLower;
        return true;
    }
    return false;
}

QString TPicLexer::description(int style) const {
    TtkTokenKind kind;
    int variant;
    // tkNull and styles outside the three blocks get an empty description; names and suffix are
    // indexed by the kind's number and the variant.
    if (!KindOfStyle(style, kind, variant) || kind == TtkTokenKind::tkNull)
        return QString();
    static const char *const names[kKinds] = {
        "Assembler", "Comment", "Identifier", "Preprocessor", "Reserved word", "Null",
        "Number",    "Space",   "String",     "Symbol",       "Other"};
    static const char *const suffix[3] = {"", " (upper case)", " (lower case)"};
    return QString::fromLatin1(names[int(kind)]) + QString::fromLatin1(suffix[variant]);
}

// In BASIC mode unknown tokens share the symbol attribute, while in assembler mode they share the
// identifier attribute and tkAsm and tkPreprocessor have none. A null result makes the default*
// methods fall back to black text, white paper and the plain editor font.
TSynHighlighterAttributes *TPicLexer::AttributeOf(TtkTokenKind kind) const {
    if (m_mode == TMode::Basic) {
        switch (kind) {
        case TtkTokenKind::tkAsm:
            return m_basic.AsmAttri();
        case TtkTokenKind::tkComment:
            return m_basic.CommentAttri();
        case TtkTokenKind::tkIdentifier:
            return m_basic.IdentifierAttri();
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
        case TtkTokenKind::tkUnknown:
            return m_basic.SymbolAttri();
        default:
            return nullptr;
        }
    }
    switch (kind) {
    case TtkTokenKind::tkComment:
        return m_asm.CommentAttri();
    case TtkTokenKind::tkIdentifier:
    case TtkTokenKind::tkUnknown:
        return m_asm.IdentifierAttri();
    case TtkTokenKind::tkKey:
        return m_asm.KeyAttri();
    case TtkTokenKind::tkNumber:
        return m_asm.NumberAttri();
    case TtkTokenKind::tkSpace:
        return m_asm.SpaceAttri();
    case TtkTokenKind::tkString:
        return m_asm.StringAttri();
    case TtkTokenKind::tkSymbol:
        return m_asm.SymbolAttri();
    default:
        return nullptr;
    }
}

// clNone counts as no colour and paints black; the case variants share their kind's colour because
// only the kind is looked up.
QColor TPicLexer::defaultColor(int style) const {
    TtkTokenKind kind;
    int variant;
    if (KindOfStyle(style, kind, variant))
        if (const auto *a = AttributeOf(kind); a && a->Foreground != clNone)
            return QColor::fromRgb(TSynHighlighterAttributes::ToRgb(a->Foreground));
    return QColor(Qt::black);
}

QColor TPicLexer::defaultPaper(int style) const {
    TtkTokenKind kind;
    int variant;
    if (KindOfStyle(style, kind, variant))
        if (const auto *a = AttributeOf(kind); a && a->Background != clNone)
            return QColor::fromRgb(TSynHighlighterAttributes::ToRgb(a->Background));
    return QColor(Qt::white);
}

// Bold, italic and underline are set on a copy of the editor font, so family and size always
// follow SetEditorFont.
QFont TPicLexer::defaultFont(int style) const {
    QFont f = m_font;
    TtkTokenKind kind;
    int variant;
    if (KindOfStyle(style, kind, variant))
        if (const auto *a = AttributeOf(kind)) {
            f.setBold(a->Bold());
            f.setItalic(a->Italic());
            f.setUnderline(a->Underline());
        }
    return f;
}

void TPicLexer::SetMode(TMode mode) {
    m_mode = mode;
}

// Neither setter touches the styles; the new font reaches them through ApplyAttributes, which
// calls setFont and setDefaultFont.
void TPicLexer::SetEditorFont(const QFont &font) {
    m_font = font;
}

// Sets colour, paper and font for all 33 styles (3 variants times 11 kinds) from the default*
// methods. It then sets the case of the 22 variant styles, which needs an attached editor.
void TPicLexer::ApplyAttributes() {
    for (int v = 0; v < 3; ++v)
        for (int k = 0; k < kKinds; ++k) {
            const int s = StyleOf(TtkTokenKind(k), v);
            setColor(defaultColor(s), s);
            setPaper(defaultPaper(s), s);
            setFont(defaultFont(s), s);
        }
    setDefaultFont(m_font);
    if (QsciScintilla *ed = editor()) {
        for (int k = 0; k < kKinds; ++k) {
            // SCI_STYLESETCASE changes only how characters are painted, not the document text,
            // which is how the variants show keyword case.
            ed->SendScintilla(QsciScintillaBase::SCI_STYLESETCASE,
                              StyleOf(TtkTokenKind(k), cvUpper),
                              long(QsciScintillaBase::SC_CASE_UPPER));
            ed->SendScintilla(QsciScintillaBase::SCI_STYLESETCASE,
                              StyleOf(TtkTokenKind(k), cvLower),
                              long(QsciScintillaBase::SC_CASE_LOWER));
        }
    }
    Restyle();
}

void TPicLexer::Restyle() {
    if (QsciScintilla *ed = editor()) {
        // Everything after position 0 counts as unstyled; Scintilla asks again
        // for whatever it paints.
        ed->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, 0UL, 0L);
        ed->viewport()->update();
    }
}

void TPicLexer::EmitToken(TtkTokenKind kind, std::string_view raw, const std::string &shown) {
    // Each character takes the variant that makes the painted character equal
    // the shown one; letters already right stay "as typed".
    const std::size_t n = raw.size();
    // There is one style per raw byte, so the styled length equals the token's length in the
    // document even when the shown text is longer or shorter.
    for (std::size_t i = 0; i < n; ++i) {
        const char r = raw[i];
        // Characters past the end of the shown text stay as typed. Example: raw "goto" shown
        // "GOTO" gives four upper styles, while raw "GoTo" gives as typed, upper, as typed, upper.
        const char s = i < shown.size() ? shown[i] : r;
        int v = cvAsTyped;
        if (s != r) {
            if (IsUpperAscii(s))
                v = cvUpper;
            else if (IsLowerAscii(s))
                v = cvLower;
        }
        Put(StyleOf(kind, v), 1);
    }
}

// Appends one style byte per byte of text: gaps before a token and the tail after the last one get
// the as-typed space style. state carries the BASIC range in and out, and in assembler mode it
// comes back as 0.
void TPicLexer::StyleLine(std::string_view text, int &state) {
    std::size_t done = 0;
    const int spaceStyle = StyleOf(TtkTokenKind::tkSpace, cvAsTyped);
    auto walk = [&](auto &hl, bool withShown) {
        while (!hl.GetEol()) {
            const std::size_t pos = std::size_t(hl.GetTokenPos());
            const std::size_t len = std::size_t(hl.GetTokenLen());
            if (pos > done)
                Put(spaceStyle, int(pos - done));
            const TtkTokenKind kind = hl.GetTokenKind();
            // The shown text is compared only for keywords, preprocessor words and identifiers,
            // and only when withShown reports active keyword case or an identifier hook; other
            // tokens skip the GetShownToken copy.
            const bool mayChange =
                withShown && (kind == TtkTokenKind::tkKey || kind == TtkTokenKind::tkPreprocessor ||
                              kind == TtkTokenKind::tkIdentifier);
            if (mayChange) {
                hl.GetShownToken(m_shown);
                const std::string_view raw = hl.GetToken();
                // When shown and raw texts match, the whole token takes one Put instead of one Put
                // per character.
                if (std::string_view(m_shown) == raw)
                    Put(StyleOf(kind, cvAsTyped), int(len));
                else
                    EmitToken(kind, raw, m_shown);
            } else {
                Put(StyleOf(kind, cvAsTyped), int(len));
            }
            done = pos + len;
            hl.Next();
        }
    };
    if (m_mode == TMode::Basic) {
        // SetRange precedes SetLine so the line starts in the range the previous line ended in.
        m_basic.SetRange(state);
        m_basic.SetLine(text, 0);
        walk(m_basic, m_basic.KeywordCase() != kcAsTyped || m_basic.HasIdentifierHook());
        state = m_basic.GetRange();
    } else {
        m_asm.SetLine(text, 0);
        walk(m_asm, m_asm.KeywordCase() != kcAsTyped);
        // The assembler keeps no state across lines; styleText also skips storing line states in
        // this mode.
        state = 0;
    }
    if (text.size() > done)
        Put(spaceStyle, int(text.size() - done));
}

// A request may start mid-line, so it is widened from the start of its first line through the end
// of its last line, line break included; tokens and the BASIC range depend on the line start.
void TPicLexer::styleText(int start, int end) {
    QsciScintilla *ed = editor();
    if (!ed || end <= start)
        return;
    using B = QsciScintillaBase;
    const long docLen = ed->SendScintilla(B::SCI_GETLENGTH);
    if (end > docLen)
        end = int(docLen);
    const long firstLine = ed->SendScintilla(B::SCI_LINEFROMPOSITION, (unsigned long)start);
    const long lastLine =
        ed->SendScintilla(B::SCI_LINEFROMPOSITION, (unsigned long)(end > 0 ? end - 1 : 0));
    const long from = ed->SendScintilla(B::SCI_POSITIONFROMLINE, (unsigned long)firstLine);
    const long lineCount = ed->SendScintilla(B::SCI_GETLINECOUNT);
    const long to = lastLine + 1 < lineCount
                        ? ed->SendScintilla(B::SCI_POSITIONFROMLINE, (unsigned long)(lastLine + 1))
                        : docLen;
    if (to <= from)
        return;
    // One contiguous view of the lines being styled (the gap moves out of it).
    const char *base = reinterpret_cast<const char *>(static_cast<std::intptr_t>(
        ed->SendScintilla(B::SCI_GETRANGEPOINTER, (unsigned long)from, to - from)));
    // A null pointer leaves the range unstyled.
    if (!base)
        return;
    // The first line starts in the state stored for the line before it, or 0 at the document
    // start. In assembler mode StyleLine ignores the value read here.
    int state = firstLine > 0
                    ? int(ed->SendScintilla(B::SCI_GETLINESTATE, (unsigned long)(firstLine - 1)))
                    : 0;
    m_styles.clear();
    m_styles.reserve(std::size_t(to - from));
    // startStyling sets the position that the bytes sent by Flush apply to; Put itself only
    // appends to m_styles.
    startStyling(int(from));
    // Lines are split here on the bytes (CR LF, CR or LF, as Scintilla does),
    // so each line costs one call into the editor: storing its end state.
    const std::size_t total = std::size_t(to - from);
    const int spaceStyle = StyleOf(TtkTokenKind::tkSpace, cvAsTyped);
    const bool keepState = m_mode == TMode::Basic;
    std::size_t pos = 0;
    long line = firstLine;
    while (pos < total) {
        std::size_t eol = pos;
        while (eol < total && base[eol] != '\n' && base[eol] != '\r')
            ++eol;
        std::size_t next = eol;
        // Consumes LF, CR, or CR LF as one break; e.g. "ab\r\ncd" gives line "ab", a two-byte
        // break and next = 4.
        if (next < total && base[next++] == '\r' && next < total && base[next] == '\n')
            ++next;
        StyleLine(std::string_view(base + pos, eol - pos), state);
        // The break bytes get the space style, so exactly to - from bytes are sent.
        Put(spaceStyle, int(next - eol)); // the line break
        // Only BASIC mode stores each line's end range; later calls read it back for the line
        // after it.
        if (keepState)
            ed->SendScintilla(B::SCI_SETLINESTATE, (unsigned long)line, long(state));
        ++line;
        pos = next;
    }
    Flush();
}

void TPicLexer::Flush() {
    // The styles of the whole range reach Scintilla in one call.
    if (!m_styles.empty())
        if (QsciScintilla *ed = editor())
            ed->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, (unsigned long)m_styles.size(),
                              m_styles.data());
    // The buffer is cleared even without an editor, so old bytes never reach a later range.
    m_styles.clear();
}

// A zero or negative length appends nothing, so callers need no check for empty gaps.
void TPicLexer::Put(int style, int len) {
    if (len > 0)
        m_styles.append(std::size_t(len), char(style));
}

} // namespace quillpad
