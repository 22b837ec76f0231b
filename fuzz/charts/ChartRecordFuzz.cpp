// Chart records from files, templates and settings values (both layouts),
// opened as a chart the way a window opens them, and pasted clipboard text.

#include "charts/table/ChartModel.h"
#include "document/LogDocument.h"
#include "platform/MessageSink.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

using namespace tq;

namespace {

// Answers every message with the default for its buttons and declines every prompt, so no run
// stops to wait for a user.
class QuietSink : public MessageSink {
public:
    MsgResult ShowMessage(const MessageRequest& r) override { return DefaultAnswer(r.buttons); }
    std::optional<std::string> Prompt(const PromptRequest&) override { return std::nullopt; }
};

// A log with the channels the seed records name and one short session.
CLogDocument& Log() {
    // The log is built once per process, on the first call, and every run opens its charts against
    // that same document.
    static CLogDocument* doc = [] {
        static QuietSink sink;
        SetMessageSink(&sink);
        auto* d = new CLogDocument;
        const char* names[] = {"AFR", "RPM", "MAP"};
        for (int i = 0; i < 3; ++i) {
            auto c = std::make_unique<CChannel>(i, false, false, 1.0f);
            c->name = names[i];
            c->BuildLinearTable(0.0f, 100.0f * float(i + 1));
            d->PlaceAnalog(i, std::move(c));
        }
        SessionRecord* s = CreateSession(nullptr, d->AnalogSlots());
        d->sessions = s;
        for (int k = 0; k < 64; ++k)
            for (int i = 0; i < 3; ++i) (*s->raw[size_t(i)])[size_t(k)] = int16_t((k * 37 * (i + 1)) % 1024);
        s->count = s->displayed = 64;
        s->unused = 1;
        return d;
    }();
    return *doc;
}

void Open(const ChartSettingsRecord& rec) {
    CChartModel chart(&Log(), 1, &rec);
    // Whatever a chart saves must parse again with the current reader; if it does not, the run
    // traps.
    if (auto saved = chart.SaveSettings()) {
        const std::vector<uint8_t> bytes = saved->ToBytes();
        if (!ChartSettingsRecord::FromBytes(bytes.data(), bytes.size())) __builtin_trap();
    }
    (void)FormatChartDif(chart.Main(), chart.FilledUserCharts());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto rec = ChartSettingsRecord::FromBytes(data, size)) {
        // A parsed record must hold exactly as many user charts as its header declares.
        if (rec->UserCharts().size() != rec->head.userChartCount) __builtin_trap();
        Open(*rec);
    }
    // The same bytes are also tried in the older layout, since either layout can reach a chart.
    if (auto older = ChartSettingsRecord::FromOlderBytes(data, size)) Open(*older);
    // Paste text is limited to under 4096 bytes.
    if (size < 4096) {
        const std::string text(reinterpret_cast<const char*>(data), size);
        CChartModel chart(&Log(), 1, nullptr);
        chart.PasteData(text);
        // The same text is pasted a second time with a selection in place, one of its values
        // negative, then as settings.
        chart.selection = ChartCellRect{1, -1, 3, 2};
        chart.PasteData(text);
        chart.PasteSettings(text);
    }
    return 0;
}
