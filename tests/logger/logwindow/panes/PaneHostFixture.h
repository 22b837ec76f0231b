/*
 * FakeHost stands in for the window that owns the panes, built over a GraphLog of eight analog
 * channels and one 200-sample session whose graph model has a 400 by 300 plot. Slots 0 to 2 share
 * unit V and range 0..5 and are named EGT1 to EGT3, while slots 3 to 7 have unit C and each their
 * own range, so a scale pane over this host finds one group and five single scales. Widths and the
 * strip height live in plain fields that the panes read back and set. Toggles, zooms and refreshes
 * are only recorded, so a test builds a pane with &host, feeds it input and then checks the
 * fields.
 */
#pragma once
// A log of eight channels (three of one unit and range) with one session, its
// graph model, and a host that records what the panes ask of their window.

#include "logwindow/LogGraphModel.h"
#include "logwindow/panes/PaneHost.h"

#include "../GraphFixture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tq::test {

struct FakeHost : IPaneHost {
    GraphLog log;
    SessionRecord* session = nullptr;
    std::unique_ptr<CLogGraphModel> model;
    int scaleWidth = 60, listWidth = 50, stripHeight = 30;
    std::vector<int> toggled;
    std::vector<std::pair<int, bool>> zooms;
    int refreshes = 0;

    FakeHost() {
        for (int slot = 0; slot < 8; ++slot) {
            // The upper bound 100 + slot gives slots 3 to 7 five different ranges, so only slots 0
            // to 2 can group; the fifth argument also differs by 30 per slot.
            CChannel* c = log.AddChannel(slot, 0.0f, slot < 3 ? 5.0f : 100.0f + slot, 1024, uint8_t(30 * slot), 0, 0);
            c->unit = slot < 3 ? "V" : "C";
            c->name = slot < 3 ? "EGT" + std::to_string(slot + 1) : "Temp" + std::to_string(slot);
        }
        // Every sample stays in 0..1023 through the modulo; for example slot 2 at sample 3 gives
        // (15 + 80) % 1024 = 95.
        session = log.AddSession(200, [](int slot, int i) { return (i * 5 + slot * 40) % 1024; });
        model = std::make_unique<CLogGraphModel>(&log.doc, session, 0, 0);
        const GraphRect plot{0, 0, 400, 300};
        model->SetPlotRects(&plot, nullptr, nullptr);
        model->AttachSession(session, 0);
    }
    CLogGraphModel* GraphModel() override { return model.get(); }
    CLogDocument* PaneDocument() override { return &log.doc; }
    int ScalePaneWidth() const override { return scaleWidth; }
    void SetScalePaneWidth(int w) override { scaleWidth = w; }
    int ValueListWidth() const override { return listWidth; }
    // The window's minimum is kept here, so the splitter test that asks for less than 40 reads 40
    // back.
    void SetValueListWidth(int w) override { listWidth = std::max(w, 40); }
    int StripHeight() const override { return stripHeight; }
    void SetStripHeight(int h) override { stripHeight = h; }
    // Only the count is kept, and the argument is ignored.
    void RefreshGraphAndScale(int) override { ++refreshes; }
    void RefreshAfterScroll() override {}
    void RepaintGraph() override {}
    void ToggleChannel(int slot) override { toggled.push_back(slot); }
    // Only the slot and the direction are recorded; the position arguments are dropped.
    void ZoomChannelBy(int slot, int, int, int, bool in) override { zooms.push_back({slot, in}); }
    // The model's current channel is set directly, so a test sees the choice without a real
    // window.
    void MakeCurrentChannel(int slot) override { model->currentChannel = slot; }
    void RelayoutPanes() override {}
    void OpenSmoothDialog(const std::vector<int>&, const std::string&) override {}
    bool SmoothingAllowed() const override { return true; }
    void ForwardGraphMouse(QMouseEvent*, const QPoint&, int) override {}
    void ShowChannelMenu(int, const QPoint&) override {}
};


} // namespace tq::test
