/*
 * Keeps a short text note from one program run to the next. Add appends a line to a settings value
 * stored under the note's name. When the joined text would exceed kMaxBytes, or the settings write
 * fails, Add falls back to a file of that name in the settings folder. Take returns the settings
 * text followed by the file text, newline-joined. It empties the setting and removes the file, so
 * a note is delivered once.
 */
#include "app/NextStartNote.h"

#include "platform/FilePath.h"
#include "settings/Settings.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace tq {

namespace {

// A missing or unreadable file yields an empty string; longer text is cut to kMaxBytes.
std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.size() > NextStartNote::kMaxBytes) text.resize(NextStartNote::kMaxBytes);
    return text;
}

// Through a temporary file and a rename: a kill leaves the old lines whole.
bool WriteFileText(const std::string& path, const std::string& text) {
    const std::string temp = SiblingTempPath(path, ".tmp");
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Each step is evaluated before `&& ok`, so fflush, fsync and fclose all run even after an
    // earlier step failed.
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    // errno is saved across remove, so the caller sees the failing step's error.
    const int why = errno;
    std::remove(temp.c_str());
    errno = why;
    return false;
}

// A newline goes only between lines: "" and "a" give "a"; "a" and "b" give "a\nb".
std::string Joined(std::string kept, const std::string& line) {
    if (!kept.empty()) kept += "\n";
    return kept + line;
}

} // namespace

// An empty settingsFolder leaves m_file empty, which turns off the file fallback in Add and Take.
NextStartNote::NextStartNote(std::string name, std::string settingsFolder)
    : m_name(std::move(name)), m_file(settingsFolder.empty() ? std::string() : settingsFolder + "/" + m_name) {}

bool NextStartNote::Add(const std::string& line) const {
    // Reading kMaxBytes + 1 bytes lets an over-full stored value make the joined text too long,
    // which sends the line to the file.
    const std::string inKey = Joined(ReadSettingText(m_name.c_str(), kMaxBytes + 1), line);
    if (inKey.size() <= kMaxBytes && WriteSettingText(m_name.c_str(), inKey)) return true;
    if (m_file.empty()) return false;
    const std::string inFile = Joined(ReadFileText(m_file), line);
    // Over-long file text is not written; Add then returns false and the line is dropped.
    return inFile.size() <= kMaxBytes && WriteFileText(m_file, inFile);
}

std::string NextStartNote::Take() const {
    std::string text = ReadSettingText(m_name.c_str(), kMaxBytes + 1);
    // The setting is cleared only when it held text; the file is removed whether or not it held
    // any.
    if (!text.empty()) WriteSettingText(m_name.c_str(), std::string());
    if (m_file.empty()) return text;
    const std::string inFile = ReadFileText(m_file);
    if (!inFile.empty()) text = Joined(text, inFile);
    std::remove(m_file.c_str());
    return text;
}

} // namespace tq
