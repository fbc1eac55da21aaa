/*
 * Builds a sample memory card of dash-camera clips and a JSON manifest (card.json) that records
 * what each file holds and what a reader is expected to parse from it. PlanCard lists the clips,
 * copies and text files. MakeCard prepares the output folder and runs one ClipMaker per clip on a
 * pool of threads. It then makes the copies, merges each clip's truth with NameJson's verdict on
 * its name, and writes the manifest. ClipMaker::Make simulates the drive, renders and encodes the
 * pictures and a tone, then hands off to WriteMp4Clip or WriteAviClip, which lay out the metadata
 * for the clip's Layout and describe it, including where a box walk stops.
 */
#include "Card.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "AviWriter.h"
#include "Bytes.h"
#include "Encoders.h"
#include "Mp4Writer.h"
#include "Names.h"
#include "Scene.h"
#include "Telemetry.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace makecard {

namespace {

// Frame rate of every clip: each per-second drive fix is spread over 30 frames, and the MP4
// timescales are built from it.
constexpr int kFps = 30;
// Keyframe interval handed to the encoder and recorded as keyframeInterval: 15 frames, so at 30
// fps there is a keyframe every half second.
constexpr int kGop = 15;
constexpr int kSampleRate = 24000;
// 24000 / 30 = 800, so each video frame gets 800 mono samples, which is 1600 bytes of 16-bit PCM.
constexpr int kSamplesPerFrame = kSampleRate / kFps;
// Size of each AVI metadata record: both the dats and meta layouts write one fixed 128-byte record
// per frame.
constexpr uint32_t kAviRecordSize = 128;
// Gain put into SceneState.darkness for frames inside a clip's dark window, and reported as "gain"
// in the manifest.
constexpr double kDarkness = 0.12;
// Identifier written after the SEI payload size; the array has room for the terminator, but only
// 16 bytes are emitted.
const char kSeiUuid[17] = "Z7-GPS-SEI-BLOCK";

// Where a clip keeps its GPS and G-sensor data. Make picks the writer by ext, not by layout, so
// PlanCard pairs the two AVI layouts with ext "avi".
enum class Layout { GpsrSens, Sei, MetaTrack, AviDats, AviMeta, NoMetadata };

// Name stored as "layout" in each clip's manifest entry; the final return covers a value outside
// the enum.
const char* LayoutName(Layout l) {
  switch (l) {
    case Layout::GpsrSens: return "gpsr-sens";
    case Layout::Sei: return "sei";
    case Layout::MetaTrack: return "metadata-track";
    case Layout::AviDats: return "avi-dats";
    case Layout::AviMeta: return "avi-meta";
    case Layout::NoMetadata: return "none";
  }
  return "";
}

// One clip to generate: where it goes, how it is named, its container switches and the DrivePlan
// fed to SimulateDrive.
struct ClipPlan {
  std::string folder;  // "" = card top folder
  std::string kind;
  int seq = 1;
  int startSeconds = 0;  // local clock, seconds since midnight (2024-05-01)
  std::string camera = "f";
  std::string ext = "mp4";
  Layout layout = Layout::GpsrSens;
  int seconds = 2;
  // 2 gives a front stream and a half-size rear stream; 1 gives a single stream whose camera
  // follows rearOnly.
  int videoStreams = 2;
  bool rearOnly = false;
  bool aac = false;
  // MP4 layout switches that WriteMp4Clip copies into Mp4Layout; AVI clips ignore them.
  bool quickTime = false, largeMdat = false, freeAtom = false;
  // Event clips get a nonzero event time from the impact frame on; see EventTimeAt.
  bool event = false;
  bool timeAtom = false;  // the camera's TIME atom after SENS
  DrivePlan drive;
  // -1 disables the window: no frame time is below -1, so no frame is darkened and no "dark" entry
  // is written.
  double darkFrom = -1, darkTo = -1;  // seconds
  int framesWithoutGps = 0;           // metadata track: the receiver is not ready yet
  std::string description;

  // Joins kind, four-digit seq, the date fields, hhmmss and the camera letter. For example,
  // startSeconds 36900 splits into 10, 15 and 0, so the time field reads "101500". snprintf
  // truncates anything past 96 bytes.
  std::string FileName() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s%04d_2024%02d%02d_%02d%02d%02d_%s.%s", kind.c_str(), seq, drive.month,
                  drive.day, startSeconds / 3600, (startSeconds / 60) % 60, startSeconds % 60, camera.c_str(),
                  ext.c_str());
    return buf;
  }
  // Relative path on the card; MakeCard joins it to the output folder and also uses it as the
  // manifest key.
  std::string Path() const { return folder.empty() ? FileName() : folder + "/" + FileName(); }
};

// A file made by copying an already written clip. path is the destination relative to the card
// root and may lie in a folder a scan skips.
struct CopyPlan {
  std::string path;
  std::string source;  // relative path of the clip copied
  std::string description;
};

// The whole card plan: the clips to encode, the copies made after them, and small text files.
struct Card {
  std::vector<ClipPlan> clips;
  std::vector<CopyPlan> copies;
  std::vector<std::pair<std::string, std::string>> texts;  // path, contents
};

// Seconds since midnight, e.g. Hms(10, 15, 0) = 36900.
int Hms(int h, int m, int s) { return h * 3600 + m * 60 + s; }

