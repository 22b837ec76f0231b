// Template stores from outside: every kind's chain is walked, listed and
// each named template loaded, and the damaged ones told apart.
#include "FuzzMemFile.h"
#include "files/TemplateStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tqfuzz::WithInputFile(data, size, [](tq::TqFile& file) {
        // The damaged-template check runs first, over the untouched stream.
        tq::DamagedTemplates(file);
        // Each of the three kinds is walked on its own chain.
        for (uint32_t kind : {tq::kTagFrpc, tq::kTagFrpx, tq::kTagRpc3}) {
            tq::TemplateStore store(std::string(), kind);
            std::vector<std::string> names;
            // The callback returns false once 64 names are collected, which ends the walk.
            tq::WalkTemplateChain(file, kind, [&](uint32_t, const tq::TemplateHeader& h) {
                names.push_back(h.Name());
                return names.size() < 64;
            });
            // The lookup is also called with a null argument.
            store.FindTemplate(file, nullptr);
            for (const std::string& n : names) {
                auto t = store.LoadTemplateFromFile(n, file);
                // Each loaded blob is passed to the name reader for its kind: chart records for
                // Rpc3, X-Y plot records for Frpx.
                if (t && kind == tq::kTagRpc3) tq::ChartRecordChannelNames(t->blob);
                if (t && kind == tq::kTagFrpx) {
                    std::string x;
                    std::vector<std::string> ys;
                    tq::XYPlotRecordNames(t->blob, x, ys);
                }
            }
        }
    });
    return 0;
}
