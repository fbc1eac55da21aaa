/*
 * Parses card file names of one fixed camera form into catalogue fields, and decides which
 * relative paths a folder scan offers. ReadCameraName returns accepted false with every field
 * empty unless sscanf fills all nine conversions. On success it derives the date, the time label
 * and the group key from the parsed numbers and the raw camera characters.
 */
#include "Names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace makecard {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

NameFields ReadCameraName(const std::string& fileName) {
  NameFields n;
  char kind[5] = {}, cam[3] = {};
  int seq = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // %4c and %2c copy exactly that many characters with no terminator, which is why kind and cam
  // are zeroed arrays one byte larger. Text after the camera characters is not checked.
  int got = std::sscanf(fileName.c_str(), "%4c%04d_%04d%02d%02d_%02d%02d%02d_%2c", kind, &seq, &year, &month,
                        &day, &hour, &minute, &second, cam);
  if (got != 9) return n;
  n.accepted = true;
  n.fileName = Lower(fileName);
  n.cameraCode = Lower(std::string(cam, 2));
  n.kind = Upper(std::string(kind, 4));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", year, month, day);
  n.date = buf;
  std::string camText(1, cam[0]);
  // The label keeps the first camera character as read and appends 'r' only for a lower-case
  // second 'r', so "Fr" stays "Fr" and "FR" gives "F".
  if (cam[1] == 'r') camText += 'r';
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d_%04d_%s", hour, minute, second, seq, camText.c_str());
  n.timeLabel = buf;
  // rfind looks for the unconverted first camera character in the lower-cased name. The key drops
  // that character and the one before it. If the character is not found, groupKey stays empty.
  size_t p = n.fileName.rfind(cam[0]);
  if (p != std::string::npos && p >= 1) n.groupKey = n.fileName.substr(0, p - 1);
  return n;
}

bool ScanOffers(const std::string& relativePath) {
  size_t slash = relativePath.find('/');
  if (slash != std::string::npos) {
    std::string folder = Upper(relativePath.substr(0, slash));
    if (relativePath.find('/', slash + 1) != std::string::npos) return false;  // deeper than one level
    if (folder != "NOML" && folder != "EVGS" && folder != "EVSW") return false;
  }
  // The extension is the last three characters of the whole path, with no dot required, so
  // "noml/clip.MP4" is offered.
  if (relativePath.size() < 3) return false;
  std::string ext = Lower(relativePath.substr(relativePath.size() - 3));
  return ext == "mp4" || ext == "avi" || ext == "mov";
}

}  // namespace makecard
