// Runs a program that ends with the process that started this one:
//   tq_parent_bound <parent pid> <program> [argument...]
// The program gets SIGKILL when that parent goes, however it goes.

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "testsupport/ParentBound.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <parent pid> <program> [argument...]\n", argv[0]);
        return 2;
    }
    tqtest::EndWithParent(pid_t(std::atol(argv[1])));
    ::execv(argv[2], argv + 2);
    std::perror(argv[2]);
    return 127;
}
