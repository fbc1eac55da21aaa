// ovrano meta [--sei] [--gpx|--csv] FILE...
// Prints what KGPSData2 reads from each clip: one JSON object per line by default, or the usable GPS
// track as GPX 1.1 or CSV. Standard output carries only the report; diagnostics go to standard error.
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#ifdef OVRANO_META_WITH_SEI
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}
#endif

#include "Commands.h"
#include "ffplay/CardInput.h"
#include "ffplay/GpsExport.h"
#include "ffplay/GpsFixMessage.h"
#include "ffplay/KGPSData.h"
#include "ffplay/SeiUserData.h"
#include "platform/Trace.h"

namespace {

using Json = nlohmann::ordered_json;

enum class Format { JsonLines, Gpx, Csv };

// Opens the file the way the parsers will; an empty string when it can be read, else the reason.
std::string CheckReadable(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  FILE* f = std::fopen(path, "rb");
  if (!f) return std::strerror(errno);
  std::fclose(f);
  return {};
}

#ifdef OVRANO_META_WITH_SEI
void CollectSei(void* ctx, const uint8_t* data, size_t count) {
  GpsFixMessage fix;
  if (ReadSeiGpsFix(data, count, &fix)) static_cast<std::vector<GpsFixMessage>*>(ctx)->push_back(fix);
}

// Demultiplexes the first video stream (no decoding) and collects every GPS block of its SEI units.
bool ReadSei(const char* path, std::vector<GpsFixMessage>* fixes) {
  AVFormatContext* fmt = nullptr;
  if (OpenCardInput(&fmt, path) < 0) return false;
  int video = -1;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      video = static_cast<int>(i);
      break;
    }
  }
  AVPacket* pkt = av_packet_alloc();
  if (video >= 0 && pkt) {
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == video && pkt->data && pkt->size > 0)
        ScanSeiUserData(pkt->data, static_cast<size_t>(pkt->size), &CollectSei, fixes);
      av_packet_unref(pkt);
    }
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return video >= 0;
}
#else
// The light tool hands --sei over to ovrano-av before it gets here.
bool ReadSei(const char*, std::vector<GpsFixMessage>*) { return false; }
#endif

// Writes the JSON line of one file into a buffer that is reused for every file. nlohmann's serializer
// produces every value and record; the writer adds only the two record arrays around them. A record
// is one object reused for every row, its values updated in place, and a row equal to the one before
// it (a fix repeated until the next one arrives) repeats that row's text.
class ReportWriter {
 public:
  ReportWriter()
      : serializer_(std::make_shared<nlohmann::detail::output_string_adapter<char>>(line_), ' ',
                    Json::error_handler_t::replace),  // camera bytes need not be UTF-8
        gps_({{"valid", ""},
              {"is_rmc", uint8_t(0)},
              {"lat_hemisphere", ""},
              {"lon_hemisphere", ""},
              {"latitude", 0.0},
              {"longitude", 0.0},
              {"speed", 0.0},
              {"course", 0.0}}),
        gsensor_({{"x", 0.0}, {"y", 0.0}, {"z", 0.0}, {"event_time", int32_t(0)}}) {
    Json** slot = gpsSlots_;
    for (auto& kv : gps_.get_ref<Json::object_t&>()) *slot++ = &kv.second;
    slot = gsensorSlots_;
    for (auto& kv : gsensor_.get_ref<Json::object_t&>()) *slot++ = &kv.second;
  }

