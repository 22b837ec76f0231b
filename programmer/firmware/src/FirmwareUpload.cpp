/*
 * Checks a firmware image against the connected device, then sends it through the device's loader
 * in one of three ways, chosen from the device's type index and processor. CheckFirmwareImage must
 * pass first, because the constructor reads counts, page size and loader address from the image
 * and processor table without checking them again. Run drives Start, the family's write and verify
 * steps, and End. Each step returns false once Fail has stored a message in m_result, so the first
 * failing step ends the run. Every transfer goes through DeviceCommand, and progress, verifying
 * and pauses are reported to an optional observer.
 */
#include "vqfirmware/FirmwareUpload.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/ByteCodec.h"
#include "vqdevice/DeviceTables.h"
#include "vqdevice/Identification.h"
#include "vqfirmware/FirmwareFile.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"

namespace vq {

// Family B places these bytes just below the loader and points page 0's reset vector at their word
// address while the upload runs.
const uint8_t kLoaderStartStub[12] = {0xF8, 0x94, 0x11, 0x24, 0x82, 0xE0, 0x8E, 0xBF, 0x8F, 0xEF, 0x8D, 0xBF};

namespace {

// Accepted treats this single reply byte as success; any other byte, or any other reply length,
// fails the step.
constexpr uint8_t kAccept = 0x0D;
constexpr size_t kBlock = 256;
// Family A block numbers: the second list at 896, its copy at 1152.
constexpr size_t kSecondListBlock = 896;
constexpr size_t kCopyListBlock = 1152;
// Family C sends two halves of this many bytes each, and each half goes to device addresses 0 up
// to this value.
constexpr size_t kHalf = 0xF000;
// Type 10: main memory up to 0x3E00, the rest of the image to the second memory.
constexpr size_t kSecondMemoryAt = 0x3E00;
constexpr size_t kSecondMemorySize = 0x10000;
// Types 21 to 26: 5632 bytes in 64-byte pieces from image offset 0xF000 to 0x0A00.
constexpr size_t kPiecesAt = 0xF000;
constexpr size_t kPieceAddress = 0x0A00;
constexpr size_t kPiece = 64;
constexpr size_t kPiecesLength = 5632;
// The number of times End waits a second and asks for identification before it stops looping.
constexpr int kReidentifyTries = 10;

bool HasPieces(int type) { return type >= 21 && type <= 26; }

// Builds a write request: the address as two big-endian bytes, then the data. The address is cut
// to 16 bits, so family A passes block numbers and family B passes byte addresses below 0x10000.
std::vector<uint8_t> Addressed(size_t address, const uint8_t* data, size_t length) {
    std::vector<uint8_t> v(2 + length);
    tq::StoreBE16(v.data(), uint16_t(address));
    if (length) std::memcpy(v.data() + 2, data, length);
    return v;
}

} // namespace

// Types 6, 14 and 15 take family A whatever their processor. Otherwise processor 12 selects C and
// everything else falls to B.
UploadFamily UploadFamilyOf(const DeviceIdentity& device) {
    const int type = device.typeIndex;
    if (type == 6 || type == 14 || type == 15) return UploadFamily::A;
    if (device.processor == 12) return UploadFamily::C;
    return UploadFamily::B;
}

// Returns 0 when the image fits the family's layout, else kMsgIncompatibleFile. An unknown
// processor, or one with no page size, fails for every family, A included.
int CheckFirmwareImage(const DeviceIdentity& device, const std::vector<uint8_t>& image) {
    const ProcessorInfo* processor = FindProcessor(device.processor);
    if (!processor || processor->pageSize <= 0) return kMsgIncompatibleFile;
    const size_t size = image.size();
    const size_t page = size_t(processor->pageSize);
    const int type = device.typeIndex;
    switch (UploadFamilyOf(device)) {
    case UploadFamily::A: {
        if (size < 2) return kMsgIncompatibleFile;
        const size_t first = tq::LoadLE16(image.data());
        // The first list may hold at most 896 blocks so it stays below the second list's block
        // numbers. For example, a count of 3 needs at least 2 + 768 bytes.
        if (first > kSecondListBlock || size - 2 < first * kBlock) return kMsgIncompatibleFile;
        if (type != 6) return 0;
        const size_t at = 2 + first * kBlock;
        if (size - at < 2) return kMsgIncompatibleFile;
        const size_t second = tq::LoadLE16(image.data() + at);
        // The second count follows the first list and is capped at 256, so the second list,
        // starting at block 896, never reaches its copies at 1152.
        if (second > kCopyListBlock - kSecondListBlock || size - at - 2 < second * kBlock) return kMsgIncompatibleFile;
        return 0;
    }
    case UploadFamily::C:
        // Both halves must be present, and kHalf must be a whole number of pages because
        // WriteHalves steps through it page by page.
        return size >= 2 * kHalf && kHalf % page == 0 ? 0 : kMsgIncompatibleFile;
    case UploadFamily::B: {
        const size_t loader = processor->loaderStart;
        // The stub's page must lie above page 0.
        if (loader < 2 * page) return kMsgIncompatibleFile;
        // For types 21 to 26 the program's end comes from the low 16 bits of the device's value,
        // not from the image length.
        const size_t end = HasPieces(type) ? size_t(uint16_t(device.value)) : size;
        const size_t programEnd = type == 10 ? kSecondMemoryAt : end;
        // The pages run from P up to the end without touching the loader.
        if (programEnd < page || programEnd % page != 0 || programEnd > loader || programEnd > size)
            return kMsgIncompatibleFile;
        // Type 10's remainder after 0x3E00 goes out in 256-byte blocks, so it must be whole
        // blocks, at least one, and must fit the second memory.
        if (type == 10) {
            const size_t second = size - kSecondMemoryAt;
            if (size < kSecondMemoryAt + kBlock || second % kBlock != 0 || second > kSecondMemorySize)
                return kMsgIncompatibleFile;
        }
        // The 5632 piece bytes must be in the image, and the program must end at or before their
        // offset.
        if (HasPieces(type) && (size < kPiecesAt + kPiecesLength || programEnd > kPiecesAt))
            return kMsgIncompatibleFile;
        return 0;
    }
    }
    return kMsgIncompatibleFile;
}

// Reads the layout once. The counts and offsets here index the image unchecked, so it must already
// have passed CheckFirmwareImage.
FirmwareUpload::FirmwareUpload(const DeviceIdentity& device, std::vector<uint8_t> image)
    : m_device(device), m_image(std::move(image)), m_family(UploadFamilyOf(device)) {
    const int type = m_device.typeIndex;
    switch (m_family) {
    case UploadFamily::A:
        m_firstCount = tq::LoadLE16(m_image.data());
        if (type == 6) {
            m_secondAt = 2 + m_firstCount * kBlock + 2;
            m_secondCount = tq::LoadLE16(m_image.data() + m_secondAt - 2);
        }
        // For example, 3 first blocks and 2 second ones give 1280. WriteBlocks adds exactly this
        // amount whatever the copy flag is.
        m_total = (m_firstCount + m_secondCount) * kBlock;
        break;
    case UploadFamily::C:
        m_page = size_t(FindProcessor(m_device.processor)->pageSize);
        m_total = 2 * kHalf;
        break;
    case UploadFamily::B: {
        const ProcessorInfo* p = FindProcessor(m_device.processor);
        m_page = size_t(p->pageSize);
        m_loader = p->loaderStart;
        m_end = HasPieces(type) ? size_t(uint16_t(m_device.value)) : m_image.size();
        m_programEnd = type == 10 ? kSecondMemoryAt : m_end;
        // The total counts the pieces after the program, so the bar ends at 100%.
        m_total = m_end + (HasPieces(type) ? kPiecesLength : 0);
        // An image that reaches the stub's place keeps the stub there until
        // the last step: its own bytes there would leave page 0's jump to the
        // stub pointing at them.
        const size_t stubAt = m_loader - sizeof kLoaderStartStub;
        // The stub's address is rounded down to its page. With a 128-byte page and a loader at
        // 0x3800, the stub starts at 0x37F4 and its page at 0x3780, at offset 0x74.
        m_stubPageAt = stubAt / m_page * m_page;
        if (m_programEnd > m_stubPageAt) {
            // m_stubPage stays empty when the program ends below that page, and the later steps
            // test for emptiness rather than comparing addresses.
            m_stubPage.assign(m_image.begin() + long(m_stubPageAt), m_image.begin() + long(m_stubPageAt + m_page));
            std::copy(std::begin(kLoaderStartStub), std::end(kLoaderStartStub),
                      m_stubPage.begin() + long(stubAt - m_stubPageAt));
        }
        break;
    }
    }
}

// Records the message for Run to return and yields false, so callers can return its result
// directly.
bool FirmwareUpload::Fail(int message) {
    m_result = message;
    return false;
}

// When the observer supplies a pause hook, it replaces the thread sleep.
void FirmwareUpload::Pause(int ms) {
    if (m_observer.pause) m_observer.pause(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void FirmwareUpload::Progress(size_t done) {
    if (m_observer.progress) m_observer.progress(done, m_total);
}

// A short reply, or any byte other than kAccept, counts as losing the device.
bool FirmwareUpload::Accepted(uint8_t command, const std::vector<uint8_t>& data) {
    uint8_t reply = 0;
    if (DeviceCommand(command, data.data(), data.size(), &reply, 1) != 1 || reply != kAccept)
        return Fail(kMsgCantAccessDevice);
    return true;
}

bool FirmwareUpload::Write(uint8_t command, size_t address, const uint8_t* data, size_t length) {
    // The flag is set before the command is sent, so even a write that fails is recorded.
    m_written = true;
    return Accepted(command, Addressed(address, data, length));
}

// Reads length bytes from the address and compares them with expected. A short reply is an access
// failure; bytes that differ are a programming failure.
bool FirmwareUpload::ReadBack(uint8_t command, uint16_t address, const uint8_t* expected, size_t length) {
    uint8_t at[2];
    tq::StoreBE16(at, address);
    std::vector<uint8_t> reply(length);
    if (DeviceCommand(command, at, 2, reply.data(), length) != int(length)) return Fail(kMsgCantAccessDevice);
    if (std::memcmp(reply.data(), expected, length) != 0) return Fail(kMsgProgrammingFailed);
    return true;
}

bool FirmwareUpload::Identify(uint8_t* reply) {
    if (DeviceCommand('S', nullptr, 0, reply, kIdentifyReplyLength) != int(kIdentifyReplyLength))
        return Fail(kMsgCantAccessDevice);
    return true;
}

// Resetting the result to kDone and clearing both flags lets one object run again. m_result ends
// as the first Fail message, or stays kDone, and End runs only after every step has passed.
int FirmwareUpload::Run(int port) {
    m_result = kDone;
    m_written = m_complete = false;
    bool ok = Start();
    if (ok) {
        switch (m_family) {
        case UploadFamily::A: ok = WriteBlocks() && VerifyBlocks(); break;
        case UploadFamily::B: ok = WritePages() && VerifyPages() && FinishPages(); break;
        // Family C writes both halves completely before reading any of them back.
        case UploadFamily::C: ok = WriteHalves(false) && WriteHalves(true); break;
        }
    }
    if (ok) End(port);
    return m_result;
}

bool FirmwareUpload::Start() {
    uint8_t reply[kIdentifyReplyLength];
    PurgeReceive();
    // The device must identify itself and then accept 'P' before anything is written; the
    // half-second pause comes after the accept.
    if (!Identify(reply)) return false;
    if (!Accepted('P', {})) return false;
    Pause(500);
    return true;
}

bool FirmwareUpload::WriteBlocks() {
    uint8_t reply[kIdentifyReplyLength];
    Pause(100);
    PurgeReceive();
    if (!Identify(reply)) return false;
    Pause(100);
    PurgeReceive();
    if (!Identify(reply)) return false;
    // Only the second identification's reply decides whether the second list is also written to
    // its copy blocks.
    m_copyFlag = (reply[7] & 0x80) != 0;

    size_t done = 0;
    for (size_t i = 0; i < m_firstCount; ++i) {
        if (!Write('W', i, &m_image[2 + i * kBlock], kBlock)) return false;
        Progress(done += kBlock);
    }
    // With copies, each of the two passes counts half a block, so the second list adds kBlock per
    // block in total and progress ends exactly at m_total.
    const size_t share = m_copyFlag ? kBlock / 2 : kBlock;
    for (size_t i = 0; i < m_secondCount; ++i) {
        if (!Write('W', kSecondListBlock + i, &m_image[m_secondAt + i * kBlock], kBlock)) return false;
        Pause(50);
        Progress(done += share);
    }
    for (size_t i = 0; m_copyFlag && i < m_secondCount; ++i) {
        if (!Write('W', kCopyListBlock + i, &m_image[m_secondAt + i * kBlock], kBlock)) return false;
        Pause(50);
        Progress(done += share);
    }
    return true;
}

bool FirmwareUpload::VerifyBlocks() {
    if (m_observer.verifying) m_observer.verifying();
    uint8_t reply[kIdentifyReplyLength];
    if (!Identify(reply)) return false;
    // The flag is read again here because the device's current answer decides which copies get
    // compared.
    m_copyFlag = (reply[7] & 0x80) != 0;
    size_t done = 0;
    for (size_t i = 0; i < m_firstCount; ++i) {
        if (!ReadBack('R', uint16_t(i), &m_image[2 + i * kBlock], kBlock)) return false;
        Progress(done += kBlock);
    }
    const size_t share = m_copyFlag ? kBlock / 2 : kBlock;
    for (size_t i = 0; i < m_secondCount; ++i) {
        if (!ReadBack('R', uint16_t(kSecondListBlock + i), &m_image[m_secondAt + i * kBlock], kBlock)) return false;
        Progress(done += share);
    }
    // The copies are compared too: a copy the device would fall back on must
    // be as good as the original.
    for (size_t i = 0; m_copyFlag && i < m_secondCount; ++i) {
        if (!ReadBack('R', uint16_t(kCopyListBlock + i), &m_image[m_secondAt + i * kBlock], kBlock)) return false;
        Progress(done += share);
    }
    return true;
}

bool FirmwareUpload::WritePages() {
    const int type = m_device.typeIndex;
    // This is the page just below the loader; when the loader is page-aligned, the stub's 12 bytes
    // end exactly at the loader.
    const size_t below = m_loader - m_page;
    // The stub goes into the page just below the loader ...
    uint8_t at[2];
    tq::StoreBE16(at, uint16_t(below));
    std::vector<uint8_t> stubPage(m_page);
    // The rest of that page keeps the device's current bytes, which are read back first.
    if (DeviceCommand('R', at, 2, stubPage.data(), m_page) != int(m_page)) return Fail(kMsgCantAccessDevice);
    std::copy(std::begin(kLoaderStartStub), std::end(kLoaderStartStub), stubPage.end() - long(sizeof kLoaderStartStub));
    if (!Write('W', below, stubPage.data(), m_page)) return false;

    // ... and page 0's reset vector jumps to it (word address), in a copy:
    // the real page 0 goes in last.
    std::vector<uint8_t> first(m_image.begin(), m_image.begin() + long(m_page));
    // Bytes 2 and 3 get the stub's word address, low byte first: (loader - 12) / 2, for example
    // 0x1BFA for a loader at 0x3800.
    tq::StoreLE16(&first[2], uint16_t(m_loader / 2 - 6));
    if (!Write('W', 0, first.data(), m_page)) return false;

    if (type == 10) {
        // The second memory starts the same way: its first block jumps to 0xFE00.
        std::vector<uint8_t> block(m_image.begin() + long(kSecondMemoryAt),
                                   m_image.begin() + long(kSecondMemoryAt + kBlock));
        block[2] = 0x00;
        block[3] = 0xFE;
        if (!Write('w', 0, block.data(), kBlock)) return false;
    }

    // Page 0 is skipped here. At the stub's page, the copy holding the stub is sent instead of the
    // image's bytes.
    for (size_t position = m_page; position < m_programEnd; position += m_page) {
        const uint8_t* data = position == m_stubPageAt && !m_stubPage.empty() ? m_stubPage.data() : &m_image[position];
        if (!Write('W', position, data, m_page)) return false;
        // Progress is the byte end of the page just sent; for example, it is 0x100 after the
        // 128-byte page at 0x80.
        Progress(position + m_page);
    }
    // Type 10's loop starts after the first block: that one stays redirected
    // until the end.
    for (size_t offset = kSecondMemoryAt + kBlock; type == 10 && offset < m_end; offset += kBlock) {
        // 'w' addresses the second memory relative to 0x3E00, and each block is followed by a 100
        // ms pause.
        if (!Write('w', offset - kSecondMemoryAt, &m_image[offset], kBlock)) return false;
        Progress(offset + kBlock);
        Pause(100);
    }
    // 88 pieces of 64 bytes go from image offset 0xF000 to device addresses from 0x0A00 on.
    // Progress continues past m_end and ends at m_total.
    for (size_t off = 0; HasPieces(type) && off < kPiecesLength; off += kPiece) {
        if (!Write('W', kPieceAddress + off, &m_image[kPiecesAt + off], kPiece)) return false;
        Progress(m_end + off + kPiece);
    }
    return true;
}

bool FirmwareUpload::VerifyPages() {
    const int type = m_device.typeIndex;
    if (m_observer.verifying) m_observer.verifying();
    // Reads back exactly what WritePages sent, the stub page copy included. Page 0 and type 10's
    // first block are left to FinishPages.
    for (size_t position = m_page; position < m_programEnd; position += m_page) {
        const uint8_t* expected =
            position == m_stubPageAt && !m_stubPage.empty() ? m_stubPage.data() : &m_image[position];
        if (!ReadBack('R', uint16_t(position), expected, m_page)) return false;
        Progress(position + m_page);
    }
    for (size_t offset = kSecondMemoryAt + kBlock; type == 10 && offset < m_end; offset += kBlock) {
        if (!ReadBack('r', uint16_t(offset - kSecondMemoryAt), &m_image[offset], kBlock)) return false;
        Progress(offset + kBlock);
    }
    for (size_t off = 0; HasPieces(type) && off < kPiecesLength; off += kPiece) {
        if (!ReadBack('R', uint16_t(kPieceAddress + off), &m_image[kPiecesAt + off], kPiece)) return false;
        Progress(m_end + off + kPiece);
    }
    return true;
}

// Replaces each redirected area with the image's bytes in a fixed order. Page 0 goes first, so the
// reset vector no longer points at the stub before the stub's page is overwritten.
bool FirmwareUpload::FinishPages() {
    uint8_t reply = 0;
    // The real page 0: the reply is not asked for, the read-back decides.
    std::vector<uint8_t> data = Addressed(0, m_image.data(), m_page);
    DeviceCommand('W', data.data(), data.size(), &reply, 1);
    if (!ReadBack('R', 0, m_image.data(), m_page)) return false;
    if (!m_stubPage.empty()) {
        // Only now, with the program starting from its own vector, the
        // image's bytes replace the stub.
        data = Addressed(m_stubPageAt, &m_image[m_stubPageAt], m_page);
        DeviceCommand('W', data.data(), data.size(), &reply, 1);
        if (!ReadBack('R', uint16_t(m_stubPageAt), &m_image[m_stubPageAt], m_page)) return false;
    }
    if (m_device.typeIndex == 10) {
        data = Addressed(0, &m_image[kSecondMemoryAt], kBlock);
        DeviceCommand('w', data.data(), data.size(), &reply, 1);
        if (!ReadBack('r', 0, &m_image[kSecondMemoryAt], kBlock)) return false;
    }
    return true;
}

// Steps page by page through both halves, sending each page to device addresses 0 up to kHalf.
// Progress counts across both halves and ends at 2 * kHalf.
bool FirmwareUpload::WriteHalves(bool verify) {
    if (verify && m_observer.verifying) m_observer.verifying();
    for (size_t half = 0; half < 2; ++half) {
        for (size_t a = 0; a < kHalf; a += m_page) {
            const uint8_t* bytes = &m_image[half * kHalf + a];
            if (!(verify ? ReadBack('R', uint16_t(a), bytes, m_page) : Write('W', a, bytes, m_page))) return false;
            Progress(half * kHalf + a + m_page);
        }
    }
    return true;
}

// Sets m_complete before anything is sent. Family A only drains the link after the pause; the
// others first wait up to ten seconds for a full identification reply, then call IdentifyDevice. A
// failure here reaches Run's caller only through m_result.
bool FirmwareUpload::End(int port) {
    m_complete = true;
    uint8_t reply[kIdentifyReplyLength];
    // The loader's answer to 'X' is not looked at: it may already be restarting.
    DeviceCommand('X', nullptr, 0, reply, 1);
    Pause(1000);
    if (m_family == UploadFamily::A) {
        PurgeReceive();
    } else {
        for (int i = 0; i < kReidentifyTries; ++i) {
            Pause(1000);
            PurgeReceive();
            if (DeviceCommand('S', nullptr, 0, reply, kIdentifyReplyLength) == int(kIdentifyReplyLength)) break;
        }
    }
    // A device that does not come back with its new firmware is reported.
    if (!IdentifyDevice(port)) return Fail(kMsgCantAccessDevice);
    return true;
}

} // namespace vq
