/*
 * Connects the four channel windows to the playback engine's free functions. Create makes the
 * windows, Init installs the renderer factory and message-box handler and starts the player system
 * with the windows' handles, and Open creates one player per channel that has a file. Each
 * per-channel call looks up that channel's player and does nothing, or returns a neutral value,
 * when there is none. While a trip is set, channel 0's current part gives an offset: it is added
 * to times sent to the engine and subtracted from times read back, so callers see times within the
 * part.
 */
#include "ffplay/KFFMpegPlayer.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <cassert>

#include "MovieWndDlg.h"
#include "UserMessages.h"
#include "ffplay/CardInput.h"
#include "ffplay/D3D9RenderImpl.h"
#include "platform/Trace.h"

extern "C" {
#include <libavformat/avformat.h>
}

int screen_width = 0, screen_height = 0;
int display_width = 0, display_height = 0;

namespace {

// The bits SetWindowPlacement tests, with the values of the Win32 SWP_ flags of the same names.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// The colour tags of the n-th video stream (the last one when there are fewer): matrix and range.
bool ProbeColourTags(const std::string& file, const std::string& folder, int n, YuvMatrix* matrix, bool* full) {
  // A relative name is joined to the folder with exactly one slash: folder "clips" or "clips/" and
  // file "a.mp4" both give "clips/a.mp4"; a name starting with '/' is used as it is.
  std::string path = file;
  if (!folder.empty() && file.front() != '/') path = folder + (folder.back() == '/' ? "" : "/") + file;
  AVFormatContext* ic = nullptr;
  if (OpenCardInput(&ic, path) < 0) return false;
  // Half a second of analysis (AV_TIME_BASE / 2 microseconds) is enough to read the stream tags,
  // and it keeps the probe short.
  ic->max_analyze_duration = AV_TIME_BASE / 2;
  bool ok = false;
  if (avformat_find_stream_info(ic, nullptr) >= 0) {
    const AVCodecParameters* chosen = nullptr;
    int seen = 0;
    // chosen follows each video stream until the n-th: with n = 2 and only two video streams, seen
    // reaches 2 without a break and chosen is left on the second, the last one.
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      const AVCodecParameters* par = ic->streams[i]->codecpar;
      if (par->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      chosen = par;
      if (seen++ == n) break;
    }
    if (chosen) {
      switch (chosen->color_space) {
        case AVCOL_SPC_BT709: *matrix = YuvMatrix::kBT709; break;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: *matrix = YuvMatrix::kBT2020; break;
        case AVCOL_SPC_SMPTE240M: *matrix = YuvMatrix::kSMPTE240M; break;
        default: *matrix = YuvMatrix::kBT601; break;  // BT.601 and untagged streams
      }
      // Full range comes either from the range tag or from the YUVJ pixel formats, which imply
      // full range even when the range is untagged.
      const auto fmt = static_cast<AVPixelFormat>(chosen->format);
      *full = chosen->color_range == AVCOL_RANGE_JPEG || fmt == AV_PIX_FMT_YUVJ420P || fmt == AV_PIX_FMT_YUVJ422P ||
              fmt == AV_PIX_FMT_YUVJ444P;
      ok = true;
    }
  }
  // The input is closed on both paths, whether or not stream info was found.
  avformat_close_input(&ic);
  return ok;
}

}  // namespace

KFFMpegPlayer::KFFMpegPlayer() = default;

KFFMpegPlayer::~KFFMpegPlayer() {
  // Players first: their threads must not outlive the windows they present into.
  for (int ch = 0; ch < 4; ++ch)
    if (m_pPlayer[ch]) {
      FFMPClose(m_pPlayer[ch]);
      m_pPlayer[ch] = nullptr;
    }
  // The renderers go before their windows, so nothing watches a window that is being destroyed
  // (a vanished window reads as a lost device and would ask for a renderer reset).
  player_system_stop();
  m_bInit = FALSE;
  // QPointer reads null once Qt has already destroyed a window with its parent, and deleting null
  // does nothing.
  for (auto& wnd : m_pMovieWnd) delete wnd.data();
}

