// The GPS and G-sensor records read from other cameras' layouts, each with its time in the clip,
// and the bounded reads of an MP4 file the readers share. Qt-free.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cameras/CivilDate.h"
#include "ffplay/ISimpleParser.h"
#include "platform/RandomAccessFile.h"

namespace cameras {

enum class Layout { None, NovatekFreeGps, BlackVue, GoProGpmf, Mai70, Thinkware, Garmin, Camm, TeslaSei };

// The name `ovrano meta` prints: "novatek-freegps", "blackvue", ... ("" for None).
const char* LayoutName(Layout layout);

constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();

struct TimedFix {
  GpsRecord record;     // valid 'A', isRmc 1, degrees, km/h
  double t = 0;         // seconds from the clip's start
  int64_t clockMs = kNoTime;  // the fix's own date and time, ms since 1970 (kNoTime: none)
  bool clockUtc = false;      // clockMs is GPS UTC (else the camera's local clock)
  double altitude = std::numeric_limits<double>::quiet_NaN();  // metres
};

struct TimedG {
  GSensorSample sample;  // g
  double t = 0;
};

// What Tesla's SEI records carry beside speed, heading and acceleration.
struct DriveState {
  double t = 0;
  int gear = -1;           // 0 P, 1 D, 2 R, 3 N, -1 unknown
  float pedal = 0;         // accelerator, as recorded (0..1 or percent)
  float steering = 0;      // steering wheel angle, degrees
  bool blinkLeft = false, blinkRight = false, brake = false;
  int autopilot = 0;       // 0 none, 1 self-driving, 2 autosteer, 3 TACC
  float speedMps = 0;
};

struct CameraTrack {
  Layout layout = Layout::None;
  std::vector<TimedFix> fixes;  // in clip-time order
  std::vector<TimedG> g;
  std::vector<DriveState> drive;

  void Clear() {
    layout = Layout::None;
    fixes.clear();
    g.clear();
    drive.clear();
  }
  bool Empty() const { return fixes.empty() && g.empty() && drive.empty(); }
};

// Most records a reader keeps of one clip (hours of 18 Hz GPS, minutes of 200 Hz accelerometer).
constexpr size_t kMaxFixes = 1u << 20;
constexpr size_t kMaxG = 1u << 21;

// Appends a fix at clip time t when it is a position on the earth with finite values; a speed that
// is not finite or negative becomes 0. False when the fix was dropped.
bool AddFix(CameraTrack* track, double t, double latitude, double longitude, double speedKmh, double course,
            int64_t clockMs = kNoTime, bool clockUtc = false, double altitude = std::numeric_limits<double>::quiet_NaN());
// Appends a G sample (in g) when finite and within 16 g.
bool AddG(CameraTrack* track, double t, double x, double y, double z);

// Units.
constexpr double kKnotsToKmh = 1.852;
constexpr double kMpsToKmh = 3.6;
constexpr double kMphToKmh = 1.609344;
constexpr double kStandardGravity = 9.80665;
// DDMM.MMMM (degrees x 100 + minutes) to degrees, keeping the sign.
double DdmmToDegrees(double ddmm);
// Semicircles (2^31 = 180 degrees) to degrees.
inline double SemicirclesToDegrees(int32_t v) { return double(v) * (180.0 / 2147483648.0); }
// ms since 1970 of a date and time; kNoTime when a field is out of range.
int64_t ClockMs(int year, int month, int day, int hour, int minute, double second);

// ---- MP4 boxes ------------------------------------------------------------------------------------

struct Box {
  char type[5] = {};
  uint64_t offset = 0;  // of the header
  uint64_t size = 0;    // header included, kept within the file
  uint32_t header = 8;
  uint64_t Body() const { return offset + header; }
  uint64_t BodySize() const { return size - header; }
  bool Is(const char* t) const { return type[0] == t[0] && type[1] == t[1] && type[2] == t[2] && type[3] == t[3]; }
};

struct Sample {
  uint64_t offset = 0;
  uint32_t size = 0;
  double time = 0;  // seconds
};

struct Mp4Track {
  char handler[5] = {};  // hdlr handler type
  char format[5] = {};   // first sample description's format
  uint32_t timescale = 0;
  Box stsd, stsz, stz2, stco, co64, stsc, stts;
};

// The top-level boxes of a file, the moov's `gps ` box and its tracks. Every size is checked
// against its parent and the file; a walk stops at the first box that does not fit.
class Mp4File {
 public:
  bool Open(const char* path);
  ovrano::RandomAccessFile& File() { return file_; }
  uint64_t Size() const { return file_.Size(); }
  bool IsMp4() const { return isMp4_; }

  const std::vector<Box>& TopLevel() const { return top_; }
  const Box* FindTop(const char* type) const;
  const Box* MoovGps() const { return hasMoovGps_ ? &moovGps_ : nullptr; }
  const std::vector<Mp4Track>& Tracks() const { return tracks_; }
  // mvhd creation time, seconds since 1970 (the camera's clock); kNoTime when absent.
  int64_t CreationSeconds() const { return creation_; }

