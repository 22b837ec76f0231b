// Readers of text and records that come from outside the program: a key file
// of the settings store (hand-edited, truncated or from another version),
// UTF-8 text, typed numbers and window placement records.
#include "platform/CNumber.h"
#include "platform/Cp1252.h"
#include "platform/RegistryKey.h"
#include "platform/WindowPlacement.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string& KeyPath() {
    static std::string path = [] {
        static char tmpl[] = "/tmp/tqfuzzregXXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        setenv("TRAKMERE_REGISTRY_DIR", tmpl, 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(tmpl, ec);
        });
        tq::RegistryKey key;
        if (!key.Create("Software\\fuzz\\Key 0")) std::abort();
        return tq::RegistryKey::KeyFilePath("Software\\fuzz\\Key 0");
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = KeyPath();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    tq::RegistryKey key;
    if (key.Open("Software\\fuzz\\Key 0")) {
        std::vector<std::string> names;
        for (const tq::RegValueInfo& v : key.Values()) {
            auto bytes = key.ReadBytes(v.name);
            if (!bytes || bytes->size() != v.size) std::abort(); // listing and reading agree
            names.push_back(v.name);
        }
        // A salvage keeps every value that read and leaves a key that reads whole.
        if (key.Salvage()) {
            std::vector<std::string> after;
            for (const tq::RegValueInfo& v : key.Values()) after.push_back(v.name);
            if (after != names || key.Salvage()) std::abort();
        }
    }

    std::string text(reinterpret_cast<const char*>(data), size);
    std::string bytes = tq::Utf8ToCp1252(text);
    if (bytes.size() > text.size()) std::abort();
    double v;
    tq::ParseDoubleC(text, &v);
    tq::WindowPlacement p;
    if (tq::DecodeWindowPlacement(data, size, &p)) tq::ToGeometry(p);
    return 0;
}