// Records the primary screen's size in the globals; without a primary screen they keep their
// earlier values, 0 at the first call. Windows that already exist are kept, so calling Create
// again adds only the missing ones, all hidden.
void KFFMpegPlayer::Create(QWidget* pParent) {
  m_pParent = pParent;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize size = screen->size();
    screen_width = display_width = size.width();
    screen_height = display_height = size.height();
    set_display_depth(screen->depth());
  }
  set_display_size(display_width, display_height);
  for (int ch = 0; ch < 4; ++ch) {
    if (m_pMovieWnd[ch]) continue;
    auto* wnd = new MovieWndDlg(pParent);
    wnd->SetPlayer(this);
    wnd->SetMainWnd(pParent);
    wnd->SetChannel(ch);
    wnd->hide();
    m_pMovieWnd[ch] = wnd;
  }
}

MovieWndDlg* KFFMpegPlayer::GetMovieWnd(int ch) const { return ch >= 0 && ch < 4 ? m_pMovieWnd[ch].data() : nullptr; }

void KFFMpegPlayer::SetWindowPlacement(int ch, int x, int y, int cx, int cy, UINT flags) {
  if (ch < 0 || ch > 3) return;
  // Negative sizes are clamped to 0 before packing: cx 640, cy 480 are stored as
  // 0x00000280000001E0. The size is stored even with SWP_NOSIZE set or no window present.
  m_wndSize[ch].store((static_cast<uint64_t>(static_cast<uint32_t>(std::max(cx, 0))) << 32) |
                      static_cast<uint32_t>(std::max(cy, 0)));
  MovieWndDlg* wnd = m_pMovieWnd[ch];
  if (!wnd) return;
  if (!(flags & SWP_NOMOVE)) wnd->move(x, y);
  if (!(flags & SWP_NOSIZE)) wnd->resize(cx, cy);
  wnd->raise();  // above the parent's background and its skinned pictures
  if (flags & SWP_SHOWWINDOW) wnd->show();
  // The hide test comes after the show test, so a call carrying both flags leaves the window
  // hidden.
  if (flags & SWP_HIDEWINDOW) wnd->hide();
}

void KFFMpegPlayer::ShowWindow(int ch, int nCmd) {
  MovieWndDlg* wnd = GetMovieWnd(ch);
  if (!wnd) return;
  wnd->setVisible(nCmd != 0);
}

void KFFMpegPlayer::Invalidate(int ch) {
  if (MovieWndDlg* wnd = GetMovieWnd(ch)) wnd->update();
}

void KFFMpegPlayer::Repaint(int ch) {
  if (ch < 0 || ch > 3) return;
  renderer_call(ch, [](IRenderable& r) { r.Redraw(); });
}

void KFFMpegPlayer::GetWindowSize(int ch, int* w, int* h) {
  if (!w || !h) return;
  *w = *h = 0;
  // Channel also range-checks ch, which keeps the atomic read in bounds; a channel without a
  // player reports 0 x 0 even when its window size is stored.
  if (!Channel(ch)) return;
  const uint64_t size = m_wndSize[ch].load();
  *w = static_cast<int>(size >> 32);
  *h = static_cast<int>(size & 0xFFFFFFFFu);
}

int KFFMpegPlayer::Init() {
  // A second Init returns 1 without starting the system again; Shutdown clears the flag.
  if (m_bInit) return 1;
  m_bInit = TRUE;
  set_renderer_factory([](int) -> IRenderable* { return new D3D9RenderImpl(); });
  QPointer<QWidget> parent = m_pParent;
  // The handler holds a QPointer, so a destroyed parent gives the box a null parent instead of a
  // dangling one.
  set_message_box_handler([parent](const char* text) {
    QMessageBox::critical(parent.data(), kProductName, QString::fromUtf8(text));
  });
  HWND wnd[4];
  for (int ch = 0; ch < 4; ++ch) wnd[ch] = m_pMovieWnd[ch].data();
  return player_system_start(wnd[0], wnd[1], wnd[2], wnd[3]) ? 1 : 0;
}

void KFFMpegPlayer::Shutdown() {
  player_system_stop();
  m_bInit = FALSE;
}

