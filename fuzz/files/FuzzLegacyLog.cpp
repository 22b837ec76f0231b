// Older single-meter logs from outside: header, channel records, lookup
// tables and the session chain.
#include "FuzzMemFile.h"
#include "document/LogDocument.h"
#include "files/LegacyLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tqfuzz::WithInputFile(data, size, [](tq::TqFile& file) {
        std::unique_ptr<tq::CLogDocument> doc;
        tq::ReadLegacyLog(file, "fuzz.log", true, doc);
    });
    return 0;
}
