// vqsim: a programmable device for the programmer, on a pseudo-terminal, a TCP
// port with a UDP discovery responder, or both. Prints where it listens, then
// one line per command received, until it is terminated.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

#include "vqsim/SimServer.h"

namespace {

// Set only by the signal handler; the pause loop in main rechecks it after each signal.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

void Usage() {
    std::fprintf(stderr,
                 "usage: vqsim --type N [--pty] [--tcp PORT] [--discovery [PORT]] [--in-use]\n"
                 "             [--code XXXX] [--alternate-code XXXX] [--firmware HEX] [--processor N] [--variant N]\n"
                 "             [--value HEX] [--caps B0,B1,B2,B3]\n"
                 "             [--echo] [--silent] [--short] [--wrong-ack] [--corrupt-readback]\n"
                 "             [--copy-flag] [--late N:MS] [--reply-delay MS] [--pace] [--pace-rate BYTES_PER_S]\n"
                 "             [--drop-ack N] [--cut-off N] [--silent-after N] [--trouble-codes P0420,U0100,...]\n"
                 "             [--log FILE]\n"
                 "--drop-ack N: the loader leaves its write after N more unanswered, once.\n"
                 "--cut-off N: the loader falls silent after N more writes.\n"
                 "--silent-after N: the device answers N commands, then none.\n"
                 "--reply-delay MS: every reply leaves MS milliseconds after its command came (a slow device).\n"
                 "--trouble-codes: the codes an OBD-II device reports (at most 16).\n"
                 "--discovery needs --tcp; its port defaults to $TRAKMERE_DISCOVERY_PORT, else 6454.\n");
}

// "P0420,U0100": each code in the two-byte form (letter in bits 15-14);
// nothing when a code is malformed or there are more than 16.
std::optional<std::vector<uint16_t>> ParseTroubleCodes(const std::string& list) {
    std::vector<uint16_t> codes;
    size_t at = 0;
    // Using <= also parses the item after the last comma; an empty list or a trailing comma gives
    // an empty item, which fails the five-character check.
    while (at <= list.size()) {
        const size_t end = std::min(list.find(',', at), list.size());
        const std::string code = list.substr(at, end - at);
        const char* letters = "PCBU";
        // strchr also matches the terminator when the first character is a NUL byte, which
        // !*letter rejects.
        const char* letter = code.size() == 5 ? std::strchr(letters, code[0]) : nullptr;
        // The first digit has two bits.
        if (!letter || !*letter || code[1] < '0' || code[1] > '3' ||
            code.find_first_not_of("0123456789ABCDEF", 1) != std::string::npos)
            return std::nullopt;
        // The letter's index in PCBU fills bits 15-14 and the four hex digits fill the rest; a
        // first digit of at most 3 keeps them below bit 14, e.g. U0100 gives 3 << 14 | 0x0100 =
        // 0xC100.
        codes.push_back(uint16_t((letter - letters) << 14 | std::strtoul(code.c_str() + 1, nullptr, 16)));
        at = end + 1;
    }
    // More than 16 codes rejects the whole list.
    if (codes.size() > 16) return std::nullopt;
    return codes;
}

} // namespace

