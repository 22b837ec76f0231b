// Runs a program that ends with the process that started this one:
//   tq_parent_bound <parent pid>|- <program> [argument...]
// The program gets SIGKILL when that parent goes, however it goes. "-" names
// whichever process started the launcher (a wrapper whose pid the caller
// cannot know); a parent that dies before the request takes then goes
// unnoticed, a window of a few instructions.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "testsupport/ParentBound.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <parent pid> <program> [argument...]\n", argv[0]);
        return 2;
    }
    tqtest::EndWithParent(std::strcmp(argv[1], "-") == 0 ? ::getppid() : pid_t(std::atol(argv[1])));
    ::execv(argv[2], argv + 2);
    std::perror(argv[2]);
    return 127;
}
