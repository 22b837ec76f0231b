#include <gtest/gtest.h>

#include <memory>

#include "platform/ByteCodec.h"
#include "vqsim/SimDevice.h"

using namespace vqsim;

namespace {

// Sends one command straight into the device and returns what it answers.
std::vector<uint8_t> Send(SimDevice& d, uint8_t command, std::vector<uint8_t> data = {}) {
    data.insert(data.begin(), command);
    std::vector<SimChunk> out;
    d.Receive(data.data(), data.size(), &out);
    std::vector<uint8_t> bytes;
    for (const SimChunk& c : out) bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
    return bytes;
}

std::vector<uint8_t> Addressed(uint16_t address, size_t length, uint8_t fill) {
    std::vector<uint8_t> v(2 + length, fill);
    tq::StoreBE16(v.data(), address);
    return v;
}

std::vector<uint8_t> At(uint16_t address) { return Addressed(address, 0, 0); }

const std::vector<uint8_t> kAccepted = {kAck};

} // namespace

TEST(SimLoader, PagesBlocksAndBanksLandWhereTheUploadPlansPutThem) {
    // Family B on processor 2: 128-byte pages in a 16 KiB part.
    SimDevice gauge(7);
    ASSERT_EQ(Send(gauge, 'P'), kAccepted);
    EXPECT_TRUE(gauge.InLoader());
    EXPECT_EQ(Send(gauge, 'W', Addressed(0x3D80, 128, 0x11)), kAccepted);
    EXPECT_EQ(Send(gauge, 'R', At(0x3D80)), std::vector<uint8_t>(128, 0x11));
    EXPECT_EQ(gauge.Flash().size(), 0x4000u);
    EXPECT_TRUE(Send(gauge, 'W', Addressed(0x3FC0, 128, 0)).empty());  // past the part: no answer

    // Family A: numbered 256-byte blocks.
    SimDevice meter(6);
    Send(meter, 'P');
    EXPECT_EQ(Send(meter, 'W', Addressed(1152, 256, 0x22)), kAccepted);
    EXPECT_EQ(meter.Flash()[1152 * 256 + 255], 0x22);
    EXPECT_EQ(Send(meter, 'R', At(1152)).size(), 256u);

    // Family C (processor 12): the second pass over 0..0xEFFF fills the upper half.
    SimIdentity big;
    big.processor = 12;
    SimDevice controller(28, big);
    Send(controller, 'P');
    for (uint8_t fill : {0x33, 0x44}) {
        for (uint32_t a = 0; a < 0xF000; a += 0x7800)
            EXPECT_EQ(Send(controller, 'W', Addressed(uint16_t(a), 256, fill)), kAccepted);
    }
    EXPECT_EQ(Send(controller, 'R', At(0))[0], 0x33);
    EXPECT_EQ(Send(controller, 'R', At(0x7800))[0], 0x33);
    EXPECT_EQ(Send(controller, 'R', At(0))[0], 0x44);
    EXPECT_EQ(controller.Flash()[0xF000], 0x44);
}

TEST(SimLoader, AnalogGaugePiecesFollowTheLastProgramPage) {
    SimIdentity id;
    id.value = 0x0200;  // program ends at 0x200: pages 0x80..0x180
    SimDevice gauge(22, id);
    Send(gauge, 'P');
    for (uint16_t a = 0x80; a < 0x200; a += 0x80) EXPECT_EQ(Send(gauge, 'W', Addressed(a, 128, 0x55)), kAccepted);
    // Now 'W' takes 64-byte pieces at 0x0A00 and up.
    EXPECT_EQ(Send(gauge, 'W', Addressed(0x0A00, 64, 0x66)), kAccepted);
    EXPECT_EQ(gauge.PieceMemory()[63], 0x66);
    // Verification: pages first, then the pieces after the last page.
    EXPECT_EQ(Send(gauge, 'R', At(0x80)), std::vector<uint8_t>(128, 0x55));
    EXPECT_EQ(Send(gauge, 'R', At(0x180)).size(), 128u);
    EXPECT_EQ(Send(gauge, 'R', At(0x0A00)), std::vector<uint8_t>(64, 0x66));
    // The final write of page 0 is a page again.
    EXPECT_EQ(Send(gauge, 'W', Addressed(0, 128, 0x77)), kAccepted);
    EXPECT_EQ(Send(gauge, 'R', At(0)), std::vector<uint8_t>(128, 0x77));
}

TEST(SimLoader, SwitchesSpoilAnswersAsAsked) {
    SimIdentity noLoader;
    noLoader.processor = 9;
    SimDevice plain(3, noLoader);
    EXPECT_EQ(Send(plain, 'P'), std::vector<uint8_t>{'?'});

    SimDevice meter(6);
    meter.Switches().copyFlag = true;
    Send(meter, 'P');
    EXPECT_EQ(Send(meter, 'S')[7] & 0x80, 0x80);
    Send(meter, 'W', Addressed(3, 256, 0x10));
    meter.Switches().corruptReadback = true;
    std::vector<uint8_t> back = Send(meter, 'R', At(3));
    EXPECT_EQ(back[254], 0x10);
    EXPECT_EQ(back[255], 0xEF);
    meter.Switches().wrongAck = true;
    EXPECT_EQ(Send(meter, 'X'), std::vector<uint8_t>{0x00});
    EXPECT_FALSE(meter.InLoader());

    meter.Switches().echo = true;
    EXPECT_EQ(Send(meter, 'l'), (std::vector<uint8_t>{'l', 0, 147}));

    const auto log = meter.CommandLog();
    EXPECT_EQ(SimDevice::FormatCommand(log[1]), "S L");
    EXPECT_EQ(SimDevice::FormatCommand(log.back()), "l");
}
