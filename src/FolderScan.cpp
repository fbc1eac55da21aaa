#include "FolderScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "CameraRecord.h"
#include "platform/CardGuard.h"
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

// The card walk: every folder is reached from the opened folder's descriptor one name at a time
// without following links, so a folder swapped for a link between its listing and its reading
// leads nowhere. A link found on the card is resolved the same way, by its text, below the
// opened folder; where it would lead off the card it is not followed.
class CardWalk {
 public:
  explicit CardWalk(CardScan& out) : m_out(out) {}

  bool Start(const std::string& folder) {
    // The opened folder itself may be given through a link: it is the user's choice.
    m_root = cardguard::Fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!m_root || ::fstat(m_root.get(), &st) != 0) return false;
    m_visited.insert({st.st_dev, st.st_ino});
    // Where the card lies, to read absolute link texts by. Only text: nothing is opened by it.
    const std::string real = cardguard::Resolve(folder);
    struct stat again;
    if (!real.empty() && ::stat(real.c_str(), &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino) {
      m_rootKnown = true;
      m_rootParts = Components(real);
      if (folder.front() == '/') {
        std::vector<std::string> given = Components(folder);
        const bool plain = std::none_of(given.begin(), given.end(), [](const std::string& c) { return c == "." || c == ".."; });
        if (plain && given != m_rootParts) m_aliasParts = std::move(given);
      }
    }
    return true;
  }

  struct Entry {
    std::string name;
    bool folder;
    std::string real;  // a folder's place below the opened one, free of links ("a/b")
  };

  // The folder at `real` opened for reading, when it was not read before (by device and inode,
  // so no link or mount leads round). Nothing when it is gone, no longer a folder or unreadable.
  cardguard::Fd Enter(const std::string& real, const std::string& shown) {
    std::vector<std::string> parts = Components(real);
    if (parts.empty()) return {};  // the opened folder, read first
    const std::string name = std::move(parts.back());
    parts.pop_back();
    const int parent = Folder(parts);
    cardguard::Fd opened(parent < 0 ? -1 : ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!opened || ::fstat(opened.get(), &st) != 0) {
      TRACE_ERR("cannot read folder '%s': errno %d\n", shown.c_str(), errno);
      return {};
    }
    if (!m_visited.insert({st.st_dev, st.st_ino}).second) return {};
    return opened;
  }

