/*
 * Turns a document's channels into template entries and saves them, with a serialized gauge set,
 * to a template store, or rewrites a whole dashboard store from the live document. Both save paths
 * share LayoutTemplateEntries, and a missing gauge set gives an empty block. It also words the
 * report of what a store rewrite left out.
 */
#include "files/LayoutTemplates.h"

#include "platform/Cp1252.h"
#include "platform/FilePath.h"
#include "document/LogDocument.h"

#include <cctype>

namespace tq {

// Analog channels come first in slot order, then bit channels. Only analog entries carry the two
// quarter codes, only bit entries carry the hidden flag, and every entry gets a smoothing of -1.
std::vector<TemplateChannelEntry> LayoutTemplateEntries(const CLogDocument& doc) {
    std::vector<TemplateChannelEntry> out;
    for (int i = 0; i < kAnalogChannelSlots; ++i) {
        const CChannel* ch = doc.Analog(i);
        if (!ch) continue;
        TemplateChannelEntry e;
        e.SetName(ch->name);
        e.order = ch->order;
        e.smoothingSeconds = -1.0;
        e.displayWord1 = uint32_t(ch->quarterLowCode);
        e.displayWord2 = uint32_t(ch->quarterHighCode);
        out.push_back(e);
    }
    for (int b = 0; b < kBitChannelSlots; ++b) {
        const CChannel* ch = doc.Bit(b);
        if (!ch) continue;
        TemplateChannelEntry e;
        e.SetName(ch->name);
        e.order = ch->order;
        e.hidden = ch->visible ? 0 : 1;
        e.smoothingSeconds = -1.0;
        e.isBit = 1;
        out.push_back(e);
    }
    return out;
}

bool SaveLayoutTemplate(TemplateStore& store, const std::string& name, const CLogDocument& doc,
                        const IGaugeSet* gauges) {
    std::vector<uint8_t> block = gauges ? gauges->Serialize() : std::vector<uint8_t>();
    // The store's kind is switched to kTagFrpc only for this save and put back afterwards, so the
    // caller's store keeps the kind it had.
    uint32_t saved = store.Kind();
    store.SetKind(kTagFrpc);
    bool ok = store.SaveLogTemplate(name, LayoutTemplateEntries(doc), block);
    store.SetKind(saved);
    return ok;
}

bool RewriteDashboardStore(const std::string& path, const CLogDocument& live) {
    std::vector<uint8_t> block = live.gaugeSet ? live.gaugeSet->Serialize() : std::vector<uint8_t>();
    return TemplateStore::RewriteStore(path, LayoutTemplateEntries(live), block);
}

// Builds the message from up to four parts in order: unread named sets, whole kinds lost, the
// plain "rewritten" line when neither of those applies, and cut links. The kept copy's path is
// added last.
std::string GaugeSetsLeftOutText(const TemplatesLeftBehind& left, const std::string& keptAs) {
    const std::vector<std::string>& skipped = left.skipped;
    std::string text;
    if (!skipped.empty()) {
        int unnamed = 0;
        const std::string names = QuotedTemplateNames(skipped, &unnamed);
        const bool one = skipped.size() == 1;
        text = std::string(one ? "The gauge set " : "The gauge sets ") + names +
               (one ? " could not be read whole and was" : " could not be read whole and were");
        text += " left out when DashTemplates was rewritten.";
    }
    if (left.kindsLost.Any()) {
        // Whole kinds the store's directory no longer reaches.
        std::string kinds = TemplateKindsWords(left.kindsLost, "the gauge sets");
        kinds[0] = char(std::toupper(static_cast<unsigned char>(kinds[0])));
        text += (text.empty() ? "" : " ") + kinds + " could not be read and were left out when DashTemplates was rewritten.";
    }
    if (text.empty()) {
        text = "DashTemplates was rewritten.";
    }
    if (!left.cutLinks.empty()) text += " " + CutLinksText(left.cutLinks, "gauge set");
    // The names are the store's own text; the copy's name is the file system's.
    text = Cp1252ToUtf8(text);
    if (!keptAs.empty()) text += "\n\nThe old store is kept for you as:\n    " + PathText(keptAs);
    return text;
}

// Looks name up in the store at m_path under kTagFrpc; no match gives nullopt.
std::optional<std::vector<uint8_t>> DashTemplateStore::Find(const std::string& name) {
    std::optional<LoadedTemplate> t = TemplateStore(m_path, kTagFrpc).LoadTemplate(name);
    if (!t) return std::nullopt;
    return t->blob;
}

} // namespace tq
