#include "Profile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Trace.h"

#ifndef OVRANO_DATA_DIR
#define OVRANO_DATA_DIR "/usr/local/share/ovrano-viewer"
#endif
// Where the data folder lies seen from the installed executable's folder, so that a tree installed
// under another prefix, or staged with DESTDIR, finds its own data and not the configured prefix's.
#ifndef OVRANO_DATA_DIR_FROM_BIN
#define OVRANO_DATA_DIR_FROM_BIN "../share/ovrano-viewer"
#endif

namespace {

// Profiles are small; a larger file is not one of ours and is read only this far.
constexpr size_t kMaxIniBytes = 16u << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

enum class ReadResult { kWhole, kCut, kFailed };

// Reads at most kMaxIniBytes. Opened without blocking and taken only when it is a regular file: a
// FIFO or a device named like a profile must neither hang the start nor be read. kCut: the file
// holds more than was read.
ReadResult ReadFile(const std::string& path, std::string& data) {
  data.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return ReadResult::kFailed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode))
      TRACE_ERR("%s is not a regular file: not read\n", path.c_str());
    ::close(fd);
    return ReadResult::kFailed;
  }
  char buf[65536];
  ReadResult result = ReadResult::kWhole;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = ReadResult::kFailed;
      break;
    }
    if (n == 0) break;
    const size_t room = kMaxIniBytes - data.size();
    data.append(buf, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
    if (static_cast<size_t>(n) > room) {
      result = ReadResult::kCut;
      break;
    }
    if (data.size() == kMaxIniBytes) {
      // Exactly at the cap: whole only when nothing follows.
      char one;
      ssize_t more;
      do more = ::read(fd, &one, 1);
      while (more < 0 && errno == EINTR);
      result = more == 0 ? ReadResult::kWhole : more > 0 ? ReadResult::kCut : ReadResult::kFailed;
      break;
    }
  }
  ::close(fd);
  return result;
}

// For reading values: the first kMaxIniBytes of a larger file still count.
bool ReadUpToCap(const std::string& path, std::string& data) { return ReadFile(path, data) != ReadResult::kFailed; }

// One line of a file: its text without the terminator, and where the next line starts.
struct Line {
  std::string_view text;  // without "\n" (a trailing '\r' is left for Trim)
  size_t begin = 0;
  size_t end = 0;  // one past the terminator
};

template <typename Fn>
void ForEachLine(std::string_view data, Fn&& fn) {
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    size_t stop = nl == std::string_view::npos ? data.size() : nl;
    Line line{data.substr(pos, stop - pos), pos, nl == std::string_view::npos ? data.size() : nl + 1};
    if (!fn(line)) return;
    pos = line.end;
  }
}

// "[name]" gives name; anything else gives false.
bool SectionName(std::string_view text, std::string_view& name) {
  std::string_view t = Trim(text);
  if (t.empty() || t.front() != '[') return false;
  size_t close = t.find(']');
  name = Trim(close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1));
  return true;
}

