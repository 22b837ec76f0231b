// Math programs and search conditions come from users and from formula
// library files: any text must end in results or a message, with the log
// left consistent.

#include "document/LogDocument.h"
#include "formula/FormulaCalculator.h"
#include "QuietSink.h"
#include "platform/MessageSink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace tq;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::QuietSink sink;
    static ScopedMessageSink scoped(&sink);
    const std::string text(reinterpret_cast<const char*>(data), size);

    CLogDocument doc;
    auto map = std::make_unique<CChannel>(1, false, false, 1.0f);
    map->name = "MAP";
    doc.PlaceAnalog(1, std::move(map));
    std::array<bool, kSessionSlots> slots{};
    slots[1] = true;
    doc.sessions = NewDetachedSession(slots, 8).release(); // small arrays keep runs fast
    doc.sessions->count = doc.sessions->displayed = 8;
    for (int i = 0; i < 8; ++i) (*doc.sessions->raw[1])[size_t(i)] = int16_t(i * 100);

    CFormulaCalculator math(0, 0);
    math.document = &doc;
    math.session = doc.sessions;
    math.SetFormula(text);
    math.EvaluateSessions(1);

    CFormulaCalculator search(0, 0);
    search.document = &doc;
    search.session = doc.sessions;
    search.SetFormula(text);
    search.RunSearch();
    return 0;
}
