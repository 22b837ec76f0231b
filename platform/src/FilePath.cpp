/*
 * Tells UTF-8 apart from other path bytes and turns paths into displayable UTF-8, reading any
 * non-UTF-8 folder name as Windows-1252. It also checks paths against the byte limits
 * kPathBytesMax and kNameBytesMax, reports a path that is too long through the message sink, and
 * builds temporary names beside a file that stay within the name limit.
 */
#include "platform/FilePath.h"

#include "platform/Cp1252.h"
#include "platform/MessageSink.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tq {

bool IsUtf8(const std::string& bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const uint8_t c = uint8_t(bytes[i]);
        size_t more;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The lead needs `more` bytes after it; n - i <= more means the string ends too soon.
        if (n - i <= more) return false;
        for (size_t k = 1; k <= more; ++k) {
            const uint8_t t = uint8_t(bytes[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Overlong forms, surrogates and code points past Unicode are not UTF-8.
        static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        // kLeast is indexed by the number of continuation bytes: E0 80 80 decodes to 0, which is
        // below 0x800, so it is rejected.
        if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

std::string PathText(const std::string& path) {
    if (IsUtf8(path)) return path;
    // Folder by folder: an older version's file may lie in a folder the
    // file system named in UTF-8.
    std::string text;
    // Looping while at <= size keeps the last part, including an empty one after a trailing slash.
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, end - at);
        text += IsUtf8(part) ? part : Cp1252ToUtf8(part);
        if (end < path.size()) text += '/';
        at = end + 1;
    }
    return text;
}

std::string FileNameOfText(const std::string& cp1252) { return Cp1252ToUtf8(cp1252); }

std::string StoredPath(const std::string& bytes) {
    if (IsUtf8(bytes)) return bytes;
    struct stat st;
    // Non-UTF-8 bytes that name an existing file are kept as they are; otherwise they are read as
    // Windows-1252.
    if (::stat(bytes.c_str(), &st) == 0) return bytes;
    return Cp1252ToUtf8(bytes);
}

bool PathFits(const std::string& path) {
    if (path.size() > kPathBytesMax) return false;
    // Every part between slashes is checked, so "a//b" also checks an empty part.
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (end - at > kNameBytesMax) return false;
        at = end + 1;
    }
    return true;
}

bool PathFitsOrTell(const std::string& path) {
    if (PathFits(path)) return true;
    ShowFileMessage(std::strerror(ENAMETOOLONG), path, MsgButtons::Ok, MsgIcon::Stop);
    return false;
}

} // namespace tq

namespace tq {

std::string SiblingTempPath(const std::string& path, const std::string& suffix) {
    const size_t slash = path.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const size_t nameBytes = path.size() - nameAt;
    // A name that still fits with the suffix simply gets the suffix appended.
    if (nameBytes + suffix.size() <= kNameBytesMax) return path + suffix;
    // FNV-1a over the whole path: the same name always gets the same tag.
    uint32_t h = 2166136261u;
    for (unsigned char c : path) h = (h ^ c) * 16777619u;
    char tag[10];
    std::snprintf(tag, sizeof tag, "~%08x", h);
    // The tag is '~' plus eight hex digits, nine bytes; a 20-byte suffix leaves kNameBytesMax - 29
    // bytes for the name.
    const size_t room = kNameBytesMax - suffix.size() - (sizeof tag - 1);
    size_t keep = std::min(nameBytes, room);
    // A UTF-8 continuation byte never starts the cut-off part.
    while (keep > 0 && (uint8_t(path[nameAt + keep]) & 0xC0) == 0x80) --keep;
    // The folder part is kept whole; only the last name is shortened.
    return path.substr(0, nameAt + keep) + tag + suffix;
}

} // namespace tq
