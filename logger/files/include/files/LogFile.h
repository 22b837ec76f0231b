#pragma once
// The log file (".log") and the channel-configuration file (".inp"): a
// TQ2.0 container holding the channel set, the sessions with their raw
// samples, flags, notes, comments and bit words, the user charts, the
// window information and the gauge definitions.

#include "document/Channel.h"
#include "files/LogContainer.h"
#include "files/TemplateStore.h"
#include "znx/records.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq {

class CLogDocument;
class CChannel;
class FileProgress;
struct SessionRecord;
struct SampleComment;

// What a log window adds to the files of its log. Files are written and
// read without a window too (channel-configuration files, tests, tools):
// then the writer uses the document alone.
class LogWindowContext {
public:
    virtual ~LogWindowContext() = default;
    // The session shown in the window (for "current session only").
    virtual SessionRecord* CurrentSession() = 0;
    // Called before a save: the window stores its placement and view into
    // the document's window records and the current session.
    virtual void StoreWindowInfo() {}
    // Records of the window's open user chart windows, byte for byte.
    virtual std::vector<std::vector<uint8_t>> OpenChartRecords() { return {}; }
    // The window's gauge definitions block; none = the document's.
    virtual std::optional<std::vector<uint8_t>> GaugeBlock() { return std::nullopt; }
    // Puts the gauge placement of a channel (analog slot) into its record.
    virtual void StoreGaugePlacement(int slot, znx::GaugeBlock& gauge) {}
    // Text last handed to the formula editor, and the search text.
    virtual std::string FormulaCollectionText() { return {}; }
    virtual std::string SearchText() { return {}; }
};

// Reads logs of the older single-file format; installed by the code that
// knows it. Returns 0 and the document, or nonzero (it reported the error).
using LegacyLogLoader = int (*)(const std::string& path, std::unique_ptr<CLogDocument>& out);
void SetLegacyLogLoader(LegacyLogLoader loader, LegacyLogLoader channelsLoader);

// The kinds a channel list in a log keeps: bit channels in the bit list;
// mixture, voltage, math and computed channels in the analog lists. A list
// ends at the first record of any other kind.
constexpr bool IsStoredChannelKind(int kind, bool bits) {
    return bits ? kind == znx::kKindBit
                : (kind == znx::kKindLambda || kind == znx::kKindAfr || kind == znx::kKindVoltage ||
                   kind == znx::kKindMath || kind == znx::kKindComputed);
}

// The highest first-sample index a session may carry in a log: readers
// refuse a file with more, so the writer never stores one.
constexpr int32_t kMaxSessionOrigin = INT32_MAX / 2;

// Why a session cannot go into a log file: its first sample lies outside
// what the readers accept. Names the session; the caller adds the file.
std::string SessionOriginRefusalText(const SessionRecord& session);

// Drops the samples at the end of each session in which any channel's raw
// code lies outside that channel's codes: what a crash while recording
// leaves. Every log reader does it, and leaves each session as reading its
// saved file would (count, notes, smoothing, a view inside the samples), so a
// save and a reload change nothing.
void TrimInvalidLastSamples(CLogDocument& doc);

// ChannelFileRecord: the next link and the 232-byte description.
struct ChannelFileRecord {
    uint32_t next = 0;
    znx::InputDescription desc{};
    static constexpr size_t kSize = 236;
};
static_assert(sizeof(ChannelFileRecord) == 236, "ChannelFileRecord is 236 bytes in files");

struct SessionChannelDescriptor {
    uint32_t dataType = 0;      // 2: one int16 raw code per sample
    uint32_t ten = 10;
    uint32_t period = kSamplePeriodMicros;
    uint32_t zero12 = 0;
    double smoothingSeconds = 0;
    double scale = 1.0;
    double offset = 0.0;
    uint32_t dataOffset = 0;
    uint32_t zero44 = 0;
};
static_assert(sizeof(SessionChannelDescriptor) == 48, "descriptor is 48 bytes in files");

struct SessionFileHeader {
    uint32_t size = 3264;
    uint32_t next = 0;
    uint8_t zero8[24] = {};
    double firstSample = 0;
    double length = 0;
    double displayed = 0;
    double viewStart = 0;
    uint32_t viewScale = 0;
    uint32_t startTime = 0;
    uint32_t skipFlags = 0;
    uint32_t flagsOffset = 0;
    uint32_t zero80[2] = {};
    uint32_t skipNotes = 0;
    uint32_t notesOffset = 0;
    char name[64] = {};
    uint32_t commentOffset = 0;
    uint32_t chartMask = 0;
    uint32_t lastWord = 0;
    uint32_t bitPeriod = kSamplePeriodMicros;
    uint32_t bitsOffset = 0;
    uint32_t descriptorCount = 64;
    uint32_t zero184[2] = {};
    SessionChannelDescriptor channels[64];

