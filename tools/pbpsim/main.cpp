// pbpsim: stand-in for the outside PICBASIC compiler (placeholder).
#include <cstdio>
int main() {
    std::puts("pbpsim - SIMULATED PICBASIC compiler (stand-in for tests and demos)");
    return 0;
}