// Lays out one simulated drive split into clips. With small set, each clip lasts 2 seconds (a few
// last 3), and the impact, void, stop and dark windows take small-card values that fit inside the
// shorter clip.
Card PlanCard(bool small) {
  Card card;
  // Clip length: the full seconds on a full card, 2 on a small one.
  auto dur = [&](int full) { return small ? 2 : full; };
  // The same start value becomes drive.startUtcSeconds, so the name, the overlay clock and the GPS
  // time of each clip agree.
  auto clip = [&](const char* folder, const char* kind, int seq, int start, Layout layout, int fullSeconds,
                  const char* what) {
    ClipPlan c;
    c.folder = folder;
    c.kind = kind;
    c.seq = seq;
    c.startSeconds = start;
    c.layout = layout;
    c.seconds = dur(fullSeconds);
    c.drive.seconds = c.seconds;
    c.drive.fps = kFps;
    c.drive.startUtcSeconds = start;
    c.description = what;
    return c;
  };

  // One drive through the city: each clip starts where the previous one would be.
  ClipPlan c = clip("NOML", "NOML", 1, Hms(10, 15, 0), Layout::GpsrSens, 60,
                    "front and rear, PCM, GPSR and SENS in udta after the tracks");
  c.drive.startLat = 35.6812, c.drive.startLon = 139.7671, c.drive.heading = 40;
  // Frame of the simulated impact: 25 * 30 + 7 = 757 on a full card, 45 on a small one.
  c.drive.impactFrame = small ? 45 : 25 * kFps + 7;
  card.clips.push_back(c);

  c = clip("NOML", "NOML", 2, Hms(10, 16, 0), Layout::GpsrSens, 60,
           "tunnel: dark pictures and void fixes (one without time), 64-bit mdat size");
  c.drive.startLat = 35.6891, c.drive.startLon = 139.7790, c.drive.heading = 70;
  c.largeMdat = true;
  // The small card squeezes the dark and void windows into second 1..2 and gives blankSecond -1,
  // where the full card uses 26 inside its void window.
  if (small) {
    c.darkFrom = 1.0, c.darkTo = 2.0;
    c.drive.voidFrom = 1, c.drive.voidTo = 2, c.drive.blankSecond = -1;
    c.drive.impactFrame = 40;
  } else {
    c.darkFrom = 20.0, c.darkTo = 32.0;
    c.drive.voidFrom = 22, c.drive.voidTo = 30, c.drive.blankSecond = 26;
    c.drive.impactFrame = 45 * kFps;
  }
  card.clips.push_back(c);

  c = clip("NOML", "NOML", 3, Hms(10, 17, 0), Layout::GpsrSens, 40,
           "standstill at a light (course left out), udta ahead of the tracks, free atom");
  c.drive.startLat = 35.6950, c.drive.startLon = 139.7925, c.drive.heading = 95;
  c.freeAtom = true;
  c.drive.stopFrom = small ? 1 : 30, c.drive.stopTo = small ? 2 : 38;
  c.drive.impactFrame = small ? 20 : 10 * kFps;
  card.clips.push_back(c);
  // Set through back() after the push, so only the stored plan of clip 3 gets the starting speed;
  // c is rebuilt by the next clip() call anyway.
  card.clips.back().drive.startSpeedKmh = 30;

  c = clip("NOML", "NOML", 4, Hms(10, 18, 0), Layout::GpsrSens, 20, "single video stream (front) with PCM");
  c.drive.startLat = 35.6958, c.drive.startLon = 139.8050, c.drive.heading = 120;
  c.videoStreams = 1;
  c.drive.impactFrame = small ? 50 : 12 * kFps;
  card.clips.push_back(c);

  c = clip("NOML", "NOML", 5, Hms(10, 18, 30), Layout::GpsrSens, 20, "front half of a front/rear file pair");
  c.drive.startLat = 35.6940, c.drive.startLon = 139.8101, c.drive.heading = 150;
  c.videoStreams = 1;
  c.drive.impactFrame = small ? 35 : 8 * kFps;
  card.clips.push_back(c);
  // The rear file reuses every field of the front one, so the pair shares seq, start time and
  // drive and differs only in the camera letter and the rear stream.
  c.camera = "r";
  c.rearOnly = true;
  c.description = "rear half of a front/rear file pair";
  card.clips.push_back(c);

  c = clip("NOML", "NOML", 6, Hms(10, 19, 0), Layout::Sei, 20,
           "GPS and G-sensor only as H.264 SEI user data in the front stream (southern/western hemisphere)");
  c.drive.startLat = -34.6037, c.drive.startLon = -58.3816, c.drive.heading = 200;
  if (small) c.seconds = c.drive.seconds = 3;  // room for a second without a fix
  c.drive.voidFrom = small ? 2 : 14, c.drive.voidTo = small ? 3 : 16;
  c.drive.impactFrame = small ? 42 : 9 * kFps + 3;
  card.clips.push_back(c);

  c = clip("NOML", "NOML", 7, Hms(10, 19, 30), Layout::NoMetadata, 20, "no metadata at all");
  c.drive.startLat = 35.6900, c.drive.startLon = 139.8200, c.drive.heading = 180;
  card.clips.push_back(c);

  c = clip("NOML", "NOML", 8, Hms(10, 20, 0), Layout::GpsrSens, 20, "AAC audio");
  c.drive.startLat = 35.6850, c.drive.startLon = 139.8210, c.drive.heading = 200;
  c.aac = true;
  c.drive.impactFrame = small ? 33 : 6 * kFps;
  card.clips.push_back(c);

  c = clip("NOML", "NOML", 9, Hms(10, 20, 30), Layout::MetaTrack, 20,
           "metadata track (nmhd), AMBA atom in udta ahead of the tracks, sdtp in the video tables");
  c.drive.startLat = 35.6800, c.drive.startLon = 139.8190, c.drive.heading = 230;
  // Frames below this count carry no GPS part in their metadata sample.
  c.framesWithoutGps = 3;
  if (small) c.seconds = c.drive.seconds = 3;
  c.drive.voidFrom = small ? 2 : 5, c.drive.voidTo = small ? 3 : 7;
  c.drive.impactFrame = small ? 48 : 15 * kFps;
  card.clips.push_back(c);

  c = clip("NOML", "NOML", 10, Hms(10, 21, 0), Layout::AviDats, 20,
           "AVI with a \"dats\" stream (northern/western hemisphere)");
  // ext alone sends a clip to WriteAviClip, and that writer uses only m_video[0], so AVI clips get
  // one video stream.
  c.ext = "avi";
  c.videoStreams = 1;
  c.drive.startLat = 47.6062, c.drive.startLon = -122.3321, c.drive.heading = 10;
  c.drive.voidFrom = small ? 1 : 3, c.drive.voidTo = small ? 2 : 5;
  c.drive.impactFrame = small ? 38 : 11 * kFps;
  card.clips.push_back(c);

  c = clip("NOML", "NOML", 11, Hms(10, 21, 30), Layout::GpsrSens, 20, "QuickTime brand and wide atom, .mov");
  c.ext = "mov";
  c.quickTime = true;
  c.drive.startLat = 35.6750, c.drive.startLon = 139.8120, c.drive.heading = 260;
  c.drive.impactFrame = small ? 52 : 4 * kFps;
  card.clips.push_back(c);

  c = clip("EVGS", "EVGS", 1, Hms(10, 16, 45), Layout::GpsrSens, 30,
           "G-sensor event with its event time; TIME atom after SENS");
  c.event = true;
  c.timeAtom = true;
  c.drive.startLat = 35.6920, c.drive.startLon = 139.7870, c.drive.heading = 80;
  c.drive.impactFrame = small ? 40 : 12 * kFps + 12;
  card.clips.push_back(c);

  c = clip("EVGS", "EVGS", 2, Hms(10, 22, 0), Layout::AviMeta, 20,
           "AVI with a \"meta\" stream and idx1, EVENT records (southern/eastern hemisphere)");
  c.ext = "avi";
  c.videoStreams = 1;
  c.event = true;
  c.drive.startLat = -33.8688, c.drive.startLon = 151.2093, c.drive.heading = 300;
  // On the small card the void window starts at second 0, so the very first frames have no fix.
  c.drive.voidFrom = small ? 0 : 2, c.drive.voidTo = small ? 1 : 4;
  c.drive.impactFrame = small ? 44 : 7 * kFps + 20;
  card.clips.push_back(c);

  c = clip("EVSW", "EVSW", 1, Hms(10, 17, 30), Layout::GpsrSens, 20, "switch (manual) event with its event time");
  c.event = true;
  c.drive.startLat = 35.6955, c.drive.startLon = 139.7990, c.drive.heading = 100;
  c.drive.impactFrame = small ? 36 : 5 * kFps + 10;
  card.clips.push_back(c);

  // Copies: upper-case names the camera never writes, names to refuse, places a scan must not visit.
  card.copies = {
      {"NOML0004_20240501_101800_F.MP4", "NOML/NOML0004_20240501_101800_f.mp4", "upper-case copy"},
      {"EVSW0001_20240501_101730_F.MP4", "EVSW/EVSW0001_20240501_101730_f.mp4", "upper-case copy"},
      {"NOML0012_20240501_1022_F.MP4", "NOML/NOML0007_20240501_101930_f.mp4", "only two time fields: refused"},
      {"2024-05-01-10h-22m-00s_F_normal.mp4", "NOML/NOML0007_20240501_101930_f.mp4",
       "no kind prefix: refused"},
      {"NOML0013_20240501_102300_f.mpg", "NOML/NOML0007_20240501_101930_f.mp4", "not a clip extension"},
      {"MISC/NOML0099_20240501_110000_f.mp4", "NOML/NOML0007_20240501_101930_f.mp4",
       "folder of another name: not scanned"},
      {"NOML/OLD/NOML0098_20240501_090000_f.mp4", "NOML/NOML0007_20240501_101930_f.mp4",
       "sub-folder of a camera folder: not scanned"},
  };
  // One file at the card root that is not a recording; it is listed in the manifest with its name
  // verdict.
  card.texts = {{"card-info.txt", "Ovrano Viewer Z7 sample card\n"}};
  return card;
}

// ---------------------------------------------------------------------------------------------

std::string Ch(char c) { return c ? std::string(1, c) : std::string(); }

// Expected GPS values as JSON. A NUL character becomes "" through Ch, and "usable" requires status
// 'A' and an RMC sentence.
json GpsJson(const GpsExpect& g) {
  return json{{"valid", Ch(g.valid)},
              {"isRmc", g.isRmc},
              {"latHemisphere", Ch(g.latHemisphere)},
              {"lonHemisphere", Ch(g.lonHemisphere)},
              {"latitude", g.latitude},
              {"longitude", g.longitude},
              {"speed", g.speed},
              {"course", g.course},
              {"usable", g.valid == 'A' && g.isRmc == 1}};
}

