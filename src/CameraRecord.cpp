/*
 * Builds catalogue records for clips outside the card's own names. MakeCameraRecord recognises a
 * known camera family from the file name and its two parent folder names, and takes the time from
 * the name or, for families that need it, from the container's creation time, else the file's
 * modification time. It then fills in the labels, a group key and, for event folders, the event's
 * reason and offset. MakeVideoRecord lists any other file with a video extension whose first bytes
 * pass LooksLikeVideo. MakeOtherRecord tries the first and then, if `anyVideo` allows, the second,
 * while EventFolderCache lets a scan read each event folder once.
 */
#include "CameraRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "cameras/Camera.h"
#include "cameras/Names.h"
#include "cameras/ContainerTime.h"

namespace cameras {

namespace {

// ASCII only, so bytes of other encodings pass unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// The folder part of a path (without the separator), "" for a bare name.
std::string_view FolderOf(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// The part after the last '/' or '\\': the whole path when there is neither, "" when the path ends
// in a separator.
std::string_view LastPart(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Keeps only the last two digits: 7 gives "07", 123 gives "23".
void Append2(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

// Each date field is cut to its width by modulo. momentLen marks where the moment ends, so the
// camera tag stays out of group and sort keys: 9:05:03 with moment "A" and camera "F" gives
// "09:05:03_A_F" with momentLen 10.
void FillTime(RecordingFile& rec, const CivilTime& t, const std::string& momentTag, const std::string& cameraTag) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d.%02d.%02d", t.year % 10000, t.month % 100, t.day % 100);
  rec.date = date;
  rec.timeLabel.clear();
  Append2(rec.timeLabel, t.hour);
  rec.timeLabel += ':';
  Append2(rec.timeLabel, t.minute);
  rec.timeLabel += ':';
  Append2(rec.timeLabel, t.second);
  if (!momentTag.empty()) rec.timeLabel += '_' + momentTag;
  rec.momentLen = static_cast<unsigned short>(rec.timeLabel.size());
  if (!cameraTag.empty()) rec.timeLabel += '_' + cameraTag;
}

// Opens a clip for the few bytes the scan reads: no blocking on a FIFO, no controlling terminal.
int OpenClip(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }

// Gives a default CivilTime when fstat fails.
CivilTime ModificationTime(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return {};
  return LocalFromUnix(static_cast<long long>(st.st_mtim.tv_sec));
}

}  // namespace

// Only the last path part is checked, so a dot in a folder name does not count.
bool IsVideoFileName(std::string_view path) {
  std::string_view stem;
  return name::SplitVideoExtension(LastPart(path), &stem);
}

// A folder with no event is cached as nullopt too and is not read again. The map's nodes do not
// move, so the returned reference stays valid while the cache lives.
const std::optional<TeslaEvent>& EventFolderCache::Get(const std::string& folder) {
  const auto found = m_events.find(folder);
  if (found != m_events.end()) return found->second;
  return m_events.emplace(folder, ReadTeslaEvent(folder)).first->second;
}

std::optional<RecordingFile> MakeCameraRecord(const std::string& path, EventFolderCache* events) {
  const std::string_view folder = FolderOf(path);
  // Some families are recognised by their folders, so the two folder names above the file are
  // passed along.
  NameContext where;
  where.name = LastPart(path);
  where.parent = LastPart(folder);
  where.grandparent = LastPart(FolderOf(folder));
  Recognised r;
  if (!RecogniseCameraName(where, &r)) return std::nullopt;

  RecordingFile rec;
  rec.path = path;
  rec.family = r.family;
  rec.kind = r.kind;
  rec.position = r.position;
  rec.cameraCode = r.position;
  rec.channel = r.channel;
  rec.fourChannel = r.fourChannel;
  rec.fileName = Lowered(where.name);

  CivilTime t{r.year, r.month, r.day, r.hour, r.minute, r.second};
  // When the clip cannot be opened it is dropped; when it has no creation time, its modification
  // time is used.
  if (r.timeFromContainer) {
    const int fd = OpenClip(path);
    if (fd < 0) return std::nullopt;  // listed clips must be readable
    std::optional<CivilTime> created = ReadContainerCreationTime(fd);
    t = created ? *created : ModificationTime(fd);
    ::close(fd);
  }
  FillTime(rec, t, r.momentTag, r.cameraTag);

  std::string setFolder(folder);
  // The set folder lies setFolderUp levels above the clip's folder: "/a/b/c" with 1 gives "/a/b".
  // The key always holds a '/', which sends GetGroupFiles to GetCameraSetFiles.
  for (int up = 0; up < r.setFolderUp; ++up) setFolder = std::string(FolderOf(setFolder));
  rec.groupKey = setFolder + '/' + std::string(rec.family) + ':' + rec.kind + ':' + rec.date + '_' +
                 rec.timeLabel.substr(0, rec.momentLen);

  if (r.teslaEventFolder) {
    const std::string eventFolder(folder);
    std::optional<TeslaEvent> own;
    // Without a cache the event is read into `own`, and `ev` then refers to it.
    const std::optional<TeslaEvent>& ev = events ? events->Get(eventFolder) : (own = ReadTeslaEvent(eventFolder));
    if (ev) {
      // Both times are turned into seconds. A clip starting at 12:00:00 with an event at 12:10:30
      // gets offset 630; an event before the start or 3600 s or more after it gets none.
      const long long start = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
      const long long at = DaysFromCivil(ev->time.year, ev->time.month, ev->time.day) * 86400 +
                           ev->time.hour * 3600 + ev->time.minute * 60 + ev->time.second;
      // Only the clip the moment falls into gets a marker; the clips around it share the reason.
      if (at >= start && at - start < 3600) rec.eventOffset = static_cast<double>(at - start);
      rec.eventReason = ev->reason;
    }
  }
  return rec;
}

std::optional<RecordingFile> MakeVideoRecord(const std::string& path) {
  if (!IsVideoFileName(path)) return std::nullopt;
  const int fd = OpenClip(path);
  if (fd < 0) return std::nullopt;
  struct stat st;
  // Only a regular file whose first bytes look like a video container is listed.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !LooksLikeVideo(fd)) {
    ::close(fd);
    return std::nullopt;
  }
  std::optional<CivilTime> created = ReadContainerCreationTime(fd);
  const CivilTime t = created ? *created : LocalFromUnix(static_cast<long long>(st.st_mtim.tv_sec));
  ::close(fd);

  RecordingFile rec;
  rec.path = path;
  rec.family = "Video";
  rec.kind = kNormal;
  rec.position = kFront;
  rec.cameraCode = kFront;
  const std::string_view name = LastPart(path);
  rec.fileName = Lowered(name);
  // The name column shows the file's own name after the time.
  FillTime(rec, t, std::string(name), std::string());
  // The key holds the lowered name, so each file forms a set of its own.
  rec.groupKey = std::string(FolderOf(path)) + "/Video:" + rec.fileName;
  return rec;
}

std::optional<RecordingFile> MakeOtherRecord(const std::string& path, EventFolderCache* events, bool anyVideo) {
  if (auto rec = MakeCameraRecord(path, events)) return rec;
  if (!anyVideo) return std::nullopt;
  return MakeVideoRecord(path);
}

}  // namespace cameras