void KFFMpegPlayer::ResetRenderers() {
  renderers_reset();
  // New surfaces mark their whole area as the picture; until a player allocates a picture again
  // the open channels would show their picture in a corner. Give them back the picture's part.
  for (int ch = 0; ch < 4; ++ch) {
    int w = 0, h = 0;
    // Skips channels with no player or no known picture size.
    if (!m_pPlayer[ch] || !player_video_size(m_pPlayer[ch], ch, &w, &h) || w <= 0 || h <= 0) continue;
    const int sw = surface_width.load(), sh = surface_height.load();
    renderer_call(ch, [&](IRenderable& r) {
      // The source rect is the picture clipped to the surface: a 1920x1080 picture on a 1280x720
      // surface gets 0,0,1280,720, while a 1280x720 picture on a 1920x1080 surface gets
      // 0,0,1280,720.
      if (sw < w || sh < h)
        r.SetSourceRect(0, 0, sw, sh);
      else
        r.SetSourceRect(0, 0, w, h);
    });
  }
}

void KFFMpegPlayer::SetUserDataCallback(SeiCallback fn, void* ctx) { set_sei_callback(fn, ctx); }

void KFFMpegPlayer::CopyUserData(int len, BYTE* out) {
  if (out && len > 0) sei_copy(len, out);
}

int KFFMpegPlayer::CountVideoStreams(const std::string& path) { return count_video_streams(path.c_str()); }

void KFFMpegPlayer::ApplyColourTags(int ch) {
  MovieWndDlg* wnd = GetMovieWnd(ch);
  if (!wnd) return;
  YuvMatrix matrix = YuvMatrix::kBT601;
  bool full = false;
  // On a failed probe the outputs stay at BT.601 limited range. The channel number is used as the
  // stream index, so channel 2 probes the file's third video stream, or its last one if it has
  // fewer.
  ProbeColourTags(m_strFile[ch], m_strFolder, ch, &matrix, &full);
  wnd->SetColorInfo(matrix, full);
}

void KFFMpegPlayer::SetTrip(const std::array<std::vector<TripPart>, 4>& parts, int first) {
  m_trip = parts;
  m_nTripFirst = first;
}

void KFFMpegPlayer::ClearTrip() {
  for (auto& p : m_trip) p.clear();
  m_nTripFirst = 0;
}

int KFFMpegPlayer::CurrentPart() const {
  if (!PlaysTrip()) return -1;
  const int part = player_part(m_pPlayer[0]);
  // Falls back to the first part when the engine reports a negative part for channel 0.
  return part >= 0 ? part : m_nTripFirst;
}

double KFFMpegPlayer::PartStart(int part) const {
  if (part < 0 || part >= static_cast<int>(m_trip[0].size())) return 0.0;
  // Start times are stored in microseconds: start_us 90000000 gives 90.0 s. Out-of-range parts
  // read as 0.
  return static_cast<double>(m_trip[0][static_cast<size_t>(part)].start_us) / 1e6;
}

double KFFMpegPlayer::PartLength(int part) const {
  if (part < 0 || part >= static_cast<int>(m_trip[0].size())) return 0.0;
  return static_cast<double>(m_trip[0][static_cast<size_t>(part)].duration_us) / 1e6;
}

double KFFMpegPlayer::TripLength() const {
  if (!PlaysTrip()) return 0.0;
  // PlaysTrip guarantees channel 0's list is not empty, so back() is valid. A last part starting
  // at 1800 s and lasting 60 s gives 1860 s.
  const TripPart& last = m_trip[0].back();
  return static_cast<double>(last.start_us + last.duration_us) / 1e6;
}

double KFFMpegPlayer::TripShownTime(int ch) {
  VideoState* p = Channel(ch);
  // Raw trip time with no part offset, unlike GetShownTime.
  return p ? player_shown_pts(p) : -1.0;
}

double KFFMpegPlayer::TripPosition(int ch) {
  VideoState* p = Channel(ch);
  return p ? player_position(p) : 0.0;
}

void KFFMpegPlayer::SeekOnTrip(int ch, double seconds) {
  VideoState* p = Channel(ch);
  if (p && player_has_input(p)) player_seek(p, seconds);
}

void KFFMpegPlayer::SeekExactOnTrip(int ch, double seconds) {
  VideoState* p = Channel(ch);
  if (p && player_has_input(p)) player_seek_exact(p, seconds);
}

