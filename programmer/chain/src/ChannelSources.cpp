/*
 * Turns three conversion sources into 1024-step channel blocks. ReadLogChainRegistry reads the
 * logger's count and one registry value per input. CopyInputDescription splits each value into a
 * description, an optional lookup table and optional formula text. InputDescriptionToChannel then
 * fills a block through BuildLookupConversion when a table is present, or BuildLinearConversion
 * otherwise. BuildDefaultInputs supplies six inputs in the same form, and meter datalogger records
 * are decoded at fixed offsets and copied by FillChannelFromDatalogger, whose name and kind
 * consult the process-wide Zelpod unit table.
 */
#include "vqchain/ChannelSources.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/RegistryKey.h"
#include "platform/StringTable.h"
#include "vqchain/ZelpodIni.h"

namespace vq {

const char kLoggerSettingsKey[] = "Software\\quellarczivizididev\\Trakmere2.0 0";
const char kLoggerStoreSubKey[] = "ZNX";
const char kMeterDataloggerKey[] = "Software\\quellarczivizididev\\VQ-1\\Datalogger 0";

namespace {

// Reinterprets raw bits through memcpy; tableParam2 and the "fafrmult" value both hold a float's
// bits as an integer.
float FloatBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t BitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

std::string AfrText() { return tq::LoadString(tq::kStrAfr); }

} // namespace

int RatioTimes10(float ratio) {
    // Computed in double and truncated: 14.7 held as a float is a little
    // below 14.7, so the devices' own figure is 146.
    double v = double(ratio) * 10.0;
    // NaN and negative ratios give 0; the negated test also catches NaN, which fails every
    // comparison.
    if (!(v >= 0.0)) return 0;
    if (v > 255.0) return 255;
    return int(v);
}

bool CopyInputDescription(const uint8_t* value, size_t size, LoggedInput* out) {
    // Decodes into a local, so *out changes only when the whole value is accepted.
    LoggedInput in;
    tq::ByteReader r(value, size);
    if (!znx::DecodeInputDescription(r, in.desc)) return false;
    if (in.desc.hasLookupTable) {
        LookupTable t;
        if (!DecodeLookupTable(r, t)) return false;
        in.table = std::move(t);
    }
    if (in.desc.hasFormula) {
        // The formula text starts right after the description and any table, and must end in a NUL
        // inside the value; a text running to the end without one rejects the whole input.
        const uint8_t* p = value + r.pos();
        const void* nul = std::memchr(p, 0, r.remaining());
        if (!nul) return false;
        in.text.assign(reinterpret_cast<const char*>(p), size_t(static_cast<const uint8_t*>(nul) - p));
    }
    *out = std::move(in);
    return true;
}

LogChainRegistry ReadLogChainRegistry() {
    LogChainRegistry reg;
    tq::RegistryKey store;
    if (store.Open(std::string(kLoggerSettingsKey) + "\\" + kLoggerStoreSubKey)) {
        if (auto count = store.ReadDword("LogChainCount")) {
            // A count that is negative as int32 gives no inputs, and a larger one is held to 32;
            // for example, 40 reads LogChain_00..LogChain_31.
            int n = int32_t(*count) < 0 ? 0 : int(std::min<uint32_t>(*count, kMaxLoggedInputs));
            reg.inputs.resize(size_t(n));
            for (int i = 0; i < n; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "LogChain_%02d", i);
                auto bytes = store.ReadBytes(name);
                // A missing or over-long value leaves that slot default-constructed, so slot
                // numbers still match value numbers.
                if (!bytes || bytes->size() > kMaxLogChainValue) continue;
                if (!CopyInputDescription(bytes->data(), bytes->size(), &reg.inputs[size_t(i)]))
                    reg.inputs[size_t(i)] = LoggedInput{};
            }
        }
    }
    tq::RegistryKey settings;
    if (settings.Open(kLoggerSettingsKey)) {
        auto bytes = settings.ReadBytes("fafrmult");
        // Only a value of exactly four bytes replaces the 14.7 default ratio; a missing or
        // differently sized value keeps it.
        if (bytes && bytes->size() == 4) reg.ratio = FloatBits(tq::LoadLE32(bytes->data()));
    }
    return reg;
}

