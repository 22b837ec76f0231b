// Log files from outside: the whole reader, channels to gauge blocks.
#include "FuzzMemFile.h"
#include "document/LogDocument.h"
#include "files/LogFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tqfuzz::Silence();
    std::vector<uint8_t> copy;
    FILE* fp = tqfuzz::OpenMemory(copy, data, size);
    if (!fp) return 0;
    tq::TqFile file(fp, true);
    std::unique_ptr<tq::CLogDocument> doc;
    tq::CLogFileReader reader;
    reader.ReadLogFrom(file, doc);
    return 0;
}
