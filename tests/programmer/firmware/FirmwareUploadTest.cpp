// Uploads end to end against the simulated device's loader, the flash
// compared with the image afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "FirmwareFixtures.h"
#include "vqdevice/DeviceTables.h"
#include "vqdevice/Identification.h"
#include "vqfirmware/FirmwareUpload.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"
#include "vqsim/SimLink.h"

using namespace vq;
using namespace fwtest;
using vqsim::SimDevice;
using vqsim::SimIdentity;

namespace {

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t length) {
    return std::vector<uint8_t>(v.begin() + long(from), v.begin() + long(from + length));
}

class Upload : public ::testing::Test {
protected:
    void SetUp() override { SetIdentifyPauses(0, 0); }
    void TearDown() override {
        ClosePort();
        SetCommandDeviceType(255);
        CurrentIdentity() = DeviceIdentity{};
        SetIdentifyPauses(100, 250);
    }

    void Attach(int type, const SimIdentity& identity = {}) {
        m_device = std::make_shared<SimDevice>(type, identity);
        AdoptLink(std::make_unique<vqsim::SimLink>(m_device), kUsbPort);
        ASSERT_EQ(IdentifyDevice(kUsbPort), 1);
        m_identity = CurrentIdentity();
        m_device->ClearCommandLog();
    }

    // Runs one upload; the plan's pauses are recorded, not waited.
    int Run(const std::vector<uint8_t>& image) {
        EXPECT_EQ(CheckFirmwareImage(m_identity, image), 0);
        FirmwareUpload upload(m_identity, image);
        m_pauses.clear();
        m_progress.clear();
        m_verifyingAt = 0;
        UploadObserver o;
        o.progress = [&](size_t done, size_t total) {
            m_progress.push_back(done);
            EXPECT_EQ(total, upload.ProgressTotal());
        };
        o.verifying = [&] { m_verifyingAt = m_progress.size(); };
        o.pause = [&](int ms) {
            m_pauses.push_back(ms);
            if (m_onPause) m_onPause(ms);
        };
        upload.SetObserver(o);
        m_total = upload.ProgressTotal();
        const int result = upload.Run(kUsbPort);
        m_leftWithoutProgram = upload.LeftWithoutProgram();
        return result;
    }

    // The loader commands with their letter and address.
    std::vector<std::pair<char, unsigned>> Writes(char letter) const {
        std::vector<std::pair<char, unsigned>> out;
        for (const auto& c : m_device->CommandLog())
            if (c.loader && c.command == letter) out.push_back({char(c.command), tq::LoadBE16(c.data.data())});
        return out;
    }

    std::shared_ptr<SimDevice> m_device;
    DeviceIdentity m_identity;
    std::vector<int> m_pauses;
    std::vector<size_t> m_progress;
    bool m_leftWithoutProgram = false;
    size_t m_verifyingAt = 0;
    size_t m_total = 0;
    std::function<void(int)> m_onPause;
};

