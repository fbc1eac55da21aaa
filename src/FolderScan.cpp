#include "FolderScan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "CameraRecord.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;

namespace {

bool EndsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

std::string WithSeparator(const std::string& folder) { return EndsWithSeparator(folder) ? folder : folder + "/"; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool IsCameraFolderName(std::string_view name) {
  return EqualsNoCase(name, "EVGS") || EqualsNoCase(name, "EVSW") || EqualsNoCase(name, "NOML");
}

enum class EntryKind { kDirectory, kFile };

// Names of the entries of one kind in a folder, sorted so that a scan is repeatable whatever
// order the file system lists them in. An unreadable folder or entry is skipped.
std::vector<std::string> ListEntries(const std::string& folder, EntryKind kind) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    TRACE_ERR("cannot read folder '%s': %s\n", folder.c_str(), ec.message().c_str());
    return names;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code typeEc;
    // Links are followed. Only regular files count as files: a FIFO or device named like a clip
    // would block or fail the player, and a dangling link cannot be played.
    const bool match = kind == EntryKind::kDirectory ? it->is_directory(typeEc) : it->is_regular_file(typeEc);
    if (!typeEc && match) names.push_back(it->path().filename().native());
  }
  if (ec) TRACE_ERR("listing '%s' stopped: %s\n", folder.c_str(), ec.message().c_str());
  std::sort(names.begin(), names.end());
  return names;
}

// Folders a camera never records into and a scan has no business in.
bool IsSkippedFolder(std::string_view name) {
  if (name.empty() || name[0] == '.') return true;  // hidden, ".Trash-1000", "." and ".."
  return EqualsNoCase(name, "System Volume Information") || EqualsNoCase(name, "LOST.DIR") ||
         EqualsNoCase(name, "$RECYCLE.BIN") || EqualsNoCase(name, "RECYCLER");
}

// The card walk's state: where the card really is, which folders were read.
class CardWalk {
 public:
  explicit CardWalk(CardScan& out) : m_out(out) {}

  bool Start(const std::string& folder) {
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return false;
    m_root = real;
    std::free(real);
    struct stat st;
    if (::stat(m_root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    m_visited.insert({st.st_dev, st.st_ino});
    return true;
  }

  struct Entry {
    std::string name;
    bool folder;
    bool link;
  };

  // The folder's sub-folders and regular files, sorted by name. Links inside the card are
  // resolved; links that leave it, dangle or loop are dropped.
  std::vector<Entry> List(const std::string& base) {
    std::vector<Entry> out;
    DIR* dir = ::opendir(base.c_str());
    if (!dir) {
      TRACE_ERR("cannot read folder '%s'\n", base.c_str());
      return out;
    }
    ++m_out.folders;
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = e->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (::lstat((base + e->d_name).c_str(), &st) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
      }
      if (type == DT_DIR) out.push_back({std::string(name), true, false});
      else if (type == DT_REG) out.push_back({std::string(name), false, false});
      else if (type == DT_LNK) {
        const int target = LinkTarget(base + e->d_name);
        if (target) out.push_back({std::string(name), target == 2, true});
      }
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
  }

  // True the first time a folder is met (by device and inode, so no link or mount leads round).
  bool Enter(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return m_visited.insert({st.st_dev, st.st_ino}).second;
  }

  CardScan& m_out;
  cameras::EventFolderCache m_events;
  // On a card laid out the viewer's own way, its rules decide about every other name: only other
  // cameras' clips join them, not any video at all.
  bool m_anyVideo = true;

 private:
  // 0 not to be followed, 1 a regular file, 2 a folder, both inside the card.
  int LinkTarget(const std::string& link) {
    char* real = ::realpath(link.c_str(), nullptr);
    if (!real) return 0;  // dangling, or a loop of links
    const std::string target = real;
    std::free(real);
    if (target.size() <= m_root.size() || target.compare(0, m_root.size(), m_root) != 0 ||
        (target[m_root.size()] != '/' && m_root != "/")) {
      TRACE("link leaves the card, not followed: '%s'\n", link.c_str());
      return 0;
    }
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) return 0;
    return S_ISDIR(st.st_mode) ? 2 : S_ISREG(st.st_mode) ? 1 : 0;
  }

  std::string m_root;
  std::set<std::pair<dev_t, ino_t>> m_visited;
};

// A folder whose clips are named the card's way: every mov/avi/mp4 name is offered; the card's
// names first, other cameras' names and other videos after them.
void TakeCameraFolderFiles(CardWalk& walk, const std::string& base, const std::vector<CardWalk::Entry>& entries,
                           int* offered) {
  for (const CardWalk::Entry& e : entries) {
    if (e.folder) continue;
    const std::string path = base + e.name;
    if (IsMovieFileName(path)) {
      ++*offered;
      if (auto rec = MakeRecordingFile(path)) {
        walk.m_out.records.push_back(std::move(*rec));
        continue;
      }
    } else if (!cameras::IsVideoFileName(path)) {
      continue;
    }
    if (auto rec = cameras::MakeOtherRecord(path, &walk.m_events, walk.m_anyVideo))
      walk.m_out.records.push_back(std::move(*rec));
  }
}

// Any other folder: other cameras' clips and other videos, counted as they are recognised.
void TakeOtherFiles(CardWalk& walk, const std::string& base, const std::vector<CardWalk::Entry>& entries) {
  for (const CardWalk::Entry& e : entries) {
    if (e.folder) continue;
    const std::string path = base + e.name;
    if (!cameras::IsVideoFileName(path)) continue;
    if (auto rec = cameras::MakeOtherRecord(path, &walk.m_events, walk.m_anyVideo)) {
      walk.m_out.records.push_back(std::move(*rec));
      ++walk.m_out.offered;
    }
  }
}

}  // namespace

