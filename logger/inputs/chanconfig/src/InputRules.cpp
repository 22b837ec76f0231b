/*
 * Implements the Configure Input page's checks without widgets. It validates names, turns two
 * value/voltage points into a stored range, converts in both directions, and copies an edited
 * channel back into its document. CheckRange and both conversions use the same straight line
 * through (u1, a1) and (u2, a2). ApplyInputChanges is the only function that writes to the
 * document. It rebuilds the working copy's tables before copying, then passes the accessory on to
 * matching sibling inputs.
 */
#include "chanconfig/InputRules.h"

#include "platform/AsciiText.h"

#include <cstring>
#include <utility>

namespace tq {

namespace {

// Characters a name may not hold besides control bytes and bytes from 128 on:
// names are written into formulas as they stand.
constexpr char kIllegalNameChars[] = "~`!@#$%^&*()-+={}[]|:;'<,>.?/ ";

bool IllegalNameByte(char c) {
    // The signed cast makes bytes from 128 up negative, so one comparison rejects them along with
    // control bytes. A NUL is caught here before strchr, which would otherwise match the
    // terminator.
    if (static_cast<signed char>(c) < 32) return true;
    return std::strchr(kIllegalNameChars, c) != nullptr;
}

} // namespace

int CheckChannelName(const std::string& text, const CLogDocument& doc, int index) {
    // The 63-character limit wins, so two names that differ only after the 63rd character count as
    // the same name.
    const std::string name = text.substr(0, std::min(text.size(), kNameReadChars)).substr(0, kNameKeptChars);
    if (name.empty()) return kMsgNeedName;
    if (name[0] >= '0' && name[0] <= '9') return kMsgIllegalName;
    for (char c : name)
        if (IllegalNameByte(c)) return kMsgIllegalName;
    // Every slot except the one being edited is compared, ignoring case.
    for (int i = 0; i < kAllChannelSlots; ++i) {
        if (i == index) continue;
        if (const CChannel* c = doc.SlotAt(i); c && EqualsNoCase(c->name, name)) return kMsgNameInUse;
    }
    return kMsgNoProblem;
}

RangeOutcome CheckRange(InputPoints p, bool expand) {
    RangeOutcome out;
    // Voltages are checked first, so when both pairs are equal the voltage message is the one
    // returned.
    if (p.u1 == p.u2) {
        out.error = kMsgVoltageRangeTooSmall;
        return out;
    }
    if (p.a1 == p.a2) {
        out.error = kMsgRangeTooSmall;
        return out;
    }
    // Each value moves with its voltage, so the stored range runs from the lower-voltage end.
    if (p.u1 > p.u2) {
        std::swap(p.u1, p.u2);
        std::swap(p.a1, p.a2);
    }
    // Only a warning: the range below is still filled in.
    out.outsideFiveVolts = (p.u1 < 0 && p.u2 < 0) || (p.u1 > 5 && p.u2 > 5);
    if (expand) {
        // Example: points (1 V, 10) and (3 V, 30) give slope 10, rangeMin 10 - 1*10 = 0 and
        // rangeMax 50, stored over 0..5 V.
        const float slope = (p.a1 - p.a2) / (p.u1 - p.u2);
        out.rangeMin = p.a1 - p.u1 * slope;
        out.rangeMax = slope * 5.0f + out.rangeMin;
        out.voltsLow = 0.0f;
        out.voltsHigh = 5.0f;
    } else {
        out.rangeMin = p.a1;
        out.rangeMax = p.a2;
        out.voltsLow = p.u1;
        out.voltsHigh = p.u2;
    }
    return out;
}

double VoltageToValue(const InputPoints& p, double volts, int* error) {
    *error = p.u1 == p.u2 ? kMsgVoltageRangeTooSmall : kMsgNoProblem;
    if (*error) return 0;
    const double slope = (double(p.a1) - p.a2) / (double(p.u1) - p.u2);
    // With the points from CheckRange's example, 2.5 V gives 10 - 10 + 25 = 25.
    return p.a1 - p.u1 * slope + slope * volts;
}

double ValueToVoltage(const InputPoints& p, double value, int* error) {
    *error = p.a1 == p.a2 ? kMsgRangeTooSmall : kMsgNoProblem;
    if (*error) return 0;
    const double slope = (double(p.u1) - p.u2) / (double(p.a1) - p.a2);
    // The inverse line: 25 gives back 2.5 V. Only equal values are rejected here.
    return p.u1 - p.a1 * slope + slope * value;
}

bool InputDiffers(const CChannel& work, const CChannel& stored) {
    return work.Differs(stored) || work.accessory != stored.accessory || work.modeRange != stored.modeRange ||
           work.voltsLow != stored.voltsLow || work.voltsHigh != stored.voltsHigh;
}

bool ApplyInputChanges(CLogDocument& doc, int index, CChannel& work, bool wizard) {
    CChannel* stored = doc.SlotAt(index);
    // A missing slot or an unchanged copy returns false without rebuilding anything or touching
    // siblings.
    if (!stored || !InputDiffers(work, *stored)) return false;
    work.RebuildTables();
    stored->CopyFrom(work);
    if (wizard) stored->edited = 1;
    // The device's other inputs share the accessory fitted to it.
    const int input = static_cast<int8_t>(stored->deviceInput);
    for (int i = 0; i < kAnalogChannelSlots; ++i) {
        CChannel* c = doc.Analog(i);
        if (!c || i == index || c->deviceType != stored->deviceType || c->deviceName != stored->deviceName) continue;
        // Example: after editing slot 4 on input 1, slot 6 qualifies only if it is on input 3.
        if (i - index != static_cast<int8_t>(c->deviceInput) - input) continue;
        if (c->accessory == stored->accessory) continue;
        c->accessory = stored->accessory;
        // Clears mode and range as ChooseAccessory does when the accessory changes.
        c->modeRange = 0;
    }
    return true;
}

bool LiveInputVolts(const znx::SampleFrame& frame, const CChannel& c, float* volts) {
    if (c.id < 0 || c.id >= znx::kFrameSlots || c.steps < 2) return false;
    const znx::SampleSlot& s = frame.slots[c.id];
    // The top status bit is masked off; status 0 and 9 both count as a fresh reading.
    const int status = s.status & 0x7F;
    if (status != 0 && status != 9) return false;
    *volts = float(s.value) * 5.0f / float(c.steps - 1);
    return true;
}

} // namespace tq
