// Thinkware: cont_rec/REC_2024_05_01_10_15_00_F.MP4; the prefix gives the kind (EVT_, PAR_, MAN_).
// Its records: a `text` (or `sbtl`) track, one sample a second, each text (after an optional 2-byte
// length) "gsensori,<n>,<counts per g>,x,y,z;" + an NMEA RMC sentence without its '$' + ";CAR,...".
// Reference: exiftool's QuickTimeStream documentation of Thinkware.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/Bytes.h"
#include "cameras/Names.h"
#include "cameras/families/Families.h"
#include "cameras/layouts/Layouts.h"

namespace cameras {

namespace {

constexpr size_t kMaxSample = ovrano::kMaxCameraSample;

// Only a 25-character stem is accepted, such as REC_2024_05_01_10_15_00_F: a kind prefix, six
// underscore-led date and time fields, then '_' and a camera letter.
bool Match(const NameContext& where, Recognised* out) {
  std::string_view stem;
  if (!name::SplitVideoExtension(where.name, &stem) || stem.size() != 25) return false;
  const std::string_view prefix = stem.substr(0, 3);
  const char* kind;
  if (name::EqualsNoCase(prefix, "REC")) kind = kNormal;
  else if (name::EqualsNoCase(prefix, "EVT")) kind = kEvent;
  else if (name::EqualsNoCase(prefix, "PAR") || name::EqualsNoCase(prefix, "MOT")) kind = kParking;
  else if (name::EqualsNoCase(prefix, "MAN")) kind = kManual;
  else return false;
  int v[6];
  static const size_t kAt[] = {4, 9, 12, 15, 18, 21};
  static const size_t kLen[] = {4, 2, 2, 2, 2, 2};
  // In the example, the underscores at 3, 8, 11, 14, 17 and 20 lead to 2024, 05, 01, 10, 15 and
  // 00.
  for (int i = 0; i < 6; ++i) {
    if (stem[kAt[i] - 1] != '_' || !name::Digits(stem, kAt[i], kLen[i], &v[i])) return false;
  }
  if (stem[23] != '_' || !name::ValidDateTime(v[0], v[1], v[2], v[3], v[4], v[5])) return false;
  switch (name::Upper(stem[24])) {
    case 'F': out->position = kFront; out->channel = 0; break;
    case 'R': out->position = kRear; out->channel = 1; break;
    case 'I': out->position = kInterior; out->channel = 2; break;
    default: return false;
  }
  name::SetDateTime(out, v[0], v[1], v[2], v[3], v[4], v[5]);
  out->kind = kind;
  // Tags are stored upper-case, so rec_ and REC_ clips get the same momentTag.
  out->momentTag = std::string{name::Upper(prefix[0]), name::Upper(prefix[1]), name::Upper(prefix[2])};
  out->cameraTag = std::string(1, name::Upper(stem[24]));
  return true;
}

// Thinkware's accelerometer: "gsensori,<n>,<counts per g>,x,y,z".
void ThinkwareG(const std::string& text, double t, CameraTrack* out) {
  // The fields are n, counts per g, x, y and z, and only the last three are scaled:
  // gsensori,1,256,0,-128,256; gives 0, -0.5 and 1 g.
  const size_t at = text.find("gsensori,");
  if (at == std::string::npos) return;
  const size_t end = text.find(';', at);
  const std::string f = text.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
  long v[5];
  const char* p = f.c_str();
  for (int i = 0; i < 5; ++i) {
    char* next = nullptr;
    v[i] = std::strtol(p, &next, 10);
    // Each of the first four numbers must end at a comma; any failure drops the whole reading.
    if (next == p || (i < 4 && *next != ',')) return;
    p = next + (i < 4 ? 1 : 0);
  }
  // A counts-per-g of zero or less is rejected before it becomes the divisor.
  if (v[1] <= 0) return;
  AddG(out, t, double(v[2]) / double(v[1]), double(v[3]) / double(v[1]), double(v[4]) / double(v[1]));
}

// The RMC sentence inside a sample, with or without its '$'.
bool ThinkwareRmc(const std::string& text, double t, CameraTrack* out) {
  const size_t rmc = text.find("RMC,");
  // The two characters before RMC are taken as the talker, such as GP, so a match at 0 or 1 cannot
  // start a sentence.
  if (rmc == std::string::npos || rmc < 2) return false;
  const size_t begin = rmc >= 3 && text[rmc - 3] == '$' ? rmc - 3 : rmc - 2;
  size_t end = text.find_first_of(";\r\n", begin);
  if (end == std::string::npos) end = text.size();
  std::string sentence = text.substr(begin, end - begin);
  // For example, ;GPRMC,101500,A,... becomes $GPRMC,101500,A,..., cut before the next ';' or line
  // break.
  if (sentence[0] != '$') sentence.insert(0, 1, '$');
  return ParseRmcSentence(sentence.data(), sentence.size(), t, out);
}

}  // namespace

bool ReadThinkwareText(Mp4File& mp4, CameraTrack* out) {
  for (const Mp4Track& track : mp4.Tracks()) {
    if (std::memcmp(track.handler, "text", 4) != 0 && std::memcmp(track.handler, "sbtl", 4) != 0) continue;
    const std::vector<Sample> samples = mp4.Samples(track, kMaxFixes);
    bool thinkware = false;
    mp4.ReadSpans(SpansOf(samples), kMaxSample, [&](size_t i, const uint8_t* bytes, size_t n) {
      if (GarminPndmAt(bytes, n) != SIZE_MAX) return;  // Garmin's to read
      const Sample& s = samples[i];
      std::string data(reinterpret_cast<const char*>(bytes), n);
      // The length is stripped only when its big-endian value equals exactly the number of bytes
      // that follow; otherwise the sample is left whole.
      const auto* p = reinterpret_cast<const uint8_t*>(data.data());
      // A 2-byte length before the text.
      if (data.size() >= 2 && size_t(ovrano::ReadBE16(p)) == data.size() - 2) data.erase(0, 2);
      // The text ends at the first NUL, which drops any padding.
      const size_t nul = data.find('\0');
      if (nul != std::string::npos) data.resize(nul);
      const bool rmc = ThinkwareRmc(data, s.time, out);
      // A sample counts as Thinkware only when it has a parsed RMC fix or a gsensori field, and
      // the accelerometer is read only then.
      if (rmc || data.find("gsensori,") != std::string::npos) {
        thinkware = true;
        ThinkwareG(data, s.time, out);
      }
    });
    // The first text track that holds such a sample decides the result; later tracks are not read,
    // and a track without one lets the search go on.
    if (thinkware) return true;
  }
  return false;
}

namespace {
constexpr LayoutReader kReaders[] = {
    {"thinkware", 40, [](Mp4File& m, const char*, CameraTrack* o) { return ReadThinkwareText(m, o); }},
};
}  // namespace

// Binds the family's name, its file-name matcher and its one reader.
extern const CameraFamily kThinkwareFamily = {"Thinkware", Match, kReaders};

}  // namespace cameras
