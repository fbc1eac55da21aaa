#include "FolderScan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "FileManage.h"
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
    if (EqualsNoCase(name, "EVGS") || EqualsNoCase(name, "EVSW") || EqualsNoCase(name, "NOML")) {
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

int ScanCardFolder(CFileManage& catalogue, const std::string& folder) {
  std::vector<std::string> dirs;
  GetDirectoryList(folder, dirs);
  int total = AddMovieFilesToFileList(catalogue, dirs);
  const int own = AddMovieFilesInFolder(catalogue, folder);
  TRACE("%d files added from '%s' dir\n", own, folder.c_str());
  total += own;
  return total;
}
