/*
 * Keeps the process-wide dashboard skin: a fixed-size little-endian record of colours and styles,
 * plus an optional background picture held both as a decoded image and as JPEG bytes. A skin file
 * is the record followed by the JPEG. LoadSkin reads the record's length word, decodes the record
 * zero-padded, validates it and reads the picture at that offset. SaveSkin writes to a temporary
 * file and renames it over the target only after flushing and syncing. LoadSkinSettings ends in
 * RebuildSkinPens, which makes the shared pens and brushes used by DrawPanelBackground and for
 * painting.
 */
#include "dashboard/Skin.h"
#include "platform/FilePath.h"

#include <csetjmp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

#include "settings/Settings.h"
#include "platform/AsciiText.h"
#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "platform/SettingsFolder.h"
#include "platform/StringTable.h"

namespace tq::dash {

namespace {

// When set, skin messages go here instead of to a message box.
SkinMessageFn g_messages;

void Message(int id, const std::string& text = {}) {
    // An empty text means the message is the string with this id.
    const std::string t = text.empty() ? tq::LoadString(id) : text;
    // Id 0 is shown as information; any other id gets a stop icon.
    if (g_messages) g_messages(id, t);
    else tq::ShowMessage(t, tq::MsgButtons::Ok, id ? tq::MsgIcon::Stop : tq::MsgIcon::Information);
}

} // namespace

void SetSkinMessageHandler(SkinMessageFn fn) { g_messages = std::move(fn); }

SkinRecord DefaultSkin() {
    SkinRecord s;
    // Zeroing first leaves every reserved byte and unset field at 0 in the stored record.
    std::memset(&s, 0, sizeof s);
    s.size = kSkinRecordBytes;
    s.version = 1;
    s.face = Rgb(0, 0, 0);
    s.background = Rgb(0, 0, 0);
    s.scale = Rgb(255, 255, 255);
    s.needle = Rgb(255, 0, 0);
    s.digit = Rgb(0, 255, 0);
    s.redline = Rgb(255, 0, 0);
    s.inactive = Rgb(128, 128, 128);
    s.ring = Rgb(0, 0, 0);
    s.spareColour = Rgb(255, 255, 255);
    s.maxMark = Rgb(255, 0, 0);
    s.minMark = Rgb(0, 0, 255);
    return s;
}

// Writes the fields in the file order, little-endian, and copies exactly kSkinRecordBytes into
// out, which must hold that many bytes.
void EncodeSkinRecord(const SkinRecord& s, uint8_t* out) {
    tq::ByteWriter w;
    w.u32le(s.size);
    w.u32le(s.version);
    w.bytes(s.reserved8, sizeof s.reserved8);
    for (uint32_t c : {s.face, s.background, s.scale, s.needle, s.digit, s.redline, s.inactive, s.ring,
                       s.spareColour, s.maxMark, s.minMark})
        w.u32le(c);
    w.i32le(s.ringStyle);
    w.i32le(s.digitStyle);
    w.u32le(s.digitFontFlags);
    w.bytes(s.reserved128, sizeof s.reserved128);
    w.u32le(s.pictureLength);
    w.i32le(s.pictureMode);
    std::memcpy(out, w.buffer().data(), kSkinRecordBytes);
}

SkinRecord DecodeSkinRecord(const uint8_t* in, size_t n) {
    uint8_t full[kSkinRecordBytes] = {};
    // A shorter stored record is zero-padded, so fields it lacks decode as 0; longer input is cut
    // at the record size.
    std::memcpy(full, in, n < kSkinRecordBytes ? n : kSkinRecordBytes);
    tq::ByteReader r(full, sizeof full);
    SkinRecord s;
    s.size = r.u32le();
    s.version = r.u32le();
    r.bytes(s.reserved8, sizeof s.reserved8);
    for (uint32_t* c : {&s.face, &s.background, &s.scale, &s.needle, &s.digit, &s.redline, &s.inactive, &s.ring,
                        &s.spareColour, &s.maxMark, &s.minMark})
        *c = r.u32le();
    s.ringStyle = r.i32le();
    s.digitStyle = r.i32le();
    s.digitFontFlags = r.u32le();
    r.bytes(s.reserved128, sizeof s.reserved128);
    s.pictureLength = r.u32le();
    s.pictureMode = r.i32le();
    return s;
}

void ValidateSkin(SkinRecord& s) {
    // Out-of-range styles fall back to 0: ring styles 0 to 6, digit styles and picture modes 0 or
    // 1.
    if (s.ringStyle < 0 || s.ringStyle > 6) s.ringStyle = 0;
    if (s.digitStyle < 0 || s.digitStyle > 1) s.digitStyle = 0;
    if (s.pictureMode < 0 || s.pictureMode > 1) s.pictureMode = 0;
}

SkinState& CurrentSkin() {
    static SkinState state;
    return state;
}

SkinPens& SharedPens() {
    static SkinPens pens;
    return pens;
}

void RebuildSkinPens() {
    const SkinRecord& s = CurrentSkin().skin;
    SkinPens& p = SharedPens();
    auto pen = [](uint32_t c, qreal w) {
        QPen q(ToQColor(c), w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        return q;
    };
    p.redline = pen(s.redline, 2);
    p.scale = pen(s.scale, 2);
    p.needle = pen(s.needle, 2);
    p.inactive = pen(s.inactive, 2);
    p.digit = pen(s.digit, 1);
    p.digitBrush = QBrush(ToQColor(s.digit));
    p.background = QBrush(ToQColor(s.background));
    p.face = QBrush(ToQColor(s.face));
    p.inactiveBrush = QBrush(ToQColor(s.inactive));
    // The generation count goes up on every rebuild.
    ++p.generation;
}

void ReleaseBackgroundPattern() {
    SkinState& st = CurrentSkin();
    // Both copies of the picture are dropped together, so no JPEG bytes are kept without the
    // image.
    st.picture = QImage();
    st.jpeg.clear();
}

// ------------------------------------------------------------------ JPEG

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
    // The error manager is the first member of JpegError, so the library's error pointer also
    // points to the whole struct and its jump buffer.
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    // Jumps back to the setjmp in the decode or encode function, which destroys the library object
    // and returns 0.
    std::longjmp(err->jump, 1);
}

// Warnings of a damaged picture end in the error exit or are not worth a line on stderr.
void JpegQuietMessage(j_common_ptr) {}

// The size a bitmap file declares in its header; false when the file does not
// start like a bitmap (the image reader then refuses it on its own).
bool BmpDeclaredSize(FILE* f, uint64_t* width, uint64_t* height) {
    uint8_t h[26];
    // The first 26 bytes cover the file header, the info header's size word and the width and
    // height fields.
    if (std::fread(h, 1, sizeof h, f) != sizeof h || h[0] != 'B' || h[1] != 'M') return false;
    // The info header size at offset 14 tells the layout: 12 means the core header, with 16-bit
    // width and height at 18 and 20.
    const uint32_t infoSize = tq::LoadLE32(h + 14);
    if (infoSize == 12) {  // the old core header: 16-bit sizes
        *width = tq::LoadLE16(h + 18);
        *height = tq::LoadLE16(h + 20);
        return true;
    }
    const int64_t w = int32_t(tq::LoadLE32(h + 18));
    // A height of -100 is a 100-row image stored top-down; both sides are given as magnitudes.
    const int64_t ht = int32_t(tq::LoadLE32(h + 22));  // negative: rows stored top-down
    *width = uint64_t(w < 0 ? -w : w);
    *height = uint64_t(ht < 0 ? -ht : ht);
    return true;
}

// Kept free of C++ objects with destructors: longjmp skips them.
int DecodeJpegRows(FILE* f, QImage* image) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.output_message = JpegQuietMessage;
    JSAMPARRAY row = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    // Fast integer decoding, with no smoothing, upsampling refinements or colour quantizing.
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    cinfo.quantize_colors = FALSE;
    cinfo.dither_mode = JDITHER_NONE;
    jpeg_calc_output_dimensions(&cinfo);
    // The size check comes before the image is allocated, so an oversized header allocates
    // nothing.
    if (!PictureSizeAllowed(cinfo.output_width, cinfo.output_height)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    *image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (image->isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_start_decompress(&cinfo);
    const int comps = cinfo.output_components;
    row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                      cinfo.output_width * JDIMENSION(comps), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, row, 1);
        auto* out = reinterpret_cast<uint32_t*>(image->scanLine(y));
        const JSAMPLE* in = row[0];
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x, in += comps) {
            // A one-component (grey) picture copies its single sample into red, green and blue.
            const uint32_t r = in[0], g = comps >= 3 ? in[1] : in[0], b = comps >= 3 ? in[2] : in[0];
            // Packed as opaque 0xffRRGGBB, the layout of Format_RGB32.
            out[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 1;
}

int EncodeJpegRows(const QImage& image, unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return 0;
    }
    jpeg_create_compress(&cinfo);
    // The library allocates the output buffer; the caller frees it with free.
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = JDCT_IFAST;
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 cinfo.image_width * 3, 1);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The source must be Format_RGB32; EncodeJpeg converts it before calling.
        const auto* in = reinterpret_cast<const uint32_t*>(image.constScanLine(int(cinfo.next_scanline)));
        JSAMPLE* out = row[0];
        for (JDIMENSION x = 0; x < cinfo.image_width; ++x) {
            *out++ = JSAMPLE((in[x] >> 16) & 0xff);
            *out++ = JSAMPLE((in[x] >> 8) & 0xff);
            *out++ = JSAMPLE(in[x] & 0xff);
        }
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 1;
}

} // namespace

