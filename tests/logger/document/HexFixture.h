#pragma once
// Golden byte fixtures as text: lines "OFFSET: HEX BYTES" (offset in hex),
// '#' comments, every byte not listed is zero, "size N" gives the length.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// The folder comes from the build, so the tests run from any folder.
inline std::vector<uint8_t> LoadHexFixture(const std::string& name) {
    const std::string path = std::string(TQ_DOCUMENT_FIXTURES) + "/" + name;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::vector<uint8_t> bytes;
    std::string line;
    while (std::getline(in, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream ls(line);
        std::string first;
        if (!(ls >> first)) continue;
        if (first == "size") {
            size_t n = 0;
            ls >> n;
            bytes.resize(n, 0);
            continue;
        }
        size_t at = std::stoul(first, nullptr, 16);
        std::string hex;
        while (ls >> hex) {
            if (at >= bytes.size()) throw std::runtime_error("fixture byte beyond size in " + name);
            bytes[at++] = uint8_t(std::stoul(hex, nullptr, 16));
        }
    }
    return bytes;
}
