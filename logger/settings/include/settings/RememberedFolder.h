#pragma once
// A folder the program remembers for its file dialogs: the dialogs that start
// there read it here, the choices that move it write it here, and the exit
// stores what it holds last. One object per folder, owned by the program;
// the windows hold pointers to it. Used on the user-interface thread only.

#include <string>

namespace tq {

class RememberedFolder {
public:
    RememberedFolder() = default;
    explicit RememberedFolder(std::string folder) : m_folder(std::move(folder)) {}
    RememberedFolder(const RememberedFolder&) = delete;
    RememberedFolder& operator=(const RememberedFolder&) = delete;

    // Empty when none is known.
    const std::string& Folder() const { return m_folder; }
    // A chosen folder; an empty one leaves the folder as it is.
    void Set(const std::string& folder) {
        if (!folder.empty()) m_folder = folder;
    }

private:
    std::string m_folder;
};

} // namespace tq
