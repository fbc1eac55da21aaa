// Clip backup: which files make up the playing clip, the "Backup" folder at the root of the clip's
// file system, and a copy that never destroys an older good copy.
//
// Paths are byte strings (file names need not be UTF-8).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace backup {

// Every distinct file the player was given for the clip's channels (relative names resolved
// against `folder`), the current file first; for a clip of more than one channel also the file
// that the "_F_" / "_R_" rule names (front and rear in the file name), when it applies.
// Existence is not checked here.
std::vector<std::string> FilesToBackUp(const std::string& currentPath, const std::string& folder,
                                       const std::vector<std::string>& channelFiles, int channels);

// The partner by the "_F_" / "_R_" rule, applied to the file name only: every "_F_" becomes
// "_R_", or else every "_R_" becomes "_F_". Empty when the name holds neither.
std::string FrontRearPartner(const std::string& path);

// The part after the last '/' or '\'.
std::string FileNameOf(const std::string& path);

// "<mountPoint>/Backup".
std::string BackupFolderFor(const std::string& mountPoint);

// Creates the folder when missing; false (with errno's text in `error`) when it neither exists as
// a folder nor can be made.
bool EnsureFolder(const std::string& folder, std::string* error);

struct CopyResult {
  enum Status { kCopied, kSourceMissing, kFailed } status = kFailed;
  std::string error;  // what failed, for the trace
};

// Copies `source` to "<folder>/<name of source>": into a temporary file in `folder`, flushed to
// the disk, its size checked against the source's, then renamed over an older copy. On any failure
// the older copy stays as it was and the temporary file is removed. A source that does not exist
// is kSourceMissing and touches nothing.
CopyResult SafeCopy(const std::string& source, const std::string& folder);

// Writes `size` bytes as the file `path` the same way: a temporary file beside it, flushed, its
// size checked, renamed over an older file; on failure the older file stays and no temporary is
// left. False with the reason in `error`.
bool SafeWriteFile(const std::string& path, const char* data, size_t size, std::string* error);

}  // namespace backup
