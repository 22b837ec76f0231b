/*
 * Checks how dashboard skin files are saved and loaded through CSkinFile into the process-wide
 * CurrentSkin() state. A skin file is a fixed little-endian record of colours and styles, which
 * may be followed by JPEG background bytes. Each test gets a fresh temporary directory and a reset
 * CurrentSkin(). Every message the skin code reports is captured as an (id, text) pair, so tests
 * can check both the loaded state and which messages fired. Helpers read and write raw bytes and
 * encode a small JPEG, which the tests patch to try other record lengths, frame sizes and broken
 * pictures. The last two tests cover gauge tracker handles and tip placement.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "dashboard/GaugeTracker.h"
#include "dashboard/Skin.h"
#include "platform/ByteCodec.h"

using namespace tq::dash;

namespace {

struct SkinFixture : ::testing::Test {
    std::string dir;
    std::vector<std::pair<int, std::string>> messages;
    // CurrentSkin() is shared by every test in the process, so it is reset here to keep one test's
    // loaded skin from leaking into the next. mkdtemp rewrites the XXXXXX in place, which is why
    // tmpl is a writable array.
    void SetUp() override {
        char tmpl[] = "/tmp/tqskinXXXXXX";
        dir = ::mkdtemp(tmpl);
        CurrentSkin() = SkinState();
        // The handler captures this, so TearDown clears it before the fixture goes away and no
        // later report can reach a destroyed fixture.
        SetSkinMessageHandler([this](int id, const std::string& t) { messages.emplace_back(id, t); });
    }
    void TearDown() override {
        SetSkinMessageHandler(nullptr);
        // Removes the whole temporary tree, including every file the tests wrote into it.
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
    std::vector<uint8_t> Read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        // Reads the whole file into memory; a file that cannot be opened gives an empty vector.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Write(const std::string& p, const std::vector<uint8_t>& b) {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // Builds a 24 x 16 solid-colour JPEG. Each call returns a new copy because tests patch or cut
    // the bytes. It uses EXPECT rather than ASSERT because ASSERT_* can only be used in functions
    // returning void.
    std::vector<uint8_t> SmallJpeg() {
        QImage img(24, 16, QImage::Format_RGB32);
        img.fill(QColor(200, 30, 40));
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(EncodeJpeg(img, &bytes));
        return bytes;
    }
};

} // namespace

// A default skin with no picture is just the bare record. Its first word holds the record's own
// length, and the word at 140 holds the picture length, here 0. Colours are stored with red in the
// low byte, so pure red reads 0x0000FF and pure blue 0xFF0000.
TEST_F(SkinFixture, DefaultSkinWithoutPictureIs148Bytes) {
    CSkinFile f;
    ASSERT_TRUE(f.SaveSkin(dir + "/a.skn"));
    auto b = Read(dir + "/a.skn");
    ASSERT_EQ(b.size(), 148u);
    EXPECT_EQ(tq::LoadLE32(&b[0]), 148u);
    EXPECT_EQ(tq::LoadLE32(&b[4]), 1u);
    EXPECT_EQ(tq::LoadLE32(&b[84]), 0x0000FFu);   // needle red
    EXPECT_EQ(tq::LoadLE32(&b[88]), 0x00FF00u);   // digit green
    EXPECT_EQ(tq::LoadLE32(&b[112]), 0xFF0000u);  // min mark blue
    EXPECT_EQ(tq::LoadLE32(&b[140]), 0u);
}

// The full 148-byte record is encoded once. Each case then rewrites the leading length word to see
// how LoadSkin treats records shorter or longer than its own.
TEST_F(SkinFixture, OlderAndNewerRecordLengths) {
    SkinRecord s = DefaultSkin();
    s.face = Rgb(1, 2, 3);
    s.pictureMode = 1;
    s.pictureLength = 99;
    std::vector<uint8_t> rec(148);
    EncodeSkinRecord(s, rec.data());

    // 140 bytes: picture length and mode read as 0.
    std::vector<uint8_t> older(rec.begin(), rec.begin() + 140);
    // A length of 140 ends the record just before the picture-length word. The colours still load,
    // the missing fields read as 0, and the loaded state still reports the current size of 148.
    tq::StoreLE32(older.data(), 140);
    Write(dir + "/old.skn", older);
    CSkinFile f;
    ASSERT_EQ(f.LoadSkin(dir + "/old.skn"), 1);
    EXPECT_EQ(CurrentSkin().skin.face, Rgb(1, 2, 3));
    EXPECT_EQ(CurrentSkin().skin.pictureLength, 0u);
    EXPECT_EQ(CurrentSkin().skin.pictureMode, 0);
    EXPECT_EQ(CurrentSkin().skin.size, 148u);

    // First word 200: the picture starts at 200.
    auto jpeg = SmallJpeg();
    std::vector<uint8_t> newer = rec;
    // With a first word of 200, the bytes from 148 to 199 are 0xAB filler. LoadSkin must skip them
    // and read the JPEG from offset 200, so the picture starts where the first word says rather
    // than right after the 148 known bytes.
    tq::StoreLE32(newer.data(), 200);
    tq::StoreLE32(newer.data() + 140, uint32_t(jpeg.size()));
    newer.resize(200, 0xAB);
    newer.insert(newer.end(), jpeg.begin(), jpeg.end());
    Write(dir + "/new.skn", newer);
    ASSERT_EQ(f.LoadSkin(dir + "/new.skn"), 1);
    EXPECT_TRUE(CurrentSkin().HasPicture());
    EXPECT_EQ(CurrentSkin().jpeg, jpeg);
    EXPECT_EQ(CurrentSkin().picture.size(), QSize(24, 16));

    // Short or missing files leave the skin as it was; out-of-range styles become 0.
    Write(dir + "/short.skn", {148, 0});
    EXPECT_EQ(f.LoadSkin(dir + "/short.skn"), 0);
    EXPECT_EQ(f.LoadSkin(dir + "/none.skn"), 0);
    EXPECT_EQ(CurrentSkin().skin.face, Rgb(1, 2, 3));
    // Out-of-range ring style, digit style and picture mode are each reset to 0 while the load
    // still succeeds. pictureLength 0 means no picture bytes have to follow.
    s.ringStyle = 9, s.digitStyle = -1, s.pictureMode = 7, s.pictureLength = 0;
    EncodeSkinRecord(s, rec.data());
    Write(dir + "/bad.skn", rec);
    ASSERT_EQ(f.LoadSkin(dir + "/bad.skn"), 1);
    EXPECT_EQ(CurrentSkin().skin.ringStyle, 0);
    EXPECT_EQ(CurrentSkin().skin.digitStyle, 0);
    EXPECT_EQ(CurrentSkin().skin.pictureMode, 0);
}

// A JPEG background is written byte for byte after the 148-byte record, with its length in the
// word at 140, so the saved file is exactly 148 plus the JPEG's size.
TEST_F(SkinFixture, PicturesKeepTheirJpegBytes) {
    auto jpeg = SmallJpeg();
    Write(dir + "/bg.JPG", jpeg);  // upper-case extension is JPEG too
    CSkinFile f;
    ASSERT_EQ(f.LoadBackgroundImage(dir + "/bg.JPG"), 1);
    ASSERT_TRUE(f.SaveSkin(dir + "/pic.skn"));
    auto b = Read(dir + "/pic.skn");
    ASSERT_EQ(b.size(), 148 + jpeg.size());
    EXPECT_EQ(tq::LoadLE32(&b[140]), jpeg.size());
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), b.begin() + 148));

    // A bitmap becomes JPEG bytes; ".jpeg" is read as a bitmap file.
    QImage bmp(10, 10, QImage::Format_RGB32);
    bmp.fill(Qt::blue);
    ASSERT_TRUE(bmp.save(QString::fromStdString(dir + "/p.bmp"), "BMP"));
    ASSERT_EQ(f.LoadBackgroundImage(dir + "/p.bmp"), 1);
    ASSERT_TRUE(CurrentSkin().HasPicture());
    // A bitmap is re-encoded, so the stored bytes start with the JPEG start-of-image marker FF D8.
    EXPECT_EQ(CurrentSkin().jpeg[0], 0xFF);
    EXPECT_EQ(CurrentSkin().jpeg[1], 0xD8);
    Write(dir + "/q.jpeg", jpeg);
    // The call returns 1, yet the JPEG bytes are not read as a bitmap, so no picture is left
    // afterwards.
    EXPECT_EQ(f.LoadBackgroundImage(dir + "/q.jpeg"), 1);
    EXPECT_FALSE(CurrentSkin().HasPicture());
    // A name made only of the extension is refused with 0.
    EXPECT_EQ(f.LoadBackgroundImage(dir + "/.jpg"), 0);

    // A damaged JPEG: message 37067, no picture.
    std::vector<uint8_t> broken(jpeg.begin(), jpeg.begin() + 20);
    // Keeps the first 20 real header bytes and pads with filler, so the file starts like a JPEG
    // but cannot be decoded.
    broken.resize(60, 0x11);
    Write(dir + "/bad.jpg", broken);
    EXPECT_EQ(f.LoadBackgroundImage(dir + "/bad.jpg"), 0);
    EXPECT_FALSE(CurrentSkin().HasPicture());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().first, 37067);
}

// A small picture file whose header declares a huge picture is refused before
// memory is taken for it, whether it comes alone or inside a skin file.
TEST_F(SkinFixture, PicturesDeclaringMoreThanADashboardShowsAreRefused) {
    // The same few hundred JPEG bytes with the frame header's size changed.
    auto jpegOfSize = [&](uint16_t w, uint16_t h) {
        // Finds the first baseline start-of-frame marker FF C0. After it come a two-byte length
        // and a one-byte precision, so the big-endian height sits at i+5 and the width at i+7. The
        // i + 8 bound keeps both writes inside the buffer.
        auto b = SmallJpeg();
        for (size_t i = 0; i + 8 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                tq::StoreBE16(&b[i + 5], h);
                tq::StoreBE16(&b[i + 7], w);
                break;
            }
        return b;
    };
    // Builds a bare BMP header with no pixel data: a 14-byte file header, a 40-byte info header
    // and a two-colour palette, with pixel data said to start at 62. Only the declared width and
    // height change between cases.
    auto bmpOfSize = [](int32_t w, int32_t h) {
        std::vector<uint8_t> b(62, 0);
        b[0] = 'B', b[1] = 'M';
        tq::StoreLE32(&b[2], uint32_t(b.size()));
        tq::StoreLE32(&b[10], 62);
        tq::StoreLE32(&b[14], 40);
        tq::StoreLE32(&b[18], uint32_t(w));
        tq::StoreLE32(&b[22], uint32_t(h));
        tq::StoreLE16(&b[26], 1);
        tq::StoreLE16(&b[28], 1);  // one bit a pixel, palette of two
        return b;
    };
    struct Case {
        std::string file;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    // The cases test the limits from both sides. A side of 8193 is refused even at only 16 rows,
    // and 4097 x 4096 is refused. 8192 x 2048, which has the same pixel count as 4096 x 4096, is
    // shown. A negative BMP height, meaning a top-down image, is refused just like the positive
    // one.
    const std::vector<Case> cases = {
        {"side.jpg", jpegOfSize(8193, 16), false},
        {"pixels.jpg", jpegOfSize(4097, 4096), false},
        {"bomb.jpg", jpegOfSize(16384, 16384), false},
        {"edge.jpg", jpegOfSize(8192, 2048), true},  // exactly the limit: shown
        {"bomb.bmp", bmpOfSize(20229, 8295), false},
        {"topdown.bmp", bmpOfSize(20229, -8295), false},
    };
    CSkinFile f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        messages.clear();
        Write(dir + "/" + c.file, c.bytes);
        // Each refusal returns 0, leaves no picture and reports the damaged-picture message, while
        // an accepted file reports nothing.
        EXPECT_EQ(f.LoadBackgroundImage(dir + "/" + c.file), c.accepted ? 1 : 0);
        EXPECT_EQ(CurrentSkin().HasPicture(), c.accepted);
        EXPECT_EQ(messages.empty(), c.accepted);
        if (!c.accepted && !messages.empty()) {
            EXPECT_EQ(messages.back().first, 37067);
        }
    }

    // Inside a skin file: the colours are taken, the picture is not.
    SkinRecord s = DefaultSkin();
    s.face = Rgb(9, 8, 7);
    auto bomb = jpegOfSize(16384, 16384);
    s.pictureLength = uint32_t(bomb.size());
    std::vector<uint8_t> file(kSkinRecordBytes);
    EncodeSkinRecord(s, file.data());
    file.insert(file.end(), bomb.begin(), bomb.end());
    Write(dir + "/bomb.skn", file);
    messages.clear();
    ASSERT_EQ(f.LoadSkin(dir + "/bomb.skn"), 1);
    EXPECT_EQ(CurrentSkin().skin.face, Rgb(9, 8, 7));
    EXPECT_FALSE(CurrentSkin().HasPicture());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, 37067);
}

TEST_F(SkinFixture, OnlyAStoredSkinThatDoesNotReadIsReported) {
    // Points the settings and stored-skin lookups at the temporary directory, so the test neither
    // reads nor writes the user's real state.
    setenv("TRAKMERE_SETTINGS_DIR", dir.c_str(), 1);
    setenv("TRAKMERE_REGISTRY_DIR", (dir + "/store").c_str(), 1);
    // The program loads the stored skin at start, the dashboard then its settings.
    CSkinFile().LoadCurrentSkin(dir, dir);  // a first start: nothing stored yet
    LoadSkinSettings(dir);
    EXPECT_TRUE(messages.empty());
    // Two bytes are too short for a record, so this stored skin fails to read. That is the only
    // case that must produce a message, and exactly one.
    Write(dir + "/Currentskin", {1, 2});
    CurrentSkin() = SkinState();
    CSkinFile().LoadCurrentSkin(dir, dir);
    LoadSkinSettings(dir);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, "need skin again");
    // Unset so later tests in the same process no longer see the redirected directories.
    unsetenv("TRAKMERE_SETTINGS_DIR");
    unsetenv("TRAKMERE_REGISTRY_DIR");
}

TEST(GaugeTrackerTest, CornerHandlesOnly) {
    // A setting of 4 and no setting both give a handle size of 7, while 10 is used as given. The
    // static setting is put back to none at the end so other tests see the default.
    CGaugeTracker::SetHandleSizeSetting(4u);
    EXPECT_EQ(CGaugeTracker::HandleSize(), 7);
    CGaugeTracker::SetHandleSizeSetting(std::nullopt);
    EXPECT_EQ(CGaugeTracker::HandleSize(), 7);
    CGaugeTracker::SetHandleSizeSetting(10u);
    // A tracker from 1 to 99 with handles inside the rectangle. Points 2 and 97 on each axis fall
    // in the 10-pixel corner handles. The middle of the top edge hits the body, because only
    // corners have handles, and a point outside the rectangle hits nothing.
    CGaugeTracker t({1, 1, 99, 99}, CGaugeTracker::kDottedLine | CGaugeTracker::kResizeInside);
    EXPECT_EQ(t.handleSize, 10);
    EXPECT_EQ(t.HitTest(2, 2), CGaugeTracker::kHitTopLeft);
    EXPECT_EQ(t.HitTest(97, 2), CGaugeTracker::kHitTopRight);
    EXPECT_EQ(t.HitTest(97, 97), CGaugeTracker::kHitBottomRight);
    EXPECT_EQ(t.HitTest(2, 97), CGaugeTracker::kHitBottomLeft);
    EXPECT_EQ(t.HitTest(50, 2), CGaugeTracker::kHitMiddle);  // no edge handles
    EXPECT_EQ(t.HitTest(150, 50), CGaugeTracker::kHitNothing);
    CGaugeTracker::SetHandleSizeSetting(std::nullopt);
}

TEST(GaugeTipPlacement, StaysInsideTheClientArea) {
    // An 80 x 16 tip in a 400 x 300 area normally sits at the pointer's x, from 20 to 36 below it.
    // At y 290 the bottom would be 326, past 300, so the tip goes above and ends at y - 1. At x
    // 380 the right edge would be 460, so the tip is moved left to end at 400.
    struct Case { int x, y; GRect expect; } cases[] = {
        {100, 100, {100, 120, 180, 136}},  // below the pointer
        {100, 290, {100, 273, 180, 289}},  // near the bottom: above it
        {380, 100, {320, 120, 400, 136}},  // near the right edge: moved left
        {390, 295, {320, 278, 400, 294}},  // bottom-right corner: above and to the left
    };
    for (const Case& c : cases) EXPECT_EQ(PlaceTip(400, 300, c.x, c.y, 80, 16), c.expect) << c.x << "," << c.y;
}
