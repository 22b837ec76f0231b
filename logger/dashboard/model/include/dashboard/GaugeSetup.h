#pragma once
// What the "Gauge setup" dialog edits: a working copy of one gauge
// definition, the channel list with its check marks and greyed entries, the
// style (which decides the kind), the marks or light rule, and the OK step
// that writes the gauge (and the members of its group) into the gauge set.
// The dialog shows this state; tests drive it without a window.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dashboard/GaugeDefinition.h"

namespace tq::dash {

class CGaugeSet;
class GaugeChannel;
class GaugeChannelSource;

struct SetupChannelItem {
    std::string name;
    int slot = 0;             // analog slot; a bit channel's is 64 + its bit slot
    bool bit = false;
    bool checked = false;     // a channel of the gauge
    bool unavailable = false; // its unit differs from the group's
};

class GaugeSetupModel {
public:
    static constexpr int kStyles = 7;
    static constexpr int kVisibleStyles = 3;
    static constexpr int kMaxScroll = 4;

    // edit: the set's first selected gauge (none selected: a new gauge).
    // lightColour: the colour a new light gauge starts with.
    GaugeSetupModel(GaugeChannelSource* doc, CGaugeSet* set, bool edit, uint32_t lightColour);

    static int KindOfStyle(int style);
    static int StyleOfKind(int kind);
    // Width : height a gauge of the kind gets when an edit changes its kind.
    static float Proportion(int kind);
    // Digits, a leading '-' and the first decimal point stay.
    static std::string FilterNumeric(const std::string& text);

    // Nothing to show: the document has no analog channel.
    bool NothingToOffer() const { return m_work.kind == kGaugeEmpty; }
    bool Editing() const { return m_edit; }
    const GaugeDefinition& Working() const { return m_work; }
    int Kind() const { return m_work.kind; }

    int ScrollPos() const { return m_scroll; }
    void Scroll(int pos);
    // A style cell was clicked: 0, or message 37008 when a polar gauge found
    // no second channel (the gauge then falls back to a dial).
    int ChooseStyle(int style);

    const std::vector<SetupChannelItem>& Items() const { return m_items; }
    int Current() const { return m_current; }
    // false when the item is greyed: the selection stays as it was.
    bool SelectItem(int index);
    // Polar: the horizontal channel's choices, same unit as the vertical one.
    const std::vector<SetupChannelItem>& SecondItems() const { return m_second; }
    int SecondCurrent() const { return m_secondCurrent; }
    void SelectSecond(int index);
    bool OkEnabled() const;

    // Marks (kinds other than light): the type and the texts of the edits.
    void SetMarkType(int type);
    int MarkType() const { return m_work.markType; }
    std::string MarkText() const { return ValueText(m_work.mark); }
    std::string RedlineText() const { return ValueText(m_work.redlineEnd); }
    std::string SecondMarkText() const;
    std::string SecondRedlineText() const;
    std::string Unit() const;
    std::string SecondUnit() const;
    std::string SecondName() const;
    // The texts of the range's two ends as the edits would show them: the
    // widest numbers an edit is to hold (the second channel's for `second`).
    std::vector<std::string> RangeEndTexts(bool second) const;

    // Light gauges.
    bool LightOnBitChannel() const;
    void ResetLight();
    void SetLightRule(int rule) { m_work.markType = rule; }
    bool Blink() const { return m_work.barFromZero != 0; }
    void SetLightColour(uint32_t c) { m_work.lightColour = c; }
    std::string ThresholdText() const { return ValueText(m_work.mark); }

    bool BarFromZeroOffered() const;
    bool BarFromZero() const { return m_work.barFromZero != 0; }
    void ToggleBarFromZero() { m_work.barFromZero = m_work.barFromZero ? 0 : 1; }

    // The dialog's edits when OK is pressed.
    struct Entries {
        std::string mark, redline, secondMark, secondRedline, threshold;
        bool blink = false;
    };
    enum class OkResult { Done, Refused, Message };
    // Done: the gauge set holds the gauge. Message: *message names the text
    // (114, 116) and the dialog stays. Refused: the channel went, nothing happens.
    OkResult Accept(const Entries& e, int* message);

    // Seconds for the gauge's id; tests fix it.
    std::function<int32_t()> clock;

private:
    void FillList(const std::string* unit, bool withBits);
    // The mark controls of the current type: marks never set show defaults.
    void DefaultShownMarks();
    void FillSecond();
    GaugeChannel* Channel() const;
    GaugeChannel* SecondChannel() const;
    std::string ValueText(float v) const;
    int CheckedCount() const;

    GaugeChannelSource* m_doc;
    CGaugeSet* m_set;
    bool m_edit;
    GaugeDefinition m_orig{};
    GaugeDefinition m_work{};
    int m_scroll = 0;
    std::vector<SetupChannelItem> m_items;
    int m_current = 0;
    std::vector<SetupChannelItem> m_second;
    int m_secondCurrent = -1;
    // The horizontal channel's mark and redline end as the edits show them.
    float m_secondMark = 0.0f, m_secondEnd = 0.0f;
    uint32_t m_newLightColour;
};

} // namespace tq::dash