// Expected G-sensor values; the floats are widened to double, so the JSON holds exactly the value
// stored in the file.
json SensorJson(float x, float y, float z, int32_t eventTime) {
  return json{{"x", double(x)}, {"y", double(y)}, {"z", double(z)}, {"eventTime", eventTime}};
}

// Day number of a civil date, with the year taken to begin in March so that a leap day falls last.
// Only differences of two results are used here, so the fixed offset cancels. era counts 400-year
// blocks of 146097 days, floored for negative years. doy counts from March 1; for example, m = 1
// gives (153 * 10 + 2) / 5 = 306, plus d - 1.
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Values packed into the 80-byte SEI block; SeiNal may nudge the doubles.
struct SeiBlock {
  int hasFix = 0;
  int speedUnit = 0;
  double latitude = 0, longitude = 0, speed = 0, gx = 0, gy = 0, gz = 0;
};

// The SEI NAL unit: header, payload type 5, payload size, identifier, the 80-byte block, stop bit.
// The camera writes the block as it is (no emulation prevention), so the values are chosen such that
// no start-code-like byte run appears in it: a value that would make one is moved by a tiny amount.
Bytes SeiNal(SeiBlock& b, const std::string& filler) {
  // Retries until no three-byte run 00 00 0x with x <= 3 remains, or until 201 attempts have
  // passed. b is a reference, so the caller sees the nudged values and records exactly what was
  // written.
  for (int attempt = 0;; ++attempt) {
    Bytes block(80, 0);
    block[0] = 'G';
    block[1] = uint8_t(b.hasFix);
    block[2] = uint8_t(b.speedUnit);
    // Bytes 3..23 hold the filler text padded with spaces; the 14-digit timestamp leaves 7 spaces.
    for (size_t i = 3; i < 24; ++i) block[i] = i - 3 < filler.size() ? uint8_t(filler[i - 3]) : ' ';
    // Bytes 48..55 are a fixed text label between the speed and the acceleration doubles.
    for (size_t i = 48; i < 56; ++i) block[i] = uint8_t("SAT08   "[i - 48]);
    double* fields[6] = {&b.latitude, &b.longitude, &b.speed, &b.gx, &b.gy, &b.gz};
    // Offsets of latitude, longitude, speed, gx, gy and gz inside the block; each double takes 8
    // bytes, so the last one ends at byte 80.
    const size_t at[6] = {24, 32, 40, 56, 64, 72};
    for (int k = 0; k < 6; ++k) SetRaw(block, at[k], *fields[k]);
    // NAL header 0x06 (SEI), payload type 5, payload size 96 = 16-byte identifier + 80-byte block.
    Bytes nal = {0x06, 0x05, 96};
    PutBytes(nal, kSeiUuid, 16);
    PutBytes(nal, block.data(), block.size());
    // Trailing stop bit of the NAL payload.
    PutU8(nal, 0x80);
    // The scan starts at index 1 because the header byte 0x06 cannot begin a zero run.
    size_t hazard = SIZE_MAX;
    for (size_t i = 1; i + 2 < nal.size(); ++i)
      if (nal[i] == 0 && nal[i + 1] == 0 && nal[i + 2] <= 3) {
        hazard = i;
        break;
      }
    if (hazard == SIZE_MAX || attempt > 200) return nal;
    for (int k = 0; k < 6; ++k) {
      // The block begins at NAL offset 19 (3 header bytes plus 16 identifier bytes). A field is
      // changed when its 8 bytes overlap the run at hazard..hazard+2.
      size_t from = 19 + at[k];
      if (hazard + 2 >= from && hazard < from + 8) {
        double& v = *fields[k];
        // Zero becomes 1e-9. Any other value is scaled by a tiny relative factor and moved a
        // further 1e-12 away from zero, which changes its low mantissa bytes while the number
        // stays almost the same.
        v = v == 0.0 ? 1e-9 : v * (1.0 + 1.0 / 1099511627776.0) + (v > 0 ? 1e-12 : -1e-12);
      }
    }
  }
}

// Outcome of Walk: the first box type the reader does not know, and how many boxes came before it.
struct WalkResult {
  std::string stopsAt;  // empty: the walk reads to the end
  int visited = 0;
};

// Models a box reader that stops at the first unknown type, in the order WriteMp4 reported the
// boxes. The track parser also knows AMBA, sdtp, nmhd and mp4s. When udta is written ahead of the
// tracks, an unknown box there, such as the Sei layout's "meta", stops the walk before any track.
WalkResult Walk(const std::vector<BoxPlace>& boxes, bool trackParser) {
  static const std::set<std::string> kMovie = {
      "moov", "trak", "mdia", "minf", "stbl", "udta", "udat", "hdlr", "stsz", "GPSR", "SENS", "TIME", "ENCY",
      "ftyp", "free", "junk", "mdat", "pnot", "wide", "PICT", "uuid", "GPSI", "mvhd", "iods", "tkhd", "mdhd",
      "vmhd", "dinf", "smhd", "stsd", "stts", "stsc", "stco", "stss", "dumm", "ddap", "edts", "ctts"};
  WalkResult w;
  for (const BoxPlace& b : boxes) {
    bool known = kMovie.count(b.type) ||
                 (trackParser && (b.type == "AMBA" || b.type == "sdtp" || b.type == "nmhd" || b.type == "mp4s"));
    if (!known) {
      w.stopsAt = b.type;
      return w;
    }
    ++w.visited;
  }
  return w;
}

struct ClipOutput {
  json truth;
  std::string error;
};

// Generates one clip. Make must run first, because it fills the drive, distance, curve and audio
// members that SceneFor and both writers read. The maker holds references to the plan and options,
// so both must outlive it.
class ClipMaker {
 public:
  ClipMaker(const ClipPlan& plan, const CardOptions& opt, size_t index)
      : m_c(plan), m_opt(opt), m_index(index) {}

  bool Make(json& out, std::string* error);

 private:
  // One encoded camera stream: its pictures in frame order, plus the SPS and PPS used for avcC.
  struct VideoOut {
    std::string camera;
    int width = 0, height = 0;
    std::vector<CodedPicture> pictures;
    Bytes sps, pps;
  };

  bool EncodeVideo(const std::string& camera, int width, int height, bool avi, VideoOut& v, std::string* error);
  SceneState SceneFor(int frame, bool rear) const;
  bool WriteMp4Clip(json& out, std::string* error);
  bool WriteAviClip(json& out, std::string* error);
  json Common() const;
  int EventTimeAt(int frame) const;

  // m_c and m_opt are references into MakeCard's plan and options.
  const ClipPlan& m_c;
  const CardOptions& m_opt;
  size_t m_index;
  Drive m_drive;
  int m_frames = 0;
  std::vector<VideoOut> m_video;
  std::vector<int16_t> m_pcm;
  // One tone frequency per clip second, also written to the manifest.
  std::vector<double> m_toneHz;
  // Cumulative metres at the start of each second; it has one more entry than the clip has
  // seconds.
  std::vector<double> m_travelled;
  // Road curvature for each second, derived from the heading change and clamped to ±0.02.
  std::vector<double> m_curve;
};

