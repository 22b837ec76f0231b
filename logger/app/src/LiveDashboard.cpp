#include "app/LiveDashboard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "acquisition/AcquisitionEvents.h"
#include "app/LogWindowWiring.h"
#include "dashboard/MixtureDisplay.h"
#include "document/AcquisitionState.h"
#include "platform/StringTable.h"

namespace tq {

// ------------------------------------------------------- live document link

bool LiveDocumentLink::MixtureShownAsLambda() {
    std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
    return dash::MixtureShownAsLambda(*m_doc);
}

bool LiveDocumentLink::TakeDeviceRatio() {
    // Asked on every frame; only this thread writes the ratio, so the lock is
    // taken for a change alone.
    float ratio = m_doc->stoichRatio;
    if (!dash::TakeAfrMultiplier(&ratio, Acquisition().afrMultiplier.load(), autoAfr)) return false;
    std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
    m_doc->stoichRatio = ratio;
    return true;
}

std::vector<int> LiveDocumentLink::SetMixtureChannels(bool lambda) {
    std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
    return dash::SetMixtureChannels(*m_doc, lambda);
}

int LiveDocumentLink::RebuildChannelTables(int slot) {
    std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
    return dash::RebuildChannelTables(*m_doc, slot);
}

// ------------------------------------------------------------ live dashboard

LiveDashboard::LiveDashboard(CLogDocument* doc, dash::CGaugeSet* set, dash::DashboardLink* link,
                             const std::string& folder)
    : CDashboardDlg(set, link, true, folder), m_doc(doc) {}

CLogGraphDlg* LiveDashboard::OpenRealtimeLogWindow() { return tq::OpenRealtimeLogWindow(m_doc, this); }

void LiveDashboard::RebuildChannelMenus(int) { RebuildChannelMenus(); }

bool LiveDashboard::event(QEvent* e) {
    if (e->type() == kRtFrameEvent) {
        auto* f = static_cast<RtFrameEvent*>(e);
        znx::SampleFrame frame = f->Frame();
        lossDialogOpen = f->connectionLost || !Acquisition().chainOnline.load();
        OnNewFrame(f->Flags(), &frame);
        lossDialogOpen = false;
        if (chainChangePending) {
            chainChangePending = false;
            QTimer::singleShot(0, this, [this] { OnMeterRebuild(); });
        }
        return true;
    }
    if (e->type() == kRtChainChangedEvent) {
        if (lossDialogOpen) chainChangePending = true;
        else OnMeterRebuild();
        return true;
    }
    if (e->type() == kChannelChangedEvent) {
        OnChannelChanged(static_cast<ChannelChangedEvent*>(e)->slot);
        return true;
    }
    if (e->type() == kInputChangedEvent) {
        RebuildChannelMenus();
        return true;
    }
    return CDashboardDlg::event(e);
}

void LiveDashboard::OnMeterRebuild() {
    AcquisitionState& st = Acquisition();
    st.pauseRequest.store(1);
    std::vector<SourceDevice> before;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        before = m_doc->ListSourceDevices();
    }
    // Hold the thread idle; only a running thread can acknowledge, and it is given 2 s.
    QElapsedTimer waited;
    waited.start();
    while (st.runState.load() == 1 && !st.pauseAck.load() && waited.elapsed() < 2000) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(10);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        Gauges()->DestroyGaugeWindows();
        std::vector<std::pair<int, std::unique_ptr<CChannel>>> kept;
        for (int i = 0; i < kAllChannelSlots; ++i) {
            std::unique_ptr<CChannel> c = m_doc->ReplaceSlot(i, nullptr);
            if (c && c->IsComputed()) {
                c->calculator.reset();
                kept.emplace_back(i, std::move(c));
            }
        }
        m_doc->RebuildFromChain();
        for (auto& [index, c] : kept) {
            const bool bit = c->kind == znx::kKindBit;
            const int n = bit ? znx::kBitSlots : znx::kAnalogSlots;
            int from = bit ? index - znx::kBitSlotBase : index;
            if (from < 0 || from >= n) from = 0;
            for (int s = from; s < n && c; ++s) {
                if (m_doc->SlotAt(bit ? znx::kBitSlotBase + s : s)) continue;
                c->id = s;
                if (bit) m_doc->PlaceBit(s, std::move(c));
                else m_doc->PlaceAnalog(s, std::move(c));
            }
        }
        const std::string added = NewSourceDevices(before, m_doc->ListSourceDevices());
        if (!added.empty() && runChannelWizard) runChannelWizard(LoadString(kStrLogChainChanged), added);
        RebuildChannelMenus();
        LayoutPanel();
        CreateGauges();
    }
    st.pauseRequest.store(0);
}

// ------------------------------------------------------------------ helpers

void PostChannelChanged(int slot) {
    if (dash::CDashboardDlg* d = dash::TheDashboard()) QCoreApplication::postEvent(d, new ChannelChangedEvent(slot));
}

void PostInputChanged() {
    if (dash::CDashboardDlg* d = dash::TheDashboard()) QCoreApplication::postEvent(d, new InputChangedEvent);
}

std::string NewSourceDevices(const std::vector<SourceDevice>& before, const std::vector<SourceDevice>& after) {
    std::string joined;
    for (const SourceDevice& d : after) {
        const bool known = std::any_of(before.begin(), before.end(), [&](const SourceDevice& b) {
            return b.type == d.type && b.name == d.name;
        });
        if (known) continue;
        if (!joined.empty()) joined += ',';
        joined += d.name;
    }
    return joined;
}

} // namespace tq
