#pragma once
// The one file-system call the gpsim engine needs that the standard library
// does not offer.
#include <string>

namespace chipsim {

// Creates a new, empty file named prefix + a unique part + suffix in the
// folder and returns its path; an empty string when none can be made. The
// file is always made anew, never one that was there already.
std::string CreateTempFile(const std::string &folder, const std::string &prefix,
                           const std::string &suffix);

} // namespace chipsim
