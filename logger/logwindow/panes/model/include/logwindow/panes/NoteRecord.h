#pragma once
// The fields of a sample comment's 128-byte head that the graph reads and
// writes. The head travels byte for byte through log files and the session
// clipboard; only these fields are interpreted, every other byte is kept.
//
//   offset  size  field
//        0     4  kind (int32): 0 text in the plot, 1 note, 2 second note kind
//        4     4  point size of a kind-0 text, in tenths (int32)
//        8     4  vertical position of a kind-0 text, fraction of the plot height
//                 from its bottom (float32)
//       12     4  note number given by the last numbered drawing (int32)
//       16    16  rectangle where the comment was last drawn: left, top, right,
//                 bottom (int32 each)
//      120     4  link of the attached object of kind 2 (kept by the log files)
//      124        text, NUL-terminated, running past the head
// All little-endian.

#include "document/Session.h"

#include <cstddef>
#include <cstdint>

namespace tq {

struct NoteHeadLayout {
    static constexpr size_t kKind = 0;
    static constexpr size_t kPointSizeTenths = 4;
    static constexpr size_t kHeightFraction = 8;
    static constexpr size_t kNoteNumber = 12;
    static constexpr size_t kRect = 16;
    static constexpr size_t kObjectLink = 120;
    static constexpr size_t kText = SampleComment::kTextOffset;
};
static_assert(NoteHeadLayout::kRect + 16 <= NoteHeadLayout::kObjectLink, "rectangle overlaps the object link");
static_assert(NoteHeadLayout::kText == 124 && SampleComment::kHeadBytes == 128, "note head layout");

struct NoteRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Reads and writes the head fields of one comment; a block shorter than the
// head reads as zeros and ignores writes.
class NoteRecord {
public:
    explicit NoteRecord(SampleComment& c) : m_c(c) {}

    int32_t Kind() const { return GetI32(NoteHeadLayout::kKind); }
    int32_t PointSizeTenths() const { return GetI32(NoteHeadLayout::kPointSizeTenths); }
    float HeightFraction() const;
    int32_t NoteNumber() const { return GetI32(NoteHeadLayout::kNoteNumber); }
    NoteRect DrawnRect() const;

    void SetPointSizeTenths(int32_t v) { PutI32(NoteHeadLayout::kPointSizeTenths, v); }
    void SetHeightFraction(float f);
    void SetNoteNumber(int32_t n) { PutI32(NoteHeadLayout::kNoteNumber, n); }
    void SetDrawnRect(const NoteRect& r);

private:
    int32_t GetI32(size_t at) const;
    void PutI32(size_t at, int32_t v);
    SampleComment& m_c;
};

} // namespace tq
