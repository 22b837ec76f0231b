// A test process that dies abnormally takes the children it started with it:
// the simulators started through the tests' helpers and forked children.

#include <csignal>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/Deadline.h"
#include "testsupport/ParentBound.h"

namespace {

struct Death {
    const char* child;  // what the dying test process started
    const char* how;    // how it dies
    int signal;         // the signal that ends it
};
void PrintTo(const Death& d, std::ostream* os) { *os << d.child << " then " << d.how; }

// The dying process's children become this process's own once it is gone,
// so their end can be waited for here, and a survivor removed.
class ChildrenEndWithParent : public ::testing::TestWithParam<Death> {
protected:
    void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
};

TEST_P(ChildrenEndWithParent, NoChildOutlivesTheDeadTestProcess) {
    const Death d = GetParam();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t test = tqtest::ForkEndingWithParent();
    ASSERT_GE(test, 0);
    if (test == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(PARENT_BOUND_CHILD, PARENT_BOUND_CHILD, d.child, d.how, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; said.find('\n') == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0;)
        said.append(buf, size_t(n));
    close(out[0]);
    std::istringstream words(said);
    std::string head;
    words >> head;
    std::vector<pid_t> children;
    for (pid_t pid; words >> pid;) children.push_back(pid);

    if (d.signal == SIGKILL) kill(test, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(test, &status, 0), test);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == d.signal) << "status " << status;
    ASSERT_EQ(head, "children") << said;
    ASSERT_EQ(children.size(), 1u) << said;

    for (pid_t child : children) {
        int childStatus = 0;
        const bool ended = tqtest::WaitUntil([&] { return waitpid(child, &childStatus, WNOHANG) == child; });
        EXPECT_TRUE(ended) << "pid " << child << " outlived its parent";
        if (ended) {
            EXPECT_TRUE(WIFSIGNALED(childStatus) && WTERMSIG(childStatus) == SIGKILL) << "status " << childStatus;
        } else {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Deaths, ChildrenEndWithParent,
                         ::testing::Values(Death{"znxsim", "abort", SIGABRT}, Death{"znxsim", "wait", SIGKILL},
                                           Death{"vqsim", "abort", SIGABRT}, Death{"vqsim", "wait", SIGKILL},
                                           Death{"fork", "abort", SIGABRT}, Death{"fork", "wait", SIGKILL}),
                         [](const ::testing::TestParamInfo<Death>& info) {
                             return std::string(info.param.child) + "_" + info.param.how;
                         });

} // namespace
