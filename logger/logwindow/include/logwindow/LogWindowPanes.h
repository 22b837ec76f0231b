#pragma once
// The log window's side of its panes: builds the scale pane, splitters, bit
// strip and value list in their places and answers what they ask of the
// window, and keeps the window's smoothing dialog.

#include "logwindow/panes/PaneHost.h"
#include "logwindow/panes/SessionDialogs.h"

#include <memory>

class QWidget;

namespace tq {

class CLogGraphDlg;
class CScalePane;
class CChannelValueList;
class CBitChannelPane;

class CLogWindowPanes : public IPaneHost, public ISmoothOwner {
public:
    explicit CLogWindowPanes(CLogGraphDlg& window) : m_w(window) {}
    ~CLogWindowPanes() override;

    // The pane of a control id, made as a child of `parent`.
    QWidget* Create(int id, QWidget* parent);

    CScalePane* ScalePane() const;
    CChannelValueList* ValueList() const;
    CBitChannelPane* BitStrip() const;

    // IPaneHost
    CLogGraphModel* GraphModel() override;
    CLogDocument* PaneDocument() override;
    int ScalePaneWidth() const override;
    void SetScalePaneWidth(int w) override;
    int ValueListWidth() const override;
    void SetValueListWidth(int w) override;
    int StripHeight() const override;
    void SetStripHeight(int h) override;
    void RefreshGraphAndScale(int slot) override;
    void RefreshAfterScroll() override;
    void RepaintGraph() override;
    void ToggleChannel(int slot) override;
    void ZoomChannelBy(int slot, int height, int refresh, int atHeight, bool in) override;
    void MakeCurrentChannel(int slot) override;
    void RelayoutPanes() override;
    void ScaleNeedsChanged() override { RelayoutLater(); }
    void OpenSmoothDialog(const std::vector<int>& slots, const std::string& title) override;
    bool SmoothingAllowed() const override;
    void ForwardGraphMouse(QMouseEvent* e, const QPoint& graphPoint, int tool) override;
    void ShowChannelMenu(int slot, const QPoint& globalPos) override;

    // ISmoothOwner
    SessionRecord* SmoothingSession() override;
    bool& SmoothingBusy() override { return m_smoothingBusy; }
    void PostSmoothingChanged(int slot, int halfWidth) override;
    void SmoothDialogClosed() override;
    CSmoothDlg* SmoothDialog() const { return m_smooth.get(); }
    // A relayout a pane asked for has not run yet: the panes' places may
    // still be those of the sizes before.
    bool RelayoutPending() const { return m_relayoutPending; }

private:
    void RelayoutLater();
    CLogGraphDlg& m_w;
    std::unique_ptr<CSmoothDlg> m_smooth;
    bool m_smoothingBusy = false;
    bool m_relayoutPending = false;
};

} // namespace tq