bool IsMovieFileName(std::string_view path) {
  if (path.size() < 3) return false;
  const std::string_view ext = path.substr(path.size() - 3);
  return EqualsNoCase(ext, "mov") || EqualsNoCase(ext, "avi") || EqualsNoCase(ext, "mp4");
}

void GetDirectoryList(const std::string& folder, std::vector<std::string>& dirs) {
  if (folder.empty()) return;
  const std::string base = WithSeparator(folder);
  for (const std::string& name : ListEntries(base, EntryKind::kDirectory)) {
    if (name == "." || name == "..") continue;
    if (IsCameraFolderName(name)) {
      dirs.push_back(base + name);
      TRACE("Add dir: '%s'\n", dirs.back().c_str());
    }
  }
}

int AddMovieFilesInFolder(CFileManage& catalogue, const std::string& folder) {
  if (folder.empty()) return 0;
  const std::string base = WithSeparator(folder);
  int count = 0;
  for (const std::string& name : ListEntries(base, EntryKind::kFile)) {
    const std::string path = base + name;
    if (!IsMovieFileName(path)) continue;
    AddRecordingFile(catalogue, path);
    ++count;
  }
  return count;
}

int AddMovieFilesToFileList(CFileManage& catalogue, const std::vector<std::string>& dirs) {
  int total = 0;
  for (const std::string& dir : dirs) {
    const int n = AddMovieFilesInFolder(catalogue, dir);
    TRACE("%d files are added from '%s'\n", n, dir.c_str());
    total += n;
  }
  TRACE("%d files added from %d dirs\n", total, static_cast<int>(dirs.size()));
  return total;
}

CardScan ScanCard(const std::string& folder) {
  CardScan out;
  if (folder.empty()) return out;
  CardWalk walk(out);
  if (!walk.Start(folder)) {
    TRACE_ERR("cannot read folder '%s'\n", folder.c_str());
    return out;
  }
  const std::string base = WithSeparator(folder);
  const std::vector<CardWalk::Entry> top = walk.List(base);

  struct Pending {
    std::string base;
    int depth;
  };
  std::deque<Pending> queue;

  if (std::any_of(top.begin(), top.end(), [](const CardWalk::Entry& e) {
        return e.folder ? IsCameraFolderName(e.name) : IsMovieFileName(e.name) && MakeRecordingFile(e.name).has_value();
      }))
    walk.m_anyVideo = false;

  // The camera folders first, then the folder itself, as the card's own names have always come.
  int cameraFolders = 0, fromFolders = 0;
  for (const CardWalk::Entry& e : top) {
    if (!e.folder || !IsCameraFolderName(e.name) || !walk.Enter(base + e.name)) continue;
    const std::string dir = base + e.name + "/";
    TRACE("Add dir: '%s'\n", (base + e.name).c_str());
    const std::vector<CardWalk::Entry> entries = walk.List(dir);
    int n = 0;
    TakeCameraFolderFiles(walk, dir, entries, &n);
    TRACE("%d files are added from '%s'\n", n, (base + e.name).c_str());
    fromFolders += n;
    ++cameraFolders;
    for (const CardWalk::Entry& sub : entries)
      if (sub.folder && !IsSkippedFolder(sub.name)) queue.push_back({dir + sub.name, 2});
  }
  TRACE("%d files added from %d dirs\n", fromFolders, cameraFolders);
  int own = 0;
  TakeCameraFolderFiles(walk, base, top, &own);
  TRACE("%d files added from '%s' dir\n", own, folder.c_str());
  out.offered = fromFolders + own;
  for (const CardWalk::Entry& e : top)
    if (e.folder && !IsCameraFolderName(e.name) && !IsSkippedFolder(e.name)) queue.push_back({base + e.name, 1});

  // The rest of the card, breadth first, to the depth bound.
  while (!queue.empty()) {
    Pending p = std::move(queue.front());
    queue.pop_front();
    if (out.folders >= kScanMaxFolders) {
      out.truncated = true;
      TRACE_ERR("scan stopped after %d folders in '%s'\n", out.folders, folder.c_str());
      break;
    }
    if (!walk.Enter(p.base)) continue;
    const std::string dir = p.base + "/";
    const std::vector<CardWalk::Entry> entries = walk.List(dir);
    if (IsCameraFolderName(std::string_view(p.base).substr(p.base.find_last_of('/') + 1))) {
      int n = 0;  // a copy of a card inside the card: its camera folders keep their rule
      TakeCameraFolderFiles(walk, dir, entries, &n);
      out.offered += n;
    } else {
      TakeOtherFiles(walk, dir, entries);
    }
    if (p.depth >= kScanMaxDepth) continue;
    for (const CardWalk::Entry& sub : entries)
      if (sub.folder && !IsSkippedFolder(sub.name)) queue.push_back({dir + sub.name, p.depth + 1});
  }
  return out;
}

int ScanCardFolder(CFileManage& catalogue, const std::string& folder) {
  CardScan scan = ScanCard(folder);
  catalogue.Reserve(scan.records.size());
  for (RecordingFile& rec : scan.records) catalogue.Add(std::move(rec));
  return scan.offered;
}
