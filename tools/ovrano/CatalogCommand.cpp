// ovrano catalog: scans card folders into one catalogue, as the viewer's file list does, and
// prints the records (JSON Lines) or the channel files of one clip.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "FileManage.h"
#include "FolderScan.h"

namespace {

const char kUsage[] =
    "usage: ovrano catalog FOLDER... [--sort date|name]... [--group PATH]\n"
    "\n"
    "Scans each FOLDER as the viewer does (its EVGS, EVSW and NOML sub-folders in any case, then the\n"
    "folder itself, one level deep; files ending in mov, avi or mp4 in any case) into one catalogue.\n"
    "The catalogue starts in descending file-name order. Each --sort is applied in turn, as a click\n"
    "on the list header would: --sort date flips the date order (first newest first, then oldest\n"
    "first, ...), --sort name flips the name order (first ascending, then descending, ...).\n"
    "\n"
    "Output: one JSON object per line and record, in catalogue order, with the keys path, kind,\n"
    "date, timeLabel, fileName, cameraCode, groupKey. With --group PATH instead one object\n"
    "{\"paths\": [...], \"count\": N}: the files played together with the catalogued clip PATH.\n"
    "\n"
    "Strings are UTF-8. A byte that is not part of valid UTF-8 is written as the four characters\n"
    "\\xHH (HH its value in upper-case hex), and a backslash as \\x5C, so every name can be told\n"
    "apart and turned back into its exact bytes.\n";

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the byte there starts none.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c == 0xE0) len = 3, lo = 0xA0;             // no overlong forms
  else if (c >= 0xE1 && c <= 0xEC) len = 3;
  else if (c == 0xED) len = 3, hi = 0x9F;             // no surrogates
  else if (c >= 0xEE && c <= 0xEF) len = 3;
  else if (c == 0xF0) len = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) len = 4;
  else if (c == 0xF4) len = 4, hi = 0x8F;             // nothing above U+10FFFF
  else return 0;
  if (i + len > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < len; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return len;
}

std::string EscapeForJson(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t len = Utf8SequenceLength(s, i);
    if (len == 0 || s[i] == '\\') {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

void PrintLine(const nlohmann::ordered_json& j) {
  const std::string text = j.dump();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

int UsageError(const char* fmt, const char* arg) {
  std::fprintf(stderr, "ovrano catalog: ");
  std::fprintf(stderr, fmt, arg);
  std::fprintf(stderr, "\n%s", kUsage);
  return 2;
}

}  // namespace

int RunCatalogCommand(int argc, char** argv) {
  std::vector<std::string> folders;
  std::vector<char> sorts;  // 'd' date, 'n' name, in the order given
  const char* groupPath = nullptr;
  bool optionsDone = false;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
      folders.emplace_back(arg);
    } else if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--sort") {
      if (i + 1 >= argc) return UsageError("%s needs date or name", "--sort");
      const std::string_view what = argv[++i];
      if (what == "date") sorts.push_back('d');
      else if (what == "name") sorts.push_back('n');
      else return UsageError("unknown sort '%s' (date or name)", argv[i]);
    } else if (arg == "--group") {
      if (i + 1 >= argc) return UsageError("%s needs a path", "--group");
      groupPath = argv[++i];
    } else {
      return UsageError("unknown option '%s'", argv[i]);
    }
  }
  if (folders.empty()) return UsageError("%s", "no folder given");

  CFileManage catalogue;
  catalogue.Init();
  for (const std::string& folder : folders) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
      std::fprintf(stderr, "ovrano catalog: cannot read folder '%s', skipped\n", EscapeForJson(folder).c_str());
    ScanCardFolder(catalogue, folder);
  }

  // The main window's sort state: the date order starts at 0 and the name order at 1, and each
  // request flips its own before sorting (1 descending, 0 ascending).
  int dateToggle = 0, nameToggle = 1;
  for (char s : sorts) {
    int& toggle = s == 'd' ? dateToggle : nameToggle;
    toggle ^= 1;
    if (toggle) catalogue.SortDescending(s == 'd');
    else catalogue.SortAscending(s == 'd');
  }

  if (groupPath) {
    const RecordingFile* rec = catalogue.GetFileDataNode(groupPath);
    if (!rec) {
      std::fprintf(stderr, "ovrano catalog: '%s' is not a catalogued clip\n", EscapeForJson(groupPath).c_str());
      return 1;
    }
    int count = 0;
    const auto files = catalogue.GetGroupFiles(rec->groupKey, rec->fileName, rec->kind, &count);
    nlohmann::ordered_json paths = nlohmann::ordered_json::array();
    for (int i = 0; i < count; ++i) paths.push_back(EscapeForJson(files[i]));
    nlohmann::ordered_json j;
    j["paths"] = std::move(paths);
    j["count"] = count;
    PrintLine(j);
  } else {
    for (const RecordingFile& r : catalogue) {
      nlohmann::ordered_json j;
      j["path"] = EscapeForJson(r.path);
      j["kind"] = EscapeForJson(r.kind);
      j["date"] = EscapeForJson(r.date);
      j["timeLabel"] = EscapeForJson(r.timeLabel);
      j["fileName"] = EscapeForJson(r.fileName);
      j["cameraCode"] = EscapeForJson(r.cameraCode);
      j["groupKey"] = EscapeForJson(r.groupKey);
      PrintLine(j);
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "ovrano catalog: cannot write the output\n");
    return 1;
  }
  return 0;
}
