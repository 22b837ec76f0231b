// "Conversions.txt" is a file users edit by hand: any text must load into
// rules that search, list and convert without reading past the text.

#include "formula/UnitConversionLibrary.h"
#include "QuietSink.h"
#include "platform/MessageSink.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace tq;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::QuietSink sink;
    static ScopedMessageSink scoped(&sink);
    ProgramAtmosphericPressure() = 101.3;
    auto lib = CUnitConversionLibrary::FromText(std::string(reinterpret_cast<const char*>(data), size));
    const int n = lib->EntryCount();
    // Every pair of units the rules name, in both directions, a few times over.
    for (int i = 0; i < n && i < 8; ++i) {
        const std::string source = lib->Text(lib->EntryBySource(i).source);
        const std::string target = lib->Text(lib->EntryByTarget(n - 1 - i).target);
        float v = 1.5f;
        lib->ConvertValue(source, lib->Text(lib->EntryBySource(i).target), &v);
        lib->ConvertValue(source, target, &v);
        lib->ConvertValue(target, source, &v);
        lib->ListUnits(source);
        lib->ListUnits(target);
    }
    lib->ListUnits("");
    lib->ListUnits("Volt");
    return 0;
}
