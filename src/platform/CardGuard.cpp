/*
 * Keeps file access on a card inside the folder the user opened. LocateUnder resolves the root and
 * the file's folder with realpath and checks that one lies in the other by whole components. It
 * then reopens that folder by walking down from the resolved root one name at a time with
 * O_NOFOLLOW, so the descriptor it hands back was reached without links. OpenRegularUnder and
 * UnlinkUnder then act on the bare name relative to that descriptor. Errors come back as errno
 * values through an optional pointer, next to an empty Fd or false.
 */
#include "platform/CardGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace cardguard {

// The descriptor held so far is closed before the other one is taken over. Self-assignment changes
// nothing.
Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// With O_NOFOLLOW and O_DIRECTORY together, the open fails on a link or on anything that is not a
// folder.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The text before the last '/', "/" for a file at the root, "." without a '/'.
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

// A path ending in '/' gives an empty name, which LocateUnder refuses.
std::string NameOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

Fd Failed(int err, int* error) {
  if (error) *error = err;
  return Fd();
}

}  // namespace

std::string Resolve(const std::string& path) {
  if (path.empty()) return {};
  // Passing a null buffer makes realpath allocate the result, which is freed after it is copied.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

bool IsInside(std::string_view path, std::string_view root) {
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (root.empty() || path.empty() || root.front() != '/' || path.front() != '/') return false;
  // Every absolute path lies under "/".
  if (root == "/") return true;
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  // After the shared prefix, the path must end or go on with '/'. Against "/card", "/cardx" fails
  // on its 'x'.
  return path.size() == root.size() || path[root.size()] == '/';
}

Place LocateUnder(const std::string& root, const std::string& path) {
  Place place;
  place.name = NameOf(path);
  // ".", ".." and an empty name would name a folder, not a file in one.
  if (place.name.empty() || place.name == "." || place.name == "..") {
    place.error = EINVAL;
    return place;
  }
  const std::string realRoot = Resolve(root);
  const std::string realFolder = Resolve(FolderOf(path));
  if (realRoot.empty() || realFolder.empty()) {
    place.error = ENOENT;
    return place;
  }
  if (!IsInside(realFolder, realRoot)) {
    place.error = EXDEV;
    return place;
  }
  // Both texts are free of links now; the walk below makes sure they still are.
  Fd dir(::open(realRoot.c_str(), kDirFlags));
  if (!dir) {
    place.error = errno;
    return place;
  }
  // Root "/media/c" and folder "/media/c/DCIM/100" give pos 9 and then the parts "DCIM" and "100".
  // When the folder is the root itself, the loop does not run.
  size_t pos = realRoot == "/" ? 1 : realRoot.size() + 1;
  while (pos < realFolder.size()) {
    size_t end = realFolder.find('/', pos);
    if (end == std::string::npos) end = realFolder.size();
    const std::string part = realFolder.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    Fd next(::openat(dir.get(), part.c_str(), kDirFlags));
    if (!next) {
      place.error = errno;
      return place;
    }
    // Each step's descriptor is closed as the next one replaces it.
    dir = std::move(next);
  }
  place.folder = std::move(dir);
  return place;
}

namespace {

// The regular file `name` in the open folder `folder`, never through a link, a pipe or a device.
Fd OpenRegularAt(int folder, const std::string& name, int* error) {
  struct stat st {};
  // lstat-like: a link is seen as a link, not as its target.
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Failed(errno, error);
  if (S_ISLNK(st.st_mode)) return Failed(ELOOP, error);
  if (S_ISDIR(st.st_mode)) return Failed(EISDIR, error);
  if (!S_ISREG(st.st_mode)) return Failed(EINVAL, error);
  // Checked again on the open file: the name may have been swapped since.
  Fd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return Failed(errno, error);
  if (::fstat(fd.get(), &st) != 0) return Failed(errno, error);
  if (!S_ISREG(st.st_mode)) return Failed(EINVAL, error);
  // O_NONBLOCK kept a pipe swapped in after the check from stalling the open. It is cleared so
  // that reads of the regular file block as usual.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  if (error) *error = 0;
  return fd;
}

}  // namespace

Fd OpenRegularUnder(const std::string& root, const std::string& path, int* error) {
  Place place = LocateUnder(root, path);
  if (place.error) return Failed(place.error, error);
  return OpenRegularAt(place.folder.get(), place.name, error);
}

Fd OpenBeside(const std::string& file, const std::string& name, int* error) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || file.empty())
    return Failed(EINVAL, error);
  // The clip's own folder is where the clip was found; only the name beside it is guarded here.
  Fd folder(::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return Failed(errno, error);
  return OpenRegularAt(folder.get(), name, error);
}

