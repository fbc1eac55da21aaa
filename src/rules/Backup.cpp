#include "rules/Backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace backup {

namespace {

std::string Normal(const std::string& path) {
  if (path.empty()) return path;
  return std::filesystem::path(path).lexically_normal().string();
}

std::string Resolve(const std::string& file, const std::string& folder) {
  if (file.empty()) return {};
  if (file[0] == '/' || folder.empty()) return Normal(file);
  std::string joined = folder;
  if (joined.back() != '/') joined.push_back('/');
  return Normal(joined + file);
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

std::string ErrnoText(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + std::strerror(err);
}

// Writes all of `n` bytes, retrying after interrupted and short writes.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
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

std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FrontRearPartner(const std::string& path) {
  const std::string name = FileNameOf(path);
  std::string partner = name;
  if (name.find("_F_") != std::string::npos)
    ReplaceAll(partner, "_F_", "_R_");
  else if (name.find("_R_") != std::string::npos)
    ReplaceAll(partner, "_R_", "_F_");
  else
    return {};
  return path.substr(0, path.size() - name.size()) + partner;
}

std::vector<std::string> FilesToBackUp(const std::string& currentPath, const std::string& folder,
                                       const std::vector<std::string>& channelFiles, int channels) {
  std::vector<std::string> files;
  auto add = [&files](const std::string& p) {
    if (p.empty()) return;
    for (const std::string& f : files)
      if (f == p) return;
    files.push_back(p);
  };
  add(Resolve(currentPath, folder));
  for (const std::string& f : channelFiles) add(Resolve(f, folder));
  if (channels > 1 && !currentPath.empty()) add(Resolve(FrontRearPartner(currentPath), folder));
  return files;
}

std::string BackupFolderFor(const std::string& mountPoint) {
  if (mountPoint.empty() || mountPoint == "/") return "/Backup";
  std::string root = mountPoint;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root + "/Backup";
}

bool EnsureFolder(const std::string& folder, std::string* error) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    if (error) *error = ErrnoText("not a folder:", folder, ENOTDIR);
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  if (error) *error = "cannot create " + folder + ": " + (ec ? ec.message() : std::string("not a folder"));
  return false;
}

CopyResult SafeCopy(const std::string& source, const std::string& folder) {
  CopyResult result;
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = in < 0 ? errno : (S_ISREG(st.st_mode) ? errno : EISDIR);
    if (in >= 0) ::close(in);
    result.status = err == ENOENT ? CopyResult::kSourceMissing : CopyResult::kFailed;
    result.error = ErrnoText("cannot read", source, err);
    return result;
  }
  const std::string name = FileNameOf(source);
  const std::string target = folder + "/" + name;
  // The temporary name starts with a dot and ends in ".part" so it never looks like a clip.
  std::string temp = folder + "/." + name.substr(0, 200) + ".XXXXXX.part";
  const int out = ::mkstemps(temp.data(), 5);
  if (out < 0) {
    result.error = ErrnoText("cannot create a file in", folder, errno);
    ::close(in);
    return result;
  }
  auto fail = [&](const char* what, const std::string& path, int err) {
    result.status = CopyResult::kFailed;
    result.error = ErrnoText(what, path, err);
    ::close(in);
    if (out >= 0) ::close(out);
    ::unlink(temp.c_str());
    return result;
  };
  ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  constexpr size_t kChunk = 1 << 20;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  off_t copied = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer.get(), kChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot read", source, errno);
    }
    if (n == 0) break;
    if (!WriteAll(out, buffer.get(), static_cast<size_t>(n))) return fail("cannot write", temp, errno);
    copied += n;
  }
  struct stat written {};
  if (::fsync(out) != 0) return fail("cannot flush", temp, errno);
  if (::fstat(out, &written) != 0) return fail("cannot check", temp, errno);
  if (written.st_size != st.st_size || copied != st.st_size) return fail("size differs from the source:", temp, EIO);
  ::fchmod(out, st.st_mode & 0777);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out, times);
  const int closeResult = ::close(out);
  if (closeResult != 0) {
    const int err = errno;
    ::close(in);
    ::unlink(temp.c_str());
    result.error = ErrnoText("cannot close", temp, err);
    return result;
  }
  ::close(in);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    result.error = ErrnoText("cannot rename over", target, err);
    return result;
  }
  // The rename itself reaches the disk with the folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  result.status = CopyResult::kCopied;
  return result;
}

bool SafeWriteFile(const std::string& path, const char* data, size_t size, std::string* error) {
  const size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string temp = folder + "/." + name.substr(0, 200) + ".XXXXXX.part";
  const int out = ::mkstemps(temp.data(), 5);
  auto fail = [&](const char* what, const std::string& p, int err) {
    if (error) *error = ErrnoText(what, p, err);
    return false;
  };
  if (out < 0) return fail("cannot create a file in", folder, errno);
  auto failAndRemove = [&](const char* what, int err) {
    ::close(out);
    ::unlink(temp.c_str());
    return fail(what, temp, err);
  };
  if (!WriteAll(out, data, size)) return failAndRemove("cannot write", errno);
  if (::fsync(out) != 0) return failAndRemove("cannot flush", errno);
  struct stat written {};
  if (::fstat(out, &written) != 0) return failAndRemove("cannot check", errno);
  if (static_cast<size_t>(written.st_size) != size) return failAndRemove("size differs:", EIO);
  // What a new file would get: everyone may read it unless the umask says otherwise.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(out, 0666 & ~mask);
  if (::close(out) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail("cannot close", temp, err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail("cannot rename over", path, err);
  }
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace backup
