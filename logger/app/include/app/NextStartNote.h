#pragma once
// Lines kept for the next start about an exit that nobody watched (a
// termination signal): logs saved under names of their own, logs and
// settings that could not be stored. They are kept in a value of the
// settings key; when the key cannot be written (its folder unwritable, a
// full disk) in a file of the same name in the settings folder, so the next
// start still tells them.

#include <string>

namespace tq {

class NextStartNote {
public:
    // `name`: the value's (and the file's) name. Without a settings folder
    // only the key is used.
    NextStartNote(std::string name, std::string settingsFolder);

    // Adds a line (UTF-8); false when it could be kept nowhere.
    bool Add(const std::string& line) const;
    // Every line kept, the key's before the file's, one a line; both are
    // cleared. Empty when none.
    std::string Take() const;

    // A record is kept to this many bytes; later lines are dropped.
    static constexpr size_t kMaxBytes = 8191;

private:
    std::string m_name;
    std::string m_file;
};

} // namespace tq
