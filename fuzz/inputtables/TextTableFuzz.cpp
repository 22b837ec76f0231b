// Lookup tables come as text files users write by hand: any text must load
// into at most 1024 points that the table check and the store take without
// reading or writing past them.

#include "document/Channel.h"
#include "inputtables/LookupTableEdit.h"
#include "platform/MessageSink.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace tq;

namespace {

struct QuietSink : MessageSink {
    MsgResult ShowMessage(const MessageRequest& request) override { return DefaultAnswer(request.buttons); }
    std::optional<std::string> Prompt(const PromptRequest&) override { return std::nullopt; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietSink sink;
    static ScopedMessageSink scoped(&sink);
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-text-table-" + std::to_string(getpid()) + ".txt";
    }();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::vector<LookupPoint> points;
    std::string unit;
    if (!ReadTableFile(path, points, unit)) return 0;
    if (points.size() > size_t(LookupTableEdit::kMaxPoints) || unit.size() > 63) __builtin_trap();
    LookupTableEdit edit;
    edit.Replace(points, unit);
    int row = 0;
    edit.SetCell(edit.Count() + 1, TableColumn::Value, 1.0f, &row);
    edit.SetCell(edit.Count() + 1, TableColumn::Volts, 2.5f, &row);
    CChannel channel(0, false, false, 1.0f);
    if (edit.StoreInto(channel) && channel.lookupTable) channel.RebuildTables();
    return 0;
}
