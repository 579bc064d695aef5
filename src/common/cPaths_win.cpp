// Windows path services.
#include "cPaths.h"

#include <windows.h>

namespace velmar {

QString ShortPathName(const QString &path) {
    wchar_t buffer[1024];
    const std::wstring in = path.toStdWString();
    // GetShortPathNameW returns 0 on failure, and the needed size when 1024 characters are too
    // few; both cases keep the given path.
    const DWORD n = GetShortPathNameW(in.c_str(), buffer, 1024);
    if (n == 0 || n >= 1024)
        return path;
    return QString::fromWCharArray(buffer, static_cast<int>(n));
}

} // namespace velmar
