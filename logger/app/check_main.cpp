#include <cstdio>

int main() {
    std::printf("Trakmere3 data core check: build is working.\n");
    return 0;
}
