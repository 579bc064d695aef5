/*
 * Writes a file through a sibling ".tmp" file that is filled, flushed and closed, and then renamed
 * over the target.
 */
#include "cSimControl.h"

#include <cstdio>
#include <fstream>

namespace chipsim {

bool WriteFileAtomic(const std::string &file, const std::string &text) {
    const std::string tmp = file + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f)
            return false;
        f << text;
        if (!f.flush())
            return false;
    }
    return std::rename(tmp.c_str(), file.c_str()) == 0;
}

} // namespace chipsim
