/*
 * Stores each clip's ClipRecords in one binary file per clip path, named by a 64-bit FNV-1a hash
 * of the path. The header holds the magic, kCacheVersion, file size, mtime, the seven thresholds
 * and the path. Then come the length, the events, the track points, and finally an FNV-1a checksum
 * of every earlier byte. Values are written with memcpy in the host's byte order. ReadCache
 * rebuilds the header from the key and needs an exact byte match, WriteCache replaces a file
 * through a temporary file and rename, and TrimCache removes the oldest .bin files first.
 */
#include "events/EventCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace events {

namespace {

constexpr char kMagic[8] = {'O', 'V', 'E', 'V', 'E', 'N', 'T', 'S'};
// Must equal the number of values Thresholds7 copies, or the header is written past its array.
constexpr size_t kThresholdCount = 7;
constexpr size_t kMaxPath = 4096;

// The 64-bit FNV-1a offset basis and prime; `h` lets a hash be continued.
uint64_t Fnv1a(const void* data, size_t n, uint64_t h = 1469598103934665603ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// The order is part of the header bytes; reordering makes existing cache files miss rather than be
// misread.
void Thresholds7(const Thresholds& t, double* out) {
  const double v[kThresholdCount] = {t.impactG, t.brakingKmhPerS, t.accelerationKmhPerS, t.turnG, t.turnMinKmh, t.windowS, t.mergeS};
  std::memcpy(out, v, sizeof v);
}

class Writer {
 public:
  // Copies the raw bytes of v, so it fits only types with no pointers or padding that matters.
  template <class T>
  void Put(const T& v) {
    Append(&v, sizeof v);
  }
  void Append(const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); }
  std::string bytes;
};

class Reader {
 public:
  Reader(const std::string& b, size_t end) : bytes_(b), end_(end) {}
  template <class T>
  bool Get(T* v) {
    return Take(v, sizeof *v);
  }
  bool Take(void* p, size_t n) {
    // Written as end_ - at_ < n rather than at_ + n > end_ so a huge n cannot overflow; at_ never
    // passes end_.
    if (end_ - at_ < n) return false;
    std::memcpy(p, bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  // Used to reject files with bytes left after the track.
  bool Done() const { return at_ == end_; }

 private:
  const std::string& bytes_;
  size_t end_;
  size_t at_ = 0;
};

// Also serves as the comparison key: ReadCache builds the same bytes from the key it expects.
void PutHeader(Writer* w, const CacheKey& key) {
  w->Append(kMagic, sizeof kMagic);
  w->Put(kCacheVersion);
  w->Put(key.size);
  w->Put(key.mtimeNs);
  double th[kThresholdCount];
  Thresholds7(key.thresholds, th);
  w->Append(th, sizeof th);
  w->Put(uint32_t(key.path.size()));
  w->Append(key.path.data(), key.path.size());
}

}  // namespace

std::string CacheFolder() {
  // XDG_CACHE_HOME is used only when absolute, otherwise HOME/.cache. With neither, the empty
  // result turns off both reading and writing.
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') base = xdg;
  else if (const char* home = std::getenv("HOME"); home && home[0] == '/') base = std::string(home) + "/.cache";
  else return {};
  return base + "/ovrano-viewer/events/";
}

std::optional<CacheKey> KeyOf(const std::string& path, const Thresholds& th) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  CacheKey k;
  k.path = path;
  k.size = uint64_t(st.st_size);
  k.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  k.thresholds = th;
  return k;
}

std::string CacheFile(const std::string& folder, const std::string& path) {
  char name[32];
  // Sixteen hex digits plus ".bin" is 20 characters and fits in 32. Two paths with the same hash
  // share one file; the path in the header tells them apart on read.
  std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(Fnv1a(path.data(), path.size())));
  return folder + name;
}

