// hostgen: placeholder until the host generator lands.
#include <cstdio>
int main() {
    std::puts("hostgen: host project generator run by Quintor");
    return 0;
}