// Builds the overlay and road state for one frame, with position interpolated within the second.
// For example, frame 45 gives s = 1 and within = 0.5, so at 36 km/h (10 m/s) travelled =
// m_travelled[1] + 5 m.
SceneState ClipMaker::SceneFor(int frame, bool rear) const {
  SceneState st;
  st.rear = rear;
  int s = frame / kFps;
  double within = double(frame % kFps) / kFps;
  const Fix& f = m_drive.fixes[size_t(s)];
  st.travelled = m_travelled[size_t(s)] + within * f.speedKmh / 3.6;
  st.curve = m_curve[size_t(s)];
  double t = double(frame) / kFps;
  // Half-open window [darkFrom, darkTo); the default of -1, -1 never matches.
  if (t >= m_c.darkFrom && t < m_c.darkTo) st.darkness = kDarkness;
  // The hour field takes % 24, so the overlay clock wraps at midnight.
  int clock = m_c.startSeconds + s;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", m_c.drive.year, m_c.drive.month, m_c.drive.day,
                clock / 3600 % 24, clock / 60 % 60, clock % 60);
  st.topLine = buf;
  // Speed is rounded and printed in three digits when the fix is valid, and shown as dashes
  // otherwise.
  if (f.valid)
    std::snprintf(buf, sizeof buf, "%03dKM/H %s", int(std::lround(f.speedKmh)), rear ? "REAR" : "FRONT");
  else
    std::snprintf(buf, sizeof buf, "---KM/H %s", rear ? "REAR" : "FRONT");
  st.bottomLine = buf;
  // The clip index is passed as hue, so each clip renders differently.
  st.hue = int(m_index);
  return st;
}

// Renders and encodes every frame, then flushes the encoder with nullptr so that held-back
// pictures come out. Exactly one coded picture per frame is required, because the writers index
// pictures by frame number.
bool ClipMaker::EncodeVideo(const std::string& camera, int width, int height, bool avi, VideoOut& v,
                            std::string* error) {
  v.camera = camera;
  v.width = width;
  v.height = height;
  H264Encoder enc;
  if (!enc.Open(width, height, kFps, kGop, !avi, error)) return false;
  Picture pic(width, height);
  for (int i = 0; i < m_frames; ++i) {
    // The camera name "rear" selects the rear scene.
    RenderScene(pic, SceneFor(i, camera == "rear"));
    if (!enc.Encode(&pic, v.pictures, error)) return false;
  }
  if (!enc.Encode(nullptr, v.pictures, error)) return false;
  if (int(v.pictures.size()) != m_frames) {
    if (error) *error = "encoder returned " + std::to_string(v.pictures.size()) + " pictures";
    return false;
  }
  v.sps = enc.Sps();
  v.pps = enc.Pps();
  return true;
}

// Returns 0 until the impact frame, then the impact second. For example, impactFrame 372 (12 * 30
// + 12) gives 12 from frame 372 on. Non-event clips, and clips with impactFrame < 0, always give
// 0.
int ClipMaker::EventTimeAt(int frame) const {
  if (!m_c.event || m_drive.impactFrame < 0 || frame < m_drive.impactFrame) return 0;
  return m_drive.impactFrame / kFps;
}

// Manifest fields shared by MP4 and AVI clips; it needs m_frames, m_drive and m_toneHz already
// filled by Make.
json ClipMaker::Common() const {
  json j;
  j["layout"] = LayoutName(m_c.layout);
  j["description"] = m_c.description;
  // ext "avi" wins; otherwise the QuickTime switch picks mov over mp4.
  j["container"] = m_c.ext == "avi" ? "avi" : (m_c.quickTime ? "mov" : "mp4");
  j["duration"] = double(m_frames) / kFps;
  j["fps"] = kFps;
  j["frames"] = m_frames;
  j["gop"] = kGop;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", m_c.drive.year, m_c.drive.month, m_c.drive.day,
                m_c.startSeconds / 3600, m_c.startSeconds / 60 % 60, m_c.startSeconds % 60);
  j["clock"] = {{"start", buf}, {"format", "YYYY/MM/DD hh:mm:ss, top left, advancing each second"}};
  j["dark"] = json::array();
  // The dark entry is written only when a dark window is set.
  if (m_c.darkFrom >= 0) j["dark"].push_back({{"from", m_c.darkFrom}, {"to", m_c.darkTo}, {"gain", kDarkness}});
  j["audio"] = {{"codec", m_c.aac ? "aac" : "pcm_s16le"},
                {"sampleRate", kSampleRate},
                {"channels", 1},
                {"amplitude", 0.3},
                {"toneHz", m_toneHz}};
  j["impactFrame"] = m_drive.impactFrame;
  // One entry per simulated second, not per frame.
  j["drive"] = json::array();
  for (const Fix& f : m_drive.fixes)
    j["drive"].push_back({{"valid", f.valid},
                          {"latitude", f.latitude},
                          {"longitude", f.longitude},
                          {"speedKmh", f.speedKmh},
                          {"course", f.course}});
  return j;
}

// Runs its steps in the order the members depend on: drive, per-second distance and curve, tone,
// video, then the container writer chosen by ext.
bool ClipMaker::Make(json& out, std::string* error) {
  m_frames = m_c.seconds * kFps;
  // The seed mixes the run seed with the clip index, so a clip's drive depends only on the seed
  // and its place in the plan, not on which thread made it.
  m_drive = SimulateDrive(m_c.drive, m_opt.seed * 1000003ull + m_index * 7919ull + 17);
  m_travelled.assign(size_t(m_c.seconds) + 1, 0.0);
  m_curve.assign(size_t(m_c.seconds), 0.0);
  for (int s = 0; s < m_c.seconds; ++s) {
    const Fix& f = m_drive.fixes[size_t(s)];
    // km/h / 3.6 gives metres per second, summed one second at a time.
    m_travelled[size_t(s) + 1] = m_travelled[size_t(s)] + f.speedKmh / 3.6;
    if (s + 1 < m_c.seconds) {
      // std::remainder wraps the heading change into [-180, 180], so 350 to 10 degrees counts as
      // +20. The change is converted to radians and divided by the distance, at least 1 m. For
      // example, 40 to 50 degrees at 36 km/h gives 0.1745 rad / 10 m = 0.01745, inside the clamp.
      // The last second has no next fix and keeps 0.
      double dh = std::remainder(m_drive.fixes[size_t(s) + 1].course - f.course, 360.0) * 3.14159265358979 / 180;
      m_curve[size_t(s)] = std::clamp(dh / std::max(f.speedKmh / 3.6, 1.0), -0.02, 0.02);
    }
  }
  // 300 Hz in second 0, 400 Hz in second 1, and so on.
  for (int s = 0; s < m_c.seconds; ++s) m_toneHz.push_back(300.0 + 100.0 * s);
  // frames * 800 samples, so the audio covers exactly the length of the video.
  m_pcm = MakeTone(kSampleRate, size_t(m_frames) * kSamplesPerFrame, m_toneHz);

  const bool avi = m_c.ext == "avi";
  // Front picture size; the rear stream is half in each direction, e.g. a 1280x720 front and a
  // 640x360 rear.
  int fw = m_opt.small ? 320 : 1280, fh = m_opt.small ? 180 : 720;
  int rw = fw / 2, rh = fh / 2;
  std::vector<std::string> cams;
  if (m_c.videoStreams == 2) cams = {"front", "rear"};
  else cams = {m_c.rearOnly ? "rear" : "front"};
  for (const std::string& cam : cams) {
    VideoOut v;
    bool rear = cam == "rear";
    if (!EncodeVideo(cam, rear ? rw : fw, rear ? rh : fh, avi, v, error)) return false;
    m_video.push_back(std::move(v));
  }
  return avi ? WriteAviClip(out, error) : WriteMp4Clip(out, error);
}

