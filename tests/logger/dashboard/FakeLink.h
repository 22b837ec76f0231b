#pragma once
// The rest of the program as a dashboard test sees it: an online chain by
// default, with counters for what the dashboard asked.

#include <map>
#include <string>
#include <vector>

#include "dashboard/DashboardLink.h"

namespace tq::dash::test {

class FakeLink : public DashboardLink {
public:
    bool ChainOnline() const override { return online; }
    void SetChainOnline(bool on) override { online = on; }
    void StopAcquisition() override { ++stops; }
    int ReadFrame(znx::SampleFrame*) override { return ++reads >= framesBackAfter ? 0 : 1; }
    bool UserDisconnected() const override { return userDisconnected; }
    bool CloseLogWindows() override { ++closeAsks; return logWindowsClose; }
    void StoreHiddenTemplate(const std::vector<uint8_t>& b) override { hidden = b; }
    void OpenLogFile(const std::string& path) override { opened.push_back(path); }
    std::vector<std::string> TemplateNames() override {
        std::vector<std::string> names;
        for (const auto& [name, block] : templates) names.push_back(name);
        return names;
    }
    std::optional<std::vector<uint8_t>> TemplateGaugeBlock(const std::string& name) override {
        templatesAsked.push_back(name);
        auto it = templates.find(name);
        if (it == templates.end()) return std::nullopt;
        return it->second;
    }

    bool online = true, userDisconnected = false, logWindowsClose = true;
    int stops = 0, reads = 0, framesBackAfter = 1, closeAsks = 0;
    std::vector<uint8_t> hidden;
    std::vector<std::string> opened;
    // The dashboard template store: gauge blocks by their stored names.
    std::map<std::string, std::vector<uint8_t>> templates;
    std::vector<std::string> templatesAsked;
};

} // namespace tq::dash::test