// One device of each plan: families B (processors 2, 5, 11, type 10 with its
// second memory, type 21 with its pieces), C (processor 12) and A (types 6 and 14).
TEST_F(Upload, EveryPlanLeavesTheImageInTheDeviceAndTheDeviceIdentifiesAgain) {
    struct Case {
        int type;
        uint8_t processor;
        uint16_t value;
        bool copyFlag;
    };
    const Case cases[] = {
        {7, 2, 0x1000, false}, {7, 5, 0xFC00, false}, {7, 11, 0x2000, false}, {10, 2, 0x3E00, false},
        {21, 2, 0x3000, false}, {28, 12, 0x0100, false}, {6, 5, 0x3000, true}, {14, 5, 0x3000, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("type " + std::to_string(k.type) + " processor " + std::to_string(k.processor));
        SimIdentity id;
        id.processor = k.processor;
        id.value = k.value;
        Attach(k.type, id);
        m_device->Switches().copyFlag = k.copyFlag;

        std::vector<uint8_t> image;
        if (k.type == 6) image = BlockImage(5, 3);
        else if (k.type == 14) image = BlockImage(7, -1);
        else if (k.processor == 12) image = Pattern(0x1E000, k.type);
        else if (k.type == 10) image = Pattern(0x3E00 + 0xFE00, k.type);
        else if (k.type == 21) image = Pattern(0xF000 + 5632, k.type);
        else image = Pattern(k.value, k.type);
        ASSERT_EQ(Run(image), FirmwareUpload::kDone);

        const std::vector<uint8_t> flash = m_device->Flash();
        if (k.type == 6 || k.type == 14) {
            const size_t first = k.type == 6 ? 5 : 7;
            EXPECT_EQ(Slice(flash, 0, first * 256), Slice(image, 2, first * 256));
            if (k.type == 6) {
                const auto second = Slice(image, 2 + 5 * 256 + 2, 3 * 256);
                EXPECT_EQ(Slice(flash, 896 * 256, 3 * 256), second);
                EXPECT_EQ(Slice(flash, 1152 * 256, 3 * 256), second);  // the copy flag asked for it
            } else {
                EXPECT_EQ(Writes('W').size(), first);  // one list only
            }
        } else if (k.type == 10) {
            EXPECT_EQ(Slice(flash, 0, 0x3E00), Slice(image, 0, 0x3E00));
            EXPECT_EQ(Slice(m_device->SecondMemory(), 0, 0xFE00), Slice(image, 0x3E00, 0xFE00));
        } else if (k.type == 21) {
            EXPECT_EQ(Slice(flash, 0, k.value), Slice(image, 0, k.value));
            EXPECT_EQ(m_device->PieceMemory(), Slice(image, 0xF000, 5632));
        } else {
            EXPECT_EQ(Slice(flash, 0, image.size()), image);
        }
        EXPECT_FALSE(m_device->InLoader());
        EXPECT_EQ(CurrentIdentity().typeIndex, k.type);
        // Both passes reach 100%, the verification restarting from the beginning.
        ASSERT_GT(m_verifyingAt, 0u);
        EXPECT_EQ(m_progress[m_verifyingAt - 1], m_total);
        EXPECT_EQ(m_progress.back(), m_total);
        EXPECT_TRUE(std::is_sorted(m_progress.begin() + long(m_verifyingAt), m_progress.end()));
        EXPECT_EQ(m_pauses.front(), 500);
        EXPECT_EQ(m_pauses.back(), 1000);
    }
}

TEST_F(Upload, PagedPlanKeepsPageZeroOnTheStubUntilEverythingElseIsVerified) {
    SimIdentity id;
    id.value = 0x0400;
    Attach(7, id);  // processor 2: P = 128, loader at 0x3E00
    const auto image = Pattern(0x400, 9);
    ASSERT_EQ(Run(image), FirmwareUpload::kDone);
    const auto log = m_device->CommandLog();
    std::vector<vqsim::SimCommand> writes;
    for (const auto& c : log)
        if (c.loader && c.command == 'W') writes.push_back(c);
    ASSERT_EQ(writes.size(), 2u + 7u + 1u);
    // The stub into the last 12 bytes of the page at 0x3D80.
    EXPECT_EQ(tq::LoadBE16(writes[0].data.data()), 0x3D80);
    EXPECT_TRUE(std::equal(std::begin(kLoaderStartStub), std::end(kLoaderStartStub), writes[0].data.end() - 12));
    // Page 0 first with its vector on the stub's word address 0x1EFA ...
    EXPECT_EQ(tq::LoadBE16(writes[1].data.data()), 0);
    EXPECT_EQ(writes[1].data[2 + 2], 0xFA);
    EXPECT_EQ(writes[1].data[2 + 3], 0x1E);
    // ... pages 128 up to the end ...
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(tq::LoadBE16(writes[2 + i].data.data()), 128 * (i + 1));
    // ... and the real page 0 after the verification.
    EXPECT_EQ(std::vector<uint8_t>(writes.back().data.begin() + 2, writes.back().data.end()), Slice(image, 0, 128));
    size_t lastRead = 0, lastWrite = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].command == 'R' && tq::LoadBE16(log[i].data.data()) == 0x380) lastRead = i;
        if (log[i].command == 'W') lastWrite = i;
    }
    EXPECT_LT(lastRead, lastWrite);
}

TEST_F(Upload, BlockPlanWritesTheCopyListAndCountsHalfBlocks) {
    Attach(6);
    m_device->Switches().copyFlag = true;
    ASSERT_EQ(Run(BlockImage(1, 2)), FirmwareUpload::kDone);
    std::vector<unsigned> blocks;
    for (const auto& w : Writes('W')) blocks.push_back(w.second);
    EXPECT_EQ(blocks, (std::vector<unsigned>{0, 896, 897, 1152, 1153}));
    // 256 for the first list, 128 for each write of the second.
    EXPECT_EQ(std::vector<size_t>(m_progress.begin(), m_progress.begin() + long(m_verifyingAt)),
              (std::vector<size_t>{256, 384, 512, 640, 768}));
    EXPECT_EQ(std::count(m_pauses.begin(), m_pauses.end(), 50), 4);
}

