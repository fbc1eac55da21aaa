// Clip backup: which files make up the playing clip, the "Backup" folder at the root of the clip's
// file system, and a copy that never destroys an older good copy.
//
// Paths are byte strings (file names need not be UTF-8).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace backup {

// Whether a path is a catalogued file of the playing clip.
using BelongsToClip = std::function<bool(const std::string& path)>;

// Every distinct file the player was given for the clip's channels (relative names resolved
// against `folder`), the current file first; for a clip of more than one channel also the file
// that the "_F_" / "_R_" rule names (front and rear in the file name), when it applies and the
// catalogue has it under the playing clip: a name on the card is no reason to copy a file.
// Existence is not checked here.
std::vector<std::string> FilesToBackUp(const std::string& currentPath, const std::string& folder,
                                       const std::vector<std::string>& channelFiles, int channels,
                                       const BelongsToClip& belongs);

// The partner by the "_F_" / "_R_" rule, applied to the file name only: every "_F_" becomes
// "_R_", or else every "_R_" becomes "_F_". Empty when the name holds neither.
std::string FrontRearPartner(const std::string& path);

// The part after the last '/' or '\'.
std::string FileNameOf(const std::string& path);

// Whether a folder is one shared by everyone (world-writable and sticky, like /tmp).
using SharedCheck = std::function<bool(const std::string& folder)>;

// Where the clip's copies go: "<mountPoint>/Backup" for a card or stick of its own; for a clip on
// the system disk ("/") or on a file system everyone may write in, "<openedFolder>/Backup" beside
// the clip's folders instead. Empty (and the reason in `why`) when the opened folder is itself
// shared by everyone or unknown: the copies would be anyone's to replace.
std::string BackupFolderFor(const std::string& mountPoint, const std::string& openedFolder,
                            const SharedCheck& shared, std::string* why = nullptr);

// Creates the folder when missing (its parents too); false (with errno's text in `error`) when
// it neither exists as a real folder nor can be made. A symbolic link to a folder is refused:
// on a card it could lead anywhere the user may write.
bool EnsureFolder(const std::string& folder, std::string* error);

struct CopyResult {
  enum Status { kCopied, kSourceMissing, kRefused, kFailed } status = kFailed;
  std::string error;  // what failed, for the trace
};

// Copies `source` to "<folder>/<name of source>": into a temporary file in `folder`, flushed to
// the disk, its size checked against the source's, then renamed over an older copy. On any failure
// the older copy stays as it was and the temporary file is removed. A source that does not exist
// is kSourceMissing and touches nothing.
// The source must lie inside `root` (the folder the user opened) once links are resolved and be a
// regular file, reached without following a link: anything else (a link, a named pipe, a device,
// a file in a linked folder off the card) is kRefused and nothing is read or written. `folder`
// must be a real folder, not a link (kFailed otherwise).
CopyResult SafeCopy(const std::string& source, const std::string& folder, const std::string& root);

// Writes `size` bytes as the file `path` the same way: a temporary file beside it, flushed, its
// size checked, renamed over an older file; on failure the older file stays and no temporary is
// left. False with the reason in `error`.
bool SafeWriteFile(const std::string& path, const char* data, size_t size, std::string* error);

// The same into the folder open as `folder` (`folderName` only names it in messages).
bool SafeWriteFileAt(int folder, const std::string& folderName, const std::string& name, const char* data,
                     size_t size, std::string* error);

}  // namespace backup
