#pragma once
// What the panes around the graph ask of the window that holds them (the log
// graph window; the X-Y plot and chart windows answer the splitter's part).

#include <string>
#include <vector>

class QMouseEvent;
class QPoint;

namespace tq {

// Per-channel commands of the log window: the id is the range's first id plus
// the channel's analog slot, so each range holds one id per slot.
enum ChannelCommandRange : int {
    kCmdShowHideChannel = 35101,
    kCmdConfigureChannel = 35201,
    kCmdZoomInChannel = 35601,
    kCmdZoomOutChannel = 35701,
    kCmdDeleteChannel = 36276,
    kCmdSmoothChannel = 36380,
    kCmdGridToChannel = 36480,
    kCmdRecalculateChannel = 36585,
};
constexpr int kChannelCommandSlots = 64;
// The slot a command of `range` names, or -1 when the id lies outside it.
constexpr int ChannelCommandSlot(int id, ChannelCommandRange range) {
    return id >= range && id < range + kChannelCommandSlots ? id - range : -1;
}

class CLogDocument;
class CLogGraphModel;

class IPaneHost {
public:
    virtual ~IPaneHost() = default;
    virtual CLogGraphModel* GraphModel() = 0;
    virtual CLogDocument* PaneDocument() = 0;

    virtual int ScalePaneWidth() const = 0;
    virtual void SetScalePaneWidth(int w) = 0;
    virtual int ValueListWidth() const = 0;
    virtual void SetValueListWidth(int w) = 0;
    virtual int StripHeight() const = 0;
    virtual void SetStripHeight(int h) = 0;

    // Graph, strip and the scale of one slot (-1: all) repaint; scales regroup.
    virtual void RefreshGraphAndScale(int slot) = 0;
    // The graph pane takes a changed view (scroll bar and paint).
    virtual void RefreshAfterScroll() = 0;
    virtual void RepaintGraph() = 0;
    // Command kCmdShowHideChannel + slot: show or hide a channel.
    virtual void ToggleChannel(int slot) = 0;
    // The graph pane's channel zoom (in) or unzoom at a height.
    virtual void ZoomChannelBy(int slot, int height, int refresh, int atHeight, bool in) = 0;
    // The channel becomes the window's and the model's current channel; panes are laid out again.
    virtual void MakeCurrentChannel(int slot) = 0;
    virtual void RelayoutPanes() = 0;
    // The width all scales need changed (a regroup, or the scale width the
    // first paint measured): a host that sizes the scale pane to it lays out
    // again once the paint is over.
    virtual void ScaleNeedsChanged() {}
    virtual void OpenSmoothDialog(const std::vector<int>& slots, const std::string& title) = 0;
    // False while the realtime log records.
    virtual bool SmoothingAllowed() const = 0;
    // Mouse input of the bit strip, in the graph pane's coordinates.
    virtual void ForwardGraphMouse(QMouseEvent* e, const QPoint& graphPoint, int tool) = 0;
    // The channel menu of the value list.
    virtual void ShowChannelMenu(int slot, const QPoint& globalPos) = 0;
};

} // namespace tq
