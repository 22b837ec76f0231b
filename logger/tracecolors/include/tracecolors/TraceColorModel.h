#pragma once
// The colour picker behind the "Trace Colors" dialog: the current colour as
// hue, saturation and brightness, the hue/saturation wheel and the
// brightness bar as geometry, and, when it edits a log's channels, one
// colour per analog slot with the grid of channel cells. No widgets.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tq {

class CChannel;
class CLogDocument;

// Colours are 0x00BBGGRR, as channels keep them.
struct Hsv {
    double h = 0.0;  // 0..1 around the wheel
    double s = 0.0;  // 0 at the centre, 1 at the rim
    double v = 0.0;  // brightness
};
Hsv ColorToHsv(uint32_t bgr);
uint32_t HsvToColor(const Hsv& hsv);

// A rectangle of the dialog (left, top, width, height).
struct CellRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

class TraceColorModel {
public:
    enum class Mode { OneColour, Document, Channel };
    static constexpr int kSlots = 64;
    static constexpr int kColumns = 4;
    static constexpr int kVisibleRows = 8;
    static constexpr int kCellGap = 5;

    explicit TraceColorModel(uint32_t colour);
    // Every channel of a log: the first analog slot with a channel is selected.
    static TraceColorModel ForDocument(CLogDocument& doc);
    // One channel edited elsewhere, shown among the log's channels.
    static TraceColorModel ForChannel(CLogDocument& doc, int slot, CChannel* channel);

    Mode GetMode() const { return m_mode; }
    const Hsv& Current() const { return m_current; }
    uint32_t CurrentColor() const { return HsvToColor(m_current); }
    void SetCurrent(const Hsv& hsv) { m_current = hsv; }
    // Apply needs something to apply to: a log with an analog channel, or the channel.
    bool CanApply() const;

    // The wheel: a press inside the circle (or a drag anywhere) picks hue
    // and saturation from the point's angle and distance to the centre.
    // False when a press falls outside the circle.
    bool PickOnWheel(int x, int y, const CellRect& wheel, bool dragging);
    // The point of the wheel that shows the current colour.
    void WheelPoint(const CellRect& wheel, int* x, int* y) const;
    // Hue and saturation of a point of the wheel (no test of the radius).
    static void WheelHueSat(int dx, int dy, double radius, double* h, double* s);
    // The bar: brightness from the height, limited to 0..1.
    void PickOnBar(int y, const CellRect& bar);

    // The grid: one cell per slot with a channel, in slot order.
    const std::vector<int>& CellSlots() const { return m_cellSlots; }
    const std::vector<std::string>& CellNames() const { return m_cellNames; }
    int SelectedSlot() const { return m_selectedSlot; }
    uint32_t SlotColor(int slot) const { return m_slotColors[size_t(slot)]; }
    int GridRows() const { return int((m_cellSlots.size() + kColumns - 1) / kColumns); }
    bool ScrollBarShown() const { return m_cellSlots.size() > size_t(kColumns * kVisibleRows); }
    int ScrollRange() const { return ScrollBarShown() ? GridRows() - kVisibleRows : 0; }
    CellRect CellAt(int index, const CellRect& grid, int scrollRow) const;
    int CellIndexAt(int x, int y, const CellRect& grid, int scrollRow) const;
    // A press on a cell of the all-channels grid: the current colour stays
    // with the slot left, the pressed slot's colour becomes current.
    void SelectCell(int index);

    // "Apply": the colour goes to the selected slot, then to the channel
    // edited elsewhere or to every channel of the log.
    void Apply();

private:
    TraceColorModel(Mode mode, CLogDocument* doc, CChannel* channel);

    Mode m_mode;
    CLogDocument* m_doc = nullptr;
    CChannel* m_channel = nullptr;
    Hsv m_current;
    std::array<uint32_t, kSlots> m_slotColors{};
    std::vector<int> m_cellSlots;
    std::vector<std::string> m_cellNames;
    int m_selectedSlot = -1;
};

} // namespace tq