bool PictureSizeAllowed(uint64_t width, uint64_t height) {
    // Each side and the pixel count must be within limits, so neither a very wide thin picture nor
    // a large square one is accepted.
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

bool DecodeJpegFile(FILE* f, QImage* out) {
    QImage image;
    if (!DecodeJpegRows(f, &image)) {
        Message(kStrUnknownJpegFormat);
        return false;
    }
    *out = image;
    return true;
}

bool EncodeJpeg(const QImage& source, std::vector<uint8_t>* out) {
    if (source.isNull()) return false;
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    int ok = EncodeJpegRows(image, &buffer, &size);
    // The buffer is freed whether or not encoding succeeded, and an empty result counts as
    // failure.
    if (ok && buffer) out->assign(buffer, buffer + size);
    std::free(buffer);
    return ok && size > 0;
}

// ------------------------------------------------------------- skin file

int CSkinFile::ReadJpeg(FILE* f) {
    SkinState& st = CurrentSkin();
    // The JPEG is read from the current position, the offset after the record when it comes from a
    // skin file.
    long start = std::ftell(f);
    if (start < 0) return 0;
    QImage image;
    // The old picture is dropped first, so a failed read leaves no picture.
    st.picture = QImage();
    if (!DecodeJpegFile(f, &image)) return 0;
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(f);
    if (end < start || std::fseek(f, start, SEEK_SET) != 0) return 0;
    // The raw file bytes from the start position to the end of the file are kept as they are, so a
    // save writes the same JPEG without re-encoding.
    std::vector<uint8_t> bytes(size_t(end - start));
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        st.jpeg.clear();
        return 0;
    }
    st.jpeg = std::move(bytes);
    st.picture = image;
    return 1;
}