bool KeyOf(std::string_view text, std::string_view& key, std::string_view& value) {
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(text.substr(0, eq));
  value = Trim(text.substr(eq + 1));
  return !key.empty();
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderOf(const std::string& file) {
  size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

bool WriteAtomically(const std::string& path, const std::string& data) {
  std::string tmp = path + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  // Created exclusively beside the profile, so that the rename stays on its file system.
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  mode_t mode = 0644;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  ::fchmod(fd, mode);
  size_t off = 0;
  bool ok = true;
  while (off < data.size()) {
    ssize_t w = ::write(fd, data.data() + off, data.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    off += static_cast<size_t>(w);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(name.data());
  return ok;
}

}  // namespace

std::string GetIniFolder() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  if (base.back() != '/') base += '/';
  return base + "Ovrano Viewer Z7/";
}

int ReadIniString(const std::string& file, const std::string& section, const std::string& key, std::string& out) {
  out.clear();
  std::string data;
  if (!ReadUpToCap(file, data)) return 0;
  bool inSection = false, seenSection = false;
  ForEachLine(data, [&](const Line& line) {
    std::string_view name;
    if (SectionName(line.text, name)) {
      if (inSection) return false;  // only the first matching section counts
      inSection = !seenSection && EqualsNoCase(name, section);
      seenSection = seenSection || inSection;
      return true;
    }
    std::string_view k, v;
    if (!inSection || !KeyOf(line.text, k, v) || !EqualsNoCase(k, key)) return true;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    // A value ends at a NUL or a carriage return inside the line: neither belongs in a value.
    size_t cut = v.find_first_of(std::string_view("\r\0", 2));
    if (cut != std::string_view::npos) v = Trim(v.substr(0, cut));
    out.assign(v.substr(0, kIniValueMax));
    return false;
  });
  return static_cast<int>(out.size());
}

bool WriteIniStringChecked(const std::string& file, const std::string& section, const std::string& key,
                           const std::string& value) {
  if (section.empty() || key.empty() || !FolderExists(FolderOf(file))) return false;
  // A line break would start lines of its own (a folder named "x\n[Map]\nKey=..." adds a section);
  // such a text is not written at all, and the older value stays.
  auto breaksLines = [](std::string_view t) { return t.find_first_of(std::string_view("\r\n\0", 3)) != t.npos; };
  if (breaksLines(section) || breaksLines(key) || breaksLines(value) || section.find(']') != std::string::npos ||
      key.find('=') != std::string::npos) {
    TRACE_ERR("not written to %s: a line break or separator in [%s] %s\n", file.c_str(), section.c_str(), key.c_str());
    return false;
  }
  std::string data;
  struct stat st;
  if (::stat(file.c_str(), &st) == 0) {
    // Never write back less than is there: a profile read in part, or not read at all, stays as it is.
    switch (ReadFile(file, data)) {
      case ReadResult::kWhole: break;
      case ReadResult::kCut:
        TRACE_ERR("not written to %s: it is larger than %zu MiB and was read only in part\n", file.c_str(),
                  kMaxIniBytes >> 20);
        return false;
      case ReadResult::kFailed:
        TRACE_ERR("not written to %s: it cannot be read whole (%s)\n", file.c_str(),
                  S_ISREG(st.st_mode) ? "unreadable" : "not a regular file");
        return false;
    }
  }
  const char* eol = data.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::string entry = key + "=" + value;

  bool inSection = false, done = false;
  size_t sectionEnd = std::string::npos;  // just past the section's last non-blank line
  ForEachLine(data, [&](const Line& line) {
    std::string_view name;
    if (SectionName(line.text, name)) {
      if (inSection) return false;
      inSection = sectionEnd == std::string::npos && EqualsNoCase(name, section);
      if (inSection) sectionEnd = line.end;
      return true;
    }
    if (!inSection) return true;
    std::string_view k, v;
    if (KeyOf(line.text, k, v) && EqualsNoCase(k, key)) {
      bool cr = !line.text.empty() && line.text.back() == '\r';
      data.replace(line.begin, line.text.size(), cr ? entry + "\r" : entry);
      done = true;
      return false;
    }
    if (!Trim(line.text).empty()) sectionEnd = line.end;
    return true;
  });
  if (!done) {
    if (sectionEnd != std::string::npos) {
      std::string insert = entry + eol;
      if (sectionEnd > 0 && data[sectionEnd - 1] != '\n') insert = eol + insert;
      data.insert(sectionEnd, insert);
    } else {
      if (!data.empty() && data.back() != '\n') data += eol;
      data += "[" + section + "]" + eol + entry + eol;
    }
  }
  if (!WriteAtomically(file, data)) {
    TRACE_ERR("cannot write %s\n", file.c_str());
    return false;
  }
  return true;
}

void WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
  WriteIniStringChecked(file, section, key, value);
}

std::string GetProgramFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = '\0';
    std::string dir = FolderOf(buf);
    if (dir.back() != '/') dir += '/';
    if (FolderExists(dir + "GuiConfig")) return dir;
    char real[PATH_MAX];
    const std::string beside = dir + OVRANO_DATA_DIR_FROM_BIN;
    if (::realpath(beside.c_str(), real)) {
      std::string data = real;
      if (data.back() != '/') data += '/';
      if (FolderExists(data + "GuiConfig")) return data;
    }
  }
  std::string installed = OVRANO_DATA_DIR;
  if (installed.back() != '/') installed += '/';
  return installed;
}

bool EnsureProfileFolder() {
  std::string folder = GetIniFolder();
  if (FolderExists(folder)) {
    // A profile whose info.ini was removed by hand starts again as a new one would; any file that
    // is there, even without a theme line, is the user's and stays as it is.
    struct stat st{};
    if (::lstat((folder + "info.ini").c_str(), &st) == 0 || errno != ENOENT) return false;
    WriteIniString(folder + "info.ini", "Theme", "Path", kBundledThemeRelPath);
    TRACE("recreated %sinfo.ini\n", folder.c_str());
    return true;
  }
  // Create the parents too (~/.config may not exist on a new account).
  for (size_t i = 1; i < folder.size(); ++i) {
    if (folder[i] != '/') continue;
    std::string part = folder.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      TRACE_ERR("cannot create %s\n", part.c_str());
      return false;
    }
  }
  WriteIniString(folder + "info.ini", "Theme", "Path", kBundledThemeRelPath);
  TRACE("created profile %s\n", folder.c_str());
  return true;
}
