// POSIX path services.
#include "cPaths.h"

namespace velmar {

// File systems here have no short (8.3) aliases: a path is its own short name.
QString ShortPathName(const QString &path) {
    return path;
}

} // namespace velmar