int CSkinFile::WriteJpeg() {
    SkinState& st = CurrentSkin();
    if (st.picture.isNull()) return 0;
    std::vector<uint8_t> bytes;
    if (!EncodeJpeg(st.picture, &bytes)) return 0;
    st.jpeg = std::move(bytes);
    return 1;
}

int CSkinFile::LoadSkin(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    uint8_t head[4];
    if (std::fread(head, 1, 4, f) != 4) {
        std::fclose(f);
        return 0;
    }
    const uint32_t length = tq::LoadLE32(head);
    // The first word is the stored record's length; at most kSkinRecordBytes of it are read, and
    // the picture starts at that length.
    const size_t n = length < kSkinRecordBytes ? length : kSkinRecordBytes;
    uint8_t bytes[kSkinRecordBytes] = {};
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes, 1, n, f) != n) {
        std::fclose(f);
        return 0;
    }
    SkinRecord s = DecodeSkinRecord(bytes, n);
    ValidateSkin(s);
    ReleaseBackgroundPattern();
    // A picture that fails to read leaves the skin without a picture; the record still loads.
    if (s.pictureLength != 0 && std::fseek(f, long(length), SEEK_SET) == 0) ReadJpeg(f);
    // The size is set to the current record size, so the next save writes the full record.
    s.size = kSkinRecordBytes;
    std::fclose(f);
    CurrentSkin().skin = s;
    return 1;
}

bool CSkinFile::SaveSkin(const std::string& path) {
    SkinState& st = CurrentSkin();
    // The picture length written into the record follows what is held now.
    st.skin.pictureLength = st.HasPicture() ? uint32_t(st.jpeg.size()) : 0;
    st.skin.size = kSkinRecordBytes;
    uint8_t bytes[kSkinRecordBytes];
    EncodeSkinRecord(st.skin, bytes);
    const std::string temp = SiblingTempPath(path, ".tmp");
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    if (ok && st.skin.pictureLength) ok = std::fwrite(st.jpeg.data(), 1, st.jpeg.size(), f) == st.jpeg.size();
    ok = std::fflush(f) == 0 && ok;
    // The data is synced to disk before the rename, so the target is replaced only by a complete
    // file.
    ok = ::fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        // The caller tells why.
        const int why = errno;
        std::remove(temp.c_str());
        // errno is restored after the cleanup so the caller sees the cause of the failure.
        errno = why;
        return false;
    }
    return true;
}