    static constexpr size_t kSize = 3264;
    void Encode(uint8_t* out) const;
    static SessionFileHeader Decode(const uint8_t* in);
};
static_assert(sizeof(SessionFileHeader) == 3264, "SessionFileHeader is 3264 bytes in files");

struct LegacySessionHeader {
    uint32_t next = 0;
    uint8_t zero4[16] = {};
    int32_t firstSample = 0;
    int32_t count = 0;
    int32_t displayed = 0;
    uint32_t startTime = 0;
    uint32_t flagsOffset = 0;
    uint8_t smoothing[32] = {};
    uint32_t dataOffset[32] = {};
    uint32_t notesOffset = 0;
    char name[64] = {};
    uint32_t commentOffset = 0;
    uint32_t chartMask = 0;
    uint32_t zero276 = 0;

    static constexpr size_t kSize = 280;
    void Encode(uint8_t* out) const;
    static LegacySessionHeader Decode(const uint8_t* in);
};
static_assert(sizeof(LegacySessionHeader) == 280, "LegacySessionHeader is 280 bytes in files");

constexpr size_t kWindowInfoRecordBytes = 56;
constexpr uint32_t kMaxGaugeDefinitions = 128;

// Bytes of a channel's data array as its descriptor describes it.
uint32_t ChannelDataSize(int slot, const SessionFileHeader& header);
// The header of a session; data offsets are filled in by the writer.
void BuildSessionFileHeader(SessionFileHeader& header, const SessionRecord& session);

class CLogFileWriter : public ContainerWriter {
public:
    CLogFileWriter() = default;

    // Writes the document (all sessions, or only the window's current one)
    // to a temporary file beside `path` and renames it over `path` once it is
    // complete, so a failed save leaves the old file as it was. 0 / 1.
    int WriteLog(CLogDocument& doc, LogWindowContext* window, const std::string& path, bool currentSessionOnly);
    // The channel set and the gauge definitions only. 0 / 1.
    int WriteChannelConfig(CLogDocument& doc, const std::string& path);
    // Rewrites the window records of the document's own file in place;
    // errors are ignored.
    static void UpdateWindowInfo(const CLogDocument& doc);

    // Content writers over an open file (the end position after their content).
    int WriteLogContent(CLogDocument& doc, LogWindowContext* window, bool currentSessionOnly);
    int WriteChannelContent(CLogDocument& doc, LogWindowContext* window);
    int WriteInputChannels();
    int WriteExtraInputChannels();
    int WriteBitChannels();
    int WriteSessions(SessionRecord* onlySession);
    int WriteTextChunk(uint32_t tag, const std::string& text);
    int WriteCharts();
    int WriteWindowInfo();
    int WriteGaugeAssignments();

    // After a successful save: where each type-2 note's object now lies.
    void CommitNoteOffsets();
    // Writes through `body` into a temporary file beside `path`, lets
    // `finish` add to it, then renames it over `path`. 0 / 1.
    int WriteToPath(const std::string& path, const std::function<int()>& body,
                    const std::function<bool(const std::string&)>& finish);

private:
    int WriteChannelChunk(uint32_t tag, int firstIndex, int lastIndex, bool bits);
    int WriteNotes(SessionFileHeader& header, const SessionRecord& session);
    int WriteLegacySessions(const std::vector<SessionFileHeader>& headers);
    bool Put(const void* data, size_t n);

    CLogDocument* m_doc = nullptr;
    LogWindowContext* m_window = nullptr;
    std::vector<std::pair<SampleComment*, uint32_t>> m_noteOffsets;
    // Set when the log holds what no file can: the message for the user.
    std::string m_refusal;
};

class CLogFileReader : public ContainerReader {
public:
    CLogFileReader() = default;

    // A new document from a log file. 0 / 1 (the error was shown).
    int ReadLog(const std::string& path, std::unique_ptr<CLogDocument>& out);
    // A new document with only the channel set and gauge definitions.
    int ReadChannelConfig(std::unique_ptr<CLogDocument>& out, const std::string& path);
    // The same over an open container (used by the fuzz target); it shows only
    // the reader's own messages and reads no legacy formats.
    int ReadLogFrom(TqFile& file, std::unique_ptr<CLogDocument>& out);

