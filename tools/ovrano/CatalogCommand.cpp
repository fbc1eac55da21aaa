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
#include "rules/PathText.h"

namespace {

const char kUsage[] =
    "usage: ovrano catalog FOLDER... [--sort date|name]... [--group PATH] [--details]\n"
    "\n"
    "Scans each FOLDER as the viewer does into one catalogue: its EVGS, EVSW and NOML sub-folders in\n"
    "any case, then the folder itself (files ending in mov, avi or mp4 in any case, named the card's\n"
    "way); then, to six folders deep, the clips of BlackVue, 70mai, Viofo/Novatek, Thinkware,\n"
    "Nextbase, Garmin, Tesla and GoPro cameras, and on a card without NOML/EVGS/EVSW any other video\n"
    "(mp4, mov, avi, ts, m2ts, mkv). Hidden and system folders and links leaving FOLDER are skipped.\n"
    "The catalogue starts in descending file-name order. Each --sort is applied in turn, as a click\n"
    "on the list header would: --sort date flips the date order (first newest first, then oldest\n"
    "first, ...), --sort name flips the name order (first ascending, then descending, ...).\n"
    "\n"
    "Output: one JSON object per line and record, in catalogue order, with the keys path, kind,\n"
    "date, timeLabel, fileName, cameraCode, groupKey; other cameras' clips also with family (BlackVue,\n"
    "Tesla, ..., Video), position (front, rear, interior; Tesla back, left_repeater, ...), set (the\n"
    "files played together share it), channel (-1: listed with its set, plays alone) and, when the\n"
    "camera recorded one, eventOffset (seconds into the clip) and eventReason. --details adds family\n"
    "(\"own\"), position and set to the card's own names too. With --group PATH instead one object\n"
    "{\"paths\": [...], \"count\": N}: the files played together with the catalogued clip PATH.\n"
    "\n"
    "Strings are UTF-8. A byte that is not part of valid UTF-8 is written as the four characters\n"
    "\\xHH (HH its value in upper-case hex), and a backslash as \\x5C, so every name can be told\n"
    "apart and turned back into its exact bytes.\n";

// Every catalogue string written to JSON goes through pathtext::EscapeBytes, which gives the \xHH
// form that the usage text describes.
std::string EscapeForJson(std::string_view s) { return pathtext::EscapeBytes(s); }

// The object is dumped on one line and written with fwrite, so a failed write is caught by the
// ferror check before exit.
void PrintLine(const nlohmann::ordered_json& j) {
  const std::string text = j.dump();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

// The camera of a card-named clip, as the player reads its camera characters.
std::string OwnPosition(std::string_view code) {
  // A trailing '.' after one character is ignored, so "r." gives rear and "3" gives "channel 3".
  // Anything else, such as "fr", gives single.
  if (code.size() == 2 && code[1] == '.') code = code.substr(0, 1);
  if (code == "f") return "front";
  if (code == "r") return "rear";
  if (code.size() == 1 && code[0] >= '1' && code[0] <= '4') return std::string("channel ") + code[0];
  return "single";
}

// fmt must contain exactly one %s, which receives arg.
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
  bool details = false;
  bool optionsDone = false;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // After "--", or for an empty argument, a plain "-" or anything not starting with '-', the
    // argument is taken as a folder.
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
    } else if (arg == "--details") {
      details = true;
    } else if (arg == "--group") {
      if (i + 1 >= argc) return UsageError("%s needs a path", "--group");
      groupPath = argv[++i];
    } else {
      return UsageError("unknown option '%s'", argv[i]);
    }
  }
  // Returns 2, like every other usage error.
  if (folders.empty()) return UsageError("%s", "no folder given");

  CFileManage catalogue;
  catalogue.Init();
  for (const std::string& folder : folders) {
    std::error_code ec;
    // A folder that is not a readable directory is reported but is still handed to ScanCardFolder.
    if (!std::filesystem::is_directory(folder, ec))
      std::fprintf(stderr, "ovrano catalog: cannot read folder '%s', skipped\n", EscapeForJson(folder).c_str());
    ScanCardFolder(catalogue, folder);
  }

  // The main window's sort state: the date order starts at 0 and the name order at 1, and each
  // request flips its own before sorting (1 descending, 0 ascending).
  int dateToggle = 0, nameToggle = 1;
  // Two --sort date requests flip to 1 and sort newest first, then flip to 0 and sort oldest
  // first. A single --sort name flips to 0 and sorts ascending.
  for (char s : sorts) {
    int& toggle = s == 'd' ? dateToggle : nameToggle;
    toggle ^= 1;
    if (toggle) catalogue.SortDescending(s == 'd');
    else catalogue.SortAscending(s == 'd');
  }

  if (groupPath) {
    // The path must match a catalogued record as given. An unknown path prints a message and exits
    // with 1.
    const RecordingFile* rec = catalogue.GetFileDataNode(groupPath);
    if (!rec) {
      std::fprintf(stderr, "ovrano catalog: '%s' is not a catalogued clip\n", EscapeForJson(groupPath).c_str());
      return 1;
    }
    int count = 0;
    // Only the first count entries of the returned list are printed.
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
      if (IsOtherCamera(r)) {
        j["family"] = r.family;
        j["position"] = r.position;
        j["set"] = EscapeForJson(r.groupKey);  // holds the kind already
        j["channel"] = r.channel;
        // A negative offset means the camera recorded no event moment, so the key is left out.
        if (r.eventOffset >= 0) j["eventOffset"] = r.eventOffset;
        if (!r.eventReason.empty()) j["eventReason"] = r.eventReason;
      } else if (details) {
        j["family"] = "own";
        j["position"] = OwnPosition(r.cameraCode);
        // A name without a moment stands alone.
        j["set"] = r.groupKey.empty() ? EscapeForJson(r.path) : EscapeForJson(r.groupKey + '|' + r.kind);
      }
      PrintLine(j);
    }
  }
  // fflush pushes out buffered lines, so a write failure is seen here and the command exits with
  // 1.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "ovrano catalog: cannot write the output\n");
    return 1;
  }
  return 0;
}
