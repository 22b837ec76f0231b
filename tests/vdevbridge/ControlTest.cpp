/*
 * Tests the control object made by CreateZO2VIro, and its C-form wrappers, against the host
 * exports that read the same process-wide table. Controls add channels and set values, and the
 * exports return the count, descriptions and sample frame, or attach and detach the host. Each
 * live control counts as a user of the table, so releasing the last one empties it. The table name
 * is set in the environment during static initialisation, before any test maps the table, so this
 * run uses its own table.
 */
#include "vdevbridge/ZO2VIro.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "vdevbridge/SharedTableMapping.h"

using namespace vdev;

namespace {

// The process table is mapped on first use: give this run a table of its own
// before anything touches it.
const std::string kTableName = [] {
    // The pid in the name keeps concurrent runs from sharing one table.
    std::string name = "aetherhub-ctltest-" + std::to_string(getpid());
    setenv("AETHERHUB_TABLE", name.c_str(), 1);
    return name;
}();

struct HostView {
    int32_t Count() {
        // The -5 start value shows whether the export wrote the count at all.
        int32_t n = -5;
        EXPECT_EQ(vdevGetInputCount(&n), 0);
        return n;
    }
    znx::InputDescription Description(int index) {
        znx::InputDescription d;
        EXPECT_EQ(vdevGetInputDescription(index, &d), 0);
        return d;
    }
};

TEST(Control, TextsArriveAsUtf8AndAreStoredAsWindows1252) {
    HostView host;
    auto control = CreateZO2VIro();
    int chan = -9;
    // The UTF-8 multi-byte sequences are stored as single Windows-1252 bytes. The name's space
    // still becomes an underscore.
    EXPECT_EQ(control->AddChannel("\xC3\x96l Temp", "\xC2\xB0" "C", 0, 150, 0, &chan), S_OK);
    EXPECT_EQ(chan, 0);
    // Type 1 set to 1.0 reads back as 500 with kStatusLambda. The device name is cut to its first
    // 8 characters.
    EXPECT_EQ(control->AddChannelEx("Lambda", "", 0, 0, 1, "WIDEBAND-12", 1, 2, 3, &chan), S_OK);
    EXPECT_EQ(chan, 1);
    control->SetValue(1, 1.0);
    EXPECT_EQ(host.Count(), 2);
    EXPECT_STREQ(host.Description(0).name, "\xD6l_Temp");
    EXPECT_STREQ(host.Description(0).unit, "\xB0" "C");
    EXPECT_STREQ(host.Description(1).deviceName, "WIDEBAND");
    znx::SampleFrame frame;
    EXPECT_EQ(vdevGetData(&frame), 0);
    EXPECT_EQ(frame.slots[1].value, 500);
    EXPECT_EQ(frame.slots[1].status, znx::kStatusLambda);
}

TEST(Control, IsConnectedFollowsTheHostAndAddsAreRefusedWhileItIsOpen) {
    auto control = CreateZO2VIro();
    int32_t connected = -1;
    control->IsConnected(&connected);
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(vdevOpen(), 0);
    control->IsConnected(&connected);
    EXPECT_EQ(connected, 1);
    int chan = 0;
    // While the host is open, AddChannel still returns S_OK but reports channel -1.
    EXPECT_EQ(control->AddChannel("a", "b", 0, 1, 0, &chan), S_OK);
    EXPECT_EQ(chan, -1);
    vdevClose();
    control->IsConnected(&connected);
    EXPECT_EQ(connected, 0);
}

TEST(Control, EveryInstanceIsAUserOfTheTable) {
    HostView host;
    auto a = CreateZO2VIro();
    auto b = CreateZO2VIro();
    int chan = -1;
    a->AddChannel("a", "", 0, 1, 0, &chan);
    ASSERT_EQ(chan, 0);
    // Releasing a keeps the channel because b is still a user. Releasing b, the last user, empties
    // the table.
    a.reset();
    EXPECT_EQ(host.Count(), 1);
    b.reset();
    EXPECT_EQ(host.Count(), 0);
}

TEST(Control, FactoryAndCFormAnswerLikeTheInterface) {
    std::unique_ptr<IZO2VIro> made;
    // Only the class id creates an object. The interface id gets CLASS_E_CLASSNOTAVAILABLE and
    // leaves the pointer null.
    EXPECT_EQ(CreateZO2VIro(IID_IZO2VIro, made), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(made, nullptr);
    ASSERT_EQ(CreateZO2VIro(CLSID_ZO2VIro, made), S_OK);
    ASSERT_NE(made, nullptr);

    ZO2VIroHandle* c = ZO2VIroCreate();
    int32_t chan = -9, connected = -9;
    EXPECT_EQ(ZO2VIroAddChannel(c, "Boost", "psi", -15, 30, 0, &chan), 0);
    EXPECT_EQ(chan, 0);
    EXPECT_EQ(ZO2VIroAddChannelEx(c, "EGT", "C", 0, 1000, 0, "TC1", 1, 2, 3, &chan), 0);
    EXPECT_EQ(chan, 1);
    EXPECT_EQ(ZO2VIroSetValue(c, 0, 7.5), 0);
    EXPECT_EQ(ZO2VIroIsConnected(c, &connected), 0);
    EXPECT_EQ(connected, 0);
    // The C form returns E_POINTER for a null output pointer or a null handle.
    EXPECT_EQ(ZO2VIroAddChannel(c, "x", "", 0, 1, 0, nullptr), E_POINTER);
    EXPECT_EQ(ZO2VIroIsConnected(nullptr, &connected), E_POINTER);
    ZO2VIroRelease(c);
    // Releasing the C handle and then the made control removes the last users, so the count
    // returns to 0.
    made.reset();
    int32_t n = -1;
    vdevGetInputCount(&n);
    EXPECT_EQ(n, 0);
}

TEST(HostExports, DescriptionIconAndNullArguments) {
    std::array<char, 256> text;
    // The 'x' fill makes a missing terminator show up in the comparison.
    text.fill('x');
    EXPECT_EQ(vdevGetDescription(text.data()), 0);
    EXPECT_STREQ(text.data(), "Virtual Device");

    const uint8_t* icon = vdevGetIcon();
    ASSERT_NE(icon, nullptr);
    // Every call returns the same icon pointer.
    EXPECT_EQ(icon, vdevGetIcon());
    EXPECT_EQ(icon[3], 0);                          // corner transparent
    EXPECT_EQ(icon[(16 * 32 + 16) * 4 + 3], 255);   // centre opaque

    // Each export rejects a null output pointer with -1.
    EXPECT_EQ(vdevGetDescription(nullptr), -1);
    EXPECT_EQ(vdevGetInputCount(nullptr), -1);
    EXPECT_EQ(vdevGetInputDescription(0, nullptr), -1);
    EXPECT_EQ(vdevGetData(nullptr), -1);
}

} // namespace
