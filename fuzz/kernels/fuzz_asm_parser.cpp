// Fuzz target: the assembler device-statement parser, line by line with one
// reused parser, plus the assembler tokenizer on the same lines.
#include "PicASM.h"
#include "SynHighlighterPICASM.h"

#include <cstdlib>
using namespace quillpad;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static TPicASM p;
    static TSynPicASM h;
    std::string_view all(reinterpret_cast<const char *>(data), size);
    h.ChooseKeywordList(size && (data[0] & 1) ? QStringLiteral("18F452")
                                              : QStringLiteral("16F84A"));
    while (true) {
        const std::size_t nl = all.find('\n');
        const std::string_view line = all.substr(0, nl);
        p.ParseLine(line);
        if (p.Successful() && p.Kind() == TPicASMKind::None)
            std::abort();
        if (p.Kind() == TPicASMKind::None && !p.DeviceText().empty())
            std::abort();
        h.SetLine(line, 0);
        std::size_t pos = 0;
        while (!h.GetEol()) {
            if (h.GetTokenLen() <= 0)
                std::abort();
            pos += std::size_t(h.GetTokenLen());
            h.Next();
        }
        if (pos != line.size() && line[pos] != '\0')
            std::abort();
        if (nl == std::string_view::npos)
            break;
        all.remove_prefix(nl + 1);
    }
    // The whole input as one buffer too: only its first statement counts.
    p.Buffer().Assign(std::string_view(reinterpret_cast<const char *>(data), size));
    p.Parse();
    return 0;
}