TEST_F(Upload, LoaderFaultsEndTheUploadWithTheirMessage) {
    struct Case {
        const char* what;
        std::function<void(vqsim::SimSwitches&)> fault;
        int result;
        bool withoutProgram;  // the old program was already being overwritten
    };
    const Case cases[] = {
        {"'P' not accepted", [](vqsim::SimSwitches& s) { s.wrongAck = true; }, kMsgCantAccessDevice, false},
        {"a write without its 0x0D", [](vqsim::SimSwitches& s) { s.dropAckAfter = 3; }, kMsgCantAccessDevice, true},
        {"a read-back with a wrong last byte", [](vqsim::SimSwitches& s) { s.corruptReadback = true; },
         kMsgProgrammingFailed, true},
    };
    for (const Case& k : cases) {
        SimIdentity id;
        id.value = 0x0400;
        Attach(7, id);
        k.fault(m_device->Switches());
        EXPECT_EQ(Run(Pattern(0x400, 1)), k.result) << k.what;
        EXPECT_EQ(m_leftWithoutProgram, k.withoutProgram) << k.what;
        EXPECT_FALSE(Writes('X').size()) << k.what;  // the loader is never left after a failure
    }
}

// A cut-off at the worst moment: the image reaches the stub's page, which was
// just written. A restart must still run into the loader, and a new upload
// must then succeed.
TEST_F(Upload, CutOffUploadRestartsIntoTheLoaderAndIsRepeated) {
    SimIdentity id;
    id.processor = 5;  // P = 256, loader at 0xFC00
    id.value = 0xFC00;
    Attach(7, id);
    const auto image = Pattern(0xFC00, 3);
    // Stub page, page 0, then pages 0x100 .. 0xFB00 (251 of them): the line
    // dies right after the image's page over the stub went in.
    m_device->Switches().cutOffAfter = 2 + 251;
    EXPECT_EQ(Run(image), kMsgCantAccessDevice);
    m_device->PowerCycle();
    EXPECT_TRUE(m_device->InLoader());
    m_device->Switches().silent = false;
    ASSERT_EQ(Run(image), FirmwareUpload::kDone);
    EXPECT_EQ(Slice(m_device->Flash(), 0, 0xFC00), image);
    m_device->PowerCycle();
    EXPECT_FALSE(m_device->InLoader());
}

// Every plan: a line that dies half-way through the writes leaves the device
// in its loader without a program, and the next upload puts one in.
TEST_F(Upload, AnUploadCutOffMidWriteIsRepeatedFromTheLoader) {
    for (int type : {7, 28, 6}) {
        SCOPED_TRACE(type);
        SimIdentity id;
        if (type == 28) id.processor = 12;
        id.value = 0x0800;
        Attach(type, id);
        const auto image = type == 6 ? BlockImage(6, 2) : type == 28 ? Pattern(0x1E000, 2) : Pattern(0x800, 2);
        m_device->Switches().cutOffAfter = 4;
        EXPECT_EQ(Run(image), kMsgCantAccessDevice);
        EXPECT_TRUE(m_leftWithoutProgram);
        EXPECT_TRUE(Writes('X').empty());
        m_device->PowerCycle();
        EXPECT_TRUE(m_device->InLoader());
        m_device->Switches().silent = false;
        ASSERT_EQ(Run(image), FirmwareUpload::kDone);
        EXPECT_FALSE(m_leftWithoutProgram);
        EXPECT_FALSE(m_device->InLoader());
    }
}

TEST_F(Upload, ADeviceThatDoesNotComeBackIsReported) {
    SimIdentity id;
    id.value = 0x0400;
    Attach(7, id);
    const DeviceIdentity before = CurrentIdentity();
    // Silent from the first wait after 'X' on.
    m_onPause = [this](int ms) {
        if (ms == 1000) m_device->Switches().silent = true;
    };
    EXPECT_EQ(Run(Pattern(0x400, 4)), kMsgCantAccessDevice);
    EXPECT_FALSE(m_leftWithoutProgram);  // its new program is in place and verified
    EXPECT_EQ(std::count(m_pauses.begin(), m_pauses.end(), 1000), 11);  // after 'X', then ten tries
    EXPECT_EQ(CurrentIdentity().firmwareVersion, before.firmwareVersion);  // the old identity stays
}

} // namespace
