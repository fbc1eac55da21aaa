// The multi-channel player facade: the one door from the windows to the playback engine.
//
// Owns the four channel windows, remembers where each sits in its parent, holds each channel's
// file name, starts and stops the player system and forwards per-channel commands to the channel's
// player. Everything but GetPlayer, GetVideoSize, GetWindowSize and GrabRegion is called on the
// main window's thread; those four may also come from the magnifier's thread.
#pragma once

#include <QPointer>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <QRect>
#include <QString>

#include "ffplay/FFMpegPlayer.h"
#include "platform/WinTypes.h"

class MovieWndDlg;
class QWidget;

// Monitor size the main window lays itself out by, and the size the surfaces are made from at the
// next system start. Both are taken from the primary screen by Create.
extern int screen_width, screen_height;
extern int display_width, display_height;

class KFFMpegPlayer {
 public:
  KFFMpegPlayer();
  ~KFFMpegPlayer();
  KFFMpegPlayer(const KFFMpegPlayer&) = delete;
  KFFMpegPlayer& operator=(const KFFMpegPlayer&) = delete;

  // Windows.
  void Create(QWidget* pParent);
  void SetWindowPlacement(int ch, int x, int y, int cx, int cy, UINT flags = 0);
  void ShowWindow(int ch, int nCmd);  // 0 hides, anything else shows
  void Invalidate(int ch);
  void Repaint(int ch);
  void GetWindowSize(int ch, int* w, int* h);
  MovieWndDlg* GetMovieWnd(int ch) const;

  // System.
  int Init();
  void Shutdown();
  void ResetRenderers();
  void SetUserDataCallback(SeiCallback fn, void* ctx);
  void CopyUserData(int len, BYTE* out);

  // Files and channels.
  int CountVideoStreams(const std::string& path);
  // The next Open plays a trip: channel ch plays parts[ch] (empty: not opened) from part `first`.
  // Times the facade gives and takes are then the playing part's, so a window that knows clips
  // sees the part on show as its clip. ClearTrip returns to single files.
  void SetTrip(const std::array<std::vector<TripPart>, 4>& parts, int first);
  void ClearTrip();
  bool PlaysTrip() const { return !m_trip[0].empty(); }
  int PartCount() const { return static_cast<int>(m_trip[0].size()); }  // 0 without a trip
  // The part channel 0 shows (-1 without a trip), and where it starts and how long it lasts (s).
  int CurrentPart() const;
  double PartStart(int part) const;
  double PartLength(int part) const;
  // The trip's own timeline (seconds from its first part's start), for moves that cross parts.
  double TripLength() const;
  double TripShownTime(int ch);  // -1 when no picture is on show
  double TripPosition(int ch);
  void SeekOnTrip(int ch, double seconds);
  void SeekExactOnTrip(int ch, double seconds);
  // Channel ch's file of a part ("" when it has none).
  std::string TripFile(int ch, int part) const;
  int Open(int w, int h);
  void CloseAll();
  int CountOpen() const;
  int IsEnded(int ch) const;

  // Per channel.
  void Play(int ch);
  void Pause(int ch);
  void Step(int ch);
  void SetSpeed(int ch, double rate);
  void SetVolume(int v);
  void SetChannelOffset(double s);
  void Seek(int ch, double seconds);
  // To the picture of that time rather than a key picture (stepping back).
  void SeekExact(int ch, double seconds);
  double GetShownTime(int ch);        // time of the picture on show; -1 when none is
  double GetPictureDuration(int ch);  // one picture's duration
  double GetDuration(int ch);
  double GetExactDuration(int ch);    // seconds with their fraction; 0 when unknown
  double GetPosition(int ch);
  double GetProgress(int ch);
  void GetVideoSize(int ch, int* w, int* h);
  VideoState* GetPlayer(UINT ch) const;
  // 0 with the channel's current picture in buf; -1 when there is none (no player, no picture yet,
  // or the renderer is being recreated).
  int CaptureFrame(UINT ch, BYTE* buf, int* w, int* h, int* stride);
  // Read-outs the renderer draws on channel ch's pictures from the next one on (nullptr: none).
  void SetPictureOverlay(int ch, std::shared_ptr<PictureOverlay> overlay);
  int GrabRegion(UINT ch, BYTE* buf, int x, int y, int* w, int* h, int* stride);

  // The clip files as bytes: names need not be UTF-8, and FFmpeg opens them as they are.
  std::string m_strFolder;
  std::string m_strFile[4];

 private:
  VideoState* Channel(int ch) const { return ch >= 0 && ch < 4 ? m_pPlayer[ch] : nullptr; }
  void ApplyColourTags(int ch);

  double Offset() const { return PlaysTrip() ? PartStart(CurrentPart()) : 0.0; }

  VideoState* m_pPlayer[4] = {nullptr, nullptr, nullptr, nullptr};
  std::array<std::vector<TripPart>, 4> m_trip;
  int m_nTripFirst = 0;
  // The windows' sizes as the magnifier's thread reads them: width in the high half, height in the low.
  std::atomic<uint64_t> m_wndSize[4] = {0, 0, 0, 0};
  QPointer<MovieWndDlg> m_pMovieWnd[4];
  QPointer<QWidget> m_pParent;
  BOOL m_bInit = FALSE;
};
