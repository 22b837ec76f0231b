#pragma once
// Paths are the file system's own bytes, all the way from where the user
// names a file (a dialog, the command line, a setting, the recent list, a
// drop) to the open call and back into the settings store. Windows-1252 is
// the code of the text inside our files (channel names, units, notes), never
// of a path. The QString forms are in FilePathQt.h.

#include <climits>
#include <cstddef>
#include <string>

namespace tq {

// The longest path the file system takes, in bytes (its closing NUL not
// counted): a path field holds this much, a longer path is refused, never cut.
constexpr size_t kPathBytesMax = PATH_MAX - 1;

bool IsUtf8(const std::string& bytes);

// A path as the user reads it, in UTF-8. The file system's names are UTF-8;
// a name that is not was written by older versions of the programs, which
// kept paths in Windows-1252, and reads as that (folder by folder).
std::string PathText(const std::string& path);

// A file name made of record text (a session's or a channel's name, a
// title): the same characters, as the file system spells them.
std::string FileNameOfText(const std::string& cp1252);

// The file a stored path setting names. Older versions stored the
// Windows-1252 text of the path and created the file under those bytes: a
// value that is not UTF-8 is opened by its bytes while a file or folder of
// that name exists, else by the UTF-8 spelling of its Windows-1252 reading.
std::string StoredPath(const std::string& bytes);

// The longest file name (one path component) the file system takes, in bytes.
constexpr size_t kNameBytesMax = 255;

// True when the whole path and each name in it fit the file system's limits.
bool PathFits(const std::string& path);
// The same; otherwise tells the user, as the system says it, that the name is
// too long (naming the path) and gives false.
bool PathFitsOrTell(const std::string& path);

// A name beside `path` for a file that is written first and renamed over it
// later, or kept beside it: `path` + `suffix` while that fits the name limit. Longer names are
// cut (at a character's start) and given a tag made from the whole name, so
// that a file whose own name fits always has a temporary name that fits and
// two long names that start alike do not share one.
std::string SiblingTempPath(const std::string& path, const std::string& suffix);

} // namespace tq