std::optional<ClipRecords> ReadCache(const std::string& folder, const CacheKey& key) {
  if (folder.empty() || key.path.size() > kMaxPath) return std::nullopt;
  const std::string file = CacheFile(folder, key.path);
  // O_NOFOLLOW makes a symlink in the cache fail to open.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::string bytes;
  // The largest size the limits on path, events and points allow; larger files are not read.
  const uint64_t maxBytes = 1024 + kMaxPath + kMaxCachedEvents * 64 + kMaxCachedPoints * 32;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= maxBytes && st.st_size > 8) {
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t r = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (r <= 0) break;
      done += size_t(r);
    }
    // A short read clears the buffer, so the size test below rejects it.
    if (done != bytes.size()) bytes.clear();
  }
  ::close(fd);
  if (bytes.size() <= sizeof(uint64_t)) return std::nullopt;
  const size_t body = bytes.size() - sizeof(uint64_t);
  uint64_t sum = 0;
  std::memcpy(&sum, bytes.data() + body, sizeof sum);
  if (sum != Fnv1a(bytes.data(), body)) return std::nullopt;  // cut short or damaged
  Writer expected;
  PutHeader(&expected, key);
  if (body < expected.bytes.size() || std::memcmp(bytes.data(), expected.bytes.data(), expected.bytes.size()) != 0)
    return std::nullopt;  // another version, another file state, other thresholds
  Reader r(bytes, body);
  // The header was already compared above, so its bytes are stepped over.
  std::string skip(expected.bytes.size(), '\0');
  r.Take(skip.data(), skip.size());
  ClipRecords out;
  uint32_t events = 0, points = 0;
  // The count is bounded before resize, so a corrupt count cannot force a huge allocation.
  if (!r.Get(&out.length) || !r.Get(&events) || events > kMaxCachedEvents) return std::nullopt;
  out.events.resize(events);
  for (Event& e : out.events) {
    int32_t kind = 0;
    uint8_t fix = 0;
    if (!r.Get(&kind) || !r.Get(&e.t) || !r.Get(&e.strength) || !r.Get(&fix) || !r.Get(&e.lat) || !r.Get(&e.lon))
      return std::nullopt;
    // Kinds outside the enum reject the file instead of being cast.
    if (kind < 0 || kind >= kKindCount) return std::nullopt;
    e.kind = static_cast<Kind>(kind);
    e.hasFix = fix != 0;
  }
  if (!r.Get(&points) || points > kMaxCachedPoints) return std::nullopt;
  out.track.resize(points);
  for (TrackPoint& p : out.track)
    if (!r.Get(&p.t) || !r.Get(&p.lat) || !r.Get(&p.lon) || !r.Get(&p.kmh)) return std::nullopt;
  if (!r.Done()) return std::nullopt;
  return out;
}

bool WriteCache(const std::string& folder, const CacheKey& key, const ClipRecords& records) {
  // Same limits ReadCache enforces, so a file written here always passes its bounds.
  if (folder.empty() || key.path.size() > kMaxPath || records.events.size() > kMaxCachedEvents ||
      records.track.size() > kMaxCachedPoints)
    return false;
  std::error_code ec;
  // Errors are ignored here; a missing folder makes the open below fail.
  std::filesystem::create_directories(folder, ec);
  Writer w;
  PutHeader(&w, key);
  w.Put(records.length);
  w.Put(uint32_t(records.events.size()));
  for (const Event& e : records.events) {
    w.Put(int32_t(e.kind));
    w.Put(e.t);
    w.Put(e.strength);
    w.Put(uint8_t(e.hasFix));
    w.Put(e.lat);
    w.Put(e.lon);
  }
  w.Put(uint32_t(records.track.size()));
  for (const TrackPoint& p : records.track) {
    w.Put(p.t);
    w.Put(p.lat);
    w.Put(p.lon);
    w.Put(p.kmh);
  }
  w.Put(Fnv1a(w.bytes.data(), w.bytes.size()));
  const std::string file = CacheFile(folder, key.path);
  // The process id keeps concurrent writers from sharing one temporary file; rename then swaps in
  // the finished file in one step.
  const std::string temp = file + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < w.bytes.size()) {
    const ssize_t n = ::write(fd, w.bytes.data() + done, w.bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  // The close result counts too, since buffered data may fail to write only then.
  const bool ok = ::close(fd) == 0 && done == w.bytes.size();
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

void TrimCache(const std::string& folder, uint64_t maxBytes) {
  if (folder.empty()) return;
  struct Entry {
    std::filesystem::path path;
    uint64_t size;
    std::filesystem::file_time_type time;
  };
  std::vector<Entry> entries;
  uint64_t total = 0;
  std::error_code ec;
  // An iteration error ends the scan; the files seen so far are still trimmed.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_regular_file(e2) || it->path().extension() != ".bin") continue;
    const uint64_t size = it->file_size(e2);
    if (e2) continue;
    entries.push_back({it->path(), size, it->last_write_time(e2)});
    total += size;
  }
  if (total <= maxBytes) return;
  // Oldest write time first; a file that fails to delete leaves the total unchanged, so deletion
  // continues with the next.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
  for (const Entry& e : entries) {
    if (total <= maxBytes) break;
    std::error_code e2;
    if (std::filesystem::remove(e.path, e2)) total -= e.size;
  }
}

}  // namespace events
