// What a folder scan and the catalogue make of a card file name.
#pragma once

#include <string>

namespace makecard {

struct NameFields {
  bool accepted = false;
  std::string kind, date, timeLabel, fileName, cameraCode, groupKey;
};

// The camera name form "%4c%04d_%04d%02d%02d_%02d%02d%02d_%2c", read with the C library's rules.
NameFields ReadCameraName(const std::string& fileName);

// A scan offers a file when it lies in the card folder itself or in a direct sub-folder named
// NOML, EVGS or EVSW (any case), and its path ends in mp4, avi or mov (any case).
bool ScanOffers(const std::string& relativePath);

}  // namespace makecard
