#include "ffplay/KGPSData.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

#include "ffplay/AVISimpleParser.h"
#include "ffplay/AVIUserDataParser.h"
#include "ffplay/AmbaParser.h"
#include "ffplay/MovieSimpleParser.h"

namespace {

// The viewer sets the user's locale for its windows; camera text is always read with a '.' point.
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Comma-separated fields with empty fields skipped (consecutive commas count as one separator).
struct FieldCursor {
  const char* p;
  bool Next(const char** field, size_t* length) {
    while (*p == ',') ++p;
    if (!*p) return false;
    *field = p;
    while (*p && *p != ',') ++p;
    *length = static_cast<size_t>(p - *field);
    return true;
  }
};

// Number read from character `from` of a field on; a field too short for that reads as 0.
double NumberFrom(const char* field, size_t length, size_t from) {
  return length > from ? ReadLeadingNumber(field + from) : 0.0;
}

double Degrees(const char* field, size_t length, size_t minutesFrom) {
  double whole = std::trunc(ReadLeadingNumber(field) / 100.0);
  return whole + NumberFrom(field, length, minutesFrom) / 60.0;
}

constexpr double kKnotsToKmh = 1.852;

// Powers of ten, all exact as doubles.
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Plain decimals without exponent, the numbers camera text holds: with at most 15 digits (below
// 2^53) and so at most 15 after the point, integer and power of ten are both exact doubles and one
// division gives the correctly rounded value, the one strtod gives too. Longer numbers are left to
// the general readers.
bool ReadPlainDecimal(const char* p, double* value) {
  uint64_t digits = 0;
  size_t count = 0, fraction = 0;
  for (; IsDigit(*p); ++p, ++count) digits = digits * 10 + uint64_t(*p - '0');
  if (*p == '.') {
    for (++p; IsDigit(*p); ++p, ++count, ++fraction) digits = digits * 10 + uint64_t(*p - '0');
  }
  // Past 19 digits the integer has wrapped; such numbers are not taken here anyway.
  if (count == 0 || count > 15 || *p == 'e' || *p == 'E') return false;
  *value = double(digits) / kExactPowersOfTen[fraction];
  return true;
}

}  // namespace

double ReadLeadingNumber(const char* text) {
  if (!text) return 0.0;
  // from_chars reads the same decimal numbers as strtod in the C locale, correctly rounded, at a
  // fraction of the cost, and plain decimals are cheaper still. What neither takes (leading blanks
  // or '+', hexadecimal, out of range) goes to strtod itself.
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (IsDigit(*p) || (*p == '.' && IsDigit(p[1]))) {
    if (!(p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) {
      double v = 0.0;
      if (ReadPlainDecimal(p, &v)) return negative ? -v : v;
      const auto r = std::from_chars(p, p + std::strlen(p), v, std::chars_format::general);
      if (r.ec == std::errc()) return negative ? -v : v;
    }
  }
  return strtod_l(text, nullptr, CLocale());
}

void ParseRmcMp4(const char* text, GpsRecord* record) {
  FieldCursor cursor{text};
  const char* f;
  size_t n;
  for (int index = 0; index <= 8 && cursor.Next(&f, &n); ++index) {
    switch (index) {
      case 0: record->isRmc = (n >= 6 && std::strncmp(f, "$GPRMC", 6) == 0) ? 1 : 0; break;
      case 2: record->valid = f[0]; break;
      case 3: record->latitude = Degrees(f, n, 2); break;
      case 4:
        record->latHemisphere = f[0];
        if (f[0] == 'S' || f[0] == 's') record->latitude = -record->latitude;
        break;
      case 5: record->longitude = Degrees(f, n, 3); break;
      case 6:
        record->lonHemisphere = f[0];
        if (f[0] == 'W' || f[0] == 'w') record->longitude = -record->longitude;
        break;
      case 7: record->speed = ReadLeadingNumber(f) * kKnotsToKmh; break;
      case 8: record->course = ReadLeadingNumber(f); break;
      default: break;
    }
  }
}

void ParseRmcAmba(const char* text, GpsRecord* record) {
  FieldCursor cursor{text};
  const char* f;
  size_t n;
  for (int index = 0; index <= 7 && cursor.Next(&f, &n); ++index) {
    switch (index) {
      case 0:
        if (!(n >= 6 && std::strncmp(f, "$GPRMC", 6) == 0)) {
          record->isRmc = 0;
          return;
        }
        record->isRmc = 1;
        break;
      case 2:
        record->valid = f[0];
        if (f[0] != 'A') return;
        break;
      case 3: record->latitude = Degrees(f, n, 2); break;
      case 4:
        if (f[0] == 'S' || f[0] == 's') record->latitude = -record->latitude;
        break;
      case 5: record->longitude = Degrees(f, n, 3); break;
      case 6:
        if (f[0] == 'W' || f[0] == 'w') record->longitude = -record->longitude;
        break;
      case 7: record->speed = ReadLeadingNumber(f) * kKnotsToKmh; break;
      default: break;
    }
  }
}

namespace {

// Whether a parser's results hold anything: a usable fix or a G-sensor reading. The metadata-track
// parser allocates zeroed records for any track with a null media header, other cameras' too.
bool HoldsRecords(const ISimpleParser& p, bool triplets) {
  for (int32_t i = 0; p.gpsRecords && i < p.gpsCount; ++i)
    if (p.gpsRecords[i].Usable()) return true;
  const int32_t samples = p.sensorDataSize / int32_t(sizeof(GSensorSample));
  for (int32_t i = 0; i < samples; ++i) {
    GSensorSample s;
    if (triplets) {
      if (!p.sensorTriplets) break;
      s = p.sensorTriplets[i];
    } else if (p.sensorData) {
      std::memcpy(&s, p.sensorData + size_t(i) * sizeof s, sizeof s);
    }
    if (s.x != 0 || s.y != 0 || s.z != 0 || (!triplets && s.eventTime != 0)) return true;
  }
  return false;
}

}  // namespace

KGPSData2::KGPSData2() {
  parsers[0] = new MovieSimpleParser;
  parsers[1] = new CAVISimpleParser;
  parsers[2] = new CAVIUserDataParser;
  parsers[3] = new AmbaParser;
}

KGPSData2::~KGPSData2() {
  for (ISimpleParser*& p : parsers) {
    p->Clear();
    delete p;
    p = nullptr;
  }
  activeParser = -1;
}

const char* KGPSData2::ParserName(int index) {
  static const char* const kNames[kParserCount] = {"MovieSimpleParser", "CAVISimpleParser", "CAVIUserDataParser",
                                                   "AmbaParser"};
  if (index == kCameraParser) return "CameraGpsParser";
  return index >= 0 && index < kParserCount ? kNames[index] : "";
}

int KGPSData2::Load(std::string path) {
  for (ISimpleParser* p : parsers) p->Clear();
  camera.Clear();
  activeParser = -1;
  for (int i = 0; i < kParserCount; ++i) {
    ISimpleParser* p = parsers[i];
    p->Parse(path.c_str());
    if (p->frameCount > 0 || p->gpsCount > 0 || p->sensorDataSize > 0) {
      activeParser = i;
      break;
    }
  }
  // A clip the four parsers know only by its frame count (or not at all) may hold another camera's
  // records.
  if (activeParser < 0 || !HoldsRecords(*parsers[activeParser], activeParser == 3)) {
    camera.Parse(path.c_str());
    if (camera.gpsCount > 0 || camera.sensorDataSize > 0 || camera.frameCount > 0) activeParser = kCameraParser;
  }
  return activeParser;
}

const char* KGPSData2::LayoutName() const {
  return HasRecordTimes() ? camera.Track().layout : "";
}

namespace {
template <class T>
int IndexAt(const std::vector<T>& list, double seconds) {
  if (list.empty() || !(seconds == seconds)) return -1;
  auto it = std::upper_bound(list.begin(), list.end(), seconds, [](double s, const T& r) { return s < r.t; });
  return it == list.begin() ? 0 : static_cast<int>(it - list.begin()) - 1;
}
}  // namespace

int KGPSData2::GpsIndexAt(double seconds) const {
  return HasRecordTimes() ? IndexAt(camera.Track().fixes, seconds) : -1;
}

std::vector<int64_t> KGPSData2::GpsUtcTimes() const {
  std::vector<int64_t> out;
  if (!HasRecordTimes()) return out;
  for (const cameras::TimedFix& f : camera.Track().fixes) out.push_back(f.clockUtc ? f.clockMs : INT64_MIN);
  return out;
}

int KGPSData2::GSensorIndexAt(double seconds) const {
  return HasRecordTimes() ? IndexAt(camera.Track().g, seconds) : -1;
}

int KGPSData2::GetFrameCount() const {
  if (activeParser < 0) return 0;
  int count = Active()->frameCount;
  assert(count >= 0);
  return count;
}

bool KGPSData2::GetGSensor(int index, GSensorSample* out) const {
  if (activeParser < 0 || index < 0 || !out) return false;
  const ISimpleParser* p = Active();
  if (!p->sensorData) return false;
  const int records = p->sensorDataSize / static_cast<int>(sizeof(GSensorSample));
  if (activeParser == 3) {
    if (index < records && p->sensorTriplets) {
      out->x = p->sensorTriplets[index].x;
      out->y = p->sensorTriplets[index].y;
      out->z = p->sensorTriplets[index].z;
      return true;
    }
    out->x = out->y = out->z = 99.0f;
    return false;
  }
  if (index < records) {
    GSensorSample s;
    std::memcpy(&s, p->sensorData + static_cast<size_t>(index) * sizeof(GSensorSample), sizeof s);
    out->x = s.x;
    out->y = s.y;
    out->z = s.z;
    out->eventTime = s.eventTime;
    return true;
  }
  out->x = out->y = out->z = 0.0f;
  out->eventTime = 0;
  return false;
}

bool KGPSData2::GetGps(int index, GpsRecord* out) const {
  if (activeParser < 0 || index < 0 || !out) return false;
  const ISimpleParser* p = Active();
  if (!p->gpsRecords || index >= p->gpsCount) return false;
  const GpsRecord& r = p->gpsRecords[index];
  if (!r.Usable()) return false;
  out->latitude = r.latitude;
  out->longitude = r.longitude;
  out->speed = r.speed;
  out->course = r.course;
  return true;
}

const GSensorSample* KGPSData2::GetSensorArray(int* count) const {
  assert(count);
  if (activeParser < 0) {
    if (count) *count = 0;
    return nullptr;
  }
  const ISimpleParser* p = Active();
  if (!p->sensorData || p->sensorDataSize <= 0) return nullptr;
  if (count) *count = p->sensorDataSize / static_cast<int>(sizeof(GSensorSample));
  return reinterpret_cast<const GSensorSample*>(p->sensorData);
}

const GpsRecord* KGPSData2::GetGpsArray(int* count) const {
  assert(count);
  if (activeParser < 0) {
    if (count) *count = 0;
    return nullptr;
  }
  const ISimpleParser* p = Active();
  if (!p->gpsRecords || p->gpsCount <= 0) return nullptr;
  if (count) *count = p->gpsCount;
  return p->gpsRecords;
}

int KGPSData2::Clear() {
  for (ISimpleParser* p : parsers) p->Clear();
  camera.Clear();
  return 1;
}