// Builds one Mp4Track per video stream, one audio track and, for MetaTrack, a metadata track,
// pushing a streams JSON entry in the same order each time. After WriteMp4, each entry takes its
// index and its duration from res.trackDurations by that shared order. The Layout switch fills the
// udta boxes and the expected GPS and sensor values.
bool ClipMaker::WriteMp4Clip(json& out, std::string* error) {
  json j = Common();
  std::vector<Mp4Track> tracks;
  json streams = json::array();
  json seiJson = json::array();

  for (size_t v = 0; v < m_video.size(); ++v) {
    const VideoOut& vo = m_video[v];
    Mp4Track t;
    t.kind = Mp4Track::Video;
    t.width = vo.width;
    t.height = vo.height;
    t.avcC = MakeAvcC(vo.sps, vo.pps);
    // A timescale of 30000 with a delta of 1000 gives each sample 1/30 s.
    t.timescale = kFps * 1000;
    t.sampleDelta = 1000;
    t.handlerName = "VideoHandler";
    t.writeSdtp = m_c.layout == Layout::MetaTrack;
    // One chunk per frame, holding one sample; sync flags come from the encoder's key flags.
    for (int i = 0; i < m_frames; ++i) {
      const CodedPicture& cp = vo.pictures[size_t(i)];
      Bytes sample;
      // Only the first (front) stream carries SEI data, placed ahead of the picture's NALs in the
      // same sample.
      if (m_c.layout == Layout::Sei && v == 0) {
        const Fix& f = m_drive.FixForFrame(i, kFps);
        const Accel& a = m_drive.accel[size_t(i)];
        SeiBlock b;
        b.hasFix = f.valid ? 1 : 0;
        b.latitude = f.latitude;
        b.longitude = f.longitude;
        b.speed = f.speedKmh;
        b.gx = a.x, b.gy = a.y, b.gz = a.z;
        char filler[32];
        int clock = f.utcSeconds;
        // 14-digit timestamp built from the fix's own date and UTC seconds, stored as filler text
        // in the SEI block.
        std::snprintf(filler, sizeof filler, "%04d%02d%02d%02d%02d%02d", f.year, f.month, f.day, clock / 3600,
                      clock / 60 % 60, clock % 60);
        Bytes nal = SeiNal(b, filler);
        // The SEI NAL gets the same 4-byte big-endian length prefix that ToLengthPrefixed gives
        // the picture NALs.
        PutBE32(sample, uint32_t(nal.size()));
        PutBytes(sample, nal.data(), nal.size());
        seiJson.push_back({{"frame", i},
                           {"hasFix", b.hasFix},
                           {"speedUnit", b.speedUnit},
                           {"latitude", b.latitude},
                           {"longitude", b.longitude},
                           {"speed", b.speed},
                           {"gx", b.gx},
                           {"gy", b.gy},
                           {"gz", b.gz}});
      }
      Bytes rest = ToLengthPrefixed(cp.nals);
      sample.insert(sample.end(), rest.begin(), rest.end());
      t.chunks.push_back({double(i) / kFps, sample, {uint32_t(sample.size())}});
      t.sync.push_back(cp.key);
    }
    streams.push_back({{"type", "video"},
                       {"codec", "h264"},
                       {"camera", vo.camera},
                       {"width", vo.width},
                       {"height", vo.height},
                       {"fps", kFps},
                       {"frames", m_frames},
                       {"keyframeInterval", kGop},
                       {"seiFirst", m_c.layout == Layout::Sei && v == 0}});
    tracks.push_back(std::move(t));
  }

  {
    Mp4Track t;
    t.sampleRate = kSampleRate;
    t.channels = 1;
    t.timescale = kSampleRate;
    t.handlerName = "SoundHandler";
    // The AAC sample delta is the encoder frame size, and packet k starts at k * frameSize / 24000
    // seconds.
    if (m_c.aac) {
      AacStream aac;
      if (!EncodeAac(m_pcm, kSampleRate, aac, error)) return false;
      t.kind = Mp4Track::AacAudio;
      t.aacConfig = aac.config;
      t.sampleDelta = uint32_t(aac.frameSize);
      for (size_t k = 0; k < aac.packets.size(); ++k)
        t.chunks.push_back({double(k) * aac.frameSize / kSampleRate, aac.packets[k],
                            {uint32_t(aac.packets[k].size())}});
      streams.push_back({{"type", "audio"},
                         {"codec", "aac"},
                         {"sampleRate", kSampleRate},
                         {"channels", 1},
                         {"packets", aac.packets.size()}});
    } else {
      t.kind = Mp4Track::PcmAudio;
      // PCM is described per sample: delta 1 and 2 bytes each. Each chunk holds the 800 samples of
      // one video frame, 1600 bytes.
      t.sampleDelta = 1;
      t.constantSampleSize = 2;
      for (int i = 0; i < m_frames; ++i) {
        Bytes d(size_t(kSamplesPerFrame) * 2);
        std::memcpy(d.data(), m_pcm.data() + size_t(i) * kSamplesPerFrame, d.size());
        t.chunks.push_back({double(i) / kFps, std::move(d), std::vector<uint32_t>(kSamplesPerFrame, 2)});
      }
      streams.push_back({{"type", "audio"},
                         {"codec", "pcm_s16le"},
                         {"sampleRate", kSampleRate},
                         {"channels", 1},
                         {"samples", m_pcm.size()}});
    }
    tracks.push_back(std::move(t));
  }

  Mp4Layout layout;
  layout.quickTime = m_c.quickTime;
  layout.freeAtom = m_c.freeAtom;
  layout.largeMdat = m_c.largeMdat;
  // Creation time: whole days from the day given by DaysFromCivil(1904, 1, 1) to the drive date,
  // times 86400, plus the start second, cut to 32 bits.
  layout.creationTime =
      uint32_t((DaysFromCivil(m_c.drive.year, m_c.drive.month, m_c.drive.day) - DaysFromCivil(1904, 1, 1)) * 86400 +
               m_c.startSeconds);

  json meta;
  json gps = json::array(), sensor = json::array();
  // First nonzero event time among the frames; 0 when there is none.
  int firstEvent = 0;
  switch (m_c.layout) {
    case Layout::GpsrSens: {
      Bytes gpsr, sens;
      // GPSR record per frame: LE32 frame index, LE32 text length, then the RMC text. The expected
      // GPS is read back from that text with ReadRmcMp4, so it matches what the sentence actually
      // holds.
      for (int i = 0; i < m_frames; ++i) {
        std::string text = RmcSentence(m_drive.FixForFrame(i, kFps));
        PutLE32(gpsr, uint32_t(i));
        PutLE32(gpsr, uint32_t(text.size()));
        PutBytes(gpsr, text.data(), text.size());
        json g = GpsJson(ReadRmcMp4(text));
        g["text"] = text;
        gps.push_back(g);
        const Accel& a = m_drive.accel[size_t(i)];
        float x = float(a.x), y = float(a.y), z = float(a.z);
        int32_t ev = EventTimeAt(i);
        if (ev && !firstEvent) firstEvent = ev;
        // A SENS record is 24 bytes: floats x, y and z at offsets 0, 4 and 8, and the event time
        // at 16; bytes 12-15 and 20-23 stay zero. sensorDataSize below relies on this size.
        size_t at = sens.size();
        sens.resize(at + 24, 0);
        SetRaw(sens, at, x);
        SetRaw(sens, at + 4, y);
        SetRaw(sens, at + 8, z);
        SetRaw(sens, at + 16, ev);
        sensor.push_back(SensorJson(x, y, z, ev));
      }
      layout.udta = {Box::Leaf("GPSR", gpsr), Box::Leaf("SENS", sens)};
      if (m_c.timeAtom) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", m_c.drive.year, m_c.drive.month,
                      m_c.drive.day, m_c.startSeconds / 3600, m_c.startSeconds / 60 % 60, m_c.startSeconds % 60);
        // Exactly the 14 digits, with no terminator.
        layout.udta.push_back(Box::Leaf("TIME", Bytes(stamp, stamp + 14)));
      }
      layout.udtaFirst = m_c.freeAtom;  // the standstill clip keeps its data ahead of the tracks
      meta = {{"parser", 0}, {"parserName", "MovieSimpleParser"}, {"frameCount", m_frames}};
      break;
    }
    case Layout::Sei: {
      // An encoder tag ahead of the tracks: no metadata reader gets past it, so the clip has no
      // track of its own and the viewer follows the SEI data.
      Bytes data;
      PutBE32(data, 1);  // UTF-8
      PutBE32(data, 0);
      const char* tool = "Z7 camera firmware 1.0";
      PutBytes(data, tool, std::strlen(tool));
      Bytes too = SerializeBox(Box::Leaf("data", data));
      Bytes item = SerializeBox(Box::Leaf("\xA9too", too));
      Bytes ilst = SerializeBox(Box::Leaf("ilst", item));
      Bytes hdlr;
      PutBE32(hdlr, 0);
      PutBE32(hdlr, 0);
      PutFourCC(hdlr, "mdir");
      PutFourCC(hdlr, "appl");
      // After "appl", 9 zero bytes complete the remaining reserved words and an empty name.
      PutZeros(hdlr, 9);
      Bytes metaBody;
      // Version and flags of the full box.
      PutBE32(metaBody, 0);
      Bytes h = SerializeBox(Box::Leaf("hdlr", hdlr));
      PutBytes(metaBody, h.data(), h.size());
      PutBytes(metaBody, ilst.data(), ilst.size());
      layout.udta = {Box::Leaf("meta", metaBody)};
      layout.udtaFirst = true;
      // parser -1 with no name: no reader is expected, and frameCount is 0.
      meta = {{"parser", -1}, {"parserName", ""}, {"frameCount", 0}};
      break;
    }
    case Layout::MetaTrack: {
      Mp4Track t;
      t.kind = Mp4Track::Metadata;
      t.timescale = kFps * 1000;
      t.sampleDelta = 1000;
      t.handlerName = "DataHandler";
      for (int i = 0; i < m_frames; ++i) {
        const Accel& a = m_drive.accel[size_t(i)];
        std::string acc = AccelText(a);
        // Sample layout: two fixed bytes, the low byte of the frame index, then 'G' with a
        // one-byte length and the acceleration text. Frames at or past framesWithoutGps then add
        // 'g' with a one-byte length and an RMC sentence.
        Bytes s = {0xFD, 0x10, uint8_t(i & 0xFF), 'G', uint8_t(acc.size())};
        PutBytes(s, acc.data(), acc.size());
        GpsExpect g;
        json gj;
        // With framesWithoutGps 3, frames 0-2 get a default GpsExpect and empty text.
        if (i >= m_c.framesWithoutGps) {
          std::string text = RmcSentence(m_drive.FixForFrame(i, kFps));
          PutU8(s, 'g');
          PutU8(s, uint32_t(text.size()));
          PutBytes(s, text.data(), text.size());
          gj = GpsJson(ReadRmcTrack(text));
          gj["text"] = text;
        } else {
          gj = GpsJson(g);
          gj["text"] = "";
        }
        gps.push_back(gj);
        float xyz[3];
        // Expected sensor values are read back from the text, so any rounding in it is what the
        // manifest records; this layout carries no event time.
        ReadAccelText(acc, xyz);
        json sj = SensorJson(xyz[0], xyz[1], xyz[2], 0);
        sj["text"] = acc;
        sensor.push_back(sj);
        t.chunks.push_back({double(i) / kFps, s, {uint32_t(s.size())}});
      }
      tracks.push_back(std::move(t));
      streams.push_back({{"type", "data"}, {"ffmpegType", "data"}, {"codec", "none"}, {"handler", "meta"}, {"sampleEntry", "mp4s"},
                         {"frames", m_frames}});
      // Udta box written ahead of the tracks; only the track parser in Walk knows AMBA.
      layout.udta = {Box::Leaf("AMBA", Bytes{'Z', '7', 'A', 'M', 'B', 'A', '1', '0'})};
      layout.udtaFirst = true;
      meta = {{"parser", 3}, {"parserName", "AmbaParser"}, {"frameCount", m_frames}};
      break;
    }
    // A parser is named, but no GPS or sensor entries are made, so both counts are 0.
    case Layout::NoMetadata:
      meta = {{"parser", 0}, {"parserName", "MovieSimpleParser"}, {"frameCount", m_frames}};
      break;
    // The AVI layouts never arrive here, because Make sends ext "avi" clips to WriteAviClip.
    default:
      break;
  }

  // Output path is the output folder joined with the clip's relative card path.
  std::string path = (fs::path(m_opt.outDir) / m_c.Path()).string();
  Mp4Result res;
  if (!WriteMp4(path, tracks, layout, res, error)) return false;

  // streams and tracks were filled in the same order, so index s matches res.trackDurations[s].
  for (size_t s = 0; s < streams.size(); ++s) {
    streams[s]["index"] = s;
    streams[s]["duration"] = res.trackDurations[s];
  }
  j["streams"] = streams;
  meta["gpsCount"] = gps.size();
  meta["sensorCount"] = sensor.size();
  // 24 bytes per sensor entry, the SENS record size, reported for every layout.
  meta["sensorDataSize"] = sensor.size() * 24;
  meta["eventTime"] = firstEvent;
  meta["gps"] = gps;
  meta["gsensor"] = sensor;
  j["metadata"] = meta;
  j["sei"] = seiJson;
  // The SEI description is written only when the front stream carried SEI. blockOffset 18 counts
  // the payload type byte, the size byte and the 16-byte identifier after the NAL header byte.
  if (!seiJson.empty())
    j["seiUnit"] = {{"nalType", 6}, {"payloadType", 5}, {"payloadSize", 96}, {"uuid", kSeiUuid},
                    {"blockOffset", 18}, {"blockSize", 80}, {"stream", 0}};
  json atoms = json::array();
  for (const BoxPlace& b : res.boxes)
    atoms.push_back({{"type", b.type}, {"offset", b.offset}, {"size", b.size}, {"depth", b.depth},
                     {"container", b.container}});
  j["atoms"] = atoms;
  // Two box walks over what WriteMp4 wrote; a null stop means the walk reached the end.
  WalkResult movieWalk = Walk(res.boxes, false), trackWalk = Walk(res.boxes, true);
  j["walk"] = {{"movieParserStopsAt", movieWalk.stopsAt.empty() ? json() : json(movieWalk.stopsAt)},
               {"trackParserStopsAt", trackWalk.stopsAt.empty() ? json() : json(trackWalk.stopsAt)}};
  j["fileSize"] = res.fileSize;
  out = std::move(j);
  return true;
}

