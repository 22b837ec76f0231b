#pragma once
// The rules behind the Configure Input page, free of widgets: what a channel
// name may be, how two value/voltage points become a stored range, how an
// edited channel goes back into its document (and what its device's other
// inputs take from it), and the conversion calculator's two directions.

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "platform/StringTable.h"

#include <string>

namespace tq {

// Message ids of the page's checks (the numbers are the string table's).
enum InputMessage : int {
    kMsgNoProblem = 0,
    kMsgNameInUse = 117,
    kMsgNeedName = kStrNeedChannelName,
    kMsgVoltageRangeTooSmall = kStrVoltageRangeTooSmall,
    kMsgRangeTooSmall = kStrRangeTooSmall,
    kMsgNeedUnit = kStrNeedUnit,
    kMsgOutsideFiveVolts = kStrRangeOutsideFiveVolts,
    kMsgIllegalName = 36391,
};

// Names are read up to 255 characters and kept to 63.
constexpr size_t kNameReadChars = 255;
constexpr size_t kNameKeptChars = 63;

// 0 when `text` may name the channel in document slot `index` (0-95), else
// 118 (empty), 36391 (starts with a digit, holds a blank, punctuation other
// than "_", a control byte or a byte from 128 on) or 117 (another channel of
// the document has it, in any case). Only the first 63 characters count.
int CheckChannelName(const std::string& text, const CLogDocument& doc, int index);

// Two points of an input: values a1, a2 at voltages u1, u2.
struct InputPoints {
    float a1 = 0, a2 = 0;
    float u1 = 0, u2 = 0;
};

struct RangeOutcome {
    int error = kMsgNoProblem; // 120 or 121
    bool outsideFiveVolts = false; // warning 123: both voltages below 0 or both above 5
    float rangeMin = 0, rangeMax = 0;
    float voltsLow = 0, voltsHigh = 0;
};

// Orders the points by voltage and works out what is stored: with `expand`
// the line through them is stretched over 0..5 V, otherwise the points are
// kept as they are.
RangeOutcome CheckRange(InputPoints p, bool expand);

// The value at voltage `volts` on the line through the points, or the voltage
// of value `value`. *error is 120/121 where the points give no line.
double VoltageToValue(const InputPoints& p, double volts, int* error);
double ValueToVoltage(const InputPoints& p, double value, int* error);

// Whether the page's working copy holds anything the document's channel
// does not: the channel comparison plus what the page alone edits (the
// accessory, the input mode and range, and the two voltage points).
bool InputDiffers(const CChannel& work, const CChannel& stored);

// Copies the working copy into document slot `index` when it differs; then
// every other analog channel of the same device whose slot lies as far from
// `index` as its input number lies from the edited one's takes the edited
// channel's accessory (and mode/range 0) when its own differs. `wizard`
// marks the stored channel as edited. True when the channel changed.
bool ApplyInputChanges(CLogDocument& doc, int index, CChannel& work, bool wizard);

// The present voltage of the channel's input in a live frame: the slot's
// raw value over the channel's steps, on 0..5 V. False when the slot holds
// no fresh reading (a status other than 0 or 9 in its low seven bits).
bool LiveInputVolts(const znx::SampleFrame& frame, const CChannel& c, float* volts);

} // namespace tq
