// DIF files from outside: the log description and rows, and lookup tables.
#include "FuzzMemFile.h"
#include "files/DifFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tqfuzz::WithInputFile(data, size, [](tq::TqFile& file) {
        tq::DifLineReader lines(file);
        tq::DifCellReader cells(lines);
        tq::DifDescription desc;
        // Rows are read only when the description parses. The session callback returns false on
        // its 1000th call, and the row callback stops at 200000 rows or at the first row whose two
        // vectors differ in length.
        if (tq::ReadDifDescription(cells, desc)) {
            size_t rows = 0, sessions = 0;
            tq::ReadDifRows(cells, desc.columns, [&] { return ++sessions < 1000; },
                            [&](const std::vector<double>& v, const std::vector<uint8_t>& p) {
                                return v.size() == p.size() && ++rows < 200000;
                            });
        }
    });
    // The same bytes are read again from a fresh stream, this time as a lookup table.
    tqfuzz::WithInputFile(data, size, [](tq::TqFile& file) {
        tq::DifLineReader lines(file);
        tq::DifCellReader cells(lines);
        tq::DifLookupPoints points;
        tq::ReadDifLookupTable(cells, points);
    });
    return 0;
}