  // The track's samples in order, at most `max`. Samples that do not lie inside the file, hold no
  // bytes, or overlap bytes another sample of the track already covers are left out: a table may
  // point a million samples at the same bytes, and the work a track costs must stay within what the
  // file really holds.
  std::vector<Sample> Samples(const Mp4Track& track, size_t max);
  // Up to `max` bytes of [offset, offset + size) (clamped to the file). Empty once the clip's read
  // budget is spent.
  std::string Read(uint64_t offset, uint64_t size, size_t max);
  // What the readers of one clip may read in all, whatever its tables declare: a few times the file's
  // own bytes (every layout is read once, the tables and text boxes besides) and a bounded number of
  // reads. Spent() is true once a read was refused.
  static constexpr int kBudgetTimesSize = 4;
  static constexpr uint64_t kBudgetSlack = 64u << 20;
  static constexpr uint64_t kMaxReads = 1u << 22;
  bool Spent() const { return spent_; }
  uint64_t BytesRead() const { return bytesRead_; }
  uint64_t Reads() const { return reads_; }
  // Takes `bytes` in `reads` reads from the budget; false (and nothing taken) when they do not fit.
  bool Take(uint64_t bytes, uint64_t reads = 1);
  // Reads the first `maxEach` bytes of every span in batches handed to the kernel together (scattered
  // records cost one round trip per batch, not per record), calling fn(i, bytes, count) in order.
  struct Span {
    uint64_t offset;
    uint64_t size;
  };
  template <class Fn>
  void ReadSpans(const std::vector<Span>& spans, size_t maxEach, Fn fn);
  // The children of a box body, walked the same bounded way.
  std::vector<Box> Children(uint64_t begin, uint64_t end, size_t maxBoxes = 4096);

 private:
  void WalkMoov(const Box& moov);
  void WalkTrak(const Box& trak);
  bool ReadHeader(uint64_t at, uint64_t end, Box* box);

  ovrano::RandomAccessFile file_;
  std::vector<Box> top_;
  std::vector<Mp4Track> tracks_;
  Box moovGps_;
  bool hasMoovGps_ = false;
  bool isMp4_ = false;
  int64_t creation_ = kNoTime;
  uint64_t bytesLeft_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t reads_ = 0;
  bool spent_ = false;
};

template <class Fn>
void Mp4File::ReadSpans(const std::vector<Span>& spans, size_t maxEach, Fn fn) {
  constexpr size_t kBatchReads = 256;
  constexpr size_t kBatchBytes = 8u << 20;
  std::vector<uint8_t> buffer;
  std::vector<ovrano::RandomAccessFile::Read> reads;
  for (size_t b = 0; b < spans.size();) {
    reads.clear();
    size_t bytes = 0, e = b;
    for (; e < spans.size() && e - b < kBatchReads; ++e) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(spans[e].size, maxEach));
      if (e > b && bytes + n > kBatchBytes) break;
      bytes += n;
    }
    if (!Take(bytes, e - b)) return;
    buffer.resize(bytes);
    size_t at = 0;
    for (size_t i = b; i < e; ++i) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(spans[i].size, maxEach));
      reads.push_back({spans[i].offset, buffer.data() + at, n, 0});
      at += n;
    }
    file_.ReadBatch(reads.data(), reads.size());
    for (size_t i = b; i < e; ++i) {
      const auto& r = reads[i - b];
      fn(i, static_cast<const uint8_t*>(r.dst), r.got);
    }
    b = e;
  }
}

// Leaves out the samples that overlap bytes an earlier-kept sample covers (of samples at one offset,
// the first of the table), keeping the table's order.
void DropOverlapping(std::vector<Sample>* samples);

// Spans of a track's samples.
inline std::vector<Mp4File::Span> SpansOf(const std::vector<Sample>& samples) {
  std::vector<Mp4File::Span> out;
  out.reserve(samples.size());
  for (const Sample& s : samples) out.push_back({s.offset, s.size});
  return out;
}

// ---- readers (one per family) ----------------------------------------------------------------------
// Each returns true when it recognised its layout and filled `out` (records may still be few).

// Novatek blocks through the moov `gps ` index (`scan` false), or by scanning the media data.
bool ReadNovatekGps(Mp4File& mp4, CameraTrack* out, bool scan);
bool ReadMai70Gps(Mp4File& mp4, CameraTrack* out);
bool ReadBlackVueGps(Mp4File& mp4, const char* path, CameraTrack* out);
bool ReadGoProGpmf(Mp4File& mp4, CameraTrack* out);
bool ReadTextTrackGps(Mp4File& mp4, CameraTrack* out);  // Thinkware, Garmin
bool ReadCammGps(Mp4File& mp4, CameraTrack* out);
bool ReadTeslaSei(Mp4File& mp4, CameraTrack* out);

// Byte-level pieces, also for tests and fuzzing.
// One freeGPS block (from its size field on); appends the fix at clip time t. False when the block
// is no layout known here or holds no valid fix.
bool DecodeFreeGpsBlock(const uint8_t* block, size_t size, double t, CameraTrack* out);
// One GPMF payload; `t` and `duration` place its records in the clip.
void DecodeGpmf(const uint8_t* data, size_t size, double t, double duration, CameraTrack* out);
// One "$GPRMC"/"$GNRMC" sentence (no line end) with status A into a fix at clip time t: UTC date and
// time, DDMM.MMMM, knots. A checksum that does not match, or a field that is no number, drops it.
bool ParseRmcSentence(const char* s, size_t n, double t, CameraTrack* out);
// BlackVue NMEA text (lines "[ms]$GPRMC,..."); start is the sttm value (ms), 0 when unknown.
void DecodeBlackVueNmea(const char* text, size_t size, int64_t startMs, CameraTrack* out);
void DecodeBlackVue3gf(const uint8_t* data, size_t size, int64_t startMs, CameraTrack* out);
// One Tesla SEI payload (after payload type and size: the 0x42 run, 0x69, the message; emulation
// prevention already removed). True when it was Tesla's form.
bool DecodeTeslaPayload(const uint8_t* data, size_t size, double t, CameraTrack* out);
// Whether an SEI user-data payload (after type and size) is Tesla's 0x42...0x69 form.
bool IsTeslaSeiPayload(const uint8_t* data, size_t size);

}  // namespace cameras