std::string KFFMpegPlayer::TripFile(int ch, int part) const {
  if (ch < 0 || ch > 3 || part < 0 || part >= static_cast<int>(m_trip[ch].size())) return {};
  return m_trip[ch][static_cast<size_t>(part)].path;
}

int KFFMpegPlayer::Open(int /*w: unused by the engine*/, int /*h*/) {
  // With no file for channel 0 the whole player system is shut down, not just left idle.
  if (m_strFile[0].empty()) {
    Shutdown();
    return 0;
  }
  m_pPlayer[0] = PlaysTrip() ? FFMPOpenTrip(m_trip[0], m_nTripFirst, 0, 0)
                             : FFMPOpen(m_strFile[0].c_str(), m_strFolder.c_str(), 0, 0);
  if (!m_pPlayer[0]) {
    Shutdown();
    return 0;
  }
  ApplyColourTags(0);
  // Visible: the player presents its pictures (a new player only decodes), and its window shows.
  player_set_visible(m_pPlayer[0], 1);
  ShowWindow(0, 1);
  // Every other camera it was given, without sound; one that cannot be opened stays black.
  for (int ch = 1; ch < 4; ++ch) {
    if (m_strFile[ch].empty()) continue;
    // In trip mode a channel with a file name but an empty part list stays closed.
    m_pPlayer[ch] = PlaysTrip() ? (m_trip[ch].empty() ? nullptr : FFMPOpenTrip(m_trip[ch], m_nTripFirst, 1, ch))
                                : FFMPOpen(m_strFile[ch].c_str(), m_strFolder.c_str(), 1, ch);
    if (m_pPlayer[ch]) {
      ApplyColourTags(ch);
      player_set_visible(m_pPlayer[ch], 1);
      ShowWindow(ch, 1);
    }
  }
  // Returns 1 as soon as channel 0 opened, even if every other channel failed.
  return 1;
}

void KFFMpegPlayer::CloseAll() {
  for (int ch = 0; ch < 4; ++ch)
    if (m_pPlayer[ch]) {
      FFMPClose(m_pPlayer[ch]);
      m_pPlayer[ch] = nullptr;
    }
  // renderers_clear runs only while the system is started.
  if (m_bInit) renderers_clear();
}

int KFFMpegPlayer::CountOpen() const {
  int n = 0;
  for (VideoState* p : m_pPlayer) n += p != nullptr;
  return n;
}

// Out-of-range channels count as ended.
int KFFMpegPlayer::IsEnded(int ch) const { return ch >= 0 && ch < 4 ? channel_eof[ch].load() : 1; }

void KFFMpegPlayer::Play(int ch) {
  if (VideoState* p = Channel(ch)) play(p);
}
void KFFMpegPlayer::Pause(int ch) {
  if (VideoState* p = Channel(ch)) pause(p);
}
void KFFMpegPlayer::Step(int ch) {
  if (VideoState* p = Channel(ch)) step(p);
}
void KFFMpegPlayer::SetSpeed(int ch, double rate) {
  if (VideoState* p = Channel(ch)) set_speed(p, rate);
}
void KFFMpegPlayer::SetVolume(int v) { set_volume(v); }
void KFFMpegPlayer::SetChannelOffset(double s) { set_channel_offset(s); }

void KFFMpegPlayer::Seek(int ch, double seconds) {
  VideoState* p = Channel(ch);
  if (!p || !player_has_input(p)) return;
  // The caller's time is within the playing part: with a part starting at 120 s, Seek(ch, 5) asks
  // the engine for 125 s. The offset always comes from channel 0's part, whichever channel is
  // sought.
  player_seek(p, seconds + Offset());
}

void KFFMpegPlayer::SeekExact(int ch, double seconds) {
  VideoState* p = Channel(ch);
  if (!p || !player_has_input(p)) return;
  player_seek_exact(p, seconds + Offset());
}

double KFFMpegPlayer::GetShownTime(int ch) {
  VideoState* p = Channel(ch);
  const double t = p ? player_shown_pts(p) : -1.0;
  // A negative engine time (no picture) is passed through; otherwise the result is clamped at 0,
  // so 118.5 s in a part starting at 120 s reads as 0.
  return t >= 0 ? std::max(0.0, t - Offset()) : t;
}

