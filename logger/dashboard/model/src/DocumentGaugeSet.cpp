/*
 * Adapts CGaugeSet to a log document. The table starts with no channel source, and Attach replaces
 * it with a table bound to the document's analog and bit channels, copying the old definitions
 * across. Every loading call attaches first, so the work runs against the document passed in.
 * GaugeSetOf hands out the underlying table only when the interface object is this adapter.
 */
#include "dashboard/DocumentGaugeSet.h"

namespace tq::dash {

DocumentGaugeSet::DocumentGaugeSet() : m_set(std::make_unique<CGaugeSet>(nullptr)) {}

void DocumentGaugeSet::Attach(const tq::CLogDocument& doc) {
    // Reattaching to the same document does nothing; otherwise the table is rebuilt, and CopyFrom
    // drops definitions whose channels the new document lacks.
    if (m_doc == &doc && m_channels) return;
    m_doc = &doc;
    // The lambdas hold the document's address, so the document must stay alive while this set uses
    // them.
    m_channels = std::make_unique<DocumentChannels>([d = &doc](int i) { return d->Analog(i); },
                                                    [d = &doc](int i) { return d->Bit(i); });
    auto set = std::make_unique<CGaugeSet>(m_channels.get());
    set->CopyFrom(*m_set);
    m_set = std::move(set);
}

void DocumentGaugeSet::BuildFromChannels(const tq::CLogDocument& doc) {
    Attach(doc);
    m_set->BuildFromChannels();
}

bool DocumentGaugeSet::LoadFromBlock(const tq::CLogDocument& doc, const std::vector<uint8_t>& block) {
    Attach(doc);
    return m_set->LoadDefinitions(block.data(), block.size());
}

bool DocumentGaugeSet::LoadFromBlockKeepingMissing(const tq::CLogDocument& doc, const std::vector<uint8_t>& block) {
    Attach(doc);
    return m_set->LoadDefinitions(block.data(), block.size(), MissingChannelGauges::Keep);
}

std::unique_ptr<tq::IGaugeSet> DocumentGaugeSet::Clone() const {
    auto copy = std::make_unique<DocumentGaugeSet>();
    // The copy is bound to the document before the definitions are copied, so CopyFrom filters
    // them against that document's channels.
    if (m_doc) copy->Attach(*m_doc);
    copy->m_set->CopyFrom(*m_set);
    return copy;
}

void DocumentGaugeSet::DropChannel(int slot) { m_set->RemoveChannel(slot); }

CGaugeSet* GaugeSetOf(tq::CLogDocument& doc) { return GaugeSetOf(doc.gaugeSet.get(), doc); }

// Returns null for any other IGaugeSet implementation; otherwise binds to doc first, which may
// rebuild the table.
CGaugeSet* GaugeSetOf(tq::IGaugeSet* set, const tq::CLogDocument& doc) {
    auto* g = dynamic_cast<DocumentGaugeSet*>(set);
    if (!g) return nullptr;
    g->Attach(doc);
    return &g->Set();
}

} // namespace tq::dash
