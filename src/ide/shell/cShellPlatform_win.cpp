#include "cShellPlatform.h"

// Serial ports are "COMn" names there, never paths.
bool IsCharacterDevice(const QString &) {
    return false;
}