// Builds three AVI streams in a fixed order: the front video, PCM audio, and a data stream of one
// 128-byte record per frame, laid out as dats or meta. The manifest's stream indexes 0-2 and its
// dataStream 2 depend on that order.
bool ClipMaker::WriteAviClip(json& out, std::string* error) {
  json j = Common();
  const VideoOut& vo = m_video[0];
  std::vector<AviStream> streams(3);

  AviStream& v = streams[0];
  // 40-byte bitmap header: size, width, height, one plane, 24 bits, the H264 fourcc, an image size
  // of w * h * 3, and 16 zero bytes.
  Bytes bih;
  PutLE32(bih, 40);
  PutLE32(bih, uint32_t(vo.width));
  PutLE32(bih, uint32_t(vo.height));
  PutLE16(bih, 1);
  PutLE16(bih, 24);
  PutFourCC(bih, "H264");
  PutLE32(bih, uint32_t(vo.width * vo.height * 3));
  PutZeros(bih, 16);
  v.format = bih;
  v.scale = 1;
  v.rate = kFps;
  v.length = uint32_t(m_frames);
  v.frameRight = int16_t(vo.width);
  v.frameBottom = int16_t(vo.height);
  for (const CodedPicture& cp : vo.pictures) {
    v.chunks.push_back(ToAnnexB(cp.nals));
    v.key.push_back(cp.key);
    // The buffer size is the largest Annex B picture.
    v.suggestedBufferSize = std::max(v.suggestedBufferSize, uint32_t(v.chunks.back().size()));
  }

  AviStream& a = streams[1];
  std::memcpy(a.type, "auds", 4);
  std::memset(a.handler, 0, 4);
  std::memcpy(a.twocc, "wb", 2);
  // 18-byte PCM wave format: tag 1, mono, 24000 Hz, 48000 bytes/s, block align 2, 16 bits, and no
  // extra bytes.
  Bytes wfx;
  PutLE16(wfx, 1);
  PutLE16(wfx, 1);
  PutLE32(wfx, kSampleRate);
  PutLE32(wfx, kSampleRate * 2);
  PutLE16(wfx, 2);
  PutLE16(wfx, 16);
  PutLE16(wfx, 0);
  a.format = wfx;
  // rate / scale = 48000 / 2 = 24000 samples per second; length counts samples.
  a.scale = 2;
  a.rate = kSampleRate * 2;
  a.sampleSize = 2;
  a.length = uint32_t(m_pcm.size());
  a.suggestedBufferSize = kSamplesPerFrame * 2;
  for (int i = 0; i < m_frames; ++i) {
    Bytes d(size_t(kSamplesPerFrame) * 2);
    std::memcpy(d.data(), m_pcm.data() + size_t(i) * kSamplesPerFrame, d.size());
    a.chunks.push_back(std::move(d));
  }

  AviStream& m = streams[2];
  const bool dats = m_c.layout == Layout::AviDats;
  std::memcpy(m.type, dats ? "dats" : "meta", 4);
  std::memcpy(m.handler, "GPS ", 4);
  std::memcpy(m.twocc, dats ? "dt" : "mt", 2);
  Bytes fmt;
  // The dats format holds the record size and then a zero word; the meta stream has no format
  // bytes.
  if (dats) {
    PutLE32(fmt, kAviRecordSize);
    PutLE32(fmt, 0);
  }
  m.format = fmt;
  m.suggestedBufferSize = kAviRecordSize;
  // dats counts records: 30 per second, and a length of one per frame.
  if (dats) {
    m.scale = 1;
    m.rate = kFps;
    m.length = uint32_t(m_frames);
  } else {
    // the camera counts this stream in bytes: record count = length / suggested buffer size
    m.scale = 1;
    // For example, 60 frames give a rate of 3840 bytes/s and a length of 7680, and 7680 / 128 = 60
    // records.
    m.rate = kFps * kAviRecordSize;
    m.sampleSize = 1;
    m.length = uint32_t(m_frames) * kAviRecordSize;
  }

  json gps = json::array(), sensor = json::array();
  int firstEvent = 0;
  for (int i = 0; i < m_frames; ++i) {
    const Fix& f = m_drive.FixForFrame(i, kFps);
    const Accel& acc = m_drive.accel[size_t(i)];
    Bytes r(kAviRecordSize, 0);
    if (dats) {
      // dats record: fixed marker words at 0-7, the frame index at 8, floats x, y and z at 40-48,
      // flags at 52, then speed, latitude and longitude floats at 56-64.
      SetLE32(r, 0, 0x000001FF);
      r[4] = 0x0A, r[5] = 0x26, r[6] = 0x03, r[7] = 0x01;
      SetLE32(r, 8, uint32_t(i));
      float x = float(acc.x), y = float(acc.y), z = float(acc.z);
      SetRaw(r, 40, x);
      SetRaw(r, 44, y);
      SetRaw(r, 48, z);
      // Only magnitudes are stored; the signs go into the hemisphere flags.
      float lat = f.valid ? float(std::fabs(f.latitude)) : 0.0f;
      float lon = f.valid ? float(std::fabs(f.longitude)) : 0.0f;
      float speed = f.valid ? float(f.speedKmh) : 0.0f;
      // Bit 1 means north and 2 south, 4 east and 8 west; 0 without a fix. For example, latitude
      // 47.6 with longitude -122.3 gives 1 | 8 = 9.
      uint32_t flags = f.valid ? ((f.latitude >= 0 ? 1u : 2u) | (f.longitude >= 0 ? 4u : 8u)) : 0u;
      SetLE32(r, 52, flags);
      SetRaw(r, 56, speed);
      SetRaw(r, 60, lat);
      SetRaw(r, 64, lon);
      GpsExpect g;
      g.isRmc = 1;
      // The expected values follow a reader of this record: both coordinates zero means no fix.
      // Otherwise the flag bits give hemispheres and signs, applied to the float-rounded values
      // that were stored.
      if (lat == 0.0f && lon == 0.0f) {
        g.valid = 'V';
      } else {
        g.valid = 'A';
        g.latHemisphere = (flags & 3) == 1 ? 'N' : 'S';
        g.latitude = (flags & 3) == 1 ? double(lat) : -double(lat);
        g.lonHemisphere = (flags & 0xC) == 4 ? 'E' : 'W';
        g.longitude = (flags & 0xC) == 4 ? double(lon) : -double(lon);
        g.speed = double(speed);
      }
      gps.push_back(GpsJson(g));
      sensor.push_back(SensorJson(x, y, z, 0));
    } else {
      // meta record: frame index at 0, and doubles x, y and z at 4, 12 and 20. Event time sits at
      // 36 with the text EVENT at 44. NMEA degrees-minutes latitude and longitude are at 52 and
      // 60, knots at 76, and the hemisphere letters and status at 96-98.
      SetLE32(r, 0, uint32_t(i));
      SetRaw(r, 4, acc.x);
      SetRaw(r, 12, acc.y);
      SetRaw(r, 20, acc.z);
      int32_t ev = EventTimeAt(i);
      // Only frames at or after the impact carry the event time and its marker.
      if (ev) {
        SetRaw(r, 36, ev);
        std::memcpy(r.data() + 44, "EVENT", 5);
        if (!firstEvent) firstEvent = ev;
      }
      double rawLat = f.valid ? NmeaDegreesMinutes(f.latitude) : 0.0;
      double rawLon = f.valid ? NmeaDegreesMinutes(f.longitude) : 0.0;
      // 1 knot = 1.852 km/h, e.g. 37.04 km/h gives 20 knots.
      double knots = f.valid ? f.speedKmh / 1.852 : 0.0;
      // Hemisphere letters follow the sign even without a fix; status is then V.
      char latHem = f.latitude < 0 ? 'S' : 'N', lonHem = f.longitude < 0 ? 'W' : 'E';
      char status = f.valid ? 'A' : 'V';
      SetRaw(r, 52, rawLat);
      SetRaw(r, 60, rawLon);
      SetRaw(r, 76, knots);
      r[96] = uint8_t(latHem), r[97] = uint8_t(lonHem), r[98] = uint8_t(status);
      // Expected values come from ReadUserDataGps applied to the stored numbers.
      gps.push_back(GpsJson(ReadUserDataGps(rawLat, rawLon, knots, latHem, lonHem, status)));
      sensor.push_back(SensorJson(float(acc.x), float(acc.y), float(acc.z), ev));
    }
    m.chunks.push_back(std::move(r));
  }

  AviHeader h;
  // Integer division: 33333 microseconds per frame.
  h.microSecPerFrame = 1000000 / kFps;
  h.totalFrames = uint32_t(m_frames);
  h.width = uint32_t(vo.width);
  h.height = uint32_t(vo.height);
  std::string path = (fs::path(m_opt.outDir) / m_c.Path()).string();
  AviResult res;
  if (!WriteAvi(path, h, streams, res, error)) return false;

  // All three streams are reported with the planned clip duration rather than measured values.
  double seconds = double(m_frames) / kFps;
  j["streams"] = json::array(
      {{{"index", 0}, {"type", "video"}, {"codec", "h264"}, {"camera", "front"}, {"width", vo.width},
        {"height", vo.height}, {"fps", kFps}, {"frames", m_frames}, {"keyframeInterval", kGop},
        {"duration", seconds}, {"seiFirst", false}},
       {{"index", 1}, {"type", "audio"}, {"codec", "pcm_s16le"}, {"sampleRate", kSampleRate}, {"channels", 1},
        {"samples", m_pcm.size()}, {"duration", seconds}},
       {{"index", 2}, {"type", "data"}, {"ffmpegType", dats ? "data" : "unknown"}, {"codec", "none"},
        {"streamType", dats ? "dats" : "meta"},
        {"frames", m_frames}, {"duration", seconds}}});
  json recordOffsets = json::array();
  // Each index offset of stream 2 gets moviTypeOffset and the 8-byte chunk header added, giving
  // the file position of each record's data.
  for (uint32_t o : res.indexOffsets[2]) recordOffsets.push_back(uint64_t(o) + res.moviTypeOffset + 8);
  j["avi"] = {{"moviTypeOffset", res.moviTypeOffset},
              {"idx1Offset", res.idx1Offset},
              {"dataStream", 2},
              {"dataChunkId", dats ? "02dt" : "02mt"},
              {"dataStreamType", dats ? "dats" : "meta"},
              {"recordSize", kAviRecordSize},
              {"streamLength", m.length},
              {"suggestedBufferSize", m.suggestedBufferSize},
              {"recordOffsets", recordOffsets}};
  // Parser id 1 for dats and 2 for meta.
  json meta = {{"parser", dats ? 1 : 2},
               {"parserName", dats ? "CAVISimpleParser" : "CAVIUserDataParser"},
               {"frameCount", m_frames},
               {"gpsCount", gps.size()},
               {"sensorCount", sensor.size()},
               {"sensorDataSize", sensor.size() * 24},
               {"eventTime", firstEvent},
               {"gps", gps},
               {"gsensor", sensor}};
  j["metadata"] = meta;
  j["sei"] = json::array();
  j["fileSize"] = res.fileSize;
  out = std::move(j);
  return true;
}

