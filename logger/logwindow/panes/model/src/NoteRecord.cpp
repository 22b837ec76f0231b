/*
 * Reads and writes fields of a comment's head block as little-endian 32-bit integers at fixed byte
 * offsets. The height fraction is stored as a float's bit pattern, and the drawn rectangle as four
 * consecutive integers: left, top, right, bottom. A block shorter than kHeadBytes reads as zero
 * and ignores writes.
 */
#include "logwindow/panes/NoteRecord.h"

#include "platform/ByteCodec.h"

#include <cstring>

namespace tq {

int32_t NoteRecord::GetI32(size_t at) const {
    if (m_c.block.size() < SampleComment::kHeadBytes) return 0;
    return int32_t(LoadLE32(m_c.block.data() + at));
}

void NoteRecord::PutI32(size_t at, int32_t v) {
    if (m_c.block.size() < SampleComment::kHeadBytes) return;
    StoreLE32(m_c.block.data() + at, uint32_t(v));
}

float NoteRecord::HeightFraction() const {
    const uint32_t u = uint32_t(GetI32(NoteHeadLayout::kHeightFraction));
    float f;
    // memcpy turns the stored bits back into a float without breaking aliasing rules; a block that
    // is too short reads as 0.0f.
    std::memcpy(&f, &u, 4);
    return f;
}

void NoteRecord::SetHeightFraction(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    // The float's bits are stored unchanged, so a read gives back exactly the value that was
    // written.
    PutI32(NoteHeadLayout::kHeightFraction, int32_t(u));
}

NoteRect NoteRecord::DrawnRect() const {
    NoteRect r;
    r.left = GetI32(NoteHeadLayout::kRect);
    r.top = GetI32(NoteHeadLayout::kRect + 4);
    r.right = GetI32(NoteHeadLayout::kRect + 8);
    r.bottom = GetI32(NoteHeadLayout::kRect + 12);
    return r;
}

void NoteRecord::SetDrawnRect(const NoteRect& r) {
    PutI32(NoteHeadLayout::kRect, r.left);
    PutI32(NoteHeadLayout::kRect + 4, r.top);
    PutI32(NoteHeadLayout::kRect + 8, r.right);
    PutI32(NoteHeadLayout::kRect + 12, r.bottom);
}

} // namespace tq
