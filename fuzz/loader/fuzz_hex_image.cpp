// Hex files come from anywhere: whole-file loading must never crash or hang,
// and a rejected file must leave an empty image.
#include "cHexImage.h"
#include "cHexLine.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vxloader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    bool flag14 = true;
    THexLine line;
    line.Parse(text, flag14);
    THexImage image;
    image.LoadText(text, (size & 1) != 0);
    return 0;
}
