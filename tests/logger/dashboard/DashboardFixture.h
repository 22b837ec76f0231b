#pragma once
// A main dashboard over eight fake inputs with scratch registry and settings
// folders and scripted messages; Prepare() sets the test's answers before
// the dashboard initialises.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "FakeChannels.h"
#include "FakeLink.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/Skin.h"
#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

namespace tq::dash::test {

template <class Dashboard>
struct DashboardFixture : tqtest::AppFirst, ::testing::Test {
    tqtest::TempDir registry{"tqdashreg"};
    tqtest::TempDir settings{"tqdashset"};
    tq::ScriptedMessageSink sink;
    std::unique_ptr<tq::ScopedMessageSink> scoped;
    FakeDocument doc;
    CGaugeSet set{&doc};
    FakeLink link;
    std::unique_ptr<Dashboard> dash;

    virtual void Prepare() {}

    void SetUp() override {
        setenv("TRAKMERE_REGISTRY_DIR", registry.path().c_str(), 1);
        setenv("TRAKMERE_SETTINGS_DIR", settings.path().c_str(), 1);
        scoped = std::make_unique<tq::ScopedMessageSink>(&sink);
        CurrentSkin() = SkinState();
        CurrentSkin().skinLoaded = true;
        for (int i = 0; i < 8; ++i) doc.Add(i, "In" + std::to_string(i), "V", 0, 1023);
        dash = std::make_unique<Dashboard>(&set, &link, true, settings.path());
        dash->askNoGauges = [](std::string* name) { name->clear(); return true; };
        Prepare();
        dash->resize(600, 400);
        dash->OnInitDialog();
        QApplication::sendPostedEvents();  // "No gauges defined" is asked from the event loop
    }
    void TearDown() override {
        dash.reset();
        scoped.reset();
        unsetenv("TRAKMERE_REGISTRY_DIR");
        unsetenv("TRAKMERE_SETTINGS_DIR");
    }
};

} // namespace tq::dash::test
