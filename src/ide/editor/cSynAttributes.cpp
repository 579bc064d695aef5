/*
 * Converts attribute font styles to and from the letter form kept in the settings store, copies
 * colours and style between attributes, and rewrites keyword text in a chosen ASCII letter case.
 */
#include "cSynAttributes.h"

namespace quillpad {

QString TSynHighlighterAttributes::StyleString() const {
    QString s;
    if (Style & fsBold)
        s += QLatin1Char('B');
    if (Style & fsItalic)
        s += QLatin1Char('I');
    if (Style & fsUnderline)
        s += QLatin1Char('U');
    return s;
}

// Only the presence of each letter counts, and the match is case-sensitive. "UB" sets bold and
// underline, "b" sets nothing, and an empty text clears every style.
void TSynHighlighterAttributes::SetStyleString(const QString &text) {
    std::uint8_t st = 0;
    if (text.contains(QLatin1Char('B')))
        st |= fsBold;
    if (text.contains(QLatin1Char('I')))
        st |= fsItalic;
    if (text.contains(QLatin1Char('U')))
        st |= fsUnderline;
    Style = st;
}

void TSynHighlighterAttributes::AssignFrom(const TSynHighlighterAttributes &other) {
    Foreground = other.Foreground;
    Background = other.Background;
    Style = other.Style;
}

static char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}
static char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// out is overwritten with the text and then recased in place. With kcCapitalise, "gOSUB" becomes
// "Gosub". kcAsTyped and any out-of-range value leave the copy unchanged. Bytes outside A to Z and
// a to z pass through untouched.
void ApplyKeywordCase(std::string_view text, int keywordCase, std::string &out) {
    out.assign(text.data(), text.size());
    switch (keywordCase) {
    case kcUpper:
        for (char &c : out)
            c = upperAscii(c);
        break;
    case kcLower:
        for (char &c : out)
            c = lowerAscii(c);
        break;
    case kcCapitalise:
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = i == 0 ? upperAscii(out[i]) : lowerAscii(out[i]);
        break;
    default:
        break;
    }
}

} // namespace quillpad
