// Fuzz target: the constant expression evaluator with a few symbols. The
// result must not depend on the evaluator's history (a fresh one agrees).
#include "EvalExp.h"

#include <cstdlib>
using namespace quillpad;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static TEvalSymbolTable syms = [] {
        TEvalSymbolTable t;
        t.Set("_SIZE", 8);
        t.Set("_ZERO", 0);
        t.Set("_MIN", -2147483647 - 1);
        t.Set("_M1", -1);
        t.Set("_MAX", 2147483647);
        return t;
    }();
    static TEvalExp reused;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::int32_t a = reused.Evaluate(text, syms);
    TEvalExp fresh;
    if (fresh.Evaluate(text, syms) != a)
        std::abort();
    return 0;
}
