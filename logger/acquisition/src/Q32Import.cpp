/*
 * Imports a recorded logger file into a new log document. The whole file is read into memory and
 * parsed by znx::ParseQ32. Its recorded chain description is loaded into the library to place the
 * channels. Each session's byte range then runs through a stream decoder, and its complete frames
 * are appended to the document. Every failure shows a message naming the file and returns null; on
 * success the document takes the file's name with a .log extension.
 */
#include "acquisition/Q32Import.h"

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "document/Services.h"
#include "document/Session.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "znx/ChainStreamDecoder.h"
#include "znx/znx.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <new>

namespace tq {

namespace {

enum ImportMessage { kOpenError = 37002, kInvalidFile = 37003, kEmptyLog = 37004, kReadError = 37005 };

// Shows the message for the file with an OK button and a stop icon, then returns null so that
// callers can return its result directly.
std::unique_ptr<CLogDocument> Fail(int message, const std::string& path)
{
    ShowFileMessage(LoadString(message), path, MsgButtons::Ok, MsgIcon::Stop);
    return nullptr;
}

// Reads the recorded date as local time and gives seconds since the epoch, or 0 when mktime cannot
// represent it.
uint32_t SessionStartTime(const znx::Q32Date& d)
{
    std::tm t{};
    // tm_year counts from 1900, so the stored year counts from 2000: a stored 5 gives 105, the
    // year 2005.
    t.tm_year = 100 + d.year;
    // The stored month runs from 1 to 12, while tm_mon runs from 0 to 11.
    t.tm_mon = int(d.month) - 1;
    t.tm_mday = d.day;
    t.tm_hour = d.hour;
    t.tm_min = d.minute;
    t.tm_sec = d.second;
    // A value of -1 lets mktime decide whether summer time applies.
    t.tm_isdst = -1;
    std::time_t when = std::mktime(&t);
    return when == std::time_t(-1) ? 0u : uint32_t(when);
}

// The channels of the recorded chain, as libznx describes them from the
// file's chain description. False when the library refuses the description:
// its inputs would then be those of the connected chain, not the recorded one.
bool PlaceChannels(const znx::Q32File& file, CLogDocument& doc)
{
    const znx::ChainDescription& chain = file.chain;
    if (ZnxLoadChainImage(chain.deviceCount(), chain.table.data(), chain.block.data(), int(chain.block.size())) != 0)
        return false;
    int n = 0;
    ZnxGetInputCount(0, &n);
    // The last k of the n inputs match the chain's codes in order.
    const int k = int(chain.codes.size());
    int analog = 0, bits = 0;
    for (int i = 0; i < n; ++i) {
        ChannelDescription desc;
        // A record the library does not deliver is left out, not used blank.
        if (ZnxGetInputDescription(0, i, &desc.record) != 0) continue;
        znx::InputDescription& rec = desc.record;
        // Lookup tables and formulas are switched off on every delivered input before it is
        // placed.
        rec.hasLookupTable = 0;
        rec.hasFormula = 0;
        if (rec.kind == znx::kKindUnused) continue;
        if (rec.kind == znx::kKindBit) {
            // Bit inputs are numbered by their own counter, and once kBitChannelSlots are placed,
            // further ones are dropped.
            if (bits >= kBitChannelSlots) continue;
            rec.order = bits;
            auto channel = CChannel::FromInputDescription(desc);
            if (!channel) continue;
            channel->visible = 1;
            // The counter moves only when the document accepts the channel, so the orders given
            // stay consecutive.
            if (doc.PlaceBit(rec.id, std::move(channel))) ++bits;
            continue;
        }
        if (analog >= kAnalogChannelSlots) continue;
        // With n = 10 and k = 3, inputs 7, 8 and 9 take codes[0], codes[1] and codes[2].
        if (i >= n - k) {
            int code = chain.codes[size_t(i - (n - k))];
            const LoggerChannelDefinition* def = FindLoggerChannel(code);
            // The name, unit and range are replaced only for a known code with a non-empty name;
            // otherwise the library's values stay.
            if (def && def->name[0]) {
                std::string name = LoggerChannelName(rec.deviceName, def->name);
                znx::SetFixedText(rec.name, name.c_str());
                znx::SetFixedText(rec.unit, def->unit);
                rec.rangeMin = float(def->minimum);
                rec.rangeMax = float(def->maximum);
            }
        }
        rec.order = analog;
        auto channel = CChannel::FromInputDescription(desc);
        if (!channel) continue;
        channel->visible = 1;
        if (doc.PlaceAnalog(rec.id, std::move(channel))) ++analog;
    }
    ZnxReleaseChainImage();
    return true;
}

} // namespace

std::string ImportedLogPath(const std::string& q32Path)
{
    // For "C:\logs\run.q32" this gives "C:\logs\run.log", and for "dir.v2/run" the dot lies before
    // the name, so it gives "dir.v2/run.log".
    size_t slash = q32Path.find_last_of("/\\");
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = q32Path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) return q32Path + ".log";
    return q32Path.substr(0, dot) + ".log";
}