// Name verdict for a card path: "offered" comes from ScanOffers on the whole path, and
// "catalogued" is true only when the file name is also an accepted camera name. name holds the
// parsed fields, or null.
json NameJson(const std::string& relPath) {
  std::string file = fs::path(relPath).filename().string();
  NameFields n = ReadCameraName(file);
  json j;
  j["offered"] = ScanOffers(relPath);
  j["catalogued"] = j["offered"].get<bool>() && n.accepted;
  j["nameAccepted"] = n.accepted;
  if (n.accepted)
    j["name"] = {{"kind", n.kind},           {"date", n.date},         {"timeLabel", n.timeLabel},
                 {"fileName", n.fileName},   {"cameraCode", n.cameraCode}, {"groupKey", n.groupKey}};
  else
    j["name"] = nullptr;
  return j;
}

// A folder we made before: its manifest names this generator, or an interrupted run left its marker.
bool IsOurCard(const fs::path& dir) {
  // The marker counts even when card.json is missing or unreadable, so a folder left by a crashed
  // run can be reused.
  std::error_code ec;
  if (fs::is_regular_file(dir / "card.json.partial", ec)) return true;
  std::ifstream in(dir / "card.json");
  if (!in) return false;
  // Parsing without exceptions: bad JSON yields a value that is not an object, so the folder is
  // refused.
  json j = json::parse(in, nullptr, false);
  return j.is_object() && j.value("generator", "") == "ovrano-make-card";
}