std::vector<LoggedInput> BuildDefaultInputs() {
    // Six inputs numbered 0..5, each 1024 steps over 0..5 V; input 0 is the mixture input and the
    // rest are plain volts.
    std::vector<LoggedInput> inputs(6);
    for (int i = 0; i < 6; ++i) {
        znx::InputDescription& d = inputs[size_t(i)].desc;
        d.sourceTag = 0x10000;
        d.id = i;
        znx::SetFixedText(d.deviceName, "VQ-1");
        d.deviceType = 0;
        d.deviceInput = uint8_t(i);
        d.steps = 1024;
        d.voltsLow = 0.0f;
        d.voltsHigh = 5.0f;
        if (i == 0) {
            d.configured = 1;
            znx::SetFixedText(d.name, "VQ1_O2");
            znx::SetFixedText(d.unit, "AFR");
            d.kind = 1;
            d.stoichRatio = kDefaultStoichRatio;
            d.accessory = uint8_t(RatioTimes10(d.stoichRatio));  // byte 148: ratio × 10 here
            d.rangeMin = 7.35f;
            d.rangeMax = 22.3881f;
        } else {
            char name[16];
            std::snprintf(name, sizeof name, "VQ1_%d", i);
            znx::SetFixedText(d.name, name);
            znx::SetFixedText(d.unit, "Volt");
            d.kind = 2;
            d.accessory = 255;
            d.rangeMin = 0.0f;
            d.rangeMax = 5.0f;
            d.tableParam1 = 0.0f;
            // tableParam2 holds the bits of 5.0, which InputDescriptionToChannel turns back into
            // rangeHigh.
            d.tableParam2 = BitsOf(5.0f);
        }
    }
    return inputs;
}

void BuildLinearConversion(ChannelBlock& block, float low, float high) {
    // Code i maps to low + (high−low)·i/1023, multiplying before dividing; over 0..5 V, code 512
    // gives 2.5024 and code 1023 gives exactly 5.
    for (int i = 0; i < kConversionSteps; ++i) {
        block.codes[i] = i;
        float product = (high - low) * float(i);
        block.values[i] = low + product / 1023.0f;
    }
}

void BuildLookupConversion(ChannelBlock& block, const LookupTable& table) {
    if (table.points.empty()) return;
    std::vector<LookupPoint> p = table.points;
    // A closing point at 5 V repeats the last value, so the last segment runs flat from the
    // table's last volts to 5 V; n still counts only the real points.
    p.push_back({p.back().value, 5.0f});
    const size_t n = table.points.size();
    const float first = p[0].value;
    const float last = p[n - 1].value;
    const float span = std::fabs(last - first);
    // Codes scale values onto 0..1023 between the smaller and larger of the first and last table
    // values, whichever direction the table runs.
    const float base = last >= first ? first : last;
    auto codeOf = [&](float value, int j) -> int32_t {
        if (!(span > 0.0f)) return j;  // all values equal: the plain code
        float c = (value - base) * 1023.0f / span;
        // NaN or a result outside int32 is held to 0 or 1023, since converting it to int would be
        // undefined.
        if (!(c > -2147483648.0f && c < 2147483647.0f)) return c > 0 ? 1023 : 0;
        return int32_t(c);
    };
    // j is the code being filled and x its voltage, j·5/1023. Each segment fills codes while x
    // stays within its upper end. For example, with points (0 V, 10) and (5 V, 20), code 512 lies
    // at 2.5024 V, slope 2, giving value 15.0049 and code 512.
    int j = 0;
    float x = 0.0f;
    for (size_t k = 0; k < n && j < kConversionSteps; ++k) {
        const LookupPoint& a = p[k];
        const LookupPoint& b = p[k + 1];
        if (a.volts == b.volts) continue;  // a zero-width segment has no slope
        const float slope = (a.value - b.value) / (a.volts - b.volts);
        const float intercept = a.value - a.volts * slope;
        while (x <= b.volts && j < kConversionSteps) {
            // A voltage below the segment's start takes its starting value, so codes before the
            // first point stay flat.
            float v = x < a.volts ? a.value : intercept + x * slope;
            block.values[j] = v;
            block.codes[j] = codeOf(v, j);
            ++j;
            x = float(j) * 5.0f / 1023.0f;
        }
    }
    // Volts that fall back below 5 V leave entries unfilled: they hold the last value.
    for (; j < kConversionSteps; ++j) {
        block.values[j] = j ? block.values[j - 1] : first;
        block.codes[j] = codeOf(block.values[j], j);
    }
    // min and max come from the two ends of the conversion, codes 0 and 1023.
    block.min = block.values[0];
    block.max = block.values[kConversionSteps - 1];
}

