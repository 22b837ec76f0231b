// A test process that starts a child the way the tests do, names it on
// standard output ("children <pid>...") and then dies abnormally:
//   parent_bound_child znxsim|vqsim|fork abort|wait
// "abort" ends it as a sanitizer's report does; "wait" waits for the kill
// that a test runner's time-out sends.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "testsupport/Deadline.h"
#include "testsupport/ParentBound.h"
#include "testsupport/ParentBoundProcess.h"
#include "testsupport/VqsimProcess.h"

namespace {

// This process's children, from /proc.
std::string Children() {
    std::string pids;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    while (dirent* e = proc ? readdir(proc.get()) : nullptr) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the name may hold spaces, so read after its ')'.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == long(getpid()))
            pids += std::string(" ") + e->d_name;
    }
    return pids;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    QCoreApplication app(argc, argv);
    const std::string what = argv[1], death = argv[2];
    QProcess znxsim;
    std::unique_ptr<tqtest::VqsimProcess> vqsim;
    if (what == "znxsim") {
        tqtest::StartEndingWithParent(znxsim, ZNXSIM_PROGRAM, {"--pty"});
        const QDeadlineTimer deadline(tqtest::kDeadlineMs);
        while (!znxsim.canReadLine() && znxsim.state() != QProcess::NotRunning && !deadline.hasExpired())
            znxsim.waitForReadyRead(100);
        if (!znxsim.canReadLine()) return 3;
    } else if (what == "vqsim") {
        vqsim = std::make_unique<tqtest::VqsimProcess>(QStringList{"--type", "1"});
        if (vqsim->Pty().empty()) return 3;
    } else if (what == "fork") {
        // Named only once the child has asked for its signal: killed before
        // that, it would end by the helper's own check instead, which proves
        // nothing about the kernel's kill.
        int ready[2];
        if (pipe(ready) != 0) return 3;
        if (tqtest::ForkEndingWithParent() == 0) {
            const char byte = 'r';
            if (write(ready[1], &byte, 1) != 1) _exit(3);
            for (;;) pause();
        }
        char byte = 0;
        if (read(ready[0], &byte, 1) != 1) return 3;
    } else {
        return 2;
    }
    std::printf("children%s\n", Children().c_str());
    std::fflush(stdout);
    if (death == "abort") {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
    }
    for (;;) pause();
}
