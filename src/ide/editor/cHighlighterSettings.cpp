/*
 * Saves and restores the BASIC highlighter's colours, font styles and keyword case, plus the
 * editor font, as named values under one registry key. Both functions walk the same kSlots table,
 * so the same attribute pairs are written and read in the same order. Load reads the font size
 * first, then each slot, then the keyword case and font name. If a read fails, the values already
 * applied stay in place.
 */
#include "cHighlighterSettings.h"

#include "cSettings.h"

using namespace velmar;

namespace quillpad {

namespace {

// Pairs a colour value name and a style value name with a const accessor that returns a changeable
// attribute, so the const highlighter in Save and the mutable one in Load can share one table.
struct Slot {
    const char *color;
    const char *style;
    TSynHighlighterAttributes *(TSynPICBasic::*attr)() const;
};

// The stored attributes in their read order.
const Slot kSlots[] = {
    {"BasicCommentColor", "BasicCommentStyle", &TSynPICBasic::CommentAttri},
    {"BasicKeyColor", "BasicKeyStyle", &TSynPICBasic::KeyAttri},
    {"PreBasicKeyColor", "PreBasicKeyStyle", &TSynPICBasic::PreProcessAttri},
    {"BasicIdentifierColor", "BasicIdentifierStyle", &TSynPICBasic::IdentifierAttri},
    {"BasicSymbolColor", "BasicSymbolStyle", &TSynPICBasic::SymbolAttri},
    {"BasicStringColor", "BasicStringStyle", &TSynPICBasic::StringAttri},
    {"BasicNumberColor", "BasicNumberStyle", &TSynPICBasic::NumberAttri},
    {"BasicASMColor", "BasicASMStyle", &TSynPICBasic::AsmAttri},
};

} // namespace

bool SaveHighlighterToRegistry(TRegistry &reg, const TSynPICBasic &hl,
                               const THighlighterFont &font) {
    // Opening with true creates the key when it is absent, so a first save works on a fresh store.
    if (!reg.OpenKey(QString::fromLatin1(kHighlighterKey), true))
        return false;
    bool ok = reg.WriteInteger(QStringLiteral("BasicSize"), font.Size);
    // The write comes before "&& ok", so every value is still attempted after an earlier write
    // fails, and ok reports whether any write failed.
    ok = reg.WriteString(QStringLiteral("FontName"), font.Name) && ok;
    for (const Slot &s : kSlots) {
        const TSynHighlighterAttributes *a = (hl.*s.attr)();
        ok = reg.WriteInteger(QLatin1String(s.color), int(a->Foreground)) && ok;
        ok = reg.WriteString(QLatin1String(s.style), a->StyleString()) && ok;
    }
    ok = reg.WriteInteger(QStringLiteral("BasicKeyFormat"), hl.KeywordCase()) && ok;
    reg.CloseKey();
    return ok;
}

bool LoadHighlighterFromRegistry(TRegistry &reg, TSynPICBasic &hl, THighlighterFont &font) {
    // Opening with false does not create the key, so a store that was never saved leaves the
    // caller's current values untouched.
    if (!reg.OpenKey(QString::fromLatin1(kHighlighterKey), false))
        return true;
    // Every failing path goes through this lambda, so the key is closed exactly once and the
    // keyword case and font name fall back to lower case and the default font.
    const auto fail = [&]() {
        hl.SetKeywordCase(kcLower);
        font.Name = QStringLiteral("Courier New");
        reg.CloseKey();
        return false;
    };
    int v = 0;
    if (reg.ReadInteger(QStringLiteral("BasicSize"), v) != TReadResult::Ok)
        return fail();
    font.Size = v;
    for (const Slot &s : kSlots) {
        TSynHighlighterAttributes *a = (hl.*s.attr)();
        if (reg.ReadInteger(QLatin1String(s.color), v) != TReadResult::Ok)
            return fail();
        a->Foreground = TColor(v);
        QString style;
        // A missing style reads as an empty string, and SetStyleString then clears bold, italic
        // and underline.
        switch (reg.ReadString(QLatin1String(s.style), style)) {
        case TReadResult::Ok:
            break;
        case TReadResult::Missing:
            style.clear();
            break;
        case TReadResult::Unreadable:
            return fail();
        }
        a->SetStyleString(style);
    }
    // The accepted range 0 to 3 is exactly the four TKeywordCase values.
    if (reg.ReadInteger(QStringLiteral("BasicKeyFormat"), v) != TReadResult::Ok || v < 0 || v > 3)
        return fail();
    hl.SetKeywordCase(v);
    QString name;
    if (reg.ReadString(QStringLiteral("FontName"), name) == TReadResult::Unreadable)
        return fail();
    font.Name = name;
    reg.CloseKey();
    return true;
}

} // namespace quillpad