bool UnlinkUnder(const std::string& root, const std::string& path, int* error) {
  auto fail = [error](int err) {
    if (error) *error = err;
    return false;
  };
  Place place = LocateUnder(root, path);
  if (place.error) return fail(place.error);
  struct stat st {};
  // The entry is checked without following a link, so a link to a folder is unlinked rather than
  // refused.
  if (::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (::unlinkat(place.folder.get(), place.name.c_str(), 0) != 0) return fail(errno);
  if (error) *error = 0;
  return true;
}

Fd OpenRealFolderAt(int parent, const std::string& name, bool create, int* error) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return Failed(EINVAL, error);
  // Mode 0777 is reduced by the umask. An existing entry is fine here, and the open below decides
  // whether it is a real folder.
  if (create && ::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return Failed(errno, error);
  Fd fd(::openat(parent, name.c_str(), kDirFlags));
  if (!fd) {
    // O_NOFOLLOW with O_DIRECTORY says ENOTDIR for a link to a folder: name it as a link.
    int err = errno;
    struct stat st {};
    // ENOTDIR is turned into ELOOP only when the entry really is a link.
    if (err == ENOTDIR && ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      err = ELOOP;
    return Failed(err, error);
  }
  if (error) *error = 0;
  return fd;
}

Fd OpenRealFolder(const std::string& path, bool create, int* error) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  if (trimmed.empty()) return Failed(EINVAL, error);
  // A path of only slashes trims to "/", which has no parent to open it from.
  if (trimmed == "/") {
    Fd fd(::open("/", kDirFlags));
    if (!fd) return Failed(errno, error);
    return fd;
  }
  // The parent path follows links as usual; only the last component is held to O_NOFOLLOW.
  Fd parent(::open(FolderOf(trimmed).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return Failed(errno, error);
  return OpenRealFolderAt(parent.get(), NameOf(trimmed), create, error);
}

Fd CreateExclusive(int folder, const std::string& prefix, const std::string& suffix, std::string* name, int* error) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  // The seed mixes two random_device draws with the process id.
  std::mt19937_64 random(static_cast<uint64_t>(seed()) << 32 ^ seed() ^ static_cast<uint64_t>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = prefix;
    // Six characters from 62 give 62^6, about 5.7e10, names per prefix.
    for (int i = 0; i < 6; ++i) candidate.push_back(kChars[random() % (sizeof kChars - 1)]);
    candidate += suffix;
    // O_EXCL with O_NOFOLLOW fails with EEXIST on any existing name, a dangling link included.
    Fd fd(::openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd) {
      if (name) *name = candidate;
      if (error) *error = 0;
      return fd;
    }
    // Only a name clash is retried. After 100 clashes the result is EEXIST.
    if (errno != EEXIST) return Failed(errno, error);
  }
  return Failed(EEXIST, error);
}

bool EnsurePrivateFolder(const std::string& path, int* error) {
  auto fail = [error](int err) {
    if (error) *error = err;
    return false;
  };
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno);
  int err = 0;
  Fd fd = OpenRealFolder(path, false, &err);
  if (!fd) return fail(err);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  // Any group or other bit refuses the folder: 0750 gives EPERM.
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return fail(EPERM);
  if (error) *error = 0;
  return true;
}

bool IsOwnPrivateFolder(const std::string& path) {
  struct stat st {};
  // stat follows links, and only the write bits are checked, so a folder at 0755 passes here but
  // would fail EnsurePrivateFolder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 022) == 0;
}

bool IsSharedWritable(const std::string& path) {
  struct stat st {};
  // Both bits are needed: a folder at 0777 without the sticky bit is not counted.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWOTH) != 0 &&
         (st.st_mode & S_ISVTX) != 0;
}

}  // namespace cardguard
