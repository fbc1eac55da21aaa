// Writers of small MP4 files in other cameras' GPS layouts, from a list of fixes. The files are
// minimal but whole (ftyp, mdat, moov with tracks and sample tables), so exiftool reads them too.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../metadata/Fixtures.h"

namespace camfix {

using fixtures::Atom;
using fixtures::BE32;
using fixtures::BE64;
using fixtures::Bytes;
using fixtures::LE32;
using fixtures::Raw;
using fixtures::Zeros;

// One fix as a camera would record it.
struct Fix {
  double lat = 0, lon = 0;  // degrees
  double kmh = 0;
  double course = 0;
  // Drive changes only the second, so all its fixes share this date, hour and minute.
  int year = 2023, month = 5, day = 14, hour = 9, minute = 30, second = 0;
  double gx = 0, gy = 0, gz = 0;  // g
};

// The fixes of a short drive, one a second, north-east of a point (south-west for negative).
inline std::vector<Fix> Drive(int count, double lat0 = 48.1173, double lon0 = 11.5167) {
  std::vector<Fix> out;
  for (int i = 0; i < count; ++i) {
    Fix f;
    // The steps are added whatever the sign of the start: fix 2 of the default drive lies at
    // 48.11792, 11.51764.
    f.lat = lat0 + 0.00031 * i;
    f.lon = lon0 + 0.00047 * i;
    f.kmh = 36.0 + 1.5 * i;
    f.course = 45.0 + i;
    // Seconds run from 10 with no carry into the minute, so more than 50 fixes would write a
    // second of 60 or more.
    f.second = 10 + i;
    f.gx = 0.01 * i;
    f.gy = -0.02 * i;
    f.gz = 1.0;
    out.push_back(f);
  }
  return out;
}

inline Bytes BE16(uint16_t v) { return Bytes{char(v >> 8), char(v)}; }
inline Bytes F32(float v) { return Raw(v); }  // little-endian on this machine
inline Bytes F64(double v) { return Raw(v); }

// Degrees to DDMM.MMMM (unsigned).
inline double Ddmm(double deg) {
  // The sign is dropped and each writer stores it as an N/S or E/W letter instead; 48.1173 gives
  // 48 and 0.1173 × 60 = 7.038, so 4807.038.
  const double a = std::fabs(deg);
  const double d = std::floor(a);
  return d * 100 + (a - d) * 60;
}

// Seconds since 1904 of a date (for mvhd).
inline uint32_t Mac1904(int y, int m, int d, int hh, int mm, int ss) {
  // Counts days from 1970-01-01 with each year starting in March, so a leap day falls last;
  // 400-year eras keep negative years right. 1970-01-01 gives 0.
  auto days = [](int64_t yy, unsigned mo, unsigned dd) {
    yy -= mo <= 2;
    const int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    const unsigned yoe = unsigned(yy - era * 400);
    const unsigned doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
    return era * 146097 + int64_t(yoe * 365 + yoe / 4 - yoe / 100 + doy) - 719468;
  };
  // Days become seconds, then 2082844800 moves the count from 1970 to 1904.
  return uint32_t(days(y, unsigned(m), unsigned(d)) * 86400 + hh * 3600 + mm * 60 + ss + 2082844800LL);
}

struct Track {
  std::string handler;  // "meta", "text", "camm", "vide"
  std::string format;   // sample description format
  Bytes formatExtra;    // bytes after the 8-byte sample entry header fields
  uint32_t timescale = 1000;
  std::vector<Bytes> samples;
  // Mp4 reads one duration for each sample by index, so this list must be at least as long as
  // `samples`.
  std::vector<uint32_t> durations;  // in timescale units, one per sample
};

constexpr size_t kFtypSize = 32;  // fixtures::Ftyp()
// The first byte of the mdat body in the file, after the ftyp and the 8-byte mdat header; sample
// offsets are this plus their place in the body.
constexpr size_t kMdatBody = kFtypSize + 8;

// The fields follow mvhd order with a timescale of 1000, so `duration` is in ms; the last word is
// the next track id.
inline Bytes Mvhd(uint32_t created, uint32_t duration) {
  Bytes b = Zeros(4) + BE32(created) + BE32(created) + BE32(1000) + BE32(duration) + BE32(0x00010000) +
            BE16(0x0100) + Zeros(10);
  const uint32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  for (uint32_t v : matrix) b += BE32(v);
  b += Zeros(24) + BE32(2);
  return Atom("mvhd", b);
}

inline Bytes TrakBox(const Track& t, uint32_t id, const std::vector<uint32_t>& offsets, uint32_t created) {
  uint64_t total = 0;
  for (uint32_t d : t.durations) total += d;
  // The durations are summed in the track's own timescale and written to both tkhd and mdhd.
  Bytes tkhd = Atom("tkhd", BE32(3) + BE32(created) + BE32(created) + BE32(id) + Zeros(4) + BE32(uint32_t(total)) +
                                Zeros(8) + Zeros(4) + Zeros(4) + Zeros(36) + Zeros(8));
  Bytes mdhd = Atom("mdhd", Zeros(4) + BE32(created) + BE32(created) + BE32(t.timescale) + BE32(uint32_t(total)) +
                                BE16(0x55c4) + Zeros(2));
  Bytes hdlr = Atom("hdlr", Zeros(4) + Zeros(4) + t.handler + Zeros(12) + "handler" + '\0');
  Bytes entry = Zeros(6) + BE16(1) + t.formatExtra;
  // The entry's size counts its own 8 bytes of size and format plus `entry`; data reference index
  // 1 follows six reserved bytes.
  Bytes stsd = Atom("stsd", Zeros(4) + BE32(1) + BE32(uint32_t(8 + entry.size())) + t.format + entry);
  // stts with runs of equal durations
  Bytes runs;
  uint32_t nruns = 0;
  // Equal neighbouring durations merge into one run: {1000, 1000, 500} writes (2, 1000) and (1,
  // 500), two runs.
  for (size_t i = 0; i < t.durations.size();) {
    size_t j = i;
    while (j < t.durations.size() && t.durations[j] == t.durations[i]) ++j;
    runs += BE32(uint32_t(j - i)) + BE32(t.durations[i]);
    ++nruns;
    i = j;
  }
  Bytes stts = Atom("stts", Zeros(4) + BE32(nruns) + runs);
  // One stsc entry giving one sample a chunk from chunk 1, so each stco offset is that of a single
  // sample.
  Bytes stsc = Atom("stsc", Zeros(4) + BE32(1) + BE32(1) + BE32(1) + BE32(1));
  Bytes sizes;
  for (const Bytes& s : t.samples) sizes += BE32(uint32_t(s.size()));
  Bytes stsz = Atom("stsz", Zeros(4) + BE32(0) + BE32(uint32_t(t.samples.size())) + sizes);
  Bytes co;
  for (uint32_t o : offsets) co += BE32(o);
  Bytes stco = Atom("stco", Zeros(4) + BE32(uint32_t(offsets.size())) + co);
  Bytes dinf = Atom("dinf", Atom("dref", Zeros(4) + BE32(1) + Atom("url ", BE32(1))));
  Bytes minfHeader = t.handler == "vide" ? Atom("vmhd", BE32(1) + Zeros(8)) : Atom("nmhd", Zeros(4));
  Bytes minf = Atom("minf", minfHeader + dinf + Atom("stbl", stsd + stts + stsc + stsz + stco));
  return Atom("trak", tkhd + Atom("mdia", mdhd + hdlr + minf));
}

// ftyp, mdat (`mdatBody`, then each track's samples), moov (mvhd, `moovExtra`, tracks), then `after`.
inline Bytes Mp4(const std::vector<Track>& tracks, const Bytes& mdatBody = "", const Bytes& moovExtra = "",
                 const Bytes& after = "", uint32_t created = Mac1904(2023, 5, 14, 9, 30, 0)) {
  Bytes data = mdatBody;
  std::vector<std::vector<uint32_t>> offsets;
  uint32_t duration = 0;
  for (const Track& t : tracks) {
    offsets.emplace_back();
    uint64_t total = 0;
    for (size_t i = 0; i < t.samples.size(); ++i) {
      // Offsets can be fixed before moov is built because mdat sits straight after the ftyp and
      // moov comes after mdat, so its size never moves them.
      offsets.back().push_back(uint32_t(kMdatBody + data.size()));
      data += t.samples[i];
      total += t.durations[i];
    }
    // The movie duration in ms is the longest track's: 40 Tesla frames of 1000 ticks at 36000 give
    // 40000 × 1000 / 36000 = 1111.
    duration = std::max<uint32_t>(duration, uint32_t(total * 1000 / t.timescale));
  }
  Bytes moov = Mvhd(created, duration) + moovExtra;
  for (size_t i = 0; i < tracks.size(); ++i) moov += TrakBox(tracks[i], uint32_t(i + 1), offsets[i], created);
  // `after` lands past moov as a top-level box of its own, which is where the 70mai writer puts
  // its records.
  return fixtures::Ftyp() + Atom("mdat", data) + Atom("moov", moov) + after;
}

// ---- Novatek freeGPS ----

enum class Novatek { Common, Older, Double, Xor, VantrueS1 };

inline Bytes FreeGpsBlock(Novatek layout, const Fix& f, uint32_t size = 0x8000) {
  // The header takes 16 bytes; the rest is zeros that `put` overwrites at each layout's offsets,
  // and a replace of equal length keeps the block at `size`.
  Bytes b = BE32(size) + "freeGPS " + LE32(0x3f0);
  b += Zeros(size - b.size());
  auto put = [&](size_t at, const Bytes& v) { b.replace(at, v.size(), v); };
  const char ns = f.lat < 0 ? 'S' : 'N', ew = f.lon < 0 ? 'W' : 'E';
  // Speed is stored in knots: 36 km/h becomes 19.44.
  const double knots = f.kmh / 1.852;
  switch (layout) {
    case Novatek::Common:
      // Common and Older write the same fields at different offsets; the year is stored less 2000.
      put(0x10, LE32(f.hour) + LE32(f.minute) + LE32(f.second) + LE32(f.year - 2000) + LE32(f.month) + LE32(f.day));
      put(0x28, Bytes{'A', ns, ew, 0});
      put(0x2c, F32(float(Ddmm(f.lat))) + F32(float(Ddmm(f.lon))) + F32(float(knots)) + F32(float(f.course)));
      // G values × 256 as signed integers kept in 32 bits: -0.02 g gives -5.
      put(0x3c, LE32(uint32_t(int32_t(std::lround(f.gx * 256)))) + LE32(uint32_t(int32_t(std::lround(f.gy * 256)))) +
                    LE32(uint32_t(int32_t(std::lround(f.gz * 256)))));
      break;
    case Novatek::Older:
      put(0x30, LE32(f.hour) + LE32(f.minute) + LE32(f.second) + LE32(f.year - 2000) + LE32(f.month) + LE32(f.day));
      put(0x48, Bytes{'A', ns, ew, 0});
      put(0x4c, F32(float(Ddmm(f.lat))) + F32(float(Ddmm(f.lon))) + F32(float(knots)) + F32(float(f.course)));
      break;
    case Novatek::Double:
      // Double stores its coordinates as 64-bit floats, each followed by its hemisphere letter in
      // an 8-byte slot; the date goes apart at 0x50, and G values are × 1000.
      put(0x10, LE32(f.hour) + LE32(f.minute) + LE32(f.second) + Bytes{'A', 0, 0, 0});
      put(0x20, F64(Ddmm(f.lat)) + Bytes{ns} + Zeros(7) + F64(Ddmm(f.lon)) + Bytes{ew} + Zeros(7) + F64(knots) +
                    F64(f.course));
      put(0x50, LE32(f.year - 2000) + LE32(f.month) + LE32(f.day));
      put(0x5c, LE32(uint32_t(int32_t(std::lround(f.gx * 1000)))) + LE32(uint32_t(int32_t(std::lround(f.gy * 1000)))) +
                    LE32(uint32_t(int32_t(std::lround(f.gz * 1000)))));
      break;
    case Novatek::VantrueS1:
      // VantrueS1 keeps the full year and writes the longitude before the latitude.
      put(0x40, Bytes{'A', ns, ew, 0} + LE32(f.year) + LE32(f.month) + LE32(f.day) + LE32(f.hour) + LE32(f.minute) +
                    LE32(f.second));
      put(0x5c, F32(float(Ddmm(f.lon))) + F32(float(Ddmm(f.lat))) + F32(float(knots)) + F32(float(f.course)) +
                    F32(120.5f));
      break;
    case Novatek::Xor: {
      char text[160];
      std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
      // The length 8 is given because the literal starts with zero bytes, which would otherwise
      // end it.
      Bytes plain = Bytes("\0\0XKZD\xfe\xfe", 8) + text + "\x0c" + "5567GP         " + ns;
      // Coordinates as DDMM × 10000 in 8 and 9 digits, then km/h in 8: 48.1173 gives 48070380.
      std::snprintf(text, sizeof text, "%08ld%c%09ld%08ld", std::lround(Ddmm(f.lat) * 1e4), ew,
                    std::lround(Ddmm(f.lon) * 1e4), std::lround(f.kmh));
      plain += text;
      // Every byte of the text, zeros included, is XORed with 0xaa before it goes in at offset 18.
      for (char& c : plain) c = char(uint8_t(c) ^ 0xaa);
      put(18, plain);
      break;
    }
  }
  return b;
}

// Blocks in the media data on 32 KiB boundaries of the file; with `index`, a moov `gps ` box lists them.
// `videoBlocks` 32 KiB blocks of other data follow each GPS block (a real clip's video).
inline Bytes NovatekMp4(Novatek layout, const std::vector<Fix>& fixes, bool index, size_t videoBlocks = 0) {
  // This padding puts the first block at file offset 0x8000. Each GPS block and each video block
  // is 0x8000 bytes long, so every later block also starts on a boundary.
  Bytes mdat = Zeros(0x8000 - kMdatBody);  // the first block on the first boundary
  Bytes entries;
  const Bytes video(0x8000 * videoBlocks, char(0x5a));
  for (const Fix& f : fixes) {
    // Each index entry holds the block's file offset and its size, big-endian.
    entries += BE32(uint32_t(kMdatBody + mdat.size())) + BE32(0x8000);
    mdat += FreeGpsBlock(layout, f);
    mdat += video;
  }
  const Bytes gps = index ? Atom("gps ", BE32(0x101) + BE32(uint32_t(fixes.size())) + entries) : Bytes();
  return Mp4({}, mdat, gps);
}

// ---- 70mai ----

inline Bytes Mai70Mp4(const std::vector<Fix>& fixes) {
  Bytes body;
  for (size_t i = 0; i < fixes.size(); ++i) {
    const Fix& f = fixes[i];
    // Each record holds two 1s, its index and speed × 1000 as little-endian words, then each
    // coordinate as a letter and DDMM × 1000. That makes 26 bytes, padded to 36.
    Bytes r = LE32(1) + LE32(1) + LE32(uint32_t(i)) + LE32(uint32_t(std::lround(f.kmh * 1000)));
    r += Bytes{f.lat < 0 ? 'S' : 'N'} + LE32(uint32_t(std::lround(Ddmm(f.lat) * 1000)));
    r += Bytes{f.lon < 0 ? 'W' : 'E'} + LE32(uint32_t(std::lround(Ddmm(f.lon) * 1000)));
    r += Zeros(36 - r.size());
    body += r;
  }
  body += Zeros(36);
  // The records go in a top-level GPS box after moov, with a 16-byte mdat of zeros.
  return Mp4({}, Zeros(16), "", Atom("GPS ", body));
}

// ---- NMEA ----

inline std::string WithChecksum(const std::string& body) {
  // The checksum XORs every byte between '$' and '*' and prints it as two uppercase hex digits.
  uint8_t x = 0;
  for (char c : body) x ^= uint8_t(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", x);
  return "$" + body + tail;
}

inline std::string Rmc(const Fix& f, const char* talker = "GP") {
  char s[160];
  const double lat = Ddmm(f.lat), lon = Ddmm(f.lon);
  // Latitude is DDMM.MMMM padded to 9 characters and longitude to 10, so 11.5167 E gives
  // 01131.0020. Speed is in knots and the date is ddmmyy.
  std::snprintf(s, sizeof s, "%sRMC,%02d%02d%02d.00,A,%09.4f,%c,%010.4f,%c,%.3f,%.2f,%02d%02d%02d,,,A", talker, f.hour,
                f.minute, f.second, lat, f.lat < 0 ? 'S' : 'N', lon, f.lon < 0 ? 'W' : 'E', f.kmh / 1.852, f.course,
                f.day, f.month, f.year % 100);
  return WithChecksum(s);
}

// ---- BlackVue ----

constexpr uint64_t kBlackVueStart = 1684056600000;  // 2023-05-14 09:30:00, the camera's clock

inline Bytes BlackVueNmea(const std::vector<Fix>& fixes) {
  Bytes text;
  for (size_t i = 0; i < fixes.size(); ++i)
    text += "[" + std::to_string(kBlackVueStart + 1000 * i + 500) + "]" + Rmc(fixes[i]) + "\r\n";
  return text;
}

inline Bytes BlackVue3gf(const std::vector<Fix>& fixes) {
  Bytes b;
  for (size_t i = 0; i < fixes.size(); ++i) {
    const Fix& f = fixes[i];
    // Each axis is in tenths of m/s² as signed 16-bit: 1.0 g gives 98.
    auto axis = [](double g) { return BE16(uint16_t(int16_t(std::lround(g * 9.80665 * 10)))); };
    // Records are 10 bytes: a 32-bit ms stamp 100 ms into each second, then three axes.
    b += BE32(uint32_t(1000 * i + 100)) + axis(f.gx) + axis(f.gy) + axis(f.gz);
  }
  // A 10-byte record of 0xffffffff and zeros ends the list.
  return b + BE32(0xffffffff) + Zeros(6);
}

inline Bytes BlackVueMp4(const std::vector<Fix>& fixes) {
  // The records sit in a free box beside the start time, not in tracks, and the gps box ends in 16
  // zero bytes.
  const Bytes free = Atom("sttm", BE64(kBlackVueStart)) + Atom("gps ", BlackVueNmea(fixes) + Zeros(16)) +
                     Atom("3gf ", BlackVue3gf(fixes));
  // moov holds only an mvhd of 10 s and no tracks.
  return fixtures::Ftyp() + Atom("free", free) + Atom("mdat", Zeros(16)) +
         Atom("moov", Mvhd(Mac1904(2023, 5, 14, 9, 30, 0), 10000));
}

// ---- GoPro GPMF ----

inline Bytes Klv(const char* key, char type, uint8_t structSize, uint16_t repeat, const Bytes& data) {
  // Key, type letter, struct size and big-endian repeat form an 8-byte header; the data is
  // zero-padded to a multiple of 4, so a 9-byte TYPE text takes 20 bytes in all.
  Bytes b = Bytes(key, 4) + Bytes{type, char(structSize)} + BE16(repeat) + data;
  while (b.size() % 4) b += '\0';
  return b;
}

// One payload: a GPS stream (GPS5, or GPS9 when `gps9`) with `perSecond` fixes and an ACCL stream.
inline Bytes GpmfPayload(const std::vector<Fix>& fixes, bool gps9) {
  // The tests overwrite this GPSF value with 0 to make a payload without a fix.
  Bytes gps = Klv("GPSF", 'L', 4, 1, BE32(3)) + Klv("GPSP", 'S', 2, 1, BE16(150));
  if (!gps9) {
    const Fix& f = fixes[0];
    char u[20];
    // GPSU is the first fix's time as yymmddhhmmss.000, 16 characters; snprintf's terminating zero
    // falls outside them.
    std::snprintf(u, sizeof u, "%02d%02d%02d%02d%02d%02d.000", f.year % 100, f.month, f.day, f.hour, f.minute, f.second);
    gps += Klv("GPSU", 'U', 16, 1, Bytes(u, 16));
    // One divisor per record field: lat and lon × 1e7, 512000 / 1000 for an altitude of 512, and
    // the two speeds in m/s × 1000 and × 100.
    gps += Klv("SCAL", 'l', 4, 5, BE32(10000000) + BE32(10000000) + BE32(1000) + BE32(1000) + BE32(100));
    Bytes recs;
    for (const Fix& x : fixes)
      recs += BE32(uint32_t(int32_t(std::lround(x.lat * 1e7)))) + BE32(uint32_t(int32_t(std::lround(x.lon * 1e7)))) +
              BE32(uint32_t(512000)) + BE32(uint32_t(std::lround(x.kmh / 3.6 * 1000))) +
              BE32(uint32_t(std::lround(x.kmh / 3.6 * 100)));
    gps += Klv("GPS5", 'l', 20, uint16_t(fixes.size()), recs);
  } else {
    gps += Klv("TYPE", 'c', 9, 1, "lllllllSS");
    gps += Klv("SCAL", 'l', 4, 9,
               BE32(10000000) + BE32(10000000) + BE32(1000) + BE32(1000) + BE32(100) + BE32(1) + BE32(1000) + BE32(100) +
                   BE32(1));
    Bytes recs;
    for (const Fix& x : fixes) {
      // The date becomes a day count: Mac1904's seconds are brought back to 1970, divided into
      // days, and 10957 is taken off. The time of day is written apart, in ms.
      const int64_t days = (int64_t(Mac1904(x.year, x.month, x.day, 0, 0, 0)) - 2082844800LL) / 86400 - 10957;
      const int64_t ms = (x.hour * 3600 + x.minute * 60 + x.second) * 1000;
      // Each record is 32 bytes: seven 32-bit values and two 16-bit ones, in the order of the TYPE
      // text.
      recs += BE32(uint32_t(int32_t(std::lround(x.lat * 1e7)))) + BE32(uint32_t(int32_t(std::lround(x.lon * 1e7)))) +
              BE32(512000) + BE32(uint32_t(std::lround(x.kmh / 3.6 * 1000))) +
              BE32(uint32_t(std::lround(x.kmh / 3.6 * 100))) + BE32(uint32_t(days)) + BE32(uint32_t(ms)) + BE16(150) +
              BE16(3);
    }
    gps += Klv("GPS9", '?', 32, uint16_t(fixes.size()), recs);
  }
  Bytes accl = Klv("SCAL", 's', 2, 1, BE16(418));
  Bytes a;
  for (const Fix& x : fixes) {
    // Acceleration in m/s² times the SCAL of 418, as signed 16-bit: 1.0 g gives 4099.
    auto v = [](double g) { return BE16(uint16_t(int16_t(std::lround(g * 9.80665 * 418)))); };
    a += v(x.gx) + v(x.gy) + v(x.gz);
  }
  accl += Klv("ACCL", 's', 6, uint16_t(fixes.size()), a);
  // A nested item has type 0 and struct size 1, so its repeat is its byte length.
  const Bytes devc = Klv("DVID", 'L', 4, 1, BE32(1)) + Klv("STRM", 0, 1, uint16_t(gps.size()), gps) +
                     Klv("STRM", 0, 1, uint16_t(accl.size()), accl);
  return Klv("DEVC", 0, 1, uint16_t(devc.size()), devc);
}

inline int64_t FixUtcMs(const Fix& x) {
  // Minutes and larger go through Mac1904 and back to 1970, and the seconds are added apart in ms:
  // second 10 adds 10000.
  return (int64_t(Mac1904(x.year, x.month, x.day, x.hour, x.minute, 0)) - 2082844800LL) * 1000 +
         int64_t(std::llround(x.second * 1000.0));
}

// A drone camera's payload: a SYST stream pairing its system clock with UTC and a GPRI stream of
// the fixes (system time, lat, lon, alt, two unknown, speed, track, two unknown). The system clock
// runs kGpriBoot seconds behind UTC; each record is stamped a quarter second after its fix's
// second (exiftool shows a time on this clock only with a fraction).
constexpr int64_t kGpriBoot = 1684000000;
inline int64_t GpriUtcMs(const Fix& x) { return FixUtcMs(x) + 250; }
struct GpriLayout {
  int systPairs = 2;         // SYST pairs written (0, 1 or 2)
  bool systFirst = true;     // the SYST stream before the GPRI one
  std::string type = "JlllSSSSBB";  // the TYPE text ("" none)
  // 30 is exactly the fields written; a larger size pads each record with zeros, a smaller one
  // cuts it short.
  uint8_t structSize = 30;
  int64_t systOffset = 0;    // added to the UTC of the SYST pairs (a clock set wrong)
};

inline Bytes GpriPayload(const std::vector<Fix>& fixes, const GpriLayout& l = {}) {
  // The SYST pairs start at the first fix's stamp, so `fixes` must not be empty.
  const int64_t first = GpriUtcMs(fixes.front());
  Bytes systStrms;  // a stream a pair, as exiftool reads them
  for (int i = 0; i < l.systPairs; ++i) {
    const int64_t utc = first + 1000 * i;  // ms
    const Bytes syst = Klv("TYPE", 'c', 2, 1, "JJ") + Klv("SCAL", 'l', 4, 2, BE32(1000000) + BE32(1000)) +
                       Klv("SYST", '?', 16, 1, BE64(uint64_t((utc - kGpriBoot * 1000) * 1000)) + BE64(uint64_t(utc + l.systOffset)));
    systStrms += Klv("STRM", 0, 1, uint16_t(syst.size()), syst);
  }
  Bytes gps;
  if (!l.type.empty()) gps += Klv("TYPE", 'c', uint8_t(l.type.size()), 1, l.type);
  gps += Klv("SCAL", 'l', 4, 10,
             BE32(1000000) + BE32(10000000) + BE32(10000000) + BE32(1000) + BE32(100) + BE32(100) + BE32(100) +
                 BE32(100) + BE32(1) + BE32(1));
  Bytes recs;
  for (const Fix& x : fixes) {
    // The system time is computed as for SYST. Then come lat and lon × 1e7, 120500 / 1000 for
    // 120.5, two 16-bit values, speed in m/s × 100 and course × 100; 36 km/h gives 1000.
    Bytes r = BE64(uint64_t((GpriUtcMs(x) - kGpriBoot * 1000) * 1000)) +
              BE32(uint32_t(int32_t(std::lround(x.lat * 1e7)))) + BE32(uint32_t(int32_t(std::lround(x.lon * 1e7)))) +
              BE32(120500) + BE16(250) + BE16(300) + BE16(uint16_t(std::lround(x.kmh / 3.6 * 100))) +
              BE16(uint16_t(std::lround(x.course * 100))) + Bytes{char(3), char(9)};
    r.resize(l.structSize, '\0');
    recs += r;
  }
  gps += Klv("GPRI", '?', l.structSize, uint16_t(fixes.size()), recs);
  const Bytes gpsStrm = Klv("STRM", 0, 1, uint16_t(gps.size()), gps);
  // The tests check that the SYST pairs are found in either order.
  const Bytes devc = Klv("DVID", 'L', 4, 1, BE32(1)) + (l.systFirst ? systStrms + gpsStrm : gpsStrm + systStrms);
  return Klv("DEVC", 0, 1, uint16_t(devc.size()), devc);
}

// A drone camera's clip: one GPRI payload a second of `perSecond` fixes each.
inline Bytes GoProGpriMp4(const std::vector<Fix>& fixes, size_t perSecond) {
  Track t{"meta", "gpmd", Zeros(0), 1000, {}, {}};
  // Fixes go in groups of `perSecond` with the last group shorter: 10 fixes at 4 make samples of
  // 4, 4 and 2, each lasting one second.
  for (size_t i = 0; i < fixes.size(); i += perSecond) {
    t.samples.push_back(GpriPayload({fixes.begin() + long(i), fixes.begin() + long(std::min(fixes.size(), i + perSecond))}));
    t.durations.push_back(1000);
  }
  return Mp4({t});
}

// One payload a second of `perSecond` fixes each.
inline Bytes GoProMp4(const std::vector<Fix>& fixes, size_t perSecond, bool gps9, const Bytes& video = "") {
  Track t{"meta", "gpmd", Zeros(0), 1000, {}, {}};
  for (size_t i = 0; i < fixes.size(); i += perSecond) {
    std::vector<Fix> part(fixes.begin() + long(i), fixes.begin() + long(std::min(fixes.size(), i + perSecond)));
    t.samples.push_back(GpmfPayload(part, gps9));
    t.durations.push_back(1000);
  }
  // `video` is the mdat body ahead of the samples, so the sample offsets move past it.
  return Mp4({t}, video);
}

// ---- Thinkware, Garmin, CAMM ----

inline Bytes ThinkwareMp4(const std::vector<Fix>& fixes, const Bytes& video = "") {
  Track t{"text", "text", Zeros(0), 1000, {}, {}};
  for (const Fix& f : fixes) {
    char g[64];
    std::snprintf(g, sizeof g, "gsensori,4,512,%ld,%ld,%ld;", std::lround(f.gx * 512), std::lround(f.gy * 512),
                  std::lround(f.gz * 512));
    // The RMC sentence loses its '$' and sits between the G text, × 512 (1.0 g gives 512), and a
    // CAR text.
    t.samples.push_back(g + Rmc(f, "GN").substr(1) + ";CAR,0,0,0,0.0,0,0,0,0,0,0,0,0");
    t.durations.push_back(1000);
  }
  return Mp4({t}, video);
}

inline Bytes GarminMp4(const std::vector<Fix>& fixes, const Bytes& video = "") {
  Track t{"text", "text", Zeros(0), 1000, {}, {}};
  for (const Fix& f : fixes) {
    // Semicircles: degrees / 180 × 2^31, so 90 gives 2^30.
    auto semi = [](double deg) { return BE32(uint32_t(int32_t(std::llround(deg / 180.0 * 2147483648.0)))); };
    // Speed in mph: 36 km/h gives 22.
    t.samples.push_back(BE32(24) + "PNDM" + Zeros(4) + BE16(uint16_t(std::lround(f.kmh / 1.609344))) + Zeros(2) +
                        semi(f.lat) + semi(f.lon) + Zeros(4));
    t.durations.push_back(1000);
  }
  return Mp4({t}, video);
}

inline Bytes CammMp4(const std::vector<Fix>& fixes, const Bytes& video = "") {
  Track t{"camm", "camm", Zeros(0), 1000, {}, {}};
  for (const Fix& f : fixes) {
    // Mac1904's seconds are brought back to 1970, then shifted by 315964800 more.
    const double gpsSeconds = double(Mac1904(f.year, f.month, f.day, f.hour, f.minute, f.second)) - 2082844800.0 -
                              315964800.0;
    const double v = f.kmh / 3.6, c = f.course * M_PI / 180;
    // After two zero bytes and a little-endian 16-bit 6 come the time, a 32-bit 3, lat and lon as
    // doubles, then 512, 3 and 4. The speed is split by the course into v·sin and v·cos parts, so
    // course 45 at 36 km/h gives 7.07 each, followed by 0 and 0.5.
    Bytes r6 = Bytes(2, '\0') + Bytes{6, 0} + F64(gpsSeconds) + LE32(3) + F64(f.lat) + F64(f.lon) + F32(512.0f) +
               F32(3.0f) + F32(4.0f) + F32(float(v * std::sin(c))) + F32(float(v * std::cos(c))) + F32(0.0f) +
               F32(0.5f);
    t.samples.push_back(r6);
    t.durations.push_back(1000);
  }
  return Mp4({t}, video);
}

// ---- Tesla ----

struct TeslaFrame {
  int gear = 1;
  float speed = 0, pedal = 0, steering = 0;
  bool left = false, right = false, brake = false;
  int autopilot = 0;
  double lat = 0, lon = 0, heading = 0, ax = 0, ay = 0, az = 0;
};

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 gives 0xac 0x02,
// and 0 still writes one byte.
inline Bytes Varint(uint64_t v) {
  Bytes b;
  do {
    uint8_t c = v & 0x7f;
    v >>= 7;
    if (v) c |= 0x80;
    b += char(c);
  } while (v);
  return b;
}

inline Bytes TeslaMessage(const TeslaFrame& f, uint32_t seq) {
  // A protobuf key: the field number shifted left 3 joined with the wire type, 0 for varints, 5
  // for 32-bit floats and 1 for 64-bit doubles.
  auto key = [](int field, int wire) { return Varint(uint64_t(field) << 3 | uint64_t(wire)); };
  // Field 3 carries the frame's sequence number; booleans go as varints 0 or 1.
  return key(1, 0) + Varint(1) + key(2, 0) + Varint(uint64_t(f.gear)) + key(3, 0) + Varint(seq) + key(4, 5) +
         F32(f.speed) + key(5, 5) + F32(f.pedal) + key(6, 5) + F32(f.steering) + key(7, 0) + Varint(f.left) +
         key(8, 0) + Varint(f.right) + key(9, 0) + Varint(f.brake) + key(10, 0) + Varint(uint64_t(f.autopilot)) +
         key(11, 1) + F64(f.lat) + key(12, 1) + F64(f.lon) + key(13, 1) + F64(f.heading) + key(14, 1) + F64(f.ax) +
         key(15, 1) + F64(f.ay) + key(16, 1) + F64(f.az);
}

// Inserts emulation-prevention bytes as an encoder must.
inline Bytes Escape(const Bytes& in) {
  Bytes out;
  int zeros = 0;
  for (char c : in) {
    // After two zero bytes, any byte up to 3 gets a 3 before it and the count restarts, so 00 00
    // 01 becomes 00 00 03 01.
    if (zeros >= 2 && uint8_t(c) <= 3) {
      out += '\3';
      zeros = 0;
    }
    out += c;
    zeros = c == 0 ? zeros + 1 : 0;
  }
  return out;
}

// An SEI unit (user data unregistered) with the Tesla payload, length-prefixed, then a slice unit.
inline Bytes TeslaSample(const TeslaFrame& f, uint32_t seq, size_t pictureBytes = 4) {
  Bytes payload = Bytes(3, 0x42) + Bytes(1, 0x69) + TeslaMessage(f, seq);
  Bytes sei = Bytes{5};
  size_t n = payload.size();
  // The payload size is coded in steps of 255: a size of 300 writes 0xff, then 45.
  while (n >= 255) {
    sei += char(0xff);
    n -= 255;
  }
  sei += char(n);
  sei += payload;
  // Header byte 6 stays outside Escape; 0x80 closes the unit's bits.
  const Bytes nal = Bytes{6} + Escape(sei) + Bytes(1, char(0x80));
  Bytes slice = Bytes{0x65, char(0x88), 0x00, 0x10};
  // The slice is padded with 0x5a up to `pictureBytes`; a smaller value keeps its 4 bytes.
  if (pictureBytes > slice.size()) slice += Bytes(pictureBytes - slice.size(), char(0x5a));
  // Each unit is prefixed by its 4-byte big-endian length.
  return BE32(uint32_t(nal.size())) + nal + BE32(uint32_t(slice.size())) + slice;
}

// `pictureBytes`: size of each picture's slice unit.
inline Bytes TeslaMp4(const std::vector<TeslaFrame>& frames, uint32_t frameTicks = 1000, uint32_t timescale = 36000,
                      size_t pictureBytes = 4) {
  const Bytes avcC = Atom("avcC", Bytes{1, 0x64, 0, 0x1f, char(0xff), char(0xe0), 0});
  Track t{"vide", "avc1", Zeros(16) + BE16(64) + BE16(48) + BE32(0x480000) + BE32(0x480000) + Zeros(4) + BE16(1) +
                              Zeros(32) + BE16(24) + BE16(0xffff) + avcC,
          timescale, {}, {}};
  for (size_t i = 0; i < frames.size(); ++i) {
    t.samples.push_back(TeslaSample(frames[i], uint32_t(i), pictureBytes));
    // frameTicks over timescale sets the frame rate: 1000 of 36000 puts frame i at i/36 s.
    t.durations.push_back(frameTicks);
  }
  return Mp4({t});
}

// ---- crafted tables ----

// A file with one track of `count` samples of `payload`'s size, each in a chunk of its own and every
// chunk at `at` (by default the payload's one copy).
// With `sampleSize` and `perChunk` given, each chunk holds that many samples of that size in a row.
inline Bytes RepeatedSampleMp4(const Track& t, const Bytes& payload, uint32_t count, uint32_t at = uint32_t(kMdatBody),
                               uint32_t sampleSize = 0, uint32_t perChunk = 1) {
  const uint32_t created = Mac1904(2023, 5, 14, 9, 30, 0);
  Bytes tkhd = Atom("tkhd", BE32(3) + BE32(created) + BE32(created) + BE32(1) + Zeros(4) + BE32(count) + Zeros(60));
  Bytes mdhd = Atom("mdhd", Zeros(4) + BE32(created) + BE32(created) + BE32(t.timescale) + BE32(count) + BE16(0x55c4) +
                                Zeros(2));
  Bytes hdlr = Atom("hdlr", Zeros(8) + t.handler + Zeros(12) + "handler" + '\0');
  Bytes entry = Zeros(6) + BE16(1) + t.formatExtra;
  Bytes stsd = Atom("stsd", Zeros(4) + BE32(1) + BE32(uint32_t(8 + entry.size())) + t.format + entry);
  Bytes stts = Atom("stts", Zeros(4) + BE32(1) + BE32(count) + BE32(1));
  Bytes stsc = Atom("stsc", Zeros(4) + BE32(1) + BE32(1) + BE32(perChunk) + BE32(1));
  // One size serves for all samples with no size table: the payload's size, unless `sampleSize` is
  // given.
  Bytes stsz = Atom("stsz", Zeros(4) + BE32(sampleSize ? sampleSize : uint32_t(payload.size())) + BE32(count));
  // Chunks round up: 10 samples at 3 a chunk make 4 chunks.
  const uint32_t chunks = (count + perChunk - 1) / perChunk;
  Bytes offsets;
  offsets.reserve(size_t(chunks) * 4);
  // Every chunk points at the same `at`, so all samples read the same bytes.
  for (uint32_t i = 0; i < chunks; ++i) offsets += BE32(at);
  Bytes stco = Atom("stco", Zeros(4) + BE32(chunks) + offsets);
  Bytes minf = Atom("minf", Atom("nmhd", Zeros(4)) + Atom("stbl", stsd + stts + stsc + stsz + stco));
  Bytes trak = Atom("trak", tkhd + Atom("mdia", mdhd + hdlr + minf));
  return fixtures::Ftyp() + Atom("mdat", payload) + Atom("moov", Mvhd(created, count) + trak);
}

}  // namespace camfix
