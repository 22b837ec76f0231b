#pragma once
// A small log for the table and MDF export tests: channels of different
// ranges and steps, a hidden one, one without data, bit channels and two
// sessions with names that are awkward in CSV and in file names.

#include "FileTestUtil.h"
#include "LogDocFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace tqtest {

inline std::unique_ptr<tq::CLogDocument> ExportLog() {
    auto doc = std::make_unique<tq::CLogDocument>();
    auto rpm = Voltage(0, "RPM", 0.0f, 10000.0f);
    rpm->unit = "rpm";
    doc->PlaceAnalog(0, std::move(rpm));
    auto boost = Voltage(1, "Boost, gauge", -15.0f, 30.0f);
    boost->unit = "psi";
    doc->PlaceAnalog(1, std::move(boost));
    auto hidden = Voltage(2, "Hidden", 0.0f, 5.0f);
    hidden->visible = 0;
    doc->PlaceAnalog(2, std::move(hidden));
    doc->PlaceAnalog(3, Voltage(3, "NoData", 0.0f, 5.0f));
    doc->PlaceBit(0, BitChannel(0, "Fan"));
    doc->PlaceBit(1, BitChannel(1, "Pump"));

    tq::SessionRecord* s = AddSession(*doc, 5, 0);
    s->name = "Run \"A\", cold";
    s->sampleOrigin = 100;  // a session that starts later still counts its time from 0
    const int16_t rpmCodes[] = {0, 512, 1023, 300, 700};
    const int16_t boostCodes[] = {100, 1023, 0, 511, 800};
    const uint32_t bits[] = {0, 1, 2, 3, 0x10};
    for (int k = 0; k < 5; ++k) {
        (*s->raw[0])[size_t(k)] = rpmCodes[k];
        (*s->raw[1])[size_t(k)] = boostCodes[k];
        s->bitMasks[size_t(k)] = bits[k];
    }
    s->raw[3].reset();
    tq::SessionRecord* s2 = AddSession(*doc, 2, 7);
    s2->raw[3].reset();
    return doc;
}

inline std::string FileText(const std::string& path) {
    const std::vector<uint8_t> b = ReadAll(path);
    return std::string(b.begin(), b.end());
}

// RFC 4180 records of a whole CSV text; CR LF or a lone line end ends a record.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') rows.back().back() += '"', ++i;
            else if (c == '"') quoted = false;
            else rows.back().back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            rows.emplace_back(1);
        } else {
            rows.back().back() += c;
        }
    }
    if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
    return rows;
}

} // namespace tqtest
