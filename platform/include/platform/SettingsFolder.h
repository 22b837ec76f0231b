#pragma once
// Where the programs keep what is their own: log folders, "Device Settings"
// and the settings files (skins, templates, formula libraries, unit
// conversions) in "TQSettings". $TRAKMERE_SETTINGS_DIR overrides the
// settings folder; stored folder settings override the log folders.

#include <string>

namespace tq {

// The folder of the running program, without a trailing slash.
std::string ProgramFolder();

// The folder that holds the programs' own files: a writable folder beside
// the program that already holds any of them (a portable copy), else the
// user's data folder, $XDG_DATA_HOME/quellarczivizididev (else
// ~/.local/share/quellarczivizididev), made when missing. An installed
// program's folder is never written. Empty when no folder can be used.
std::string DataFolder();
std::string DataFolder(const std::string& programFolder);

// The user's data folder as above, whether or not it can be made.
std::string UserDataFolder();

// The settings folder ("TQSettings" in the data folder), created when
// missing; empty when it cannot be created or written.
std::string ResolveSettingsFolder();
std::string ResolveSettingsFolder(const std::string& programFolder);

// Creates a folder and its missing parents; true when it exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode = 0755);

} // namespace tq
