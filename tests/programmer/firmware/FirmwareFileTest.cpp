/*
 * Tests the firmware-file reader and the image check against files built in memory by the
 * fixtures. Unscramble must invert the fixture's Scramble. ParseFirmwareFile must pick the entry
 * that matches a device's code, processor, variant, size and sub-variant, and cut its image by
 * per-type length rules. Damaged files must map to their error codes and leave the output image
 * empty. CheckFirmwareImage must refuse any image whose lengths do not fit its upload plan.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "FirmwareFixtures.h"
#include "testsupport/TempDir.h"
#include "vqdevice/DeviceTables.h"
#include "vqfirmware/FirmwareFile.h"
#include "vqfirmware/FirmwareUpload.h"

using namespace vq;
using namespace fwtest;

namespace {

// The type must be in the device table, since the found entry is dereferenced; its four code bytes
// are copied as they stand.
std::string Code(int type) { return std::string(FindDeviceType(type)->code, 4); }

// Builds a 15-byte identify reply: big-endian 0x1100 at 0, the code at 2..5, processor at 6,
// variant at 7, big-endian value at 8, sub at 10, the rest zero. Device then parses it, so each
// test's identity goes through the same parser as a real reply.
DeviceIdentity Dev(int type, int processor, uint8_t variant, uint16_t value, uint8_t sub = 0) {
    std::vector<uint8_t> reply(15, 0);
    tq::StoreBE16(reply.data(), 0x1100);
    std::memcpy(&reply[2], Code(type).data(), 4);
    reply[6] = uint8_t(processor);
    reply[7] = variant;
    tq::StoreBE16(&reply[8], value);
    reply[10] = sub;
    return Device(reply);
}

// Returns 0 when an entry is found and its image copied into image, otherwise a kMsg code; sub
// goes in as the sub-variant, separately from the identity.
int Parse(const std::vector<uint8_t>& file, const DeviceIdentity& device, std::vector<uint8_t>* image,
          uint8_t sub = 0) {
    return ParseFirmwareFile(file.data(), file.size(), device, sub, image);
}

} // namespace

TEST(FirmwareFile, UnscrambleChainsWordsAndFoldsAnOddLastByte) {
    std::vector<uint8_t> odd = {0x01, 0x02, 0x03, 0x04, 0x05};
    Unscramble(odd.data(), odd.size());
    // 0x0201 ^ 0 = 0x0201; 0x0403 ^ 0x0201 = 0x0602; 0x05 ^ 0x02 = 0x07.
    EXPECT_EQ(odd, (std::vector<uint8_t>{0x01, 0x02, 0x02, 0x06, 0x07}));
    // Covers empty, a lone odd byte, one word, an odd tail after many words, and a long buffer;
    // each plain Pattern must survive Scramble followed by Unscramble unchanged.
    for (size_t length : {0u, 1u, 2u, 257u, 4096u}) {
        const auto plain = Pattern(length, 3);
        auto stored = Scramble(plain);
        Unscramble(stored.data(), stored.size());
        EXPECT_EQ(stored, plain) << length;
    }
}

// Which entry a device takes, and how long its image is.
TEST(FirmwareFile, PicksTheEntryOfTheDeviceWithItsImageLength) {
    // a and b have the same length, so only their seeds show which entry was taken; c serves both
    // a type 7 entry and the type 0 entry with sub 0x02.
    const auto a = Pattern(0x200, 1), b = Pattern(0x200, 2), c = Pattern(0x100, 3), d = Pattern(0x100, 4);
    // Same code, different processor / variant / size / sub-variant.
    const auto file = DldFile({
        Entry({Code(7), 5, 0, 0x200}, a),
        Entry({Code(7), 2, 1, 0x200}, b),
        Entry({Code(7), 2, 0, 0x100}, c),
        Entry({Code(0), 2, 0, 0x100, 0x02}, c),
        Entry({Code(0), 2, 0, 0x100, 0x03}, d),
    });
    struct Case {
        const char* what;
        DeviceIdentity device;
        uint8_t sub;
        int error;
        std::vector<uint8_t> image;
    };
    const std::vector<uint8_t> none;
    // In the type 0 case, sub 0x13 must select the 0x03 entry (image d), not the 0x02 one.
    const Case cases[] = {
        {"processor decides", Dev(7, 5, 0, 0x200), 0, 0, a},
        {"variant decides", Dev(7, 2, 1, 0x200), 0, 0, b},
        {"size decides", Dev(7, 2, 0, 0x100), 0, 0, c},
        {"type 0 by the sub-variant nibble", Dev(0, 2, 0, 0x100), 0x13, 0, d},
        {"only another processor", Dev(7, 11, 0, 0x200), 0, kMsgFirmwareNotInFile, none},
        {"unknown device", DeviceIdentity{}, 0, kMsgFirmwareNotInFile, none},
    };
    // Each case starts from an empty image, and a refused case must leave it empty.
    for (const Case& k : cases) {
        std::vector<uint8_t> image;
        EXPECT_EQ(Parse(file, k.device, &image, k.sub), k.error) << k.what;
        EXPECT_EQ(image, k.image) << k.what;
    }
}

TEST(FirmwareFile, ImageLengthRulesPerTypeAndProcessor) {
    // Processor 12 takes two 0xF000 halves whatever the entry's size says.
    const auto halves = Pattern(0x1E000, 4);
    std::vector<uint8_t> image;
    // The entry claims 0x100 bytes, yet all 0x1E000 bytes (two 0xF000 halves) come back.
    EXPECT_EQ(Parse(DldFile({Entry({Code(28), 12, 0, 0x100}, halves)}), Dev(28, 12, 0, 0x100), &image), 0);
    EXPECT_EQ(image, halves);

    // Type 10: the program and 0xFE00 bytes for the second memory.
    const auto split = Pattern(0x3E00 + 0xFE00, 5);
    // 0x3E00 from the entry's size plus 0xFE00 gives 0x13C00 bytes returned.
    EXPECT_EQ(Parse(DldFile({Entry({Code(10), 2, 0, 0x3E00}, split)}), Dev(10, 2, 0, 0x3E00), &image), 0);
    EXPECT_EQ(image, split);

    // Types 6, 14, 15 and 21-26: from offset 32 to the end of the file; for
    // 6, 14 and 15 the entry's variant and size do not matter.
    const auto blocks = BlockImage(3, 2);
    // The entry has variant 9 and size 0x7777, while the device has variant 0 and size 0x3000;
    // type 6 still matches.
    EXPECT_EQ(Parse(WholeFile({Code(6), 5, 9, 0x7777}, blocks), Dev(6, 5, 0, 0x3000), &image), 0);
    EXPECT_EQ(image, blocks);
    const auto gauge = Pattern(0xF000 + 5632, 6);
    EXPECT_EQ(Parse(WholeFile({Code(21), 2, 0, 0x3000}, gauge), Dev(21, 2, 0, 0x3000), &image), 0);
    EXPECT_EQ(image, gauge);
    // For type 21 the variant still counts: entry variant 1 against device variant 0 finds
    // nothing.
    EXPECT_EQ(Parse(WholeFile({Code(21), 2, 1, 0x3000}, gauge), Dev(21, 2, 0, 0x3000), &image), kMsgFirmwareNotInFile);
}

TEST(FirmwareFile, ScrambledFilesStartAt18AndAreUnscrambled) {
    const auto plain = Pattern(0x101, 7);
    const DeviceIdentity device = Dev(7, 2, 0, 0x101);
    std::vector<uint8_t> image;
    // With the flag set, DldFile adds two bytes after the 16-byte header, so the entry starts at
    // 18 and its image is unscrambled.
    ASSERT_EQ(Parse(DldFile({Entry({Code(7), 2, 0, 0x101}, Scramble(plain))}, true), device, &image), 0);
    EXPECT_EQ(image, plain);
    // The same entry without the flag: at 16, taken as stored.
    ASSERT_EQ(Parse(DldFile({Entry({Code(7), 2, 0, 0x101}, Scramble(plain))}, false), device, &image), 0);
    EXPECT_EQ(image, Scramble(plain));
}

TEST(FirmwareFile, DamagedFilesAreRefusedWithTheirMessage) {
    const DeviceIdentity device = Dev(7, 2, 0, 0x100);
    const auto good = DldFile({Entry({Code(7), 2, 0, 0x100}, Pattern(0x100, 8))});
    // Keeps the first n bytes of the good file.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
    auto badMagic = good;
    badMagic[3] = 'X';
    auto unterminated = good;
    // Overwrites byte 12, the position this case treats as the magic's terminator.
    unterminated[12] = 'Z';
    auto flagOnly = cut(16);
    // Sets the scramble flag in a file that ends at 16, so the two bytes it announces are absent.
    flagOnly[15] = 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int error;
    };
    const Case cases[] = {
        {"empty", {}, kMsgCantReadFile},
        {"short header", cut(10), kMsgCantReadFile},
        {"other magic", badMagic, kMsgIncompatibleFile},
        {"magic without its terminator", unterminated, kMsgIncompatibleFile},
        {"scramble bytes missing", flagOnly, kMsgCantReadFile},
        {"no first entry", cut(16), kMsgCantReadFile},
        {"first entry cut", cut(20), kMsgCantReadFile},
        {"image cut", cut(good.size() - 1), kMsgCantReadFile},
        {"walk ends after a skipped entry",
         DldFile({Entry({Code(7), 5, 0, 0x100}, Pattern(0x100, 1)), {1, 2, 3}}), kMsgFirmwareNotInFile},
    };
    for (const Case& k : cases) {
        // Seeded with one byte so each case proves that a failing parse clears the image.
        std::vector<uint8_t> image = {9};
        EXPECT_EQ(Parse(k.file, device, &image), k.error) << k.what;
        EXPECT_TRUE(image.empty()) << k.what;
    }
    std::vector<uint8_t> image;
    tqtest::TempDir dir("dld");
    // A missing file yields kMsgCantOpenFile, distinct from the kMsgCantReadFile given for short
    // content.
    EXPECT_EQ(LoadFirmwareFile(dir / "missing.dld", device, 0, &image), kMsgCantOpenFile);
    // Writes the good bytes to disk so LoadFirmwareFile reads them back through a path and returns
    // the same image as Parse.
    std::ofstream(dir / "good.dld", std::ios::binary).write(reinterpret_cast<const char*>(good.data()), long(good.size()));
    EXPECT_EQ(LoadFirmwareFile(dir / "good.dld", device, 0, &image), 0);
    EXPECT_EQ(image, Pattern(0x100, 8));
}

TEST(FirmwareFile, SplitFolderFromPath) {
    std::string folder, name;
    EXPECT_TRUE(SplitFolderFromPath("/home/u/VQ1 Firmware/a.dld", &folder, &name));
    EXPECT_EQ(folder, "/home/u/VQ1 Firmware");
    EXPECT_EQ(name, "a.dld");
    // A trailing slash yields the folder without it; name may be null when only the folder is
    // wanted.
    EXPECT_TRUE(SplitFolderFromPath("dir/", &folder, nullptr));
    EXPECT_EQ(folder, "dir");
    // Empty, root alone, a file directly under root and a bare name all return false.
    for (const char* none : {"", "/", "/a.dld", "a.dld"}) EXPECT_FALSE(SplitFolderFromPath(none, &folder, &name)) << none;
}

// Every length the upload takes from an image must lie inside it.
TEST(FirmwareFile, ImagesThatDoNotFitTheirPlanAreIncompatible) {
    struct Case {
        const char* what;
        DeviceIdentity device;
        std::vector<uint8_t> image;
        int error;
    };
    // Overwrites the little-endian 16-bit count at offset at with count, leaving the rest of the
    // image as built.
    auto withCount = [](std::vector<uint8_t> image, size_t at, uint16_t count) {
        tq::StoreLE16(&image[at], count);
        return image;
    };
    // For processor 2 (128-byte pages, loader at 0x3E00 per the upload tests), 0x1001 ends off a
    // page, 0x40 is under one page, and 0x3E80 passes the loader; the 897-block first list would
    // overlap block 896, where the upload tests see the second list written.
    const Case cases[] = {
        {"paged image", Dev(7, 2, 0, 0x1000), Pattern(0x1000, 1), 0},
        {"paged up to the loader", Dev(7, 5, 0, 0xFC00), Pattern(0xFC00, 1), 0},
        {"processor without a loader", Dev(7, 8, 0, 0x1000), Pattern(0x1000, 1), kMsgIncompatibleFile},
        {"processor outside the table", Dev(7, 13, 0, 0x1000), Pattern(0x1000, 1), kMsgIncompatibleFile},
        {"end not on a page", Dev(7, 2, 0, 0x1001), Pattern(0x1001, 1), kMsgIncompatibleFile},
        {"shorter than a page", Dev(7, 2, 0, 0x40), Pattern(0x40, 1), kMsgIncompatibleFile},
        {"over the loader", Dev(7, 2, 0, 0x3E80), Pattern(0x3E80, 1), kMsgIncompatibleFile},
        {"blocks", Dev(14, 5, 0, 0), BlockImage(4, -1), 0},
        {"block count past the image", Dev(14, 5, 0, 0), withCount(BlockImage(4, -1), 0, 5), kMsgIncompatibleFile},
        {"first list into the second's numbers", Dev(14, 5, 0, 0), withCount(Pattern(897 * 256 + 2, 1), 0, 897),
         kMsgIncompatibleFile},
        {"two lists", Dev(6, 5, 0, 0), BlockImage(2, 3), 0},
        {"second count missing", Dev(6, 5, 0, 0), BlockImage(2, -1), kMsgIncompatibleFile},
        {"second list past the image", Dev(6, 5, 0, 0), withCount(BlockImage(2, 3), 2 + 512, 4), kMsgIncompatibleFile},
        {"halves", Dev(28, 12, 0, 0), Pattern(0x1E000, 1), 0},
        {"halves short", Dev(28, 12, 0, 0), Pattern(0x1DFFF, 1), kMsgIncompatibleFile},
        {"second memory", Dev(10, 2, 0, 0x3E00), Pattern(0x3E00 + 0xFE00, 1), 0},
        {"second memory without its first block", Dev(10, 2, 0, 0x3E00), Pattern(0x3E00, 1), kMsgIncompatibleFile},
        {"second memory off its blocks", Dev(10, 2, 0, 0x3E00), Pattern(0x3E00 + 0x180, 1), kMsgIncompatibleFile},
        {"pieces", Dev(21, 2, 0, 0x3000), Pattern(0xF000 + 5632, 1), 0},
        {"pieces short", Dev(21, 2, 0, 0x3000), Pattern(0xF000 + 5631, 1), kMsgIncompatibleFile},
        {"program past the pieces' start", Dev(21, 5, 0, 0xF000 + 256), Pattern(0xF000 + 5632 + 256, 1),
         kMsgIncompatibleFile},
    };
    // CheckFirmwareImage gives 0 or kMsgIncompatibleFile, and nothing else, across these cases.
    for (const Case& k : cases) EXPECT_EQ(CheckFirmwareImage(k.device, k.image), k.error) << k.what;
}