int ImportQ32Sessions(const uint8_t* data, const znx::Q32File& file, CLogDocument& doc)
{
    int added = 0;
    const AnalogChannelSlots slots = doc.AnalogSlots();
    for (const znx::Q32Session& block : file.sessions) {
        // Each session is created against the list head, and the first one created becomes the
        // head.
        SessionRecord* session = CreateSession(doc.sessions, slots);
        if (!doc.sessions) doc.sessions = session;
        session->bitMasks.clear();
        char name[32];
        std::snprintf(name, sizeof name, "Session %d", added + 1);
        session->name = name;
        session->startTime = SessionStartTime(block.date);
        // A fresh decoder for each session keeps a partial packet from one block from carrying
        // into the next.
        znx::ChainStreamDecoder decoder;
        decoder.Clear();
        for (size_t i = 0; i < block.size; ++i) {
            // FeedByte is true once a frame is complete; frames with flags set, or past
            // kMaxImportedSessionSamples, are dropped while the rest of the block is still
            // decoded.
            if (!decoder.FeedByte(data[block.offset + i])) continue;
            if (decoder.packetFlags() != 0 || session->count >= kMaxImportedSessionSamples) continue;
            doc.AppendFrame(session, decoder.frame(), 1);
            ++session->count;
        }
        TrimSessionArrays(session); // also shows every sample
        ++added;
    }
    // The count includes sessions that received no samples.
    return added;
}

std::unique_ptr<CLogDocument> ImportQ32Log(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(kOpenError, path);
    std::vector<uint8_t> data;
    // The size is found by seeking to the end and back.
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in) return Fail(kReadError, path);
    try {
        data.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return Fail(kReadError, path);
    }
    if (!in.read(reinterpret_cast<char*>(data.data()), size)) return Fail(kReadError, path);

    znx::Q32File file;
    switch (znx::ParseQ32(data.data(), data.size(), &file)) {
    case znx::Q32Error::BadMagic:
    case znx::Q32Error::Invalid:
        return Fail(kInvalidFile, path);
    case znx::Q32Error::Short:
        return Fail(kReadError, path);
    case znx::Q32Error::None:
        break;
    }

    auto doc = std::make_unique<CLogDocument>();
    if (!PlaceChannels(file, *doc)) return Fail(kInvalidFile, path);
    ImportQ32Sessions(data.data(), file, *doc);
    // Only the first session is checked, so a file whose first session is empty is refused even
    // when later sessions have samples.
    if (!doc->sessions || doc->sessions->count == 0) return Fail(kEmptyLog, path);
    doc->SetFilePath(ImportedLogPath(path));
    doc->origin = 3;
    return doc;
}

} // namespace tq
