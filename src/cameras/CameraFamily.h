// Recognising the clips of the dash cameras people own (BlackVue, 70mai, Viofo and other Novatek
// cameras, Thinkware, Nextbase, Garmin, Tesla, GoPro) by their file names and folders.
//
// Each family is a small pure matcher: it sees the file name and the names of the two folders
// above it, never the disk. What a name cannot tell (Garmin and GoPro names carry no time) is
// flagged for the caller to take from the file.
#pragma once

#include <string>
#include <string_view>

namespace cameras {

// The kinds of other cameras' clips, as the file list shows them.
constexpr const char* kNormal = "Normal";
constexpr const char* kEvent = "Event";
constexpr const char* kParking = "Parking";
constexpr const char* kManual = "Manual";

// Camera positions.
constexpr const char* kFront = "front";
constexpr const char* kRear = "rear";
constexpr const char* kInterior = "interior";
// Tesla's own names for its cameras.
constexpr const char* kBack = "back";
constexpr const char* kLeftRepeater = "left_repeater";
constexpr const char* kRightRepeater = "right_repeater";
constexpr const char* kLeftPillar = "left_pillar";
constexpr const char* kRightPillar = "right_pillar";

// Where a clip's file sits: its name and the two folders above it ("" where there is none).
struct NameContext {
  std::string_view name;
  std::string_view parent;       // the folder holding the file
  std::string_view grandparent;  // the folder above that
};

// What a family reads from a name.
struct Recognised {
  const char* family = "";
  const char* kind = kNormal;
  const char* position = kFront;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool timeFromContainer = false;  // the name has no time: the container's creation time, else mtime
  // The name column after the time: "<moment>_<camera>" or just "<moment>"; the moment part (with
  // the time) is what the files of one set share.
  std::string momentTag;
  std::string cameraTag;
  // The set's folder is the file's own (0) or the one above it (1: 70mai keeps Front and Back apart).
  int setFolderUp = 0;
  // The channel inside a set: 0 front, 1 rear/back, 2 left repeater, 3 right repeater (Tesla),
  // 2 interior on the dash cameras; -1 a file that belongs to the set but plays alone (pillars).
  int channel = 0;
  bool fourChannel = false;  // Tesla: the set plays as channels 0-3
  bool teslaEventFolder = false;  // a Saved/Sentry event folder, which may hold event.json
};

struct CameraFamily {
  const char* name;
  bool (*match)(const NameContext& where, Recognised* out);
};

// Every family, tried in this order; the first match wins.
const CameraFamily* CameraFamilies(size_t* count);

// The first family whose names this is; false when none.
bool RecogniseCameraName(const NameContext& where, Recognised* out);

// The families.
bool MatchBlackVue(const NameContext& where, Recognised* out);
bool Match70mai(const NameContext& where, Recognised* out);
bool MatchNovatek(const NameContext& where, Recognised* out);
bool MatchThinkware(const NameContext& where, Recognised* out);
bool MatchNextbase(const NameContext& where, Recognised* out);
bool MatchGarmin(const NameContext& where, Recognised* out);
bool MatchTesla(const NameContext& where, Recognised* out);
bool MatchGoPro(const NameContext& where, Recognised* out);

// Shared by the matchers.
namespace name {
// Exactly n ASCII digits at s[pos...]; their value in *out.
bool Digits(std::string_view s, size_t pos, size_t n, int* out);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool ContainsNoCase(std::string_view s, std::string_view part);
char Upper(char c);
// "mp4", "mov", "avi", "ts", "m2ts", "mkv" after the last dot, any case; the stem before it.
bool SplitVideoExtension(std::string_view name, std::string_view* stem);
// A plausible calendar date and clock time (years 1970-2099; a leap second allowed).
bool ValidDateTime(int year, int month, int day, int hour, int minute, int second);
void SetDateTime(Recognised* r, int year, int month, int day, int hour, int minute, int second);
}  // namespace name

}  // namespace cameras
