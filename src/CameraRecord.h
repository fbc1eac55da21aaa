// Catalogue records for other cameras' clips and for any other video file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "FileManage.h"
#include "cameras/families/TeslaEvent.h"

namespace cameras {

// "mp4", "mov", "avi", "ts", "m2ts", "mkv" after the last dot, any case.
bool IsVideoFileName(std::string_view path);

// Event folders read once per scan.
class EventFolderCache {
 public:
  const std::optional<TeslaEvent>& Get(const std::string& folder);

 private:
  std::unordered_map<std::string, std::optional<TeslaEvent>> m_events;
};

// A clip named by one of the known camera families; nullopt for any other name. Opens the file
// only for what the name cannot tell (Garmin and GoPro times) and a Tesla event folder's
// event.json (through `events` when given).
std::optional<RecordingFile> MakeCameraRecord(const std::string& path, EventFolderCache* events = nullptr);

// Any other video file: listed under its own name with the container's creation time, else the
// file's modification time. nullopt when the file cannot be opened or its first bytes are not a
// video container (a text file named .mp4).
std::optional<RecordingFile> MakeVideoRecord(const std::string& path);

// A camera name, else (with `anyVideo`) any other video; what a dropped or scanned file outside
// the card's own names becomes.
std::optional<RecordingFile> MakeOtherRecord(const std::string& path, EventFolderCache* events = nullptr,
                                             bool anyVideo = true);

}  // namespace cameras