int CSkinFile::LoadBackgroundImage(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    // The path needs an extension after its last slash; a dot only in a folder name does not
    // count.
    if (dot == std::string::npos || dot <= nameStart) return 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    // Only the .jpg extension, in any case, is read as JPEG; every other file is tried as a
    // bitmap.
    if (EqualsNoCase(path.substr(dot), ".jpg")) {
        ReleaseBackgroundPattern();
        int r = ReadJpeg(f);
        std::fclose(f);
        return r;
    }
    uint64_t width = 0, height = 0;
    const bool bitmap = BmpDeclaredSize(f, &width, &height);
    std::fclose(f);
    ReleaseBackgroundPattern();
    // A bitmap header that declares too large a picture is refused before the image reader
    // allocates it.
    if (bitmap && !PictureSizeAllowed(width, height)) {
        Message(37067);
        return 0;
    }
    QImage bmp;
    if (bmp.load(QString::fromLocal8Bit(path.c_str()), "BMP")) {
        CurrentSkin().picture = bmp.convertToFormat(QImage::Format_RGB32);
        // The bitmap is stored as JPEG like any other picture; if encoding fails, the picture is
        // dropped too.
        if (!WriteJpeg()) ReleaseBackgroundPattern();
    }
    return 1;
}

void CSkinFile::FindSettingsFolder(const std::string& programFolder) {
    SkinState& st = CurrentSkin();
    // A folder found is one that exists: it was made if it was missing.
    // Without a usable folder the skin is not stored anywhere: the current
    // folder is nobody's settings folder. The program tells the user.
    st.settingsFolder = st.skinFolder = tq::ResolveSettingsFolder(programFolder);
}

int CSkinFile::LoadCurrentSkin(const std::string& programFolder, const std::string& picturesFolder) {
    SkinState& st = CurrentSkin();
    st.pictureFolder = picturesFolder;
    FindSettingsFolder(programFolder);
    const std::string path = st.skinFolder + "/Currentskin";
    int r = LoadSkin(path);
    // Only a successful load marks the skin as loaded; LoadSkinSettings then skips both the retry
    // and the settings fallback.
    if (r) st.skinLoaded = true;
    // A first start has no stored skin yet; only one that is there but does
    // not read is worth telling the user about.
    struct stat info;
    // Set only when the file exists but did not load.
    st.storedSkinUnreadable = !r && ::stat(path.c_str(), &info) == 0;
    return r;
}

bool CSkinFile::SaveCurrentSkin() {
    SkinState& st = CurrentSkin();
    // Without a settings folder the start has said that nothing is kept.
    return st.settingsFolder.empty() || SaveSkin(st.settingsFolder + "/Currentskin");
}

void LoadSkinSettings(const std::string& programFolder) {
    SkinState& st = CurrentSkin();
    if (!st.skinLoaded) {
        // A skin that was there but did not read is reported before the retry.
        if (st.storedSkinUnreadable) Message(0, "need skin again");
        CSkinFile f;
        f.LoadCurrentSkin(programFolder, st.pictureFolder);
    }
    if (!st.skinLoaded) {
        auto read = [](const char* name, void* field) {
            uint8_t b[4];
            // Each value is four raw bytes copied into the field, taken from the settings store or
            // else from the legacy meter settings; a missing name leaves the field as it was.
            if (tq::ReadSetting(b, 4, name) || tq::ReadLegacyMeterSetting(b, 4, name)) {
                std::memcpy(field, b, 4);
                return true;
            }
            return false;
        };
        SkinRecord& k = st.skin;
        read("DigitStyle", &k.digitStyle);
        read("currentskin.digitTstyle", &k.digitFontFlags);
        read("BezelStyle", &k.ringStyle);
        read("Colormtrbezel", &k.ring);
        read("Colormtrscale", &k.scale);
        read("Colorredline", &k.redline);
        read("Colorneedle", &k.needle);
        read("Colorinactive", &k.inactive);
        read("Colordigit", &k.digit);
        read("Colorbackgnd", &k.background);
        // Without a stored face colour, the face takes the background colour.
        if (!read("Colorface", &k.face)) k.face = k.background;
        ValidateSkin(k);
        ReleaseBackgroundPattern();
    }
    // Pens are rebuilt in every case, so they match whichever skin ended up current.
    RebuildSkinPens();
}

void DrawPanelBackground(QPainter& p, const QRect& rect) {
    const SkinState& st = CurrentSkin();
    if (!st.HasPicture()) {
        p.fillRect(rect, SharedPens().background);
        return;
    }
    const QImage& pic = st.picture;
    // Mode 1 stretches the picture over the rectangle; mode 0 tiles it from the top-left corner.
    if (st.skin.pictureMode == 1) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect, pic);
        p.restore();
        return;
    }
    for (int y = rect.top(); y <= rect.bottom(); y += pic.height())
        for (int x = rect.left(); x <= rect.right(); x += pic.width()) {
            // Edge tiles are clipped: a 100-pixel-wide rect with a 40-pixel picture draws tiles at
            // 0, 40 and 80, the last 20 pixels wide.
            const int w = std::min(pic.width(), rect.right() + 1 - x), h = std::min(pic.height(), rect.bottom() + 1 - y);
            p.drawImage(QPoint(x, y), pic, QRect(0, 0, w, h));
        }
}

} // namespace tq::dash
