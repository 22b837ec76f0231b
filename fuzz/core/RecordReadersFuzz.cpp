// Outside bytes into every reader of the data core: legacy channel records,
// lookup tables, chart and X-Y plot records, channel descriptions.

#include "charts/ChartRecords.h"
#include "document/Channel.h"
#include "document/LookupTable.h"
#include "document/StoredChannelRecord.h"
#include "platform/ByteCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tq;
    if (auto rec = StoredChannelRecord::Parse(data, size)) {
        auto table = LookupTable::FromBytes(data + 168, size - 168);
        auto c = CChannel::FromStoredRecord(*rec, table.get(), 14.7f);
        c->ValueToCode(float(rec->rangeMin));
        (void)c->GetDisplayDecimals();
    }
    if (auto chart = ChartSettingsRecord::FromBytes(data, size)) {
        // The record ends at its total size, which lies within the bytes.
        if (chart->ToBytes().size() != chart->head.totalSize || chart->head.totalSize > size) __builtin_trap();
    }
    if (auto plot = XYPlotRecord::FromBytes(data, size)) {
        if (plot->ToBytes().size() > size) __builtin_trap();
    }
    ByteReader r(data, size);
    ChannelDescription d;
    if (znx::DecodeInputDescription(r, d.record)) {
        if (d.record.hasLookupTable) d.lookupTable = LookupTable::FromBytes(data + r.pos(), r.remaining());
        if (d.record.hasFormula) d.formula.assign(reinterpret_cast<const char*>(data + r.pos()), r.remaining());
        if (auto c = CChannel::FromInputDescription(d)) {
            for (float v : {c->rangeMin, c->rangeMax, (c->rangeMin + c->rangeMax) / 2})
                if (c->ValueToCode(v) < 0 || c->ValueToCode(v) >= std::max(1, c->steps)) __builtin_trap();
            ChannelDescription back;
            c->ToInputDescription(back);
        }
    }
    return 0;
}