    int ReadInputChannels();
    int ReadExtraInputChannels();
    int ReadBitChannels();
    int ReadSessions();
    int ReadLegacySessions();
    int ReadCharts();
    int ReadWindowInfo();
    int ReadGaugeAssignments(std::vector<uint8_t>* block);

    bool SessionsFromCurrentChunk() const { return m_currentSessions; }

    // Stands for the sessions' notes among the parts that did not read
    // whole: they are read one by one, from no chunk of their own.
    static constexpr uint32_t kNotesMark = 0;

private:
    enum class FileKind { Failed, Legacy, Tq20 };
    // Opens a log for reading and tells its format; failures are shown.
    FileKind OpenLogFile(TqFile& f, const std::string& path);
    // A new document read from `file`; EndDocument lets go of both.
    std::unique_ptr<CLogDocument> BeginDocument(TqFile& file);
    void EndDocument();
    // The analog, extra analog and bit channel chunks. 0 / 1.
    int ReadChannelSet();
    int ReadChannelChunk(uint32_t tag, int firstIndex, int lastIndex, bool bits, bool required);
    int ReadNoteRecords(SessionRecord& s, const std::vector<uint32_t>& offsets);
    // Tells the user when the file's directory breaks off before its end
    // entry or has entries of tags the format does not have, and what may
    // have been left out (of a log, or of a channel-configuration file);
    // true then.
    // Chunks that were found but did not read whole (cut short, sizes that
    // do not fit) are told the same way.
    bool TellWhatWasLeftOut(TqFile& f, bool log);
    // A part that was found but did not read whole (a chunk's tag, or kNotesMark).
    void NotWhole(uint32_t tag);
    bool ReadText(uint32_t offset, std::string& out);
    void AppendSession(SessionRecord* s);
    bool Reserve(int samples, const std::array<bool, 64>& slots);
    // Takes bytes from what the file can hold; false when it holds less.
    bool Charge(uint64_t bytes);
    int Fail(int stringId);

    std::string m_path;  // the file being read, named in every message
    bool m_currentSessions = true;
    CLogDocument* m_doc = nullptr;
    // Where the mixture channels being read take their step counts from.
    MixtureStepsFrom m_mixtureSteps = MixtureStepsFrom::Setting;
    SessionRecord* m_lastSession = nullptr;
    uint64_t m_size = 0;
    uint64_t m_budget = 0;
    // What the note texts may still take of the file while their ends are looked for.
    uint64_t m_textScanBudget = 0;
    // The parts that did not read whole, as NotWhole heard of them.
    std::vector<uint32_t> m_notWhole;
};

// The extension rule of the save commands: "log", "dif" or empty.
std::string SaveKindOfPath(const std::string& path);

// The log window's safe save: writes ".log" or ".dif" (any other ending is
// refused before anything is touched), carries the templates of the log's
// own file (or of the generic store) into a saved ".log", takes the new
// path on success, and finally replaces the hidden layout template in the
// log's store (never in a file whose save failed). 0 / 1.
struct SaveLogOptions {
    std::string genericStore;                       // "TQTemplates" in the settings folder
    std::vector<TemplateChannelEntry> layout;       // the window's channel entries
    std::vector<uint8_t> layoutGauges;               // the window's gauge block
    FileProgress* difProgress = nullptr;             // the rows of a ".dif" save, with its Cancel
    // The hidden X-Y plot and chart layouts (by kind, as the generic store
    // holds them) that the window put last into the generic store while its
    // log had no ".log" file: the log's first save takes each along while
    // the generic store still holds it, so the window's buttons find after
    // the save what they found before.
    std::map<uint32_t, std::vector<uint8_t>> genericLayouts;
};
// What a log was opened without, which its save leaves out too: sessions of
// an older log, or what a damaged directory of a TQ2.0 log hid.
enum class PartlyRead { No, Sessions, Directory };
// The one message a save gives (UTF-8: it names a file) for what it could
// not carry over from the file it replaces: templates left behind or cut off
// at a damaged link, and what the log was opened without (`partly`).
// `keptAs` names the copy of the old log kept beside it (empty: none made, as
// the templates' source was not replaced).
std::string SkippedTemplatesText(const TemplatesLeftBehind& left, const std::string& keptAs,
                                 PartlyRead partly = PartlyRead::No);
int SaveLogFile(CLogDocument& doc, LogWindowContext* window, const std::string& path, bool currentSessionOnly,
                const SaveLogOptions& options);

} // namespace tq
