// What the scan reads from a clip file itself, within a few kilobytes: whether it is a video
// container at all, and the creation time an MP4 / QuickTime file's movie header records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cameras/CivilDate.h"

namespace cameras {

struct CivilTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The movie header's creation time (seconds since 1904, as the camera's clock wrote it; no zone
// is applied). nullopt for a file that is not MP4/QuickTime, has no movie header within the
// bounds, or records 0. Reads at most a few kilobytes; never follows the file's own sizes past
// its end.
std::optional<CivilTime> ReadContainerCreationTime(int fd);

// The movie header's duration in seconds; nullopt without a movie header, for 0, for "unknown"
// (all ones) and for more than a week. Reads a few kilobytes at most, like the creation time.
std::optional<double> ReadContainerDuration(int fd);

// True when the first bytes are those of an MP4/QuickTime, AVI, Matroska or MPEG transport stream.
bool LooksLikeVideo(int fd);

// Seconds since 1904-01-01 00:00:00 as a calendar time.
CivilTime FromSeconds1904(std::uint64_t seconds);
// A time_t's local calendar time.
CivilTime LocalFromUnix(long long seconds);

}  // namespace cameras