int main(int argc, char** argv) {
    int type = -1;
    bool pty = false, discovery = false, inUse = false;
    int tcpPort = -1, udpPort = -1;
    vqsim::SimIdentity identity;
    std::string logPath;
    bool echo = false, silent = false, shortReply = false, wrongAck = false, corrupt = false, copy = false,
         pace = false;
    int lateBytes = 0, lateMs = 0, replyDelayMs = 0;
    int paceRate = 1920, dropAck = -1, cutOff = 0, silentAfter = 0;
    std::optional<std::vector<uint16_t>> troubleCodes;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A flag missing its value prints the usage and exits with status 2.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) { Usage(); std::exit(2); }
            return argv[++i];
        };
        if (a == "--type") type = std::atoi(next());
        else if (a == "--pty") pty = true;
        else if (a == "--tcp") tcpPort = std::atoi(next());
        else if (a == "--discovery") {
            discovery = true;
            // The port is optional: the next argument is taken only when it does not start with a
            // dash.
            if (i + 1 < argc && argv[i + 1][0] != '-') udpPort = std::atoi(argv[++i]);
        }
        else if (a == "--in-use") inUse = true;
        else if (a == "--code") identity.code = std::string(next());
        else if (a == "--alternate-code") identity.alternateCode = std::string(next());
        else if (a == "--firmware") identity.firmwareVersion = uint16_t(std::strtoul(next(), nullptr, 16));
        else if (a == "--processor") identity.processor = uint8_t(std::atoi(next()));
        else if (a == "--variant") identity.variant = uint8_t(std::strtoul(next(), nullptr, 0));
        else if (a == "--value") identity.value = uint16_t(std::strtoul(next(), nullptr, 16));
        else if (a == "--caps") {
            std::vector<uint8_t> caps;
            std::string list = next();
            // strtok writes into the local copy, not argv, and skips empty items, so 1,,2 yields
            // two bytes.
            for (char* tok = std::strtok(&list[0], ","); tok; tok = std::strtok(nullptr, ","))
                caps.push_back(uint8_t(std::strtoul(tok, nullptr, 0)));
            identity.capabilities = caps;
        }
        else if (a == "--echo") echo = true;
        else if (a == "--silent") silent = true;
        else if (a == "--short") shortReply = true;
        else if (a == "--wrong-ack") wrongAck = true;
        else if (a == "--corrupt-readback") corrupt = true;
        else if (a == "--copy-flag") copy = true;
        else if (a == "--pace") pace = true;
        else if (a == "--pace-rate") { pace = true; paceRate = std::atoi(next()); }
        else if (a == "--drop-ack") dropAck = std::atoi(next());
        else if (a == "--cut-off") cutOff = std::atoi(next());
        else if (a == "--silent-after") silentAfter = std::atoi(next());
        else if (a == "--late") {
            // Takes a byte count and milliseconds as N:MS, for example 3:250.
            if (std::sscanf(next(), "%d:%d", &lateBytes, &lateMs) != 2) { Usage(); return 2; }
        }
        else if (a == "--reply-delay") replyDelayMs = std::max(0, std::atoi(next()));
        else if (a == "--trouble-codes") {
            troubleCodes = ParseTroubleCodes(next());
            if (!troubleCodes) { Usage(); return 2; }
        }
        else if (a == "--log") logPath = next();
        else { Usage(); return 2; }
    }
    // A device type from 0 to 255 and at least one endpoint are required, and discovery needs TCP.
    if (type < 0 || type > 255 || (!pty && tcpPort < 0) || (discovery && tcpPort < 0)) {
        Usage();
        return 2;
    }
    if (discovery && udpPort < 0) {
        const char* env = std::getenv("TRAKMERE_DISCOVERY_PORT");
        // An empty variable counts as unset.
        udpPort = env && *env ? std::atoi(env) : 6454;
    }

    auto device = std::make_shared<vqsim::SimDevice>(type, identity);
    vqsim::SimSwitches& s = device->Switches();
    s.echo = echo; s.silent = silent; s.shortReply = shortReply; s.wrongAck = wrongAck;
    s.corruptReadback = corrupt; s.copyFlag = copy; s.paced = pace;
    // A non-positive rate falls back to 1920 bytes per second.
    s.paceBytesPerSecond = paceRate > 0 ? paceRate : 1920;
    s.dropAckAfter = dropAck; s.cutOffAfter = cutOff; s.silentAfter = silentAfter;
    s.lateBytes = lateBytes; s.lateDelayMs = lateMs; s.replyDelayMs = replyDelayMs;
    // The count fits in a byte because parsing allows at most 16 codes.
    if (troubleCodes) device->SetTroubleCodes(uint8_t(troubleCodes->size()), *troubleCodes);

    std::FILE* log = stdout;
    if (!logPath.empty()) {
        log = std::fopen(logPath.c_str(), "w");
        if (!log) { std::perror(logPath.c_str()); return 1; }
    }

    vqsim::SimServer server(device);
    // The observer runs on serve threads; flushing each line lets a reader of the log see commands
    // as they arrive, and the file stays open until Stop has joined those threads.
    server.SetCommandObserver([log](const vqsim::SimCommand& c) {
        std::fprintf(log, "cmd %s\n", vqsim::SimDevice::FormatCommand(c).c_str());
        std::fflush(log);
    });
    if (pty) {
        std::string path = server.OpenPty();
        if (path.empty()) { std::perror("pty"); return 1; }
        std::printf("pty %s\n", path.c_str());
    }
    if (tcpPort >= 0) {
        // With discovery on, TCP listens on all addresses instead of loopback only.
        int port = server.ListenTcp(uint16_t(tcpPort), discovery);
        if (port < 0) { std::perror("tcp"); return 1; }
        std::printf("tcp %d\n", port);
        if (discovery) {
            // Discovery advertises the port actually bound, which differs from the requested one
            // when --tcp 0 lets the kernel pick.
            int bound = server.StartDiscovery(uint16_t(udpPort), uint16_t(port), inUse);
            if (bound < 0) { std::perror("discovery"); return 1; }
            std::printf("discovery %d\n", bound);
        }
    }
    // Flushed so that a parent reading stdout through a pipe sees the endpoint lines before the
    // long wait.
    std::fflush(stdout);

    // pause returns after each handled signal, and the loop ends once either signal has set the
    // flag.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop) pause();
    // Stop joins the serve threads before the log closes, so no observer writes to a closed file.
    server.Stop();
    if (log != stdout) std::fclose(log);
    return 0;
}
