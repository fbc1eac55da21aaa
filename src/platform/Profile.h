// Private-profile (INI) files and the program's folders.
//
// Reading follows the Windows private-profile rules the themes and info.ini were written for:
// section and key names match without regard to ASCII case, the first matching section and key
// win, values are trimmed of blanks (and one pair of enclosing quotes), and at most 259 bytes come
// back. Writing keeps every other line byte for byte and replaces the file atomically (a temporary
// file beside it, renamed). Files are opened without blocking and only regular files are read; a
// file that cannot be read whole (over 16 MiB, or not a regular file) is never rewritten.
#pragma once

#include <string>

constexpr size_t kIniValueMax = 259;

// The per-user profile folder, always ending in '/':
// $XDG_CONFIG_HOME/Ovrano Viewer Z7/ (default ~/.config/Ovrano Viewer Z7/).
std::string GetIniFolder();

// Reads [section] key from file into out; returns out's length. A key is "found" when this is not 0.
// Missing files, folders, keys and unreadable files give 0 and an empty text.
int ReadIniString(const std::string& file, const std::string& section, const std::string& key, std::string& out);

// Sets [section] key=value, adding the key and the section when needed. Has no effect (and says
// nothing) when the file's folder does not exist: writing never creates folders. A section, key or
// value holding a line break (CR, LF) or a NUL, a section holding ']' or a key holding '=' is not
// written (the older value stays): it would add lines of its own. Reading cuts a value at a CR.
void WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);

// Same as WriteIniString, reporting whether the file was written (false too when the file is there
// but could not be read whole: it is left as it is, and the trace says why).
bool WriteIniStringChecked(const std::string& file, const std::string& section, const std::string& key,
                           const std::string& value);

// The folder holding the program's data (GuiConfig/, themes/), ending in '/': the executable's folder
// when it holds GuiConfig/ (the build tree), else the data folder of the installed tree the executable
// sits in (bin/../share/ovrano-viewer/), else the data folder of the configured prefix.
std::string GetProgramFolder();

// Theme folder named in a new profile, relative to the program folder.
constexpr const char* kBundledThemeRelPath = "themes/default/";

// First start: creates the profile folder with an info.ini naming the bundled theme, only when the
// folder does not exist yet. Returns true when it created the folder.
bool EnsureProfileFolder();
