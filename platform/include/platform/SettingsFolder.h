#pragma once
// Where the programs keep their settings files (skins, templates, formula
// libraries): "TQSettings" beside the program when that can be written,
// else $XDG_DATA_HOME/Trakmere3/TQSettings (~/.local/share/...).
// $TRAKMERE_SETTINGS_DIR overrides both.

#include <string>

namespace tq {

// The folder of the running program, without a trailing slash.
std::string ProgramFolder();

// The settings folder, created when missing; empty when no candidate can be
// created or written.
std::string ResolveSettingsFolder();
std::string ResolveSettingsFolder(const std::string& programFolder);

// Creates a folder and its missing parents; true when it exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode = 0755);

} // namespace tq
