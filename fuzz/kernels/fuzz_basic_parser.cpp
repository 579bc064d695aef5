// Fuzz target: the BASIC declaration parser over arbitrary text. Every item
// must carry a kind, a non-empty name (except an include of "") of at most
// 512 characters, and a line within the text.
#include "PicBasic.h"

#include <algorithm>
#include <cstdlib>
using namespace quillpad;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    TPicBasic p;
    const int lines = 2 + int(std::count(text.begin(), text.end(), '\n')) +
                      int(std::count(text.begin(), text.end(), '\r'));
    p.SetOnItem([&](const TPicBasic &q) {
        const TPicBasicItem &i = q.Item();
        if (i.Kind == TPicBasicItemKind::None || i.Name.size() > kCocoMaxTokenText)
            std::abort();
        if (i.Name.empty() && i.Kind != TPicBasicItemKind::Include)
            std::abort();
        if (i.Line < 1 || i.Line > lines)
            std::abort();
    });
    if (size && (data[0] & 1))
        p.Buffer().AssignLines(text);
    else
        p.Buffer().Assign(text);
    p.Parse();
    for (const TCocoError &e : p.Errors())
        if (p.ErrorText(e.Number).empty())
            std::abort();
    return 0;
}