void KFFMpegPlayer::SetPictureOverlay(int ch, std::shared_ptr<PictureOverlay> overlay) {
  set_channel_overlay(ch, std::move(overlay));
}

double KFFMpegPlayer::GetPictureDuration(int ch) { return player_picture_duration(Channel(ch)); }

double KFFMpegPlayer::GetExactDuration(int ch) {
  VideoState* p = Channel(ch);
  // In trip mode the length is the current part's, not the file's; otherwise microseconds become
  // seconds, and an unknown or zero duration gives 0.
  if (p && PlaysTrip()) return PartLength(CurrentPart());
  const int64_t us = p ? player_duration_us(p) : 0;
  return us > 0 ? static_cast<double>(us) / 1000000.0 : 0.0;
}

double KFFMpegPlayer::GetDuration(int ch) {
  VideoState* p = Channel(ch);
  // Whole seconds in trip mode: a 59.8 s part gives 59.
  if (p && PlaysTrip()) return std::floor(PartLength(CurrentPart()));
  return p ? player_duration_seconds(p) : 0.0;
}

double KFFMpegPlayer::GetPosition(int ch) {
  VideoState* p = Channel(ch);
  if (!p) return 0.0;
  if (!PlaysTrip()) return player_position(p);
  // At the trip's end the engine says its length + 0.1: the last part's + 0.1 here.
  const double pos = player_position(p);
  const int part = CurrentPart();
  // With that 59.8 s part, the end reads as 59 + 0.1 = 59.1, matching the floored duration from
  // GetDuration.
  if (IsEnded(ch)) return std::floor(PartLength(part)) + 0.1;
  return std::max(0.0, pos - PartStart(part));
}

double KFFMpegPlayer::GetProgress(int ch) {
  VideoState* p = Channel(ch);
  if (!p) return -1.0;
  const double progress = player_progress(p);
  if (!PlaysTrip() || progress < 0) return progress;
  const int part = CurrentPart();
  const double len = PartLength(part);
  // Progress within the part: video clock 150 s, part start 120 s and length 60 s give 0.5. A
  // negative engine progress is returned as it is, and a zero-length part gives 0.
  return len > 0 ? (player_video_clock(p) - PartStart(part)) / len : 0.0;
}

void KFFMpegPlayer::GetVideoSize(int ch, int* w, int* h) {
  assert(ch >= 0 && ch <= 3);
  if (!w || !h) return;
  *w = *h = 0;
  VideoState* p = Channel(ch);
  // Zeroed again because player_video_size may have written into w and h before failing.
  if (!p || !player_video_size(p, ch, w, h)) *w = *h = 0;
}

// UINT turns a negative channel into a large value, so it also returns nullptr.
VideoState* KFFMpegPlayer::GetPlayer(UINT ch) const { return ch > 3 ? nullptr : m_pPlayer[ch]; }

int KFFMpegPlayer::CaptureFrame(UINT ch, BYTE* buf, int* w, int* h, int* stride) {
  if (ch > 3 || !m_pPlayer[ch]) return -1;
  // No picture yet, or the renderer locked by a reset: nothing was captured, so say so.
  HRESULT hr = S_FALSE;
  const bool ran = renderer_call(static_cast<int>(ch), [&](IRenderable& r) { hr = r.CaptureVideoFrame(buf, w, h, stride); });
  return ran && hr == S_OK ? 0 : -1;
}

int KFFMpegPlayer::GrabRegion(UINT ch, BYTE* buf, int x, int y, int* w, int* h, int* stride) {
  if (ch > 3 || !m_pPlayer[ch]) return -1;
  // One captured reference fits std::function's own storage; six would cost an allocation per
  // grab, 20 times a second in the magnifier.
  struct Args {
    BYTE* buf;
    int x, y;
    int *w, *h, *stride;
  } const a{buf, x, y, w, h, stride};
  // The renderer's result is not passed on: once the channel has a player this returns 0, even
  // when the renderer reports 1 because nothing has been presented yet.
  renderer_call(static_cast<int>(ch), [&a](IRenderable& r) { r.GrabRegion(a.buf, a.x, a.y, a.w, a.h, a.stride); });
  return 0;
}
