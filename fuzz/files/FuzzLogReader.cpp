// Log files from outside: the whole reader, channels to gauge blocks.
#include "FuzzMemFile.h"
#include "document/LogDocument.h"
#include "files/LogFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tqfuzz::WithInputFile(data, size, [](tq::TqFile& file) {
        std::unique_ptr<tq::CLogDocument> doc;
        tq::CLogFileReader().ReadLogFrom(file, doc);
    });
    return 0;
}
