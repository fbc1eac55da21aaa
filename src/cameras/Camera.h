// The dash cameras people own, one family a unit: what a family's file names and folders say (kind,
// camera, the set of cameras of one moment) and how its files lay out their GPS and G-sensor records
// (with the files beside a clip that hold them). Each family is one file under families/ holding its
// descriptor; Registry.cpp lists every descriptor once. Layouts that several families write (Novatek
// freeGPS, NMEA text, CAMM, GPMF) live under layouts/.
//
// A family's matcher sees the file name and the names of the two folders above it, never the disk.
// What a name cannot tell (Garmin and GoPro names carry no time) is flagged for the caller to take
// from the file. Qt-free.
#pragma once

#include <span>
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

class Mp4File;
struct CameraTrack;

// A reader of one record layout.
struct LayoutReader {
  const char* layout;  // the name `ovrano meta` prints: "novatek-freegps", "blackvue", ...
  // The readers of all families run in this order, cheap looks first (boxes named by the layout,
  // then metadata tracks, then the video's SEI, then scans of the media data); the first that finds
  // records wins.
  int order;
  // True when it recognised its layout and filled `out` (records may still be few). `path` is the
  // clip's, for the files beside it.
  bool (*read)(Mp4File& mp4, const char* path, CameraTrack* out);
  // Also tried on a clip that is no MP4 file (its records are in files beside it).
  bool beyondMp4 = false;
};

// Everything known of one camera family.
struct CameraFamily {
  const char* name;
  // Its file names and folders: kind, camera and set; false when the name is none of its.
  bool (*match)(const NameContext& where, Recognised* out);
  // The layouts only its cameras write (shared layouts are listed by the registry). A reader that
  // takes files from beside a clip (BlackVue's .gps and .3gf) opens them through the card guard.
  std::span<const LayoutReader> readers;
};

// Every family, in the order their names are tried (the first match wins).
std::span<const CameraFamily* const> CameraFamilies();
// The family called `name` ("BlackVue"); nullptr when there is none.
const CameraFamily* FindCameraFamily(std::string_view name);
// Every layout reader, the families' and the shared ones, in their order.
std::span<const LayoutReader* const> LayoutReaders();

// The first family whose names this is; false when none.
bool RecogniseCameraName(const NameContext& where, Recognised* out);

}  // namespace cameras
