#pragma once
// Import of GK-32 datalogger files (".q32"): the chain description goes to
// libznx, which answers with the recorded chain's inputs; each "SESSION"
// block's bus bytes run through the chain decoder and every complete frame
// becomes one sample of a new log document.

#include "znx/ChainStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tq {

class CLogDocument;

// A channel definition of the logger's own inputs, chosen by code.
struct LoggerChannelDefinition {
    const char* name;
    const char* unit;
    double minimum;
    double maximum;
};

// Codes 0-103 and 4097-4113; nullptr for every other code (4096 included).
const LoggerChannelDefinition* FindLoggerChannel(int code);

// "%s_%s" of device and definition name, every character other than 0-9,
// a-z, A-Z made '_', at most 63 characters.
std::string LoggerChannelName(const char* deviceName, const char* definitionName);

// The document's path for an imported file: the file name's extension becomes ".log".
std::string ImportedLogPath(const std::string& q32Path);

constexpr int kMaxImportedSessionSamples = 65534;

// The whole import. nullptr after the user was told why (strings 37002-37005);
// the caller opens a window for the document it gets.
std::unique_ptr<CLogDocument> ImportQ32Log(const std::string& path);

// The session blocks of a parsed file into the document; returns the sessions added.
int ImportQ32Sessions(const uint8_t* data, const znx::Q32File& file, CLogDocument& doc);

} // namespace tq
