#pragma once
// Token attributes shared by the highlighters: a name, colours and a font style.
//
// Colours are colour numbers in the 0x00BBGGRR layout the settings store uses
// (so blue is 0xFF0000); clNone means "no colour of its own, use the editor's".
// The class is plain data with no widget dependency: the editor adapter turns
// it into fonts and QColors when it paints.
#include <QString>
#include <cstdint>
#include <string_view>

namespace quillpad {

using TColor = std::uint32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4 };

class TSynHighlighterAttributes {
public:
    TSynHighlighterAttributes(QString name, TColor foreground = clNone, std::uint8_t style = 0)
        : Name(std::move(name)), Foreground(foreground), Style(style) {}

    QString Name; // stable name used to copy attributes between instances
    TColor Foreground = clNone;
    TColor Background = clNone;
    std::uint8_t Style = 0; // TFontStyle bits

    bool Bold() const { return Style & fsBold; }
    bool Italic() const { return Style & fsItalic; }
    bool Underline() const { return Style & fsUnderline; }

    // "B", "I", "U" in that order, each only when set.
    QString StyleString() const;
    // Every letter B, I or U found anywhere in the text sets that style; the
    // others are cleared.
    void SetStyleString(const QString &text);

    // Copies colours and style (not the name).
    void AssignFrom(const TSynHighlighterAttributes &other);

    // 0xRRGGBB for a colour number (for QColor::fromRgb); only meaningful when
    // the colour is not clNone.
    static std::uint32_t ToRgb(TColor c) {
        return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    static TColor FromRgb(std::uint32_t rgb) { return ToRgb(rgb); }
};

// Default-attribute selectors of the editor's generic queries.
enum class TSynDefaultAttr { Comment, Identifier, Keyword, String, Whitespace };

// Keyword case of reserved words as shown: 0 as typed, 1 capitalised, 2 lower, 3 upper.
enum TKeywordCase : int { kcAsTyped = 0, kcCapitalise = 1, kcLower = 2, kcUpper = 3 };

// Writes `text` into `out` in the given case (ASCII letters only). Reuses
// the capacity of `out`, so repeated calls do not allocate.
void ApplyKeywordCase(std::string_view text, int keywordCase, std::string &out);

} // namespace quillpad
