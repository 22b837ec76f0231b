// What a directly attached meter sends while its log memory is read: the
// 15-byte status reply, then 256-byte pages until one says the data ended.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "acquisition/MeterDownload.h"
#include "document/Session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t reply[tq::MeterStatus::kReplyBytes] = {};
    std::memcpy(reply, data, std::min(size, sizeof reply));
    tq::MeterStatus status;
    tq::ParseMeterStatus(reply, status);

    // A page that came short is zero-filled, as the reply buffer starts.
    tq::MeterLogSessions sessions;
    for (size_t at = std::min(size, sizeof reply); at < size; at += tq::kMeterPageBytes) {
        uint8_t page[tq::kMeterPageBytes] = {};
        std::memcpy(page, data + at, std::min(size - at, sizeof page));
        if (sessions.StoreMeterLogPage(page)) break;
    }
    tq::SessionRecord* list = sessions.Finish();
    for (tq::SessionRecord* s = list; s; s = s->next) {
        if (s->count < 0 || s->count > tq::kMaxSessionSamples) std::abort();
        for (int c = 0; c < tq::kMeterChannels; ++c) {
            if (!s->HasSlot(c) || s->raw[size_t(c)]->size() < size_t(s->count)) std::abort();
            for (int k = 0; k < s->count; ++k)
                if ((*s->raw[size_t(c)])[size_t(k)] < 0 || (*s->raw[size_t(c)])[size_t(k)] > 1023) std::abort();
        }
    }
    tq::FreeSessionList(list);
    return 0;
}
