#pragma once
// The program-wide skin: eleven colours, ring and digit style and an optional
// background picture, kept in ".skn" files and the current skin file
// "Currentskin" in the settings folder. The record's bytes are the start of a
// skin file; a picture follows as the JPEG file's own bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>

namespace tq::dash {

struct SkinRecord {
    uint32_t size;            // 148
    uint32_t version;         // carried through
    uint8_t reserved8[64];    // carried through
    uint32_t face;            // COLORREF 0x00BBGGRR
    uint32_t background;
    uint32_t scale;
    uint32_t needle;
    uint32_t digit;
    uint32_t redline;
    uint32_t inactive;
    uint32_t ring;
    uint32_t spareColour;     // carried through
    uint32_t maxMark;
    uint32_t minMark;
    int32_t ringStyle;        // 0 no ring .. 6 rounded background
    int32_t digitStyle;       // 0 seven-segment, 1 text
    uint32_t digitFontFlags;  // bit 0 bold, bit 1 italic
    uint8_t reserved128[12];  // carried through
    uint32_t pictureLength;   // JPEG bytes appended in a skin file; 0 none
    int32_t pictureMode;      // 0 tile, 1 stretch
};
static_assert(sizeof(SkinRecord) == 148, "SkinRecord is 148 bytes");

constexpr uint32_t kSkinRecordBytes = 148;
constexpr int kRingDivisor = 22;  // the ring is 1/22 of the face size wide

constexpr uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16); }
inline QColor ToQColor(uint32_t colorref) {
    return QColor(int(colorref & 0xff), int((colorref >> 8) & 0xff), int((colorref >> 16) & 0xff));
}

SkinRecord DefaultSkin();
void EncodeSkinRecord(const SkinRecord& s, uint8_t* out);  // 148 bytes
// Copies min(n, 148) bytes over a zeroed record.
SkinRecord DecodeSkinRecord(const uint8_t* in, size_t n);
// Fields a program acts on are kept in their ranges (else 0).
void ValidateSkin(SkinRecord& s);

// The current skin and its background picture (program-wide).
struct SkinState {
    SkinRecord skin = DefaultSkin();
    QImage picture;                 // null: no picture
    std::vector<uint8_t> jpeg;      // the picture as JPEG bytes, what skin files store
    std::string settingsFolder;
    std::string skinFolder;
    std::string lastSkinName;
    std::string pictureFolder;
    bool skinLoaded = false;
    bool storedSkinUnreadable = false;  // a stored skin exists but did not read
    bool HasPicture() const { return !picture.isNull() && !jpeg.empty(); }
};
SkinState& CurrentSkin();

// Shared pens and brushes made from the current skin; every gauge draws with them.
struct SkinPens {
    QPen scale, redline, needle, inactive, digit;
    QBrush background, face, inactiveBrush, digitBrush;
    int generation = 0;  // counts rebuilds
};
SkinPens& SharedPens();
void RebuildSkinPens();

// Messages the skin code shows (the JPEG error); without a handler they go to
// the program's message sink.
using SkinMessageFn = std::function<void(int id, const std::string& text)>;
void SetSkinMessageHandler(SkinMessageFn fn);

class CSkinFile {
public:
    virtual ~CSkinFile() = default;
    // The settings folder (see ResolveSettingsFolder), else the working folder.
    void FindSettingsFolder(const std::string& programFolder);
    int LoadCurrentSkin(const std::string& programFolder, const std::string& picturesFolder);
    // "Currentskin" in the settings folder; false, with why in errno, when
    // it could not be written (true without a settings folder).
    bool SaveCurrentSkin();
    int LoadSkin(const std::string& path);
    // Written to a temporary file and renamed; false when it could not be written.
    bool SaveSkin(const std::string& path);
    int LoadBackgroundImage(const std::string& path);
    int ReadJpeg(FILE* f);
    int WriteJpeg();
};

void ReleaseBackgroundPattern();

// At the dashboard's start: a skin not loaded at start-up is asked for once
// more (with a notice); still none, the legacy colour values of the settings
// (or old meter) key fill the record. Then the shared pens are made.
void LoadSkinSettings(const std::string& programFolder);

// Paints a panel rectangle: the background colour, or the picture tiled from
// the rectangle's corner or stretched over it.
void DrawPanelBackground(QPainter& p, const QRect& rect);

// The largest picture a dashboard can show. A picture file declaring more is
// refused from its header, before anything is allocated for it: a few hundred
// bytes can declare gigabytes.
constexpr uint32_t kMaxPictureSide = 8192;
constexpr uint64_t kMaxPicturePixels = uint64_t(16) << 20;
bool PictureSizeAllowed(uint64_t width, uint64_t height);

// Decodes JPEG bytes from the file's current position to its end; false on a
// damaged or oversized picture (the message is shown through the handler).
bool DecodeJpegFile(FILE* f, QImage* out);
// Encodes an RGB32 image as JPEG (fast integer DCT, library defaults).
bool EncodeJpeg(const QImage& image, std::vector<uint8_t>* out);

} // namespace tq::dash