// Refuses a path that is a file, or a non-empty folder that isn't a card. It empties an earlier
// card's folder, then creates the folder, which is a no-op when it exists.
bool PrepareFolder(const fs::path& dir, std::string* error) {
  std::error_code ec;
  // If exists fails, ec is set and the path is treated as absent.
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) {
      if (error) *error = dir.string() + " is not a folder";
      return false;
    }
    bool empty = fs::is_empty(dir, ec);
    if (!empty && !IsOurCard(dir)) {
      if (error) *error = dir.string() + " is not empty and holds no sample card; refusing to overwrite it";
      return false;
    }
    // an earlier card: start again from an empty folder
    for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
  }
  fs::create_directories(dir, ec);
  if (ec) {
    if (error) *error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

bool MakeCard(const CardOptions& opt, std::string* error) {
  fs::path dir(opt.outDir);
  if (!PrepareFolder(dir, error)) return false;
  { std::ofstream(dir / "card.json.partial") << "{}\n"; }  // marks the folder as ours while it is made

  // Plans the card, makes the folders, writes the clips in parallel, then makes copies, text files
  // and the manifest. The copies read their source clips from disk, so they come only after every
  // worker has joined.
  Card card = PlanCard(opt.small);
  std::error_code ec;
  // MISC and NOML/OLD receive copies only.
  for (const char* sub : {"NOML", "EVGS", "EVSW", "MISC", "NOML/OLD"}) fs::create_directories(dir / sub, ec);

  std::vector<json> results(card.clips.size());
  std::vector<std::string> errors(card.clips.size());
  std::atomic<size_t> next{0};
  std::mutex printMutex;
  // Each worker takes the next index from the atomic counter until the clips run out. It writes
  // only results[i] and errors[i], so those need no lock; printing shares the mutex.
  auto worker = [&] {
    for (;;) {
      size_t i = next++;
      if (i >= card.clips.size()) return;
      ClipMaker maker(card.clips[i], opt, i);
      // A failure with no message still gets one, because an empty error is read as success below.
      if (!maker.Make(results[i], &errors[i]) && errors[i].empty()) errors[i] = "failed";
      if (!opt.quiet) {
        std::lock_guard<std::mutex> lock(printMutex);
        std::printf("  %s\n", card.clips[i].Path().c_str());
        std::fflush(stdout);
      }
    }
  };
  // Between 1 and the number of clips; the calling thread runs a worker too, so jobs - 1 extra
  // threads are started.
  int jobs = std::max(1, std::min<int>(opt.jobs, int(card.clips.size())));
  std::vector<std::thread> threads;
  for (int t = 1; t < jobs; ++t) threads.emplace_back(worker);
  worker();
  for (auto& t : threads) t.join();
  // Reports the first failed clip in plan order, after every thread has finished.
  for (size_t i = 0; i < errors.size(); ++i)
    if (!errors[i].empty()) {
      if (error) *error = card.clips[i].Path() + ": " + errors[i];
      return false;
    }

  json files = json::array();
  std::map<std::string, json> byPath;
  for (size_t i = 0; i < card.clips.size(); ++i) {
    json j = results[i];
    std::string rel = card.clips[i].Path();
    json n = NameJson(rel);
    // update overwrites the clip's keys with the name keys wherever they clash.
    j.update(n);
    j["path"] = rel;
    j["folder"] = card.clips[i].folder;
    byPath[rel] = j;
    files.push_back(j);
  }
  for (const CopyPlan& c : card.copies) {
    fs::create_directories((dir / c.path).parent_path(), ec);
    fs::copy_file(dir / c.source, dir / c.path, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      if (error) *error = "copy " + c.source + " -> " + c.path + ": " + ec.message();
      return false;
    }
    // A copy inherits its source clip's truth, then gets its own path, name verdict, folder and
    // description.
    json j = byPath[c.source];
    json n = NameJson(c.path);
    j.update(n);
    j["path"] = c.path;
    j["folder"] = fs::path(c.path).parent_path().string();
    j["copyOf"] = c.source;
    j["description"] = c.description;
    files.push_back(j);
  }
  // Text files get only the name verdict and a few fixed keys, with no clip truth.
  for (const auto& [path, text] : card.texts) {
    std::ofstream(dir / path) << text;
    json j = NameJson(path);
    j["path"] = path;
    j["folder"] = "";
    j["layout"] = "text";
    j["description"] = "not a recording";
    files.push_back(j);
  }

  json manifest;
  manifest["generator"] = "ovrano-make-card";
  manifest["version"] = 1;
  manifest["seed"] = opt.seed;
  manifest["small"] = opt.small;
  // Folders the scan visits ("" is the card root), then the folders it does not visit.
  manifest["scannedFolders"] = {"", "NOML", "EVGS", "EVSW"};
  manifest["otherFolders"] = {"MISC", "NOML/OLD"};
  manifest["parsers"] = {"MovieSimpleParser", "CAVISimpleParser", "CAVIUserDataParser", "AmbaParser"};
  manifest["files"] = files;
  {
    // The manifest replaces the marker's "{}" in the same file, so the folder stays marked until
    // the rename.
    std::ofstream out(dir / "card.json.partial", std::ios::trunc);
    out << manifest.dump(1) << "\n";
    if (!out) {
      if (error) *error = "cannot write card.json";
      return false;
    }
  }
  // card.json appears only once it is fully written; a failed run leaves the .partial file, which
  // IsOurCard accepts.
  fs::rename(dir / "card.json.partial", dir / "card.json", ec);
  if (ec) {
    if (error) *error = "cannot write card.json: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace makecard