  // The report line of one file, ending in a newline.
  const std::string& Write(const char* path, const KGPSData2& data, int active, const std::vector<GpsFixMessage>* sei) {
    line_.clear();
    Json head;
    head["file"] = path;
    head["parser"] = active;
    head["parser_name"] = KGPSData2::ParserName(active);
    head["layout"] = data.LayoutName();
    head["frame_count"] = data.GetFrameCount();
    Dump(head);
    line_.pop_back();  // the object goes on with the record arrays

    line_ += ",\"gps\":[";
    int gpsCount = 0;
    if (const GpsRecord* records = data.GetGpsArray(&gpsCount)) {
      for (int i = 0; i < gpsCount; ++i) {
        if (i) line_ += ',';
        if (i && SameRecord(records[i], records[i - 1])) {
          RepeatRow();
          continue;
        }
        const GpsRecord& r = records[i];
        Json* const* v = gpsSlots_;
        SetChar(*v[0], r.valid);
        v[1]->get_ref<Json::number_unsigned_t&>() = r.isRmc;
        SetChar(*v[2], r.latHemisphere);
        SetChar(*v[3], r.lonHemisphere);
        v[4]->get_ref<Json::number_float_t&>() = r.latitude;
        v[5]->get_ref<Json::number_float_t&>() = r.longitude;
        v[6]->get_ref<Json::number_float_t&>() = r.speed;
        v[7]->get_ref<Json::number_float_t&>() = r.course;
        DumpRow(gps_);
      }
    }
    line_ += "],\"gsensor\":[";
    int sensorCount = 0;
    if (data.GetSensorArray(&sensorCount)) {
      GSensorSample previous;
      for (int i = 0; i < sensorCount; ++i) {
        GSensorSample s;
        data.GetGSensor(i, &s);
        if (i) line_ += ',';
        if (i && SameSample(s, previous)) {
          RepeatRow();
          continue;
        }
        previous = s;
        Json* const* v = gsensorSlots_;
        v[0]->get_ref<Json::number_float_t&>() = s.x;
        v[1]->get_ref<Json::number_float_t&>() = s.y;
        v[2]->get_ref<Json::number_float_t&>() = s.z;
        v[3]->get_ref<Json::number_integer_t&>() = s.eventTime;
        DumpRow(gsensor_);
      }
    }
    line_ += ']';

    // Other cameras' layouts: each record's time in the clip (seconds), the fix's own clock, and
    // Tesla's drive state.
    if (const cameras::CameraTrack* track = data.CameraTrack()) {
      // Plain numbers, written straight into the line (thousands of rows per clip).
      line_ += ",\"gps_t\":[";
      for (size_t i = 0; i < track->fixes.size(); ++i) AppendNumber(i, track->fixes[i].t);
      line_ += "],\"gps_clock_ms\":[";
      for (size_t i = 0; i < track->fixes.size(); ++i) {
        if (i) line_ += ',';
        const int64_t ms = track->fixes[i].clockMs;
        line_ += ms == cameras::kNoTime ? std::string("null") : std::to_string(ms);
      }
      line_ += "],\"gps_clock_utc\":[";
      for (size_t i = 0; i < track->fixes.size(); ++i) line_ += i ? (track->fixes[i].clockUtc ? ",true" : ",false")
                                                                  : (track->fixes[i].clockUtc ? "true" : "false");
      line_ += "],\"gsensor_t\":[";
      for (size_t i = 0; i < track->g.size(); ++i) AppendNumber(i, track->g[i].t);
      line_ += ']';
      if (!track->drive.empty()) {
        line_ += ",\"drive\":[";
        char row[256];
        for (size_t i = 0; i < track->drive.size(); ++i) {
          const cameras::DriveState& d = track->drive[i];
          std::snprintf(row, sizeof row,
                        "%s{\"t\":%.17g,\"gear\":%d,\"speed_mps\":%.9g,\"pedal\":%.9g,\"steering\":%.9g,"
                        "\"blink_left\":%s,\"blink_right\":%s,\"brake\":%s,\"autopilot\":%d}",
                        i ? "," : "", d.t, d.gear, double(d.speedMps), double(d.pedal), double(d.steering),
                        d.blinkLeft ? "true" : "false", d.blinkRight ? "true" : "false", d.brake ? "true" : "false",
                        d.autopilot);
          line_ += row;
        }
        line_ += ']';
      }
    }

    if (sei) {
      Json list = Json::array();
      for (const GpsFixMessage& m : *sei) {
        list.push_back(Json{{"has_fix", m.hasFix},
                            {"speed_unit", m.speedUnit},
                            {"latitude", m.latitude},
                            {"longitude", m.longitude},
                            {"speed", m.speed},
                            {"gx", m.gx},
                            {"gy", m.gy},
                            {"gz", m.gz}});
      }
      line_ += ",\"sei\":";
      Dump(list);
    }
    // What the other cameras' readers found wrong (a layout misread, records dropped, ...).
    const cameras::Warnings& warnings = data.ReadWarnings();
    Json list = Json::array();
    for (const std::string& w : warnings.list) list.push_back(w);
    if (warnings.more) list.push_back(std::to_string(warnings.more) + " more warnings left out");
    line_ += ",\"warnings\":";
    Dump(list);
    line_ += "}\n";
    return line_;
  }

