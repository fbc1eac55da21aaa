/*
 * Works out which clip files to copy and where the copies go, then writes files so that an older
 * copy is only ever replaced by a complete new one. FilesToBackUp resolves the player's paths
 * against the clip folder, drops duplicates and adds the front/rear partner only when the
 * catalogue callback accepts it. BackupFolderFor picks the mount point's or the opened folder's
 * "Backup", and EnsureFolder creates it. SafeCopy and SafeWriteFileAt share Writer, which creates
 * a hidden temporary file, fsyncs it and checks its size, then renames it over the target; on any
 * failure it removes the temporary.
 */
#include "rules/Backup.h"

#include "platform/CardGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace backup {

namespace {

// Removes "." and ".." parts by text alone, without looking at the disk, e.g. "a/./b/../c" gives
// "a/c".
std::string Normal(const std::string& path) {
  if (path.empty()) return path;
  return std::filesystem::path(path).lexically_normal().string();
}

// An absolute file, or any file when no folder is known, is only normalised. Otherwise it is
// joined with exactly one '/', so "clip.mp4" under "/card/DCIM" gives "/card/DCIM/clip.mp4". An
// empty file gives an empty result, which callers skip.
std::string Resolve(const std::string& file, const std::string& folder) {
  if (file.empty()) return {};
  if (file[0] == '/' || folder.empty()) return Normal(file);
  std::string joined = folder;
  if (joined.back() != '/') joined.push_back('/');
  return Normal(joined + file);
}

// The search resumes after the inserted text, so replacement text is never searched again, e.g.
// "a_F_b_F_" becomes "a_R_b_R_".
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

// Builds messages such as "cannot read /x: " followed by strerror's text for err.
std::string ErrnoText(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + std::strerror(err);
}

// Writes all of `n` bytes, retrying after interrupted and short writes.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    // Any error other than EINTR returns with errno still set, so the caller can report it.
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A zero-byte write with bytes still left would loop forever; it is reported as EIO so the
    // caller's message has a cause.
    if (w == 0) {
      errno = EIO;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

// Both separators count, so "C:\clips\a.mp4" gives "a.mp4". A path without a separator comes back
// whole, and a trailing separator gives an empty name.
std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Only the file name is searched, so "_F_" in a folder name neither triggers the rule nor changes.
// "_F_" is checked first, so it wins when both occur.
std::string FrontRearPartner(const std::string& path) {
  const std::string name = FileNameOf(path);
  std::string partner = name;
  if (name.find("_F_") != std::string::npos)
    ReplaceAll(partner, "_F_", "_R_");
  else if (name.find("_R_") != std::string::npos)
    ReplaceAll(partner, "_R_", "_F_");
  else
    return {};
  // Cutting the name's length off the end keeps the folder part and its separator, e.g.
  // "/c/clip_F_01.mp4" gives "/c/clip_R_01.mp4".
  return path.substr(0, path.size() - name.size()) + partner;
}

std::vector<std::string> FilesToBackUp(const std::string& currentPath, const std::string& folder,
                                       const std::vector<std::string>& channelFiles, int channels,
                                       const BelongsToClip& belongs) {
  std::vector<std::string> files;
  // The linear duplicate check keeps the order of first appearance, so the current file stays
  // first. Empty results from Resolve are dropped.
  auto add = [&files](const std::string& p) {
    if (p.empty()) return;
    for (const std::string& f : files)
      if (f == p) return;
    files.push_back(p);
  };
  add(Resolve(currentPath, folder));
  for (const std::string& f : channelFiles) add(Resolve(f, folder));
  // The partner is resolved like the other files and then offered to `belongs`. With a null
  // callback no partner is ever added.
  if (channels > 1 && !currentPath.empty()) {
    const std::string partner = Resolve(FrontRearPartner(currentPath), folder);
    if (!partner.empty() && belongs && belongs(partner)) add(partner);
  }
  return files;
}

std::string BackupFolderFor(const std::string& mountPoint, const std::string& openedFolder, const SharedCheck& shared,
                            std::string* why) {
  // Trailing slashes are dropped, but "/" stays "/", so "/media/card/" and "/media/card" compare
  // the same.
  auto trimmed = [](std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  };
  // A null check means no folder counts as shared.
  auto isShared = [&shared](const std::string& f) { return shared && shared(f); };
  const std::string mount = trimmed(mountPoint);
  // For example, an unshared mount "/media/card" gives "/media/card/Backup". An empty mount, "/"
  // or a shared mount falls through to the opened folder.
  if (!mount.empty() && mount != "/" && !isShared(mount)) return mount + "/Backup";
  // The system disk or a folder everyone writes in: the folder the user opened holds the copies.
  const std::string opened = trimmed(openedFolder);
  // A relative opened folder is refused, just as a missing one or the root is.
  if (opened.empty() || opened == "/" || opened.front() != '/') {
    if (why) *why = "no folder was opened to keep the copies beside";
    return {};
  }
  if (isShared(opened)) {
    if (why) *why = opened + " is writable by everyone; copies are not kept there";
    return {};
  }
  return opened + "/Backup";
}

// Parent folders are created first, and their errors stay in ec. A failure there only shows up
// through OpenRealFolder's errno. The cut > 0 test skips the root as a parent, and a name without
// '/' creates no parents.
bool EnsureFolder(const std::string& folder, std::string* error) {
  std::error_code ec;
  const size_t cut = folder.find_last_of('/');
  if (cut != std::string::npos && cut > 0) std::filesystem::create_directories(folder.substr(0, cut), ec);
  int err = 0;
  if (cardguard::OpenRealFolder(folder, true, &err)) return true;
  if (error) {
    *error = err == ELOOP || err == ENOTDIR ? "not a real folder (a link or a file): " + folder
                                            : ErrnoText("cannot create", folder, err);
  }
  return false;
}

namespace {

// Writes all of `in` (or `data`) to a new exclusive temporary file in `dir` and renames it to
// `name` there once it is complete and on the disk. `expected` is the size the file must have.
struct Writer {
  // A folder descriptor that Writer uses but never closes.
  int dir;
  // A reference, so the Writer must not outlive the caller's string.
  const std::string& folderName;
  // The temporary's name inside dir, filled in by CreateExclusive. Fail and Finish use it to
  // unlink and rename.
  std::string temp;
  cardguard::Fd out;
  std::string error;

  // Only the first 200 bytes of the name go into the temporary's prefix, which keeps the temporary
  // name bounded for long clip names.
  bool Create(const std::string& name) {
    int err = 0;
    // The temporary name starts with a dot and ends in ".part" so it never looks like a clip.
    out = cardguard::CreateExclusive(dir, "." + name.substr(0, 200) + ".", ".part", &temp, &err);
    if (!out) error = ErrnoText("cannot create a file in", folderName, err);
    return static_cast<bool>(out);
  }
  // Drops the output descriptor by replacing out, then unlinks the temporary. The error names the
  // temporary's path.
  bool Fail(const char* what, int err) {
    error = ErrnoText(what, folderName + "/" + temp, err);
    out = cardguard::Fd();
    ::unlinkat(dir, temp.c_str(), 0);
    return false;
  }
  // The order matters. fsync runs before fstat and rename, so the data is on the disk before the
  // name points at it. The size check catches a short write. Mode and times are set on the
  // still-open descriptor, and their failures are ignored.
  bool Finish(const std::string& name, off_t expected, mode_t mode, const struct timespec* times) {
    if (::fsync(out.get()) != 0) return Fail("cannot flush", errno);
    struct stat written {};
    if (::fstat(out.get(), &written) != 0) return Fail("cannot check", errno);
    if (written.st_size != expected) return Fail("size differs:", EIO);
    ::fchmod(out.get(), mode);
    if (times) ::futimens(out.get(), times);
    // The descriptor is released before close so that close's result can be checked. Fail then has
    // nothing left to close a second time.
    const int fd = out.release();
    if (::close(fd) != 0) return Fail("cannot close", errno);
    // renameat within one folder replaces any older file in one step. On failure only the
    // temporary is removed, so the older copy stays.
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
      const int err = errno;
      ::unlinkat(dir, temp.c_str(), 0);
      error = ErrnoText("cannot rename over", folderName + "/" + name, err);
      return false;
    }
    // The rename itself reaches the disk with the folder.
    ::fsync(dir);
    return true;
  }
};

}  // namespace

// Errors from opening the source map as follows: ENOENT gives kSourceMissing; EIO, EACCES and
// ENOMEM give kFailed; anything else gives kRefused. EXDEV gets its own "outside root" message.
CopyResult SafeCopy(const std::string& source, const std::string& folder, const std::string& root) {
  CopyResult result;
  int err = 0;
  const cardguard::Fd in = cardguard::OpenRegularUnder(root, source, &err);
  if (!in) {
    result.status = err == ENOENT ? CopyResult::kSourceMissing
                    : err == EIO || err == EACCES || err == ENOMEM ? CopyResult::kFailed
                                                                    : CopyResult::kRefused;
    result.error = err == EXDEV ? "outside " + root + ", not copied: " + source : ErrnoText("cannot read", source, err);
    return result;
  }
  struct stat st {};
  // Status is still its default, kFailed, on this and every later early return.
  if (::fstat(in.get(), &st) != 0) {
    result.error = ErrnoText("cannot read", source, errno);
    return result;
  }
  // The destination is opened with false rather than true.
  const cardguard::Fd dir = cardguard::OpenRealFolder(folder, false, &err);
  if (!dir) {
    result.error = ErrnoText("not a real folder:", folder, err);
    return result;
  }
  const std::string name = FileNameOf(source);
  Writer w{dir.get(), folder, {}, {}, {}};
  if (!w.Create(name)) {
    result.error = w.error;
    return result;
  }
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  // A 1 MiB chunk kept on the heap.
  constexpr size_t kChunk = 1 << 20;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  off_t copied = 0;
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.get(), kChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      // Fail's message about the temporary is replaced by one that names the source, because the
      // read failed, not the write.
      w.Fail("cannot read", e);
      result.error = ErrnoText("cannot read", source, e);
      return result;
    }
    if (n == 0) break;
    if (!WriteAll(w.out.get(), buffer.get(), static_cast<size_t>(n))) {
      w.Fail("cannot write", errno);
      result.error = w.error;
      return result;
    }
    copied += n;
  }
  // Compared with the size at open, so a source that grew or shrank during the copy is rejected.
  if (copied != st.st_size) {
    w.Fail("size differs from the source:", EIO);
    result.error = w.error;
    return result;
  }
  // Access and modification times are carried over. The mode is cut to the 0777 permission bits.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (!w.Finish(name, copied, st.st_mode & 0777, times)) {
    result.error = w.error;
    return result;
  }
  result.status = CopyResult::kCopied;
  return result;
}

bool SafeWriteFileAt(int folder, const std::string& folderName, const std::string& name, const char* data,
                     size_t size, std::string* error) {
  Writer w{folder, folderName, {}, {}, {}};
  auto fail = [&] {
    if (error) *error = w.error;
    return false;
  };
  if (!w.Create(name)) return fail();
  if (!WriteAll(w.out.get(), data, size)) {
    w.Fail("cannot write", errno);
    return fail();
  }
  // What a new file would get: everyone may read it unless the umask says otherwise.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (!w.Finish(name, static_cast<off_t>(size), 0666 & ~mask, nullptr)) return fail();
  return true;
}

// Splits the path, e.g. "clip.txt" into "." and the name, "/x" into "/" and "x", "/a/b" into "/a"
// and "b". O_DIRECTORY makes a non-folder fail at open.
bool SafeWriteFile(const std::string& path, const char* data, size_t size, std::string* error) {
  const size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  const cardguard::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) {
    if (error) *error = ErrnoText("cannot create a file in", folder, errno);
    return false;
  }
  return SafeWriteFileAt(dir.get(), folder, name, data, size, error);
}

}  // namespace backup
