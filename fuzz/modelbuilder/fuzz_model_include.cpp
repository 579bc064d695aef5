// Forgemark reads MPASM include files and device files that it did not write.
// The input's first byte picks the reader; the model description is then built
// from whatever was read, as Forgemark does before writing a model.
#include "cModelItem.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace forgemark;

// Undefined behaviour is a finding: stop on the first report, not only on crashes.
extern "C" const char *__ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    TModelItem item;
    item.device = (data[0] & 2) ? QStringLiteral("18F4550") : QStringLiteral("16F877A");
    if (data[0] & 1)
        item.ReadDeviceText(text);
    else
        item.ReadIncludeText(text);
    (void)ModelDescriptionText(item);
    return 0;
}
