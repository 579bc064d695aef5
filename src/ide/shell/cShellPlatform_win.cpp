#include "cShellPlatform.h"

namespace quillpad {

// Serial ports are "COMn" names there, never paths.
bool IsCharacterDevice(const QString &) {
    return false;
}

} // namespace quillpad
