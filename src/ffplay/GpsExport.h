// The GPS track of a clip as GPX 1.1 or CSV: the one writer behind `ovrano meta --gpx/--csv` and the
// viewer's export. Only usable records that are positions on the earth are written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ffplay/ISimpleParser.h"

namespace gpsexport {

enum class Format { Gpx, Csv };

// CSV when the name ends in ".csv" (any letter case), GPX otherwise.
Format FormatForFileName(std::string_view name);

// A usable record ('A', RMC) with a finite latitude within 90 degrees and longitude within 180.
bool OnEarth(const GpsRecord& record);

// The document around the tracks: GPX opens with the XML declaration and the <gpx> element and
// closes it; CSV has a header line and nothing after the rows.
std::string Header(Format format);
std::string Footer(Format format);

// One clip's records appended to `out`: a GPX <trk> named `name` (speed in m/s and course as the
// track-point extension), or one CSV row per record: name,index,lat,lon,speed_kmh,course.
// Numbers are the shortest text that reads back as the same double.
void AppendTrack(Format format, std::string* out, std::string_view name, const GpsRecord* records, int count);
// The same with each record's UTC time (ms since 1970; kNoUtc where there is none), written as the GPX
// track point's <time>; utcMs may be null.
constexpr int64_t kNoUtc = INT64_MIN;
void AppendTrack(Format format, std::string* out, std::string_view name, const GpsRecord* records, int count,
                 const int64_t* utcMs);

// Header, one track and footer.
std::string Document(Format format, std::string_view name, const GpsRecord* records, int count,
                     const int64_t* utcMs = nullptr);

}  // namespace gpsexport
