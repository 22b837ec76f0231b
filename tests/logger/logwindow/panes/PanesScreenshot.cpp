// A log window's graph with its panes, drawn under a real X server and
// written to the build folder as panes-screenshot.png for a look by eye.
#include "logwindow/panes/PaneDrawing.h"
#include "logwindow/panes/PaneWidgets.h"

#include "document/LogDocument.h"
#include "testsupport/QtTestApp.h"

#include "PaneHostFixture.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace tq;

TEST(PanesScreenshot, LogWindowWithScalesStripMarkersLabelAndNote) {
    tqtest::TestApplication();
    test::FakeHost host;
    SessionRecord* s = host.session;
    for (int slot = 0; slot < 8; ++slot)
        for (int i = 0; i < s->count; ++i)
            (*s->raw[size_t(slot)])[size_t(i)] =
                int16_t(512 + 300 * std::sin(i / (12.0 + slot * 3)) + slot * 40);
    for (int bit = 0; bit < 3; ++bit) {
        auto c = std::make_unique<CChannel>(bit, false, false, 1.0f);
        c->name = bit == 0 ? "Launch" : bit == 1 ? "Shift" : "Fan";
        host.log.doc.PlaceBit(bit, std::move(c));
        for (int i = 0; i < s->count; ++i)
            if ((i / (20 + 10 * bit)) % 2) s->bitMasks[size_t(i)] |= 1u << bit;
    }
    s->flags[120] = int16_t(60);
    s->comments[60] = SampleComment::Make(1, "Boost creep");
    CLogGraphModel& m = *host.model;
    const GraphRect plot{0, 0, 500, 300};
    m.SetPlotRects(&plot, nullptr, nullptr);
    m.AttachSession(s, 1);
    m.timeZoom = 2.5f;
    m.commentBand = GraphRect{0, 300, 500, 320};
    m.minMaxChannel = 3;
    const_cast<CChannel*>(m.Channel(3))->InitQuarterMarks();

    CScalePane scales(&host, nullptr);
    scales.resize(130, 320);
    CBitChannelPane strip(&host, nullptr);
    CChannelValueList list(&host, nullptr);
    list.resize(140, 320);
    list.SetGraphCursor(120);

    QImage shot(130 + 2 + 500 + 2 + 140, 60 + 320, QImage::Format_RGB32);
    shot.fill(Qt::lightGray);
    QPainter p(&shot);
    strip.resize(130 + 2 + 500, 56);
    host.scaleWidth = 130;
    p.drawImage(0, 0, strip.Render());
    p.drawImage(0, 60, scales.Render());
    QImage graph(500, 320, QImage::Format_RGB32);
    graph.fill(Qt::white);
    {
        QPainter g(&graph);
        m.DrawGraph(&g);
        DrawLabels(m, &g);
        DrawCurrentMinMax(m, &g, 1, 0);
        DrawComments(m, &g, 0, 0);
    }
    p.drawImage(132, 60, graph);
    p.drawImage(130 + 2 + 500 + 2, 60, list.Render());
    p.end();

    const char* dir = std::getenv("TRAKMERE_BINARY_DIR");
    const QString path = QString(dir ? dir : ".") + "/panes-screenshot.png";
    ASSERT_TRUE(shot.save(path));
    EXPECT_GE(list.Lines().size(), 9u);
}
