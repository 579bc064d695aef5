#include "cPortCheck.h"

namespace vxloader {

// Ports are COMn names, never paths, and access to one is not a matter of
// file permissions: a port in use elsewhere fails to open like a missing one.

bool IsDevicePath(const QString &) {
    return false;
}

bool PortPermissionDenied(const QString &) {
    return false;
}

} // namespace vxloader
