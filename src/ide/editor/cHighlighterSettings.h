#pragma once
// Registry persistence of the BASIC highlighter (attributes, keyword case) and
// of the editor font, under "\Software\TenburyUK\VLXQ_5000\Options\Highlighter".
#include "SynHighlighterPICBasic.h"

namespace velmar {
class TRegistry;
}

namespace quillpad {

inline constexpr const char *kHighlighterKey =
    "\\Software\\TenburyUK\\VLXQ_5000\\Options\\Highlighter";

struct THighlighterFont {
    QString Name = QStringLiteral("Courier New");
    int Size = 10;
};

// Writes every value, creating the key. False when the key cannot be opened
// or a value cannot be written.
bool SaveHighlighterToRegistry(velmar::TRegistry &reg, const TSynPICBasic &hl,
                               const THighlighterFont &font);

// Reads the values in their fixed order. A missing key keeps everything as it
// is (true). A missing or unreadable number stops the reading: the values read
// so far stay, the keyword case becomes 2 and the font name "Courier New"
// (false). A missing style or font-name string reads as empty. The caller
// checks the font name against the installed fonts.
bool LoadHighlighterFromRegistry(velmar::TRegistry &reg, TSynPICBasic &hl, THighlighterFont &font);

} // namespace quillpad
