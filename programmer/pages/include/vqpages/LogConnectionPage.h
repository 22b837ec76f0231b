#pragma once
// "Log Connection": the logging chain of the device-chain store arranged by
// drag and drop. The bus panel shows the chain in position order, the device
// database below it every known device outside the chain; a bin deletes.

#include <QRect>
#include <string>

#include "vqpages/InputBoxPages.h"
#include "vqpages/PropertySheet.h"

class QLabel;
class QScrollBar;

namespace vq {

class CLogChain;
struct ChainDevice;

class CConnDiag : public CPropertyPage, public ControlMap {
public:
    static constexpr int kMaxLogChannels = 30;
    static constexpr int kAppendSlot = 256;

    explicit CConnDiag(CLogChain& chain);
    bool OnSetActive() override;

    // Hits, in page coordinates.
    ChainDevice* DatabaseHitTest(QPoint at) const;
    struct ChainHit {
        bool found = false;
        QRect rect;
        int slot = 0;               // chain index, -1 the head slot, 256 the append slot
        ChainDevice* device = nullptr;
    };
    ChainHit ChainHitTest(QPoint at) const;

    void OnLButtonDown(QPoint at);
    void OnMouseMove(QPoint at);
    void OnLButtonUp(QPoint at);
    void DropOnChain(ChainDevice* device, int slot);

    int LogChannelCount() const { return m_count; }
    bool Dragging() const { return m_dragDevice != nullptr; }
    // Where a slot of either panel lies, in page coordinates.
    QRect BusSlotRect(int slot) const;
    QRect HeadSlotRect() const;
    QRect DatabaseSlotRect(int slot) const;
    int AppendSlot() const;  // the bus slot after the last chain device
    QRect BinRect() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    class Panel;
    friend class Panel;
    void Recount();
    void UpdateScrollBars();
    ChainDevice* HeadDevice() const;
    void ShowCount();

    CLogChain& m_chain;
    int m_count = 0;
    int m_inside = 0, m_outside = 0;
    Panel* m_bus;
    Panel* m_database;
    QScrollBar* m_busBar;
    QScrollBar* m_databaseBar;
    QLabel* m_dragIcon;
    ChainDevice* m_dragDevice = nullptr;
    bool m_dragFromChain = false;
    QPoint m_dragOffset;
};

} // namespace vq
