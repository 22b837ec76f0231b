// The vqsim program on a pseudo-terminal: the programmer identifies it,
// downloads its image and programs a change, which the program's command log
// shows.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testsupport/ParentBound.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/Link.h"

TEST(VqsimProgram, ServesAPseudoTerminalAndLogsWhatWasProgrammed) {
    const std::string log = std::string(std::getenv("TRAKMERE_BINARY_DIR")) + "/vqsim_program_test.log";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = tqtest::ForkEndingWithParent();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child's stdout becomes the pipe's write end, so the parent reads the first line
        // vqsim prints.
        dup2(out[1], 1);
        execl(VQSIM_PROGRAM, "vqsim", "--type", "21", "--pty", "--log", log.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[256] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, lines));
    std::string first = line;
    // That first line must begin with "pty ". The text after those four characters, up to the
    // newline, is the pseudo-terminal path. It is mapped to port 9 through the environment before
    // OpenPort reads it.
    ASSERT_EQ(first.rfind("pty ", 0), 0u) << first;
    const std::string path = first.substr(4, first.find('\n') - 4);
    setenv("TRAKMERE_COMPORTS", ("9=" + path).c_str(), 1);

    ASSERT_EQ(vq::OpenPort(9), 1);
    ASSERT_EQ(vq::IdentifyDevice(9), 1);
    EXPECT_EQ(vq::CurrentIdentity().typeIndex, 21);
    vq::DownloadDeviceConfig();
    ASSERT_TRUE(vq::Stores().image40.valid());
    // Byte 3, the fourth of the 40-byte image, is changed to 0x21 so the programming command can
    // be found in the log.
    vq::Stores().image40[3] = 0x21;
    EXPECT_EQ(vq::WriteConfigImage(40), 1);
    vq::ClosePort();

    // vqsim must end on SIGTERM with exit status 0. Only then is its log read.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(lines);

    std::ifstream in(log);
    std::string entry, lastC;
    int identifies = 0;
    while (std::getline(in, entry)) {
        // Counts identify commands, which must come to exactly two. Only the last "cmd C " entry
        // is kept, because it carries the image as written.
        if (entry == "cmd S") ++identifies;
        if (entry.rfind("cmd C ", 0) == 0) lastC = entry;
    }
    EXPECT_EQ(identifies, 2);
    // 40 data bytes, the fourth as programmed.
    ASSERT_EQ(lastC.size(), 5 + 40 * 3u);
    EXPECT_EQ(lastC.substr(5 + 3 * 3, 3), " 21");
}
