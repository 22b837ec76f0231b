#pragma once
// The gauge set a log document owns: a CGaugeSet over the document's channels.

#include <memory>

#include "dashboard/DocumentChannels.h"
#include "dashboard/GaugeSet.h"
#include "document/LogDocument.h"
#include "document/Services.h"

namespace tq::dash {

class DocumentGaugeSet final : public tq::IGaugeSet {
public:
    DocumentGaugeSet();
    void BuildFromChannels(const tq::CLogDocument& doc) override;
    bool LoadFromBlock(const tq::CLogDocument& doc, const std::vector<uint8_t>& block) override;
    bool LoadFromBlockKeepingMissing(const tq::CLogDocument& doc, const std::vector<uint8_t>& block) override;
    std::unique_ptr<tq::IGaugeSet> Clone() const override;
    void DropChannel(int slot) override;
    // What log files and log templates keep of the gauges.
    std::vector<uint8_t> Serialize() const override { return m_set->Serialize(); }
    void StorePlacement(const std::string& channelName, znx::GaugeBlock& gauge) const override {
        m_set->StorePlacement(channelName, gauge);
    }

    CGaugeSet& Set() { return *m_set; }
    // Binds the set to a document's channels (the owner).
    void Attach(const tq::CLogDocument& doc);

private:
    const tq::CLogDocument* m_doc = nullptr;
    std::unique_ptr<DocumentChannels> m_channels;
    std::unique_ptr<CGaugeSet> m_set;
};

class DocumentGaugeSetFactory final : public tq::IGaugeSetFactory {
public:
    std::unique_ptr<tq::IGaugeSet> Create() override { return std::make_unique<DocumentGaugeSet>(); }
};

// The gauge set of a document, when it has one of ours.
CGaugeSet* GaugeSetOf(tq::CLogDocument& doc);
// A set of ours over the document's channels (the document's own or a copy of it).
CGaugeSet* GaugeSetOf(tq::IGaugeSet* set, const tq::CLogDocument& doc);

} // namespace tq::dash
