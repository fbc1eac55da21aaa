/*
 * Reads a Tesla event folder's event.json into a TeslaEvent holding the event's civil time and a
 * cleaned reason. ReadTeslaEvent opens and reads the file within strict limits, then passes the
 * text to ParseTeslaEvent, which checks the JSON and the timestamp. Any failure on either path
 * yields nullopt, not an exception.
 */
#include "cameras/families/TeslaEvent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cameras/Names.h"

namespace cameras {

namespace {

// "2024-05-01T10:15:42" (fractions and a zone suffix, if any, are ignored: the clip names use the
// same clock without a zone).
bool ParseTimestamp(std::string_view s, CivilTime* t) {
  // Separators sit at fixed places: 2024-05-01T10:15:42 has '-' at 4 and 7, 'T' or a space at 10,
  // and ':' at 13 and 16.
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') || s[13] != ':' ||
      s[16] != ':')
    return false;
  if (!name::Digits(s, 0, 4, &t->year) || !name::Digits(s, 5, 2, &t->month) || !name::Digits(s, 8, 2, &t->day) ||
      !name::Digits(s, 11, 2, &t->hour) || !name::Digits(s, 14, 2, &t->minute) || !name::Digits(s, 17, 2, &t->second))
    return false;
  return name::ValidDateTime(t->year, t->month, t->day, t->hour, t->minute, t->second);
}

}  // namespace

std::optional<TeslaEvent> ParseTeslaEvent(std::string_view text) {
  if (text.size() > kMaxEventJsonBytes) return std::nullopt;
  // Parsing runs without exceptions, so malformed text gives a discarded value instead of
  // throwing.
  const nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  const auto ts = j.find("timestamp");
  if (ts == j.end() || !ts->is_string()) return std::nullopt;
  TeslaEvent ev;
  if (!ParseTimestamp(ts->get_ref<const std::string&>(), &ev.time)) return std::nullopt;
  const auto reason = j.find("reason");
  if (reason != j.end() && reason->is_string()) {
    for (char c : reason->get_ref<const std::string&>()) {
      // At most 80 printable ASCII characters are kept; other bytes are dropped, not replaced, and
      // do not count toward the limit.
      if (ev.reason.size() >= 80) break;
      if (c >= 0x20 && c < 0x7F) ev.reason += c;
    }
  }
  return ev;
}

std::optional<TeslaEvent> ReadTeslaEvent(const std::string& folder) {
  const std::string path = folder + "/event.json";
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps open from waiting on a FIFO, which
  // the S_ISREG check below then rejects.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::string text;
  // An empty or oversized file leaves text empty, and the function returns nullopt below.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<unsigned long long>(st.st_size) <= kMaxEventJsonBytes) {
    text.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t r = ::read(fd, text.data() + done, text.size() - done);
      // Reading stops on end of file or error, and the resize after the loop keeps only the bytes
      // actually read.
      if (r <= 0) break;
      done += static_cast<size_t>(r);
    }
    text.resize(done);
  }
  ::close(fd);
  if (text.empty()) return std::nullopt;
  return ParseTeslaEvent(text);
}

}  // namespace cameras
