#pragma once
// Child processes that end with the test that started them. A test that ends
// abnormally (a sanitizer's abort, a crash, the test runner's time-out kill)
// runs no destructor, so a simulator or helper it started would live on as an
// orphan holding its pseudo-terminal or port; a child marked here gets
// SIGKILL from the kernel as its parent goes.
//
// The kernel sends that signal when the *thread* that forked the child ends,
// even while the process lives on: start such children from the test's main
// thread, never from a worker thread that ends before the child should.

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace tqtest {

// In a child just forked from `parent` (or a program it exec'd): SIGKILL
// once the parent goes. Should the parent have gone before the request took
// (the child then belongs to another process already), the child ends now.
inline void EndWithParent(pid_t parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
}

// fork() whose child ends with this process; the child survives exec.
inline pid_t ForkEndingWithParent() {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) EndWithParent(parent);
    return pid;
}

} // namespace tqtest