  // The folder's sub-folders and regular files, sorted by name. Links inside the card are
  // resolved; links that leave it, dangle or loop are dropped. `shown` names it in the trace.
  std::vector<Entry> List(cardguard::Fd folder, const std::string& real, const std::string& shown) {
    return ListOpened(std::move(folder), real, shown);
  }
  std::vector<Entry> ListTop(const std::string& shown) {
    return ListOpened(cardguard::Fd(::openat(m_root.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), {}, shown);
  }

  CardScan& m_out;
  cameras::EventFolderCache m_events;
  // On a card laid out the viewer's own way, its rules decide about every other name: only other
  // cameras' clips join them, not any video at all.
  bool m_anyVideo = true;

 private:
  static constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  static constexpr int kMaxLinks = 40;  // as the kernel: more links in one resolution is a loop
  static constexpr size_t kCachedDepth = 16;

  static std::vector<std::string> Components(std::string_view path) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
      size_t end = path.find('/', pos);
      if (end == std::string_view::npos) end = path.size();
      if (end > pos) parts.emplace_back(path.substr(pos, end - pos));
      pos = end + 1;
    }
    return parts;
  }

  static std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
  }

  std::vector<Entry> ListOpened(cardguard::Fd folder, const std::string& real, const std::string& shown) {
    std::vector<Entry> out;
    if (!folder) {
      TRACE_ERR("cannot read folder '%s'\n", shown.c_str());
      return out;
    }
    ++m_out.folders;
    const std::vector<std::string> here = Components(real);
    // The entries straight from the descriptor: a DIR stream would cost three more calls a folder.
    for (;;) {
      const ssize_t n = ::getdents64(folder.get(), m_entries.data(), m_entries.size() * sizeof m_entries[0]);
      if (n <= 0) {
        if (n < 0) TRACE_ERR("listing '%s' stopped: errno %d\n", shown.c_str(), errno);
        break;
      }
      const char* bytes = reinterpret_cast<const char*>(m_entries.data());
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const dirent64*>(bytes + at);
        at += e->d_reclen;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
          struct stat st;
          if (::fstatat(folder.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
          out.push_back({name, true, real.empty() ? name : real + "/" + name});
        } else if (type == DT_REG) {
          out.push_back({name, false, {}});
        } else if (type == DT_LNK) {
          std::vector<std::string> target;
          const int kind = LinkTarget(here, name, &target);
          if (kind == 0) TRACE("link not followed: '%s/%s'\n", shown.c_str(), name.c_str());
          if (kind) out.push_back({name, kind == 2, kind == 2 ? Join(target) : std::string()});
        }
      }
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
  }

  // A descriptor (O_PATH) of the folder `parts` below the opened one, reached without following a
  // link; -1 when a part is missing, not a folder or a link. Borrowed until the next call. The
  // folders of the last call are kept open: the walk reads siblings one after another.
  int Folder(const std::vector<std::string>& parts) {
    size_t same = 0;
    while (same < parts.size() && same < m_chain.size() && m_chain[same].first == parts[same]) ++same;
    m_chain.erase(m_chain.begin() + long(same), m_chain.end());
    m_deep = cardguard::Fd();
    int at = same ? m_chain.back().second.get() : m_root.get();
    for (size_t i = same; i < parts.size(); ++i) {
      cardguard::Fd next(::openat(at, parts[i].c_str(), kDirFlags));
      if (!next) return -1;
      if (m_chain.size() == i && i < kCachedDepth) {
        m_chain.emplace_back(parts[i], std::move(next));
        at = m_chain.back().second.get();
      } else {
        m_deep = std::move(next);
        at = m_deep.get();
      }
    }
    return at;
  }

  // 0 not to be followed, 1 a regular file, 2 a folder (its place in `target`), both inside the
  // card. The link's text is read and resolved name by name from the opened folder, as the system
  // would resolve it, but never past the card's edge: an absolute text or ".." may climb to the
  // card's own path and come back down it, any other way out is refused. The opened folder itself
  // is not a target (a link to it is a loop).
  int LinkTarget(const std::vector<std::string>& folder, const std::string& name, std::vector<std::string>* target) {
    std::vector<std::string> at = folder;
    size_t above = 0;  // levels above the opened folder, along its own path
    std::deque<std::string> todo{name};
    int links = 0;
    while (!todo.empty()) {
      const std::string part = std::move(todo.front());
      todo.pop_front();
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (!at.empty()) at.pop_back();
        else if (!m_rootKnown) return 0;
        else if (above < m_rootParts.size()) ++above;  // ".." of "/" is "/"
        continue;
      }
      if (above) {
        if (part != m_rootParts[m_rootParts.size() - above]) return 0;  // off the card
        --above;
        continue;
      }
      const int fd = Folder(at);
      struct stat st;
      if (fd < 0 || ::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;  // dangling
      if (S_ISLNK(st.st_mode)) {
        if (++links > kMaxLinks) return 0;
        char text[PATH_MAX];
        const ssize_t n = ::readlinkat(fd, part.c_str(), text, sizeof text);
        if (n <= 0 || size_t(n) >= sizeof text) return 0;
        const std::string_view link(text, size_t(n));
        std::vector<std::string> parts = Components(link);
        if (link.back() == '/') parts.emplace_back();  // "file/" is no file
        if (link.front() == '/') {
          if (!m_rootKnown) return 0;
          at.clear();
          const auto& alias = m_aliasParts;
          if (!alias.empty() && parts.size() >= alias.size() && std::equal(alias.begin(), alias.end(), parts.begin()))
            parts.erase(parts.begin(), parts.begin() + long(alias.size()));  // the card by the path it was opened as
          else
            above = m_rootParts.size();
        }
        todo.insert(todo.begin(), parts.begin(), parts.end());
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        at.push_back(part);
        continue;
      }
      // Anything past a file ("file/x", "file/.") leads nowhere.
      if (!todo.empty() || !S_ISREG(st.st_mode)) return 0;
      return 1;
    }
    if (above || at.empty()) return 0;  // above the card, or the card itself
    *target = std::move(at);
    return 2;
  }

  cardguard::Fd m_root;
  bool m_rootKnown = false;                // m_rootParts holds the card's resolved path
  std::vector<std::string> m_rootParts;    // "/media/u/card": media, u, card
  std::vector<std::string> m_aliasParts;   // the path the card was opened by, when it differs
  std::vector<std::pair<std::string, cardguard::Fd>> m_chain;
  cardguard::Fd m_deep;
  std::set<std::pair<dev_t, ino_t>> m_visited;
  std::vector<uint64_t> m_entries = std::vector<uint64_t>(4096);  // 32 KiB of directory entries, aligned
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

void (*g_folderScanBeforeEnter)(const std::string& folder) = nullptr;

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
  const std::vector<CardWalk::Entry> top = walk.ListTop(folder);

  struct Pending {
    std::string base;  // as the clips' paths will show it
    std::string real;  // where it is below the opened folder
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
    if (!e.folder || !IsCameraFolderName(e.name)) continue;
    cardguard::Fd opened = walk.Enter(e.real, base + e.name);
    if (!opened) continue;
    const std::string dir = base + e.name + "/";
    TRACE("Add dir: '%s'\n", (base + e.name).c_str());
    const std::vector<CardWalk::Entry> entries = walk.List(std::move(opened), e.real, base + e.name);
    int n = 0;
    TakeCameraFolderFiles(walk, dir, entries, &n);
    TRACE("%d files are added from '%s'\n", n, (base + e.name).c_str());
    fromFolders += n;
    ++cameraFolders;
    for (const CardWalk::Entry& sub : entries)
      if (sub.folder && !IsSkippedFolder(sub.name)) queue.push_back({dir + sub.name, sub.real, 2});
  }
  TRACE("%d files added from %d dirs\n", fromFolders, cameraFolders);
  int own = 0;
  TakeCameraFolderFiles(walk, base, top, &own);
  TRACE("%d files added from '%s' dir\n", own, folder.c_str());
  out.offered = fromFolders + own;
  for (const CardWalk::Entry& e : top)
    if (e.folder && !IsCameraFolderName(e.name) && !IsSkippedFolder(e.name)) queue.push_back({base + e.name, e.real, 1});

  // The rest of the card, breadth first, to the depth bound.
  while (!queue.empty()) {
    Pending p = std::move(queue.front());
    queue.pop_front();
    if (out.folders >= kScanMaxFolders) {
      out.truncated = true;
      TRACE_ERR("scan stopped after %d folders in '%s'\n", out.folders, folder.c_str());
      break;
    }
    if (g_folderScanBeforeEnter) g_folderScanBeforeEnter(p.base);
    cardguard::Fd opened = walk.Enter(p.real, p.base);
    if (!opened) continue;
    const std::string dir = p.base + "/";
    const std::vector<CardWalk::Entry> entries = walk.List(std::move(opened), p.real, p.base);
    if (IsCameraFolderName(std::string_view(p.base).substr(p.base.find_last_of('/') + 1))) {
      int n = 0;  // a copy of a card inside the card: its camera folders keep their rule
      TakeCameraFolderFiles(walk, dir, entries, &n);
      out.offered += n;
    } else {
      TakeOtherFiles(walk, dir, entries);
    }
    if (p.depth >= kScanMaxDepth) continue;
    for (const CardWalk::Entry& sub : entries)
      if (sub.folder && !IsSkippedFolder(sub.name)) queue.push_back({dir + sub.name, sub.real, p.depth + 1});
  }
  return out;
}

int ScanCardFolder(CFileManage& catalogue, const std::string& folder) {
  CardScan scan = ScanCard(folder);
  catalogue.Reserve(scan.records.size());
  for (RecordingFile& rec : scan.records) catalogue.Add(std::move(rec));
  return scan.offered;
}
