/*
 * Adapts the znx input calls to ChannelDescription. Reading fills the record and then, when its
 * flags ask for them, fetches the lookup table and the formula into fixed-size buffers. A flag is
 * cleared when its fetch gives nothing usable. Storing passes the table as bytes and the formula
 * as text only when flagged, with null for each one absent.
 */
#include "document/ZnxChainInputs.h"

#include "document/LookupTable.h"
#include "znx/znx.h"

#include <vector>

namespace tq {

namespace {
// A formula longer than this is not one the logger wrote.
constexpr int kMaxFormulaBytes = 1 << 16;
constexpr int kMaxTableBytes = int(LookupTable::kMaxPoints * 8 + 16);
} // namespace

int ZnxChainInputs::GetInputCount(int src, int* n) { return ZnxGetInputCount(src, n); }

int ZnxChainInputs::GetInputDescription(int src, int i, ChannelDescription* out) {
    if (!out) return -1;
    *out = ChannelDescription();
    const int rc = ZnxGetInputDescription(src, i, &out->record);
    if (rc != 0) return rc;
    if (out->record.hasLookupTable) {
        std::vector<uint8_t> block(static_cast<size_t>(kMaxTableBytes), 0);
        const int size = ZnxGetInputLookupTable(src, i, block.data(), int(block.size()));
        // A returned size outside 1..kMaxTableBytes, or a block FromBytes rejects, leaves no
        // table.
        if (size > 0 && size <= kMaxTableBytes) out->lookupTable = LookupTable::FromBytes(block.data(), size_t(size));
        // The flag is cleared so that it never claims a table the description lacks.
        if (!out->lookupTable) out->record.hasLookupTable = 0;
    }
    if (out->record.hasFormula) {
        // The buffer is one zeroed byte larger than the longest accepted formula; the text is
        // taken by the returned length, not by a terminator.
        std::vector<char> text(static_cast<size_t>(kMaxFormulaBytes) + 1, 0);
        const int len = ZnxGetInputFormula(src, i, text.data(), int(text.size()));
        if (len > 0 && len <= kMaxFormulaBytes)
            out->formula.assign(text.data(), size_t(len));
        else
            out->record.hasFormula = 0;
    }
    return 0;
}

int ZnxChainInputs::StoreInputDescription(int op, const ChannelDescription* record) {
    // A null record forwards null for every argument.
    if (!record) return ZnxStoreInputDescription(op, nullptr, nullptr, 0, nullptr);
    std::vector<uint8_t> table;
    if (record->record.hasLookupTable && record->lookupTable) table = record->lookupTable->ToBytes();
    const char* formula = record->record.hasFormula ? record->formula.c_str() : nullptr;
    return ZnxStoreInputDescription(op, &record->record, table.empty() ? nullptr : table.data(), int(table.size()),
                                    formula);
}

} // namespace tq
