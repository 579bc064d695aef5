#pragma once
// "--version" for every program of the suite: the version on one line of
// standard output, answered before any window or display is looked for.
// VELMAR_VERSION comes from the build (velmar_program).
#include <cstdio>
#include <cstring>

#ifndef VELMAR_VERSION
#error "VELMAR_VERSION is set by velmar_program()"
#endif

namespace velmar {

// True when an argument is "--version"; the version line has then been printed
// and the program ends with exit code 0.
inline bool PrintVersionIfAsked(int argc, char **argv, const char *program) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s (Velmar Studio) %s\n", program, VELMAR_VERSION);
            std::fflush(stdout);
            return true;
        }
    }
    return false;
}

} // namespace velmar
