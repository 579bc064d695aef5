#include "cAst.h"

namespace velc {
// The dumps are written with the parser.
} // namespace velc
