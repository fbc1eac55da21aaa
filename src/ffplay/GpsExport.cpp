/*
 * Turns a clip's GPS records into GPX 1.1 or CSV text. Document writes Header, then AppendTrack,
 * then Footer, and AppendTrack hands the records to the GPX or CSV writer by format. Both writers
 * skip every record that OnEarth rejects. To put several clips in one file, call Header once,
 * AppendTrack once per clip, then Footer. Numbers go through AppendNumber, and names are escaped
 * for XML or quoted for CSV.
 */
#include "ffplay/GpsExport.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace gpsexport {

namespace {

// Shortest text that reads back as exactly the same double.
void AppendNumber(std::string* out, double v) {
  char buf[64];
  // With no format or precision given, to_chars writes the shortest form that parses back to v,
  // and 64 bytes is room for any double in that form.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, r.ptr);
}

void AppendXmlEscaped(std::string* out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '"': *out += "&quot;"; break;
      case '\'': *out += "&apos;"; break;
      default:
        // Control characters are not allowed in XML 1.0 text.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') *out += '?';
        else *out += c;
    }
  }
}

std::string CsvField(std::string_view s) {
  // Only fields that hold a comma, quote, CR or LF are quoted, with each inner quote doubled. So
  // a"b becomes "a""b" and a,b becomes "a,b".
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// ISO 8601 UTC with milliseconds.
void AppendUtc(std::string* out, int64_t ms) {
  // Floor division puts times before 1970 on the previous day. For ms = -1 this gives days = -1
  // and rest = 86399999, which prints as 23:59:59.999 on the last day of 1969.
  int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
  int64_t rest = ms - days * 86400000;
  // Civil date from days since 1970 (proleptic Gregorian).
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = unsigned(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = int64_t(yoe) + era * 400 + (m <= 2);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<long long>(y), m, d,
                int(rest / 3600000), int(rest / 60000 % 60), int(rest / 1000 % 60), int(rest % 1000));
  *out += buf;
}

void AppendGpxTrack(std::string* out, std::string_view name, const GpsRecord* records, int count,
                    const int64_t* utcMs) {
  *out += "  <trk>\n    <name>";
  AppendXmlEscaped(out, name);
  *out += "</name>\n    <trkseg>\n";
  // A null records pointer writes an empty trkseg. When utcMs is given it is indexed in step with
  // records, so it must hold count entries.
  for (int i = 0; records && i < count; ++i) {
    const GpsRecord& r = records[i];
    if (!OnEarth(r)) continue;
    *out += "      <trkpt lat=\"";
    AppendNumber(out, r.latitude);
    *out += "\" lon=\"";
    AppendNumber(out, r.longitude);
    *out += "\">";
    if (utcMs && utcMs[i] != kNoUtc) {
      *out += "<time>";
      AppendUtc(out, utcMs[i]);
      *out += "</time>";
    }
    // The track-point extension carries speed in m/s and course in degrees; the schema allows a
    // course in [0, 360) only, so any other value is left out.
    *out += "<extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>";
    // Speed is stored in km/h and divided by 3.6 to give m/s, so 36 is written as 10.
    AppendNumber(out, r.speed / 3.6);
    *out += "</gpxtpx:speed>";
    if (r.course >= 0.0 && r.course < 360.0) {
      *out += "<gpxtpx:course>";
      AppendNumber(out, r.course);
      *out += "</gpxtpx:course>";
    }
    *out += "</gpxtpx:TrackPointExtension></extensions></trkpt>\n";
  }
  *out += "    </trkseg>\n  </trk>\n";
}

void AppendCsvRows(std::string* out, std::string_view name, const GpsRecord* records, int count) {
  // The name is quoted once and repeated on every row of the track.
  const std::string file = CsvField(name);
  // The index column is the record's position in the input array. Skipped records leave gaps, so
  // rows with index 0 and 2 mean record 1 was dropped.
  for (int i = 0; records && i < count; ++i) {
    const GpsRecord& r = records[i];
    if (!OnEarth(r)) continue;
    *out += file;
    *out += ',';
    *out += std::to_string(i);
    // The course is written unchanged here, unlike GPX, which leaves out values outside [0, 360).
    for (double v : {r.latitude, r.longitude, r.speed, r.course}) {
      *out += ',';
      AppendNumber(out, v);
    }
    *out += '\n';
  }
}

bool EndsWithCsv(std::string_view name) {
  // Names shorter than four characters can never match.
  if (name.size() < 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  const char want[] = ".csv";
  for (size_t i = 0; i < 4; ++i) {
    char c = ext[i];
    // Only ASCII letters are folded, so "CLIP.CSV" matches.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != want[i]) return false;
  }
  return true;
}

}  // namespace

Format FormatForFileName(std::string_view name) { return EndsWithCsv(name) ? Format::Csv : Format::Gpx; }

bool OnEarth(const GpsRecord& r) {
  // isfinite rejects infinities and NaN before the range checks.
  return r.Usable() && std::isfinite(r.latitude) && std::isfinite(r.longitude) && std::fabs(r.latitude) <= 90.0 &&
         std::fabs(r.longitude) <= 180.0;
}

std::string Header(Format format) {
  if (format == Format::Csv) return "file,index,lat,lon,speed_kmh,course\n";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"ovrano\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
         "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\">\n";
}

std::string Footer(Format format) { return format == Format::Csv ? std::string() : std::string("</gpx>\n"); }

void AppendTrack(Format format, std::string* out, std::string_view name, const GpsRecord* records, int count) {
  AppendTrack(format, out, name, records, count, nullptr);
}

void AppendTrack(Format format, std::string* out, std::string_view name, const GpsRecord* records, int count,
                 const int64_t* utcMs) {
  // A null out writes nothing. The CSV path ignores utcMs.
  if (!out) return;
  if (format == Format::Csv)
    AppendCsvRows(out, name, records, count);
  else
    AppendGpxTrack(out, name, records, count, utcMs);
}

std::string Document(Format format, std::string_view name, const GpsRecord* records, int count,
                     const int64_t* utcMs) {
  std::string out = Header(format);
  AppendTrack(format, &out, name, records, count, utcMs);
  out += Footer(format);
  return out;
}

}  // namespace gpsexport