void InputDescriptionToChannel(ChainChannel& channel, const LoggedInput& input, float ratio) {
    ChannelBlock& b = channel.block;
    const znx::InputDescription& d = input.desc;
    b.active = 1;
    SetText(b.device, d.deviceName, 8);
    SetText(b.name, d.name);
    SetText(b.unit, d.unit);
    b.afrTimes10 = d.accessory;  // byte 148 of a recorded channel carries ratio × 10
    b.input = d.deviceInput;
    b.kind = d.kind;
    b.min = d.rangeMin;
    b.max = d.rangeMax;
    b.rangeLow = d.tableParam1;
    b.rangeHigh = FloatBits(d.tableParam2);
    // Logger device types are mapped onto chain types; any type not listed becomes 0.
    switch (d.deviceType) {
    case 1: b.deviceType = 2; break;
    case 2: b.deviceType = 3; break;
    case 7: b.deviceType = 9; break;
    case 10: b.deviceType = 10; break;
    default: b.deviceType = 0; break;
    }
    // Every kind other than 2, the kind volts inputs carry here and in GetDataloggerInputKind,
    // takes the registry ratio instead of byte 148.
    if (d.kind != 2) b.afrTimes10 = uint8_t(RatioTimes10(ratio));
    if (input.table) {
        BuildLookupConversion(b, *input.table);
        // The channel keeps its own copy of the table beside the conversion built from it.
        channel.lookup = input.table;
        b.lookupWord = 1;
    } else {
        // Without a table, the range min..max is spread linearly over the codes.
        BuildLinearConversion(b, d.rangeMin, d.rangeMax);
    }
}

bool DecodeMeterInputRecord(const uint8_t* data, size_t size, MeterInputRecord* out) {
    // At least 8416 bytes are needed and only that many are read; *out is left untouched on any
    // failure.
    if (size < kMeterInputRecordSize) return false;
    tq::ByteReader r(data, kMeterInputRecordSize);
    MeterInputRecord m;
    m.index = r.i32le();
    // Fields sit at fixed offsets and the seeks skip the bytes between them; the conversion arrays
    // start at 168, after low and high, and end at 8360, before the lookup word at 8372.
    r.seek(8);
    m.name = r.fixedString(64);
    m.unit = r.fixedString(64);
    m.active = r.i32le();
    r.seek(144);
    m.selector = r.i8();
    r.seek(148);
    m.sensorFlag = r.i32le();
    m.sensorByte = r.u8();
    m.sensorKind = r.u8();
    r.seek(156);
    m.mixtureFlag = r.i32le();
    m.low = r.f32le();
    m.high = r.f32le();
    m.values.resize(kConversionSteps);
    for (float& v : m.values) v = r.f32le();
    m.codes.resize(kConversionSteps);
    for (int32_t& c : m.codes) c = r.i32le();
    r.seek(8372);
    m.lookup = r.i32le();
    if (!r.ok()) return false;
    *out = std::move(m);
    return true;
}

std::string GetInputDisplayName(const MeterInputRecord& record) {
    // The mixture flag wins over the sensor flag: a zero sensor byte names the input Lambda, and
    // any other value gives it the AFR text.
    if (record.mixtureFlag) return record.sensorByte == 0 ? "Lambda" : AfrText();
    if (!record.sensorFlag) return record.name;
    if (record.index < 0 || record.index > 5) return record.name;
    const std::string& input = ZelpodUnits().inputNames[size_t(record.index)];
    // A sensor input numbered 0..5 takes its Zelpod input name unless that name is empty.
    return input.empty() ? record.name : input;
}

