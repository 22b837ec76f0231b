// Formula libraries are text files users copy between machines: any bytes
// must list, read and edit without reading past an entry or the file.

#include "formula/FormulaLibrary.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace tq;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzzlibXXXXXX";
        const char* made = mkdtemp(&dir[0]);
        return (made ? dir : std::string(tmp && *tmp ? tmp : "/tmp")) + "/Searchlib.txt";
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    CFormulaLibrary lib(path);
    lib.Categories();
    for (const LibraryEntryRef& e : lib.Entries()) {
        if (e.offset > lib.bytes().size() || lib.EntryEnd(e.offset) > lib.bytes().size()) std::abort();
        const LibraryEntry entry = lib.ReadEntry(e.offset);
        std::string header, formula;
        SplitEntry(entry.text, &header, &formula);
        if (header + formula != entry.text) std::abort();
        const std::string edited =
            SetEntryDescription(SetEntryCategory(SetEntryName(entry.text, "n"), "c"), "d\r\ne");
        if (ReadEntryHeader(edited).name != "n") std::abort();
    }
    // The raw bytes as an entry text, as the New Library Entry dialog gets it.
    ReadEntryHeader(bytes);
    SetEntryDescription(bytes, "");
    return 0;
}
