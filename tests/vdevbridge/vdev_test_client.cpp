// A client of the virtual device for tests: it reads one command per line
// (fields separated by tabs) and answers one line each.
//   new | del | conn | quit
//   add <name> <units> <min> <max> <type>
//   addex <name> <units> <min> <max> <type> <devname> <devinput> <devtype> <devfunc>
//   set <chan> <value>
// Channel commands go to the newest control instance.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vdevbridge/ZO2VIro.h"

namespace {

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, '\t')) fields.push_back(f);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

double Number(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

} // namespace

int main() {
    std::vector<std::unique_ptr<vdev::IZO2VIro>> controls;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> f = Split(line);
        if (f.empty()) continue;
        const std::string& cmd = f[0];
        std::string answer = "error";
        if (cmd == "quit") {
            break;
        } else if (cmd == "new") {
            controls.push_back(vdev::CreateZO2VIro());
            answer = std::to_string(controls.size());
        } else if (cmd == "del" && !controls.empty()) {
            controls.pop_back();
            answer = std::to_string(controls.size());
        } else if (controls.empty()) {
            answer = "no control";
        } else if (cmd == "conn") {
            int32_t v = -1;
            controls.back()->IsConnected(&v);
            answer = std::to_string(v);
        } else if (cmd == "add" && f.size() == 6) {
            int chan = 0;
            controls.back()->AddChannel(f[1].c_str(), f[2].c_str(), Number(f[3]), Number(f[4]), std::atoi(f[5].c_str()),
                                        &chan);
            answer = std::to_string(chan);
        } else if (cmd == "addex" && f.size() == 10) {
            int chan = 0;
            controls.back()->AddChannelEx(f[1].c_str(), f[2].c_str(), Number(f[3]), Number(f[4]),
                                          std::atoi(f[5].c_str()), f[6].c_str(), std::atoi(f[7].c_str()),
                                          std::atoi(f[8].c_str()), std::atoi(f[9].c_str()), &chan);
            answer = std::to_string(chan);
        } else if (cmd == "set" && f.size() == 3) {
            controls.back()->SetValue(std::atoi(f[1].c_str()), Number(f[2]));
            answer = "ok";
        }
        std::cout << answer << std::endl;
    }
    return 0;
}
