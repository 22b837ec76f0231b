#pragma once
// Logs of the older single-meter format ("VQ1V1.0"): a flat file with a
// header, 8416-byte channel records, optional lookup tables and a chain of
// sessions of raw codes. Read only; the program never writes this format.

#include "files/TqFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tq {

class CLogDocument;

// The header fields the reader takes (at most the first 52 bytes).
struct LegacyLogHeader {
    static constexpr size_t kMaxBytes = 52;
    static constexpr uint32_t kMaxRecordSize = 8416;
    static constexpr uint32_t kMaxChannels = 64;
    static constexpr uint32_t kMaxSlot = 63;

    uint32_t headerBytes = 0;
    uint32_t channelCount = 0;
    uint32_t firstChannel = 0;
    uint32_t recordSize = 0;
    uint32_t highestSlot = 0;
    uint32_t firstSession = 0;
    uint32_t inputMask = 0xFFFFFFFFu;  // every input shown unless the header holds a mask
};

// A session's header: the first 56 bytes of each session.
struct LegacySessionHead {
    static constexpr size_t kBytes = 56;
    uint32_t next = 0;
    uint32_t startTime = 0;
    int32_t count = 0;
    uint8_t smoothing[8] = {};  // half-width per device input 0-7
};

// What the user is told when the sessions of a file end early, the file
// ending inside its last session or a later session's header damaged: that
// session is left out and the complete ones before it open.
std::string LegacyCutSessionText(int completeSessions);
std::string LegacyDamagedSessionText(int completeSessions);

// The header and the channel set into a new document. 0 read, 1 failed (shown).
int LoadLegacyLogChannels(std::unique_ptr<CLogDocument>& out, const std::string& path);
// The same, then the sessions. 0 read, 1 failed (shown).
int LoadLegacyLog(std::unique_ptr<CLogDocument>& out, const std::string& path);
// Either over an open file; `path` names the file in messages.
int ReadLegacyLog(TqFile& file, const std::string& path, bool withSessions, std::unique_ptr<CLogDocument>& out);

// Hands the two loaders to the log-file reader.
void InstallLegacyLogReader();

} // namespace tq
