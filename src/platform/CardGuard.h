// File operations on a card, or any folder the user opened, that never leave it: a card is written
// by whoever had it last, so a folder or file on it may be a symbolic link to anywhere, a named pipe
// or a device. Everything here reaches a file by walking down from the opened folder one name at a
// time without following links, so a link swapped in between a check and its use leads nowhere.
//
// Also the small pieces of the same kind the program needs elsewhere: a real folder (not a link) to
// write into, a temporary file created exclusively, and a private folder of the user's own.
//
// Paths are byte strings. Errors are errno values.
#pragma once

#include <string>
#include <string_view>

namespace cardguard {

// An owned file descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// The path with every link resolved (realpath); empty when it does not exist.
std::string Resolve(const std::string& path);

// Whether `path` is `root` or lies below it, comparing whole components of the texts as given
// (both absolute and resolved): "/card/NOML" is inside "/card", "/cardx" is not.
bool IsInside(std::string_view path, std::string_view root);

// A file under an opened folder: the folder that holds it, opened by walking down from the root
// without following links, and the file's own name. `error` is 0 when found; EXDEV when the file's
// folder resolves outside the root; ENOENT, ELOOP, ... as the system said.
struct Place {
  Fd folder;
  std::string name;
  int error = 0;
};
Place LocateUnder(const std::string& root, const std::string& path);

// Opens a regular file under the root for reading without following a link (the file itself
// included) and without blocking on a named pipe or a device: those, folders and links are refused
// with EINVAL, ELOOP or EISDIR. On success the descriptor reads normally (blocking).
Fd OpenRegularUnder(const std::string& root, const std::string& path, int* error);

// Opens the file `name` in the folder that holds `file` (a file beside a clip: a BlackVue `.gps`) for
// reading, with the same refusals as OpenRegularUnder: the file itself must be a regular file, not a
// link to one, and `name` a plain name in that folder ("a.gps", never "../x" or "sub/x": EINVAL).
Fd OpenBeside(const std::string& file, const std::string& name, int* error);

// Removes a file under the root: a link goes, never what it points at; a folder is refused (EISDIR).
// Nothing is removed when the file's folder lies outside the root.
bool UnlinkUnder(const std::string& root, const std::string& path, int* error);

// The folder `name` inside the folder `parent` (an open descriptor), created when missing: it must be
// a real folder, not a link to one (ELOOP/ENOTDIR otherwise).
Fd OpenRealFolderAt(int parent, const std::string& name, bool create, int* error);

// The same for a whole path: every component is followed except the last, which must be a real folder.
Fd OpenRealFolder(const std::string& path, bool create, int* error);

// A new file in the folder `folder` named "<prefix>XXXXXX<suffix>" with a fresh random part, created
// exclusively (never an existing file, never through a link) with mode 0600. `name` gets the name.
Fd CreateExclusive(int folder, const std::string& prefix, const std::string& suffix, std::string* name,
                   int* error);

// A folder only this user can enter: created with mode 0700 when missing; refused unless it is a
// real folder owned by this user that nobody else may enter or write in (EPERM then).
bool EnsurePrivateFolder(const std::string& path, int* error);

// Whether an existing folder belongs to this user and no one else may write in it (a runtime folder).
bool IsOwnPrivateFolder(const std::string& path);

// A folder everyone may write in and that is shared that way on purpose (world-writable with the
// sticky bit, like /tmp): a place no program should put the user's files. A card mounted with
// permissive modes is not one: it is the card, not a meeting place.
bool IsSharedWritable(const std::string& path);

}  // namespace cardguard
