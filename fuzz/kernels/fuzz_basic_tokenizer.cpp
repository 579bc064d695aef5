// Fuzz target: the BASIC tokenizer over arbitrary lines. Checks that tokens
// tile the line up to its end (or an embedded NUL) and that the range state
// stays valid.
#include "SynHighlighterPICBasic.h"

#include <cstdlib>
#include <string>
using namespace quillpad;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    static TSynPICBasic h;
    // The first byte sets the options: bit 0 long words, bits 1–2 keyword case 0 to 3, and bit 3
    // an identity hook. 0x0B turns long words on, sets case 1 and installs the hook.
    h.SetLongWords(data[0] & 1);
    h.SetKeywordCase(data[0] >> 1 & 3);
    h.SetIdentifierHook((data[0] & 8) ? TIdentifierHook([](std::string_view t, std::string &out) {
        out.assign(t);
        return true;
    })
                                      : TIdentifierHook());
    std::string_view all(reinterpret_cast<const char *>(data + 1), size - 1);
    // The range is carried from line to line, so each line starts in the state the previous one
    // ended in.
    int range = rsNormal;
    std::string shown;
    int lineNo = 0;
    while (true) {
        const std::size_t nl = all.find('\n');
        const std::string_view line = all.substr(0, nl);
        h.SetRange(range);
        h.SetLine(line, lineNo++);
        std::size_t pos = 0;
        while (!h.GetEol()) {
            // The tokens must tile the line: each starts where the last ended and is non-empty,
            // since a zero-length token would never reach the end of the line.
            if (std::size_t(h.GetTokenPos()) != pos || h.GetTokenLen() <= 0)
                std::abort();
            h.GetShownToken(shown);
            if (h.GetTokenAttribute() == nullptr)
                std::abort();
            pos += std::size_t(h.GetTokenLen());
            h.Next();
        }
        // The tokens must stop at the line's end or at an embedded NUL.
        if (pos != line.size() && line[pos] != '\0')
            std::abort();
        range = h.GetRange();
        // Only these two range states may pass to the next line.
        if (range != rsNormal && range != rsBlock)
            std::abort();
        if (nl == std::string_view::npos)
            break;
        // Skips the newline; a trailing newline yields one last empty line.
        all.remove_prefix(nl + 1);
    }
    return 0;
}
