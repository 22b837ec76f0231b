#pragma once
// What the log document needs from parts of the program that live elsewhere:
// the formula calculator, the gauge set, the dashboard template store, the
// device-chain library's input set and the realtime trigger. The programs
// install their implementations in Services() at start-up; a member left
// null means the service is not there, and the document then does without
// it (no live formula values, no gauges, no template, no chain).

#include "znx/records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq {

class CLogDocument;
class CChannel;
struct SessionRecord;
struct LookupTable;

// A channel description as it crosses to and from the device-chain library:
// the 232-byte record with the lookup table and formula its flags announce.
struct ChannelDescription {
    znx::InputDescription record{};
    std::unique_ptr<LookupTable> lookupTable;  // present when record.hasLookupTable
    std::string formula;                       // meaningful when record.hasFormula

    ChannelDescription();
    ChannelDescription(ChannelDescription&&) noexcept;
    ChannelDescription& operator=(ChannelDescription&&) noexcept;
    ~ChannelDescription();
};

enum class FormulaCompile { Ok, Failed, NamesMissing };

// Live evaluator of one channel's formula over a sample frame.
class IFrameCalculator {
public:
    virtual ~IFrameCalculator() = default;
    // Sets the formula text and compiles it; a fault is told. With
    // holdMissingNames a formula that names a channel the document lacks
    // tells nothing and answers NamesMissing: the chain may still bring it.
    virtual FormulaCompile SetFormula(const std::string& text, bool holdMissingNames) = 0;
    // The formula's value for frame slot `slot` (0-63 analog, 64-95 bit);
    // NaN when it cannot be evaluated.
    virtual double EvaluateFrame(const znx::SampleFrame& frame, int slot) = 0;
};

class IFormulaEngine {
public:
    virtual ~IFormulaEngine() = default;
    // A calculator in realtime mode (no session list) owned by the document; null when none can be made.
    virtual std::unique_ptr<IFrameCalculator> CreateRealtime(CLogDocument& owner) = 0;
    // Recomputes a math channel in every session of the document.
    virtual void EvaluateSessions(CLogDocument& doc, int slot, const std::string& formula,
                                  double parameter) = 0;
};

// The gauges that show a document.
class IGaugeSet {
public:
    virtual ~IGaugeSet() = default;
    virtual void BuildFromChannels(const CLogDocument& doc) = 0;
    // Loads definitions from a stored gauge block; false when it is not usable.
    virtual bool LoadFromBlock(const CLogDocument& doc, const std::vector<uint8_t>& block) = 0;
    // The same, but gauges whose channel the document lacks stay (on
    // placeholders) for a channel that may come back.
    virtual bool LoadFromBlockKeepingMissing(const CLogDocument& doc, const std::vector<uint8_t>& block) {
        return LoadFromBlock(doc, block);
    }
    virtual std::unique_ptr<IGaugeSet> Clone() const = 0;
    virtual void DropChannel(int slot) = 0;
    // The stored gauge block of the definitions (u32 count, then the
    // records), as log files and layout templates keep it; empty when none.
    virtual std::vector<uint8_t> Serialize() const { return {}; }
    // The placement the set gives the channel of that name, as a channel
    // record stores it; left alone by a set that keeps none.
    virtual void StorePlacement(const std::string& channelName, znx::GaugeBlock& gauge) const {}
};

class IGaugeSetFactory {
public:
    virtual ~IGaugeSetFactory() = default;
    virtual std::unique_ptr<IGaugeSet> Create() = 0;
};

// The dashboard template store ("DashTemplates").
class IDashTemplateStore {
public:
    virtual ~IDashTemplateStore() = default;
    // The data of the named template; none when it does not exist.
    virtual std::optional<std::vector<uint8_t>> Find(const std::string& name) = 0;
};

// The device-chain library's input sets. Results 0 = success.
// src: 1 = stored input set, 0 = current chain or loaded image.
class IChainInputs {
public:
    virtual ~IChainInputs() = default;
    virtual int GetInputCount(int src, int* n) = 0;
    virtual int GetInputDescription(int src, int i, ChannelDescription* out) = 0;
    // op 1 adds a record to the stored set; op 0 (no record) starts a new set / ends one.
    virtual int StoreInputDescription(int op, const ChannelDescription* record) = 0;
};

// The realtime log trigger: decides whether a frame is recorded.
class IRealtimeTrigger {
public:
    virtual ~IRealtimeTrigger() = default;
    // 0 = do not record this frame. May remove itself from AcquisitionState::trigger.
    virtual int Check(CLogDocument& doc, SessionRecord& session, const znx::SampleFrame& frame) = 0;
    // True while the start condition has not fired yet.
    virtual bool Waiting() const { return true; }
};

struct DocumentServices {
    IFormulaEngine* formulas = nullptr;
    IGaugeSetFactory* gauges = nullptr;
    IDashTemplateStore* dashTemplates = nullptr;
    IChainInputs* chain = nullptr;
};

DocumentServices& Services();

} // namespace tq