int GetDataloggerInputKind(std::string* unit, bool shortText, int unitsFlag, const MeterInputRecord& record) {
    std::string text;
    // Kind 21 with empty text is also the result for a sensor input whose Zelpod entry is absent
    // or whose index is outside 0..5.
    int kind = 21;
    if (record.sensorFlag) {
        const ZelpodUnitTable& units = ZelpodUnits();
        // Bits 0-6 pick the unit and bit 7 is a flag, so 0x80 means unit 0 with the flag set.
        const int unitIndex = record.sensorByte & 0x7F;
        const bool known = record.index >= 0 && record.index <= 5 && units.entries[size_t(record.index)].present;
        if (known) {
            // Only the unit text and the pressure kinds look the index up; RPM,
            // temperature and dwell keep their kind whatever unit was stored.
            const auto& set0 = units.entries[size_t(record.index)].set0;
            // A unit index beyond the four names of set0 falls back to the record's own unit.
            text = size_t(unitIndex) < set0.size() ? set0[size_t(unitIndex)].name : record.unit;
            switch (record.sensorKind) {
            case 1: kind = 24; break;
            case 2: {
                const bool fahrenheit = unitIndex == 0;
                // unitsFlag 0 puts the byte 0xB0 before F or C; otherwise shortText chooses
                // between a bare letter and a "deg" text.
                if (unitsFlag == 0) text = fahrenheit ? "\xB0" "F" : "\xB0" "C";
                else if (shortText) text = fahrenheit ? "F" : "C";
                else text = fahrenheit ? "deg F" : "deg C";
                kind = fahrenheit ? 6 : 4;
                break;
            }
            // Dwell is 18 only when the sensor byte is exactly 0x80 (the flag with unit 0); any
            // other byte gives 17.
            case 3: kind = record.sensorByte == 0x80 ? 18 : 17; break;
            // Pressure units 0, 1 and 2 map to kinds 9, 8 and 7; other indices give 21.
            case 4: kind = unitIndex == 0 ? 9 : unitIndex == 1 ? 8 : unitIndex == 2 ? 7 : 21; break;
            default: kind = 21; break;
            }
        }
    } else if (record.mixtureFlag) {
        if (record.sensorByte != 0) {
            text = AfrText();
            kind = 1;
        } else {
            text = "Lambda";
            kind = 0;
        }
    } else if (record.selector == 0) {
        // With neither flag set, the selector decides: 0 means volts, 1 means samples, and
        // anything else uses the record's own unit text.
        text = shortText ? "V" : "Volt";
        kind = 2;
    } else if (record.selector == 1) {
        text = shortText ? "Smp" : "Sample";
        kind = 3;
    } else {
        text = record.unit;
        kind = 21;
    }
    // The unit is optional; callers wanting only the kind pass nullptr.
    if (unit) *unit = text;
    return kind;
}

void FillChannelFromDatalogger(const DeviceRecord& device, ChainChannel& channel, const MeterInputRecord& record,
                               std::optional<LookupTable> table) {
    ChannelBlock& b = channel.block;
    // Input 0 keeps the block's existing name; every other input takes its display name.
    if (record.index != 0) SetText(b.name, GetInputDisplayName(record).c_str());
    // The kind is computed with unitsFlag 0 and short text, but its unit text is dropped because
    // the block's unit is the record's own.
    b.kind = GetDataloggerInputKind(nullptr, true, 0, record);
    // Only the lambda (0) and AFR (1) kinds store the sensor byte, which on mixture inputs is the
    // ratio × 10.
    if (b.kind == 0 || b.kind == 1) b.afrTimes10 = record.sensorByte;
    SetText(b.device, device.name, 8);
    b.deviceType = uint8_t(device.type);
    SetText(b.unit, record.unit.c_str());
    // Copies all 1024 steps, so record.values and record.codes must hold at least that many, as
    // DecodeMeterInputRecord provides.
    for (int i = 0; i < kConversionSteps; ++i) {
        b.values[i] = record.values[size_t(i)];
        b.codes[i] = record.codes[size_t(i)];
    }
    b.min = record.low;
    b.max = record.high;
    b.tail[0] = 0;
    b.active = record.active;
    // The colour follows the record's index, and an index outside the palette gets colour 0.
    SetBlockColour(b, ChannelPalette(record.index));
    channel.lookup = std::move(table);
    // lookupWord mirrors whether a table was handed in.
    b.lookupWord = channel.lookup ? 1u : 0u;
}

} // namespace vq
