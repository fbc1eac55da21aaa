/*
 * Reads a clip's own bytes with pread, never past the file's end. FindMvhd walks the top-level
 * boxes to the first moov and its mvhd child, and each of ReadContainerCreationTime and
 * ReadContainerDuration repeats that walk before reading a few header bytes. FromSeconds1904 turns
 * the recorded seconds into a calendar time, while LooksLikeVideo only checks the signature bytes
 * at the start of the file.
 */
#include "cameras/ContainerTime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "bytes/Boxes.h"

namespace cameras {

namespace {

// A top-level walk stops after this many boxes: a camera file has a handful.
constexpr int kMaxTopBoxes = 64;
// The mvhd is sought among at most this many moov children; a file that places it later counts as
// having none.
constexpr int kMaxMoovChildren = 64;

// pread may return fewer bytes than asked, so this loops; an error or end of file (0) gives false,
// so callers never see a partly filled buffer.
bool ReadAt(int fd, std::uint64_t offset, void* buf, size_t n) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

using ovrano::ReadBE32;
using ovrano::ReadBE64;

struct Box {
  std::uint64_t start = 0, size = 0, header = 0;
  char type[4] = {};
};

// The box at `offset` within [.., end); false when it does not fit.
bool ReadBox(int fd, std::uint64_t offset, std::uint64_t end, Box* box) {
  // Eight bytes are needed for the size and type fields.
  if (end < offset || end - offset < 8) return false;
  auto read = [fd](std::uint64_t at, std::uint8_t* dst, size_t n) { return ReadAt(fd, at, dst, n); };
  ovrano::BoxHeader h;
  if (!ovrano::ReadBoxHeader(read, offset, &h, false)) return false;
  // A size field of 1 means a 64-bit size follows the type, so 16 bytes must fit.
  if (h.size == 1 && (end - offset < 16 || !ovrano::ReadLargeSize(read, &h))) return false;
  std::uint64_t size = h.ToEnd() ? end - offset : h.size;  // 0: to the end of the enclosing space
  // Every accepted box is at least its header long, so a walk that adds box.size always moves
  // forward.
  if (size < h.headerSize || size > end - offset) return false;
  box->start = offset;
  std::memcpy(box->type, h.typeBytes, 4);
  box->header = h.headerSize;
  box->size = size;
  return true;
}

}  // namespace

CivilTime FromSeconds1904(std::uint64_t seconds) {
  // 1904-01-01 is 24107 days before 1970-01-01.
  const long long days1904 = static_cast<long long>(seconds / 86400);
  const int secs = static_cast<int>(seconds % 86400);
  // Counts days from 0000-03-01, so the leap day ends a year. Trace: 24107 days (1970-01-01) gives
  // z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, so day 1, month 1 and year 369 + 1600 +
  // 1 = 1970.
  long long z = days1904 - 24107 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  CivilTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (t.month <= 2));
  t.hour = secs / 3600;
  t.minute = secs / 60 % 60;
  t.second = secs % 60;
  return t;
}

CivilTime LocalFromUnix(long long seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  CivilTime c;
  // When localtime_r fails, every field stays 0.
  if (!::localtime_r(&t, &tm)) return c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  return c;
}

namespace {

// The movie header's body: its offset and size. False when the file has none within the bounds.
bool FindMvhd(int fd, std::uint64_t* body, std::uint64_t* size) {
  struct stat st;
  // Pipes and other non-regular files are refused, since the walk needs the file's size.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 16) return false;
  const std::uint64_t fileEnd = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t at = 0;
  for (int i = 0; i < kMaxTopBoxes && at < fileEnd; ++i) {
    Box box;
    // A box that does not fit ends the search instead of being skipped.
    if (!ReadBox(fd, at, fileEnd, &box)) return false;
    if (std::memcmp(box.type, "moov", 4) == 0) {
      const std::uint64_t end = box.start + box.size;
      std::uint64_t c = box.start + box.header;
      for (int k = 0; k < kMaxMoovChildren && c < end; ++k) {
        Box child;
        if (!ReadBox(fd, c, end, &child)) return false;
        if (std::memcmp(child.type, "mvhd", 4) == 0) {
          *body = child.start + child.header;
          *size = child.size - child.header;
          return true;
        }
        c += child.size;
      }
      // Only the first moov is searched.
      return false;
    }
    at += box.size;
  }
  return false;
}

}  // namespace

std::optional<CivilTime> ReadContainerCreationTime(int fd) {
  std::uint64_t body = 0, size = 0;
  std::uint8_t v[12];
  if (!FindMvhd(fd, &body, &size) || size < 12 || !ReadAt(fd, body, v, 12)) return std::nullopt;
  // Version 1 keeps a 64-bit creation time and version 0 a 32-bit one, both at offset 4. Any other
  // version yields 0 and so nullopt.
  const std::uint64_t created = v[0] == 1 ? ReadBE64(v + 4) : v[0] == 0 ? ReadBE32(v + 4) : 0;
  // Zero means "not set"; anything past 2099 is not a camera clock.
  if (created == 0 || created > 6'279'000'000ULL) return std::nullopt;
  return FromSeconds1904(created);
}

std::optional<double> ReadContainerDuration(int fd) {
  std::uint64_t body = 0, size = 0;
  std::uint8_t v[32];
  // The version byte is read first because it decides how many bytes the header holds.
  if (!FindMvhd(fd, &body, &size) || size < 20 || !ReadAt(fd, body, v, 1)) return std::nullopt;
  const bool wide = v[0] == 1;
  // Version 0 puts the timescale at 12 and the duration at 16; version 1 widens the times, moving
  // them to 20 and 24. Example: scale 1000 and duration 60000 give 60 seconds.
  if (v[0] > 1 || size < (wide ? 32u : 20u) || !ReadAt(fd, body, v, wide ? 32 : 20)) return std::nullopt;
  const std::uint32_t scale = wide ? ReadBE32(v + 20) : ReadBE32(v + 12);
  const std::uint64_t duration = wide ? ReadBE64(v + 24) : ReadBE32(v + 16);
  if (scale == 0 || duration == 0 || duration == (wide ? ~std::uint64_t(0) : 0xffffffffu)) return std::nullopt;
  const double seconds = double(duration) / double(scale);
  if (!(seconds > 0) || seconds > 86400.0 * 7) return std::nullopt;  // a clip, not a week
  return seconds;
}

bool LooksLikeVideo(int fd) {
  std::uint8_t h[400] = {};
  const ssize_t n = ::pread(fd, h, sizeof h, 0);
  if (n < 12) return false;
  // A known box type at byte 4 counts when its size field is 1 (a 64-bit size follows) or at least
  // 8.
  static const char* kTopBoxes[] = {"ftyp", "moov", "mdat", "free", "wide", "skip", "pnot"};
  for (const char* t : kTopBoxes)
    if (std::memcmp(h + 4, t, 4) == 0 && ReadBE32(h) != 0 && (ReadBE32(h) >= 8 || ReadBE32(h) == 1)) return true;
  if (std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "AVI ", 4) == 0) return true;
  // These are the EBML header bytes that begin a Matroska file.
  if (h[0] == 0x1A && h[1] == 0x45 && h[2] == 0xDF && h[3] == 0xA3) return true;
  // Transport streams: a sync byte every 188 bytes (192 with the M2TS time code first).
  if (n >= 377 && h[0] == 0x47 && h[188] == 0x47 && h[376] == 0x47) return true;
  if (n >= 389 && h[4] == 0x47 && h[196] == 0x47 && h[388] == 0x47) return true;
  return false;
}

}  // namespace cameras
