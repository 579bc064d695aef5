/*
 * Builds a unique path from a six-X template between prefix and suffix, lets mkstemps create the
 * file, then closes it and returns the name.
 */
#include "cGpsimFiles.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace chipsim {

std::string CreateTempFile(const std::string &folder, const std::string &prefix,
                           const std::string &suffix) {
    const std::string pattern = folder + "/" + prefix + "XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemps rewrites the X's in place, hence the writable copy; the suffix length tells it
    // where they end.
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return std::string();
    ::close(fd);
    return name.data();
}

} // namespace chipsim