 private:
  static void SetChar(Json& value, char c) {
    auto& s = value.get_ref<Json::string_t&>();
    s.clear();
    if (c) s += c;
  }
  static bool SameRecord(const GpsRecord& a, const GpsRecord& b) {
    return a.valid == b.valid && a.isRmc == b.isRmc && a.latHemisphere == b.latHemisphere &&
           a.lonHemisphere == b.lonHemisphere && SameBits(a.latitude, b.latitude) &&
           SameBits(a.longitude, b.longitude) && SameBits(a.speed, b.speed) && SameBits(a.course, b.course);
  }
  static bool SameSample(const GSensorSample& a, const GSensorSample& b) {
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z) && a.eventTime == b.eventTime;
  }
  // Equal as stored, so equal as printed (0.0 and -0.0 print differently and compare unequal here).
  template <class T>
  static bool SameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }

  void Dump(const Json& value) { serializer_.dump(value, false, false, 0); }
  // A number that reads back as the same double (finite values only reach here).
  void AppendNumber(size_t i, double v) {
    if (i) line_ += ',';
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    line_.append(buf, r.ptr);
  }
  void DumpRow(const Json& row) {
    rowStart_ = line_.size();
    Dump(row);
    rowLength_ = line_.size() - rowStart_;
  }
  void RepeatRow() {
    line_.reserve(line_.size() + rowLength_);  // the copy below reads from the line itself
    line_.append(line_.data() + rowStart_, rowLength_);
  }

  std::string line_;
  nlohmann::detail::serializer<Json> serializer_;
  Json gps_, gsensor_;
  Json* gpsSlots_[8];  // the values of the two records, in key order
  Json* gsensorSlots_[4];
  size_t rowStart_ = 0, rowLength_ = 0;
};

// One clip's track in the shared export format, written through a buffer reused for every clip.
void WriteTrack(FILE* out, gpsexport::Format format, const char* path, const KGPSData2& data, std::string* buffer) {
  int count = 0;
  const GpsRecord* records = data.GetGpsArray(&count);
  buffer->clear();
  // GPX gets each fix's UTC time where the layout gives one.
  const std::vector<int64_t> utc = data.GpsUtcTimes();
  gpsexport::AppendTrack(format, buffer, path, records, records ? count : 0,
                         utc.size() == size_t(count) ? utc.data() : nullptr);
  std::fwrite(buffer->data(), 1, buffer->size(), out);
}

int Usage(FILE* out) {
  std::fprintf(out,
               "usage: ovrano meta [--sei] [--gpx|--csv] FILE...\n"
               "  default  one JSON object per file and line: parser, layout, frame count, GPS records, G-sensor\n"
               "           samples (and, for other cameras' layouts, each record's time in the clip), and the\n"
               "           warnings of other cameras' readers (why a clip shows no GPS)\n"
               "  --sei    also the GPS blocks of the first video stream's SEI user data\n"
               "  --gpx    the usable GPS track as GPX 1.1 (speed in m/s as a track-point extension)\n"
               "  --csv    the usable GPS track as CSV: file,index,lat,lon,speed_kmh,course\n");
  return out == stdout ? 0 : 2;
}

}  // namespace

int RunMetaCommand(int argc, char** argv) {
  Format format = Format::JsonLines;
  bool sei = false;
  std::vector<const char*> files;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!optionsDone && a[0] == '-' && a[1]) {
      if (!std::strcmp(a, "--")) optionsDone = true;
      else if (!std::strcmp(a, "--gpx")) format = Format::Gpx;
      else if (!std::strcmp(a, "--csv")) format = Format::Csv;
      else if (!std::strcmp(a, "--sei")) sei = true;
      else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) return Usage(stdout);
      else {
        std::fprintf(stderr, "ovrano meta: unknown option '%s'\n", a);
        return Usage(stderr);
      }
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return Usage(stderr);

  // The parsers' marker lines and FFmpeg's log stay off standard output.
  SetParserMarkerStream(stderr);
#ifdef OVRANO_META_WITH_SEI
  av_log_set_level(ovrano::TraceEnabled() ? AV_LOG_DEBUG : AV_LOG_QUIET);
#endif

  FILE* out = stdout;
  const gpsexport::Format exportFormat = format == Format::Csv ? gpsexport::Format::Csv : gpsexport::Format::Gpx;
  std::string track;
  if (format != Format::JsonLines) {
    track = gpsexport::Header(exportFormat);
    std::fwrite(track.data(), 1, track.size(), out);
  }

  int status = 0;
  KGPSData2 data;
  ReportWriter writer;
  for (const char* path : files) {
    const std::string why = CheckReadable(path);
    if (!why.empty()) {
      std::fprintf(stderr, "ovrano meta: cannot open '%s': %s\n", path, why.c_str());
      status = 2;
      continue;
    }
    const int active = data.Load(path);
    switch (format) {
      case Format::JsonLines: {
        std::vector<GpsFixMessage> fixes;
        if (sei) ReadSei(path, &fixes);
        const std::string& line = writer.Write(path, data, active, sei ? &fixes : nullptr);
        std::fwrite(line.data(), 1, line.size(), out);
        break;
      }
      case Format::Gpx:
      case Format::Csv: WriteTrack(out, exportFormat, path, data, &track); break;
    }
  }
  if (format != Format::JsonLines) {
    track = gpsexport::Footer(exportFormat);
    std::fwrite(track.data(), 1, track.size(), out);
  }
  std::fflush(out);
  return status;
}
