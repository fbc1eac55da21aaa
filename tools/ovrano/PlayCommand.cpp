// ovrano play: plays a clip (and optionally the other cameras' files on channels 1 to 3) on the headless renderer and
// prints one JSON line with what was presented, dropped and heard, and how well it kept time. Several files play as
// one trip, and the line tells how each boundary between them went.
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "FileManage.h"
#include "FolderScan.h"
#include "ffplay/FFMpegPlayer.h"
#include "ffplay/HeadlessRenderer.h"
#include "ffplay/TripPlan.h"
#include "rules/PlaybackRules.h"

namespace {

struct Options {
  std::string file;
  std::string others[4];  // channels 1 to 3 ([0] unused)
  // Several files: a trip. The n-th --rear (--ch2, --ch3) given is the n-th file's; "-" or an
  // empty name for a moment that camera has no file for.
  std::vector<std::string> files;
  std::vector<std::string> given[4];
  std::string card;  // the other cameras' files of each FILE's moment come from this card's catalogue
  double speed = 1.0;
  double seek = -1;
  double pause_at = -1;
  int steps = 0;
  int steps_back = 0;
  int seeks = 0;  // exact seeks to places drawn at random (seeded) over the whole length, each timed
  double seconds = 0;  // 0: until the end
};

constexpr const char kPlayUsage[] =
    "usage: ovrano play [--rear FILE] [--ch2 FILE] [--ch3 FILE] [--speed R] [--seek S] [--pause-at S]\n"
    "                   [--step N] [--step-back N] [--seconds N] FILE [FILE...]\n"
    "                   [--seeks N] [--card FOLDER]\n"
    "Several FILEs play as one trip; --rear, --ch2 and --ch3 may then be given once per FILE, in order,\n"
    "or --card names the card whose catalogue finds each FILE's other cameras.\n";

int UsageError(const char* what) {
  std::fprintf(stderr, "ovrano play: %s\n", what);
  std::fputs(kPlayUsage, stderr);
  return 2;
}

bool ParseDouble(const char* s, double* out) {
  char* end = nullptr;
  double v = std::strtod(s, &end);
  if (!end || *end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

nlohmann::json Figures(std::vector<double> v) {
  nlohmann::json j = nlohmann::json::object();
  if (v.empty()) {
    j["mean"] = nullptr;
    j["p95"] = nullptr;
    j["max"] = nullptr;
    return j;
  }
  for (double& x : v) x = std::fabs(x);
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  size_t i95 = static_cast<size_t>(std::ceil(0.95 * v.size())) - 1;
  auto round3 = [](double x) { return std::round(x * 1000) / 1000; };
  j["mean"] = round3(sum / v.size());
  j["p95"] = round3(v[std::min(i95, v.size() - 1)]);
  j["max"] = round3(v.back());
  return j;
}

struct Recorder {
  std::mutex mutex;
  std::map<unsigned, int> notices;
  std::vector<double> av_ms;        // channel 0: video clock - sound clock at each presentation
  std::vector<double> av_steady_ms;  // the same from one second after the first picture
  double first_present_s = -1;
  std::vector<double> lockstep_ms;  // channel 1 picture time - channel 0's, once the lock step runs
  // A follower's picture time (with the offset) minus the one channel 0 shows, at each of its
  // presentations from one second after channel 0's first picture; signed, follower minus front.
  std::vector<double> minus_front_ms[4];
  double last_pts[4] = {-1, -1, -1, -1};
  // A trip's boundaries, by the start of the part after each.
  struct Boundary {
    double at = 0;     // trip seconds
    double wall = -1;  // when channel 0 showed the part's first picture (steady seconds)
    double gap_ms = -1;
    double offset_ms = 0;
  };
  std::vector<Boundary> boundaries;
  double last_wall0 = -1;
  int pts_backwards = 0;  // channel 0 showed a picture not after the one before (shown twice)
  int pts_skips = 0;      // channel 0 passed over a picture (more than 1.5 pictures' time on)
  double picture_s = 1.0 / 30;
  std::vector<std::pair<double, double>> silences;  // (steady seconds, longest silence ms since the last)
  int presents[4] = {0, 0, 0, 0};
  // The sound clock against the wall clock over the run (1.0: the device plays in real time).
  double first_audio = 0, first_wall = -1, last_audio = 0, last_wall = -1;
  double first_any_s = -1;  // channel 0's first picture, at any speed
};

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Each moment's other cameras as the card's catalogue groups them with its front file (where the
// command line did not name them). False, with a message, when the card cannot be read or a FILE
// is not one of its clips.
bool FillFromCard(const std::string& card, std::vector<std::array<std::string, kMaxChannels>>* moments) {
  std::error_code ec;
  if (!std::filesystem::is_directory(card, ec)) {
    std::fprintf(stderr, "ovrano play: cannot read the card folder %s\n", card.c_str());
    return false;
  }
  CFileManage catalogue;
  catalogue.Init();
  ScanCardFolder(catalogue, card);
  for (auto& m : *moments) {
    const RecordingFile* rec = catalogue.GetFileDataNode(m[0]);
    if (!rec) {
      const std::filesystem::path want = std::filesystem::weakly_canonical(m[0], ec);
      for (const RecordingFile& r : catalogue)
        if (std::filesystem::weakly_canonical(r.path, ec) == want) rec = &r;
    }
    if (!rec) {
      std::fprintf(stderr, "ovrano play: %s is not a clip of the card %s\n", m[0].c_str(), card.c_str());
      return false;
    }
    int count = 0;
    const std::array<std::string, 4> group = catalogue.GetGroupFiles(rec->groupKey, rec->fileName, rec->kind, &count);
    for (int ch = 1; ch < count && ch < kMaxChannels; ++ch)
      if (m[static_cast<size_t>(ch)].empty()) m[static_cast<size_t>(ch)] = group[static_cast<size_t>(ch)];
  }
  return true;
}

// An exact seek on every open channel, timed (into `ms`) until each shows the picture of that time
// (within half a picture) or `limit_ms` passed; true when they all got there.
bool TimedExactSeek(VideoState* const (&players)[4], double target, double dur, int limit_ms, std::vector<double>* ms) {
  const auto t0 = std::chrono::steady_clock::now();
  for (VideoState* p : players)
    if (p) player_seek_exact(p, target);
  auto there = [&] {
    for (VideoState* p : players)
      if (p && std::fabs(player_shown_pts(p) - target) >= dur / 2) return false;
    return true;
  };
  for (int w = 0; w < limit_ms * 2 && !there(); ++w) std::this_thread::sleep_for(std::chrono::microseconds(500));
  const bool ok = there();
  ms->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  return ok;
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Channel 0 presented a picture at `pts`: the boundaries it crossed get their gap.
void NoteFrontPicture(Recorder& rec, double pts, double now) {
  // The stream's picture rate is known by the first picture (the player's threads set it before).
  if (rec.last_pts[0] < 0) rec.picture_s = player_picture_duration(player_for_channel(0));
  const double prev = rec.last_pts[0];
  if (prev >= 0 && pts <= prev) rec.pts_backwards++;
  if (prev >= 0 && pts - prev > 1.5 * rec.picture_s) rec.pts_skips++;
  for (Recorder::Boundary& b : rec.boundaries)
    if (b.wall < 0 && prev >= 0 && prev < b.at - 0.002 && pts >= b.at - 0.002 && pts - b.at < 1.0) {
      b.wall = now;
      b.gap_ms = (now - rec.last_wall0) * 1000.0;
    }
  rec.last_wall0 = now;
}

// A follower presented `pts`: its distance from channel 0 within a second after a boundary.
void NoteFollowerPicture(Recorder& rec, double pts, double now) {
  for (Recorder::Boundary& b : rec.boundaries)
    if (b.wall >= 0 && now - b.wall <= 1.0 && rec.last_pts[0] >= 0)
      b.offset_ms = std::max(b.offset_ms, std::fabs(pts + channel_offset.load() - rec.last_pts[0]) * 1000.0);
}

}  // namespace

int RunPlayCommand(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)name;
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kPlayUsage, stdout);
      return 0;
    }
    if (a == "--card") {
      const char* v = value(a.c_str());
      if (!v) return UsageError("--card needs a folder");
      o.card = v;
    } else if (a == "--rear" || a == "--ch2" || a == "--ch3") {
      const char* v = value(a.c_str());
      if (!v) return UsageError((a + " needs a file").c_str());
      o.given[a == "--rear" ? 1 : a == "--ch2" ? 2 : 3].push_back(v);
    } else if (a == "--speed" || a == "--seek" || a == "--pause-at" || a == "--seconds") {
      const char* v = value(a.c_str());
      double d;
      if (!v || !ParseDouble(v, &d)) return UsageError((a + " needs a number").c_str());
      if (a == "--speed") {
        if (!(d > 0)) return UsageError("--speed must be above 0");
        o.speed = d;
      } else if (a == "--seek") {
        o.seek = std::max(0.0, d);
      } else if (a == "--pause-at") {
        o.pause_at = std::max(0.0, d);
      } else {
        o.seconds = std::max(0.0, d);
      }
    } else if (a == "--step" || a == "--step-back" || a == "--seeks") {
      const char* v = value(a.c_str());
      double d;
      if (!v || !ParseDouble(v, &d) || d < 0 || d > 10000) return UsageError((a + " needs a count").c_str());
      (a == "--step" ? o.steps : a == "--seeks" ? o.seeks : o.steps_back) = static_cast<int>(d);
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return UsageError(("unknown option " + a).c_str());
    } else {
      o.files.push_back(a);
    }
  }
  if (o.files.empty()) return UsageError("no FILE");
  for (int ch = 1; ch < 4; ++ch)
    if (o.given[ch].size() > o.files.size()) return UsageError("more --rear, --ch2 or --ch3 than FILEs");
  o.file = o.files[0];
  const bool trip = o.files.size() > 1;
  std::vector<std::array<std::string, kMaxChannels>> moments(o.files.size());
  for (size_t i = 0; i < o.files.size(); ++i) {
    moments[i][0] = o.files[i];
    for (int ch = 1; ch < 4; ++ch)
      if (i < o.given[ch].size() && o.given[ch][i] != "-") moments[i][ch] = o.given[ch][i];
  }
  if (!o.card.empty() && !FillFromCard(o.card, &moments)) return 1;
  for (int ch = 1; ch < 4; ++ch) o.others[ch] = moments[0][ch];
  TripPlan plan;
  if (trip) {
    plan = PlanTrip(moments, probe_length_us);
    for (const std::string& f : plan.passed) std::fprintf(stderr, "ovrano play: passing %s: no length can be read\n", f.c_str());
    if (plan.channels[0].empty()) {
      std::fprintf(stderr, "ovrano play: none of the files can be played\n");
      return 1;
    }
  }

  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = CpuSeconds();
  auto log = std::make_shared<HeadlessLog>();
  log->keep_pictures = false;  // checksums are enough here
  auto rec = std::make_shared<Recorder>();
  for (size_t k = 1; k < plan.channels[0].size(); ++k)
    rec->boundaries.push_back(Recorder::Boundary{plan.channels[0][k].start_us / 1e6});
  set_renderer_factory(MakeHeadlessFactory(log));
  set_display_size(1920, 1080);
  set_notification_tap([rec](UINT msg) {
    std::lock_guard<std::mutex> lock(rec->mutex);
    rec->notices[msg]++;
  });
  set_present_observer([rec](int ch, double pts, double av_diff) {
    std::lock_guard<std::mutex> lock(rec->mutex);
    if (ch < 0 || ch > 3) return;
    if (ch == 0 && rec->first_any_s < 0)
      rec->first_any_s = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (ch == 0)
      NoteFrontPicture(*rec, pts, SteadySeconds());
    else if (!rec->boundaries.empty())
      NoteFollowerPicture(*rec, pts, SteadySeconds());
    rec->last_pts[ch] = pts;
    rec->presents[ch]++;
    VideoState* p0 = player_for_channel(0);
    if (ch == 0 && player_audio_stream(p0) >= 0 && player_speed(p0) == 1.0) {
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      if (rec->first_present_s < 0) rec->first_present_s = t;
      rec->av_ms.push_back(av_diff * 1000.0);
      // After the first second the start-up (5 pictures dropped, sound not yet flowing) is over.
      if (t - rec->first_present_s >= 1.0) rec->av_steady_ms.push_back(av_diff * 1000.0);
      const double a = clock_audio(p0);
      if (rec->first_wall < 0) {
        rec->first_wall = t;
        rec->first_audio = a;
      }
      rec->last_wall = t;
      rec->last_audio = a;
    }
    if (ch > 0 && rec->last_pts[0] >= 0) {
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      if (rec->first_any_s < 0) rec->first_any_s = t;
      if (t - rec->first_any_s >= 1.0)
        rec->minus_front_ms[ch].push_back((pts + channel_offset.load() - rec->last_pts[0]) * 1000.0);
    }
    // The lock step starts after 90 refreshes; measure channel 1 against channel 0 from then on.
    if (ch == 1 && rec->presents[1] > 91 && rec->presents[0] > 91 && rec->last_pts[0] >= 0)
      rec->lockstep_ms.push_back((pts + channel_offset.load() - rec->last_pts[0]) * 1000.0);
  });
  if (!player_system_start(nullptr, nullptr, nullptr, nullptr)) {
    std::fprintf(stderr, "ovrano play: the player system did not start\n");
    return 1;
  }
  VideoState* p0 = trip ? FFMPOpenTrip(plan.channels[0], 0, 0, 0) : FFMPOpen(o.file.c_str(), "", 0, 0);
  if (!p0) {
    player_system_stop();
    std::fprintf(stderr, "ovrano play: cannot open %s\n", o.file.c_str());
    return 1;
  }
  player_set_visible(p0, 1);
  VideoState* players_open[4] = {p0, nullptr, nullptr, nullptr};
  for (int ch = 1; ch < 4; ++ch) {
    if (trip) {
      if (plan.channels[ch].empty()) continue;
      players_open[ch] = FFMPOpenTrip(plan.channels[ch], 0, 1, ch);
      if (players_open[ch]) player_set_visible(players_open[ch], 1);
      else std::fprintf(stderr, "ovrano play: no file of channel %d can be opened\n", ch);
      continue;
    }
    if (o.others[ch].empty()) continue;
    players_open[ch] = FFMPOpen(o.others[ch].c_str(), "", 1, ch);
    if (players_open[ch]) player_set_visible(players_open[ch], 1);
    else std::fprintf(stderr, "ovrano play: cannot open %s on channel %d\n", o.others[ch].c_str(), ch);
  }
  set_channel_offset(0);
  for (VideoState* p : players_open)
    if (p) play(p);
  if (o.seek >= 0)
    for (VideoState* p : players_open)
      if (p) player_seek(p, o.seek);
  if (o.speed != 1.0)
    for (VideoState* p : players_open)
      if (p) set_speed(p, o.speed);

  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count(); };
  double position = 0;
  bool paused_done = false;
  std::vector<double> step_back_ms, seek_ms;
  int steps_back_exact = 0, seeks_exact = 0;
  for (;;) {
    if (o.seconds > 0 && elapsed() >= o.seconds) break;
    if (channel_eof[0].load()) break;
    if (player_has_input(p0)) position = player_position(p0);
    const bool want_pause = !paused_done && (o.pause_at >= 0 ? position >= o.pause_at
                                                             : (o.steps > 0 || o.steps_back > 0 || o.seeks > 0) &&
                                                                   log->PresentCount(0) > 0);
    if (want_pause) {
      for (VideoState* p : players_open)
        if (p) pause(p);
      for (int s = 0; s < o.steps; ++s) {
        const int before = log->PresentCount(0);
        for (VideoState* p : players_open)
          if (p) step(p);
        for (int w = 0; w < 200 && log->PresentCount(0) == before && !channel_eof[0].load(); ++w) SleepMs(5);
      }
      // Steps back: each one timed from the request until every open channel shows the picture
      // before (within half a picture).
      for (int s = 0; s < o.steps_back && !channel_eof[0].load(); ++s) {
        SleepMs(50);
        const double dur = player_picture_duration(p0);
        const double target = playback::StepBackTarget(player_shown_pts(p0), dur);
        if (target < 0) break;
        if (TimedExactSeek(players_open, target, dur, 500, &step_back_ms)) ++steps_back_exact;
      }
      // Seeks to places drawn over the whole length, each timed until every open channel shows the
      // picture of that time.
      std::mt19937 draw(1);
      const double length = static_cast<double>(player_duration_us(p0)) / 1e6;
      for (int s = 0; s < o.seeks && length > 1; ++s) {
        SleepMs(50);
        const double dur = player_picture_duration(p0);
        const double target = std::floor(std::uniform_real_distribution<double>(0, length - 1)(draw) / dur) * dur;
        if (TimedExactSeek(players_open, target, dur, 5000, &seek_ms)) ++seeks_exact;
      }
      SleepMs(200);  // the pause holds: nothing more may come
      if (player_has_input(p0)) position = player_position(p0);
      paused_done = true;
      break;
    }
    if (trip) {
      const double ms = player_take_longest_silence_us(p0) / 1000.0;
      std::lock_guard<std::mutex> lock(rec->mutex);
      rec->silences.emplace_back(SteadySeconds(), ms);
    }
    // Looking often only matters when a pause point or a boundary's silence has to be caught.
    SleepMs(o.pause_at >= 0 || o.steps > 0 || trip ? 20 : 100);
  }
  if (channel_eof[0].load()) position = player_duration_seconds(p0) + 0.1;
  if (!channel_eof[0].load() && player_has_input(p0)) position = player_position(p0);
  if (channel_eof[0].load()) {
    // Let the other channels finish what they have, as the viewer would until the next clip.
    for (int ch = 1; ch < 4; ++ch)
      for (int w = 0; w < 100 && players_open[ch] && !channel_eof[ch].load(); ++w) SleepMs(10);
  }

  std::vector<PlayerCounters> open;
  std::vector<int> open_channels;
  for (int ch = 0; ch < 4; ++ch)
    if (players_open[ch]) {
      open.push_back(player_counters(players_open[ch]));
      open_channels.push_back(ch);
    }
  const PlayerCounters c0 = open[0];
  for (int ch = 3; ch >= 0; --ch) FFMPClose(players_open[ch]);
  player_system_stop();
  set_present_observer(nullptr);
  set_notification_tap(nullptr);

  nlohmann::json out;
  out["channels"] = open_channels;
  out["presented"] = nlohmann::json::array();
  out["late_drops"] = nlohmann::json::array();
  out["early_drops"] = nlohmann::json::array();
  out["startup_drops"] = nlohmann::json::array();
  out["late_beyond_startup"] = nlohmann::json::array();
  for (size_t ch = 0; ch < open.size(); ++ch) {
    out["presented"].push_back(log->PresentCount(open_channels[ch]));
    out["late_drops"].push_back(open[ch].late_drops);
    out["early_drops"].push_back(open[ch].early_drops);
    out["startup_drops"].push_back(open[ch].startup_drops);
    out["late_beyond_startup"].push_back(open[ch].late_drops - open[ch].startup_drops);
  }
  out["position"] = std::round(position * 1000) / 1000;
  if (o.steps_back > 0) {
    out["step_back_ms"] = Figures(step_back_ms);
    if (!step_back_ms.empty()) {
      std::vector<double> sorted = step_back_ms;
      std::sort(sorted.begin(), sorted.end());
      out["step_back_ms"]["median"] = std::round(sorted[sorted.size() / 2] * 1000) / 1000;
    }
    out["steps_back"] = static_cast<int>(step_back_ms.size());
    out["steps_back_exact"] = steps_back_exact;
  }
  if (o.seeks > 0) {
    out["seek_ms"] = Figures(seek_ms);
    if (!seek_ms.empty()) {
      std::vector<double> sorted = seek_ms;
      std::sort(sorted.begin(), sorted.end());
      out["seek_ms"]["median"] = std::round(sorted[sorted.size() / 2] * 1000) / 1000;
    }
    out["seeks"] = static_cast<int>(seek_ms.size());
    out["seeks_exact"] = seeks_exact;
  }
  nlohmann::json notices = nlohmann::json::object();
  {
    std::lock_guard<std::mutex> lock(rec->mutex);
    for (auto& [msg, n] : rec->notices) notices[std::to_string(msg)] = n;
    out["av_ms"] = Figures(rec->av_ms);
    out["av_steady_ms"] = Figures(rec->av_steady_ms);
    auto offsets = [&](int ch) {
      nlohmann::json j = Figures(rec->minus_front_ms[ch]);
      double sum = 0;
      for (double x : rec->minus_front_ms[ch]) sum += x;
      j["signed_mean"] = rec->minus_front_ms[ch].empty() ? 0.0 : std::round(sum / rec->minus_front_ms[ch].size() * 10) / 10;
      return j;
    };
    if (open_channels.size() > 1 && open_channels[1] == 1) {
      out["lockstep_ms"] = Figures(rec->lockstep_ms);
      out["rear_minus_front_ms"] = offsets(1);
    }
    // Every follower's offset from channel 0, in the order of "channels" (null for channel 0).
    if (open_channels.size() > 2) {
      out["minus_front_ms"] = nlohmann::json::array();
      for (int ch : open_channels) out["minus_front_ms"].push_back(ch == 0 ? nlohmann::json() : offsets(ch));
    }
    const double span = rec->last_wall - rec->first_wall;
    out["audio_clock_rate"] = span > 1 ? std::round((rec->last_audio - rec->first_audio) / span * 10000) / 10000 : 0.0;
  }
  out["notices"] = notices;
  {
    std::lock_guard<std::mutex> lock(rec->mutex);
    out["pts_backwards"] = rec->pts_backwards;
    out["pts_skips"] = rec->pts_skips;
    if (trip) {
      out["trip_s"] = std::round(plan.duration_us / 1000.0) / 1000;
      out["boundaries"] = nlohmann::json::array();
      auto round1 = [](double x) { return std::round(x * 10) / 10; };
      for (const Recorder::Boundary& b : rec->boundaries) {
        double silence = 0;
        for (const auto& [t, ms] : rec->silences)
          if (b.wall >= 0 && std::fabs(t - b.wall) <= 1.0) silence = std::max(silence, ms);
        nlohmann::json j;
        j["at_s"] = std::round(b.at * 1000) / 1000;
        j["gap_ms"] = b.gap_ms >= 0 ? nlohmann::json(round1(b.gap_ms)) : nlohmann::json();
        j["offset_ms"] = round1(b.offset_ms);
        j["silence_ms"] = round1(silence);
        out["boundaries"].push_back(j);
      }
    }
  }
  out["audio_bytes"] = c0.audio_bytes;
  out["cpu_s"] = std::round((CpuSeconds() - cpu0) * 1000) / 1000;
  out["wall_s"] = std::round(elapsed() * 1000) / 1000;
  {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    out["max_rss_mb"] = std::round(ru.ru_maxrss / 102.4) / 10;  // kilobytes on Linux
  }
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
