// Writes a picture of a live dashboard to the build folder for reviewers:
// "dashboard-screenshot.png", six dials fed with changing values.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <cstdlib>

#include "FakeChannels.h"
#include "FakeLink.h"
#include "dashboard/DashboardDlg.h"
#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

using namespace tq::dash;
using namespace tq::dash::test;

TEST(DashboardScreenshot, SixLiveDials) {
    tqtest::TestApplication();
    tqtest::TempDir registry("tqshotreg");
    setenv("TRAKMERE_REGISTRY_DIR", registry.path().c_str(), 1);
    tq::ScriptedMessageSink sink;
    tq::ScopedMessageSink scoped(&sink);
    CurrentSkin() = SkinState();
    CurrentSkin().skinLoaded = true;
    FakeDocument doc;
    const char* names[] = {"Engine", "AFR", "Boost", "Coolant", "Battery", "Throttle"};
    const char* units[] = {"rpm", "AFR", "psi", "C", "V", "%"};
    const float highs[] = {8000, 20, 30, 120, 16, 100};
    for (int i = 0; i < 6; ++i) doc.Add(i, names[i], units[i], i == 1 ? 10 : 0, highs[i]);
    CGaugeSet set(&doc);
    FakeLink link;
    CDashboardDlg dash(&set, &link, false, registry.path());
    dash.askNoGauges = [](std::string* n) { n->clear(); return true; };
    dash.OnInitDialog();
    QApplication::sendPostedEvents();  // "No gauges defined" is asked from the event loop
    dash.resize(960, 640);
    dash.show();
    set.FindDefinition("Engine", nullptr)->markType = kMarkRedline;
    set.FindDefinition("Engine", nullptr)->mark = 6500;
    set.FindDefinition("Engine", nullptr)->redlineEnd = 8000;
    dash.CreateGauges();
    ASSERT_GE(set.WindowCount(), 6);
    // Frames until every gauge has shown one: a gauge that has not painted
    // yet holds frames back, and a busy machine paints late.
    auto allActive = [&] {
        for (int i = 0; i < set.WindowCount(); ++i)
            if (set.Window(i)->m_inactive) return false;
        return true;
    };
    for (int step = 0; step < 2000 && (step < 20 || !allActive()); ++step) {
        znx::SampleFrame f{};
        for (int i = 0; i < 6; ++i) f.slots[i].status = 9, f.slots[i].value = int16_t((200 + 37 * step + 120 * i) % 1024);
        dash.OnNewFrame(2, &f);
        QApplication::processEvents();
    }
    for (int i = 0; i < set.WindowCount(); ++i) EXPECT_EQ(set.Window(i)->m_inactive, 0) << i;
    QImage shot = dash.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    if (const char* out = std::getenv("TRAKMERE_BINARY_DIR")) {
        EXPECT_TRUE(shot.save(QString(out) + "/dashboard-screenshot.png"));
    }
    unsetenv("TRAKMERE_REGISTRY_DIR");
}
