/*
 * Finds removable volumes, the camera card among them, the capture folders, and the mount point
 * that holds a path, all from the text of /proc/self/mounts. ParseMountTable turns that text into
 * entries with the kernel's escapes undone. RemovableVolumes and FindCardVolume decide over those
 * entries through two injected look-ups, and the System* functions supply the real look-ups from
 * /sys/block and readdir. A table set by SetMountTableForTests replaces both the system table and
 * the removable check until empty text is set again.
 */
#include "platform/Drives.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include "platform/Trace.h"

namespace drives {

namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// `path` is `folder` or lies below it (whole components).
bool IsAtOrBelow(std::string_view path, std::string_view folder) {
  // The root holds every absolute path. Trailing slashes are dropped from folder first, so
  // "/media/" matches "/media/card".
  if (folder == "/") return StartsWith(path, "/");
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (!StartsWith(path, folder)) return false;
  // The next character must be a separator, so "/media" does not claim "/mediafiles".
  return path.size() == folder.size() || path[folder.size()] == '/';
}

// Guards test_table and test_removable, which SetMountTableForTests writes and the System* readers
// read; a non-empty test_table puts the tests in charge.
std::mutex test_mutex;
std::string test_table;
RemovableCheck test_removable;

std::string ReadWholeFile(const char* path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  // An unreadable or missing file gives an empty string.
  if (!in) return {};
  std::string text;
  char buf[4096];
  while (text.size() < limit && in.read(buf, sizeof buf).gcount() > 0) text.append(buf, static_cast<size_t>(in.gcount()));
  if (text.size() > limit) text.resize(limit);
  return text;
}

// mkdir -p; true when the folder exists afterwards.
bool EnsureFolder(const std::string& folder) {
  std::error_code ec;
  // Errors are ignored here and the stat below decides, so a folder that already existed still
  // counts as success.
  std::filesystem::create_directories(folder, ec);
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string UnescapeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // Three octal digits must follow the backslash; anything shorter is copied as it stands, so
    // "\04" at the end of a field stays three characters.
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
        IsOctal(field[i + 3])) {
      const int v = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // Three octal digits reach 0777 (511), so a value above 0xFF, such as "\400" (256), is not a
      // byte and is kept as text.
      if (v <= 0xFF) {
        out.push_back(static_cast<char>(v));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<MountEntry> ParseMountTable(std::string_view text) {
  std::vector<MountEntry> table;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // A last line without a newline is still parsed.
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    std::string_view fields[3];
    int n = 0;
    size_t pos = 0;
    // Only the first three blank-separated fields are taken (device, mount point, type); the
    // options and counters after them are ignored.
    while (n < 3 && pos < line.size()) {
      while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
      if (pos >= line.size()) break;
      const size_t end = line.find_first_of(" \t", pos);
      fields[n++] = line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
      pos = end == std::string_view::npos ? line.size() : end;
    }
    // Blank lines and lines with too few fields are skipped.
    if (n < 3) continue;
    table.push_back({UnescapeMountField(fields[0]), UnescapeMountField(fields[1]), UnescapeMountField(fields[2])});
  }
  return table;
}

std::string BlockDiskName(std::string_view device) {
  if (!StartsWith(device, "/dev/")) return {};
  std::string_view name = device.substr(5);
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // mmcblk0p1, nvme0n1p2, loop0p1: the partition is a "p" and digits after a name ending in a digit.
  if (StartsWith(name, "mmcblk") || StartsWith(name, "nvme") || StartsWith(name, "loop") || StartsWith(name, "md")) {
    // For "mmcblk0p1", the last 'p' is at 6, name[5] is a digit and "1" is all digits, so the
    // result is "mmcblk0". "loop0" and "md127" have no such 'p' and stay whole.
    const size_t p = name.rfind('p');
    if (p != std::string_view::npos && p > 0 && p + 1 < name.size() && isDigit(name[p - 1]) &&
        std::all_of(name.begin() + static_cast<long>(p) + 1, name.end(), isDigit))
      return std::string(name.substr(0, p));
    return std::string(name);
  }
  // sdb1, vdc2, hda1: trailing digits are the partition; sr0 keeps its number.
  if (StartsWith(name, "sr")) return std::string(name);
  size_t end = name.size();
  while (end > 0 && isDigit(name[end - 1])) --end;
  return end == 0 ? std::string(name) : std::string(name.substr(0, end));
}

std::vector<std::string> RemovableVolumes(const std::vector<MountEntry>& table, const RemovableCheck& removable) {
  // A mount point mounted twice is what the last entry put there.
  std::map<std::string, const MountEntry*> byPoint;
  // Later entries overwrite earlier ones, and the map keeps the points in byte order.
  for (const MountEntry& e : table) byPoint[e.mountPoint] = &e;
  std::vector<std::string> out;
  for (const auto& [point, e] : byPoint) {
    // Entries whose mount point is not absolute are skipped.
    if (point.empty() || point[0] != '/') continue;
    const bool desktopMount = IsAtOrBelow(point, "/media") || IsAtOrBelow(point, "/run/media");
    // /media and /run/media themselves count only when the removable check says so.
    const bool isRoot = point == "/media" || point == "/run/media";
    if ((desktopMount && !isRoot) || (removable && removable(*e))) out.push_back(point);
  }
  return out;
}

bool IsCameraFolderName(std::string_view name) { return name == "EVGS" || name == "EVSW" || name == "NOML"; }

std::optional<std::string> FindCardVolume(const std::vector<MountEntry>& table, const RemovableCheck& removable,
                                          const RootFolders& rootFolders) {
  for (const std::string& volume : RemovableVolumes(table, removable)) {
    // Without a folder look-up, no volume can qualify.
    if (!rootFolders) break;
    // The first camera folder name found at a volume's root returns that volume; later volumes are
    // not looked at.
    for (const std::string& name : rootFolders(volume)) {
      TRACE("lowerDirPath = %s\n", JoinPath(volume, name).c_str());
      if (IsCameraFolderName(name)) return volume;
    }
  }
  return std::nullopt;
}

std::string MountPointOf(const std::vector<MountEntry>& table, std::string_view path) {
  if (path.empty() || path[0] != '/') return {};
  std::string best = "/";
  for (const MountEntry& e : table) {
    if (e.mountPoint.empty() || e.mountPoint[0] != '/') continue;
    // The longest mount point wins, so for "/media/card/DCIM" with "/" and "/media/card" in the
    // table the result is "/media/card"; of two of the same length, the earlier one is kept.
    if (e.mountPoint.size() > best.size() && IsAtOrBelow(path, e.mountPoint)) best = e.mountPoint;
  }
  while (best.size() > 1 && best.back() == '/') best.pop_back();
  return best;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::string SystemMountTable() {
  {
    std::lock_guard<std::mutex> lock(test_mutex);
    if (!test_table.empty()) return test_table;
  }
  // The read is capped at 4 MiB (4 << 20 bytes).
  return ReadWholeFile("/proc/self/mounts", 4u << 20);
}

bool SystemIsRemovable(const MountEntry& entry) {
  {
    std::lock_guard<std::mutex> lock(test_mutex);
    // With a test table set, the disk is never looked at: only the test check answers, and with
    // none set the device counts as not removable.
    if (!test_table.empty()) return test_removable ? test_removable(entry) : false;
  }
  const std::string disk = BlockDiskName(entry.device);
  if (disk.empty()) return false;
  const std::string flag = ReadWholeFile(("/sys/block/" + disk + "/removable").c_str(), 16);
  // Only the first byte of the sysfs flag is looked at, so the trailing newline does not matter.
  return !flag.empty() && flag[0] == '1';
}

std::vector<std::string> SystemRootFolders(const std::string& mountPoint) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(mountPoint.c_str());
  if (!dir) return names;
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = d->d_type == DT_DIR;
    // Some file systems report DT_UNKNOWN, and a link may point to a folder, so stat follows the
    // entry to decide.
    if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
      struct stat st {};
      isDir = ::stat(JoinPath(mountPoint, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (isDir) names.push_back(name);
  }
  ::closedir(dir);
  // Sorted, so FindCardVolume sees root folders in byte order whatever order readdir gives.
  std::sort(names.begin(), names.end());
  return names;
}

void SetMountTableForTests(std::string text, RemovableCheck removable) {
  std::lock_guard<std::mutex> lock(test_mutex);
  test_table = std::move(text);
  test_removable = std::move(removable);
}

std::optional<std::string> FindCardCaptureFolder() {
  const std::vector<MountEntry> table = ParseMountTable(SystemMountTable());
  const std::optional<std::string> volume = FindCardVolume(table, SystemIsRemovable, SystemRootFolders);
  if (!volume) return std::nullopt;
  // The folder on the card is returned without being checked or created.
  return JoinPath(*volume, "PCSW");
}

std::string PicturesCaptureFolder() {
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // Falls back to $HOME/Pictures when Qt reports no Pictures location.
  if (pictures.isEmpty()) pictures = QDir::homePath() + QStringLiteral("/Pictures");
  // encodeName gives the local 8-bit file name bytes, matching the byte paths used everywhere else
  // here.
  const std::string folder = JoinPath(QFile::encodeName(pictures).toStdString(), "PCSW");
  // A failure is only traced; the path is returned either way.
  if (!EnsureFolder(folder)) TRACE_ERR("cannot create %s\n", folder.c_str());
  return folder;
}

std::string SystemMountPointOf(const std::string& path) {
  std::error_code ec;
  // Makes the path absolute and resolves links where its parts exist; on any error the path is
  // used as given, and MountPointOf then returns empty if that path is relative.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  const std::string p = ec ? path : resolved.string();
  return MountPointOf(ParseMountTable(SystemMountTable()), p);
}

}  // namespace drives
