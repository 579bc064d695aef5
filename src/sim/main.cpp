// chipsim: a simulated PIC target on a pseudo-terminal (placeholder).
#include <cstdio>
#include <cstring>
int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("chipsim - SIMULATOR of a PIC target (bootloader and debug monitor) on a pseudo-terminal");
        return 0;
    }
    std::fputs("chipsim: a simulator; see --help\n", stderr);
    return 2;
}
