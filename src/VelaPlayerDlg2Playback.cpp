// Playback control: opening a clip with all its channels, the transport, the seek bar and the
// position read-out, speed, volume and mute, the keyboard, the popup list and the timers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unordered_set>

#include "ListCtrlOp.h"
#include "MovieWndDlg.h"
#include "MsgBoxDlg.h"
#include "TelemetryGraph.h"
#include "ThemeClass/ThemeConfig.h"
#include "ThemeClass/ThemeListBox.h"
#include "VelaPlayerDlg2.h"
#include "platform/Trace.h"
#include "rules/GpsRules.h"
#include "rules/PathText.h"
#include "rules/PlaybackRules.h"

using namespace playback;

// MoviePlay's steps write their lines under MoviePlay's name, as the trace has always shown them.
#define TRACE_MOVIEPLAY(...)                                                                                \
  do {                                                                                                      \
    if (::ovrano::TraceEnabled())                                                                           \
      ::ovrano::TraceWrite(__FILE__, __LINE__, "bool CVelaPlayerDlg2::MoviePlay(int)", false, __VA_ARGS__); \
  } while (0)

namespace {

// Disabled while a clip is being opened.
constexpr int kBusySet[] = {
    IDC_BTN_MOVIEPLAY, IDC_BTN_RESIZE,    IDC_BTN_LOWRESIZE, IDC_BTN_CAPTURE,    IDC_BTN_EXIT,
    IDC_BTN_MIN,       IDC_BTN_DEL,       IDC_BTN_DELALL,    IDC_BTN_FULLSCREEN, IDC_BTN_MUTE,
    IDC_BTN_MOVIESTOP, IDC_BTN_MOVIENEXT, IDC_BTN_MOVIEPREV, IDC_BTN_FILEOPEN,   IDC_BTN_RATE,
    IDC_BTN_SETTINGS,  IDC_BTN_EXPAND,    IDC_SLIDER_SEEKTIME, IDC_SLIDER_VOLUME, IDC_SLIDER_RATE,
};

constexpr int kFollowUpMs = 200;  // the players start before the map hears of the jump

// For the screen only: the bytes themselves go to the player.
QString QPath(const std::string& path) { return QString::fromStdString(pathtext::Display(path)); }

bool CanOpenForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Gone, not damaged: the clip or its folder no longer answers (removed, unmounted, or the device
// left). A file that is there but unreadable or undecodable is not gone.
bool FileGone(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return false;
  const int err = errno;
  return err == ENOENT || err == ENOTDIR || err == ENODEV || err == ENXIO || err == EIO || err == ESTALE;
}

// For tests: holds the reading of a clip's records back this long (ms), as a slow card or a file
// that takes long to read would. Not set in use; read on this thread at each clip.
int TestRecordsDelayMs() {
  const char* v = std::getenv("OVRANO_TEST_RECORDS_DELAY_MS");
  const long n = v ? std::strtol(v, nullptr, 10) : 0;
  return static_cast<int>(std::clamp(n, 0L, 600000L));
}

void ShowBox(QWidget* owner, const char* section) {
  CMsgBoxDlg box(owner);
  box.SetSection(QString::fromLatin1(section));
  box.DoModal();
}

}  // namespace

// --- opening a clip ------------------------------------------------------------------------------

bool CVelaPlayerDlg2::MoviePlay(int row) {
  StopForNextClip();
  const RecordingFile* rec = m_pListPlay->GetRecord(row);
  if (!rec) {
    EnableBusySet(true);
    return false;
  }
  m_pListPlay->SetCurrentRow(row);
  const std::string path = rec->path, kind = rec->kind;
  // Other cameras say when and why they kept an event clip (a Tesla event folder's event.json).
  const double eventOffset = rec->eventOffset;
  const bool otherCameraEvent = IsOtherCamera(*rec) && rec->kind == "Event";
  const std::string eventReason = rec->eventReason;
  std::array<std::string, 4> files;
  if (!ChooseChannelFiles(*rec, &files)) return false;
  SetClipName(path, eventReason);
  AssignChannelFiles(files);
  PlanClipTrip(*rec, files);
  ResetChannelView();
  double length = -1;
  if (!OpenChannels(files, &length)) return false;
  StartShowingClip(files[0]);
  ResetTransportControls(length);
  // The no-GPS timer starts when the clip's records are in (OnClipRecordsLoaded).
  PlaceEventMarkerOrWait(kind, eventOffset, otherCameraEvent);
  TelemetryClipStarted();
  StartClipPlay(files[0]);
  return true;
}

void CVelaPlayerDlg2::StopForNextClip() {
  EnableBusySet(false);
  if (m_nPlayState != kStopped) MovieStop(false);
  m_bGpsView = 1;
}

bool CVelaPlayerDlg2::ChooseChannelFiles(const RecordingFile& rec, std::array<std::string, 4>* out) {
  std::array<std::string, 4>& files = *out;
  int count = 0;
  files = m_FileManage.GetGroupFiles(rec.groupKey, rec.fileName, rec.kind, &count);
  if (count <= 0) {  // not found under its group: the row's own file
    files = {rec.path, {}, {}, {}};
    count = 1;
  }
  int channels = count;
  if (count == 1) {
    const int streams = m_pPlayer->CountVideoStreams(files[0]);
    if (streams < 1) {
      if (StopIfClipGone(files[0])) {
        EnableBusySet(true);
        return false;
      }
      ShowBox(this, "DlgMsgBox_Corrupted");
      EnableBusySet(true);
      return false;
    }
    if (streams > 1) {
      channels = streams;
      files[1] = files[2] = files[3] = files[0];
    }
  }
  m_nVideoCh = channels;
  return true;
}

void CVelaPlayerDlg2::SetClipName(const std::string& path, const std::string& eventReason) {
  m_strCurFilePath = path;
  m_strCurFileName = QPath(std::string(FileNamePart(path)));
  if (!eventReason.empty()) m_strCurFileName += QStringLiteral("  ") + QString::fromUtf8(eventReason);
}

void CVelaPlayerDlg2::AssignChannelFiles(const std::array<std::string, 4>& files) {
  for (int ch = 0; ch < 4; ++ch) {
    const bool used = ch == 0 || (m_nVideoCh == 2 && ch == 1) || m_nVideoCh == 4;
    m_pPlayer->m_strFile[ch] = used ? files[static_cast<size_t>(ch)] : std::string();
    if (used) TRACE_MOVIEPLAY("channel %d plays '%s'\n", ch, files[static_cast<size_t>(ch)].c_str());
  }
}

void CVelaPlayerDlg2::ResetChannelView() {
  if (m_nVideoCh != m_nPrevVideoCh) iPicChanelPos = -1;
  m_nPrevVideoCh = m_nVideoCh;
  MovePicChanelPosWnd(iPicChanelPos);
  SetChannelBackground(m_nVideoCh);
  m_pListPlay->viewport()->update();
}

bool CVelaPlayerDlg2::FailClipOpen(const std::string& first, const char* box) {
  for (int ch = 0; ch < 4; ++ch) m_pPlayer->ShowWindow(ch, 0);
  m_pPlayer->CloseAll();
  m_pPlayer->Shutdown();
  m_nVideoCh = 0;
  if (!StopIfClipGone(first)) ShowBox(this, box);
  EnableBusySet(true);
  return false;
}

bool CVelaPlayerDlg2::OpenChannels(const std::array<std::string, 4>& files, double* length) {
  m_pPlayer->CloseAll();
  if (!m_pPlayer->Init()) return FailClipOpen(files[0], "DlgMsgBox_Corrupted");
  if (!CanOpenForReading(files[0])) return FailClipOpen(files[0], "DlgMsgBox_CheckFile");
  m_pPlayer->m_strFolder = std::filesystem::absolute(files[0]).parent_path().string();
  const int opened = m_pPlayer->Open(screen_width, screen_height);
  *length = opened ? m_pPlayer->GetDuration(0) : -1;
  if (!opened || !(*length >= 0) || *length > kMaxClipSeconds) return FailClipOpen(files[0], "DlgMsgBox_Corrupted");
  int w = 0, h = 0;
  m_pPlayer->GetVideoSize(0, &w, &h);
  TRACE_MOVIEPLAY("file='%s'%dx%d\n", files[0].c_str(), w, h);
  if (!PictureSizeUsable(w, h)) return FailClipOpen(files[0], "DlgMsgBox_Corrupted");
  for (int ch = 1; ch < 4; ++ch) m_bChannelMissing[ch] = 0;
  if (m_nVideoCh == 2) {
    m_pPlayer->GetVideoSize(1, &w, &h);
    m_bChannelMissing[1] = !PictureSizeUsable(w, h, kMaxPairWidth);
  } else if (m_nVideoCh == 4) {
    for (int ch = 1; ch < 4; ++ch) {
      m_pPlayer->GetVideoSize(ch, &w, &h);
      m_bChannelMissing[ch] = !PictureSizeUsable(w, h);
    }
  }
  return true;
}

void CVelaPlayerDlg2::StartShowingClip(const std::string& first) {
  ApplyChannelView();
  if (iPicChanelPos >= 0 && iPicChanelPos <= 3) ShowOneChannel(iPicChanelPos);
  for (int ch = 0; ch < 4; ++ch)
    if (QWidget* wnd = m_pPlayer->GetMovieWnd(ch); wnd && wnd->isVisible())
      TRACE_MOVIEPLAY("Channel %d at %d,%d %dx%d\n", ch, wnd->x(), wnd->y(), wnd->width(), wnd->height());
  m_strPlayingPath = first;
  MapClipStarted();
  m_nPlayState = kPlaying;
  SetTimer(kTimerPosition, 1000);
}

void CVelaPlayerDlg2::ResetTransportControls(double length) {
  SetButtonPicture(GetThemeButton(IDC_BTN_MOVIEPLAY), "IDB_BTN_MOVIE_PAUSE.bmp");
  m_fPlayTime = length;
  TRACE_MOVIEPLAY("m_fPlayTime=%f\n", m_fPlayTime);
  ApplyVolume();
  m_fLastPosition = -1;
  m_bSeekReleased = 0;
  if (auto* s = GetThemeSlider(IDC_SLIDER_SEEKTIME)) {
    s->SetRange(0, WholeSeconds(SeekBarLength(m_fPlayTime)));
    s->SetPos(WholeSeconds(SeekBarOffset()));
  }
  if (auto* st = GetThemeStatic(IDC_STATIC_NOWPOSITION))
    st->SetCaption(QString::fromStdString(SeekBarCaption(SeekBarOffset(), PositionText(0, m_fPlayTime))));
  KillTimer(kTimerNotice);
  ShowFileNameNotice();
  m_pListPlay->setFocus();
  EnableBusySet(true);
}

void CVelaPlayerDlg2::PlaceEventMarkerOrWait(const std::string& kind, double eventOffset, bool otherCameraEvent) {
  // An event time the clip's records carry waits for them; one given by the camera's folder is
  // shown now.
  m_bEventMarkerFromRecords = kind == "EVGS" || kind == "EVSW" || (eventOffset < 1 && otherCameraEvent);
  if (!m_bEventMarkerFromRecords && eventOffset >= 1) ShowEventMarker(m_fPlayTime, static_cast<int>(eventOffset));
}

void CVelaPlayerDlg2::StartClipPlay(const std::string& first) {
  ++m_nClipSerial;
  LoadClipRecords(first);
  m_readouts.ClipStarted();
  for (int ch = 0; ch < 4; ++ch) m_pPlayer->Play(ch);
  if (m_nRatePos != kRateNormal || m_nFastStep > 0) {
    TRACE_MOVIEPLAY("SetRate(%d) on movie play\n", m_nRatePos);
    SetRate(m_nRatePos);
  }
}

void CVelaPlayerDlg2::AfterMoviePlay(bool ok, bool focusList) {
  if (!ok) {
    MovieStop(false);
    return;
  }
  if (focusList) m_pListPlay->setFocus();
  // The players get a moment to start before the map hears of the jump; the window stays responsive
  // meanwhile, and a follow-up that a newer clip overtook is dropped.
  const unsigned serial = m_nClipSerial;
  QTimer::singleShot(kFollowUpMs, this, [this, serial] {
    if (serial == m_nClipSerial && m_nPlayState != kStopped) MapPositionJumped();
  });
}

// --- the clip's records --------------------------------------------------------------------------

void CVelaPlayerDlg2::LoadClipRecords(const std::string& path) {
  if (m_recordsCancel) m_recordsCancel->store(true);  // the older clip's read, if still under way
  // Whatever points into the older records lets go of them first.
  if (m_pTelemetryGraph) m_pTelemetryGraph->SetDriveStates(nullptr);
  m_GpsData = std::make_shared<const KGPSData2>();
  // "No GPS" is said only once the records are in: the timer of a clip before must not say it now.
  KillTimer(kTimerNoGps);
  m_nNoGpsTimerId = 0;
  m_bNoGpsTimerPaused = 0;
  m_bRecordsPending = true;
  const unsigned serial = m_nClipSerial;
  const int delayMs = TestRecordsDelayMs();
  QPointer<CVelaPlayerDlg2> self(this);
  m_recordsCancel = m_recordReads.Run([self, serial, path, delayMs](const std::atomic<bool>& cancel) {
    for (int waited = 0; waited < delayMs && !cancel.load(); waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (cancel.load()) return;
    auto records = std::make_shared<KGPSData2>();
    records->Load(path);
    if (cancel.load()) return;  // another clip by now: nothing to hand over
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [self, serial, records = std::shared_ptr<const KGPSData2>(std::move(records))]() mutable {
          if (self) self->OnClipRecordsLoaded(serial, std::move(records));
        },
        Qt::QueuedConnection);
  });
}

void CVelaPlayerDlg2::DropClipRecords() {
  if (m_recordsCancel) m_recordsCancel->store(true);
  m_recordsCancel.reset();
  m_bRecordsPending = false;
  m_bEventMarkerFromRecords = false;
}

void CVelaPlayerDlg2::OnClipRecordsLoaded(unsigned serial, std::shared_ptr<const KGPSData2> records) {
  // A result for a clip that is no longer playing (or was stopped) is dropped.
  if (!records || !m_bRecordsPending || serial != m_nClipSerial || m_nPlayState == kStopped) return;
  m_bRecordsPending = false;
  m_GpsData = std::move(records);
  TRACE("clip records in: %d GPS frames, parser %d\n", m_GpsData->GetFrameCount(), m_GpsData->ActiveParser());
  if (m_bEventMarkerFromRecords) ShowEventMarker(m_fPlayTime);
  m_bEventMarkerFromRecords = false;
  TelemetryRecordsReady();
  // From now on a clip without fixes closes the map after the usual period (counted while playing).
  if (m_nPlayState == kPlaying)
    StartNoGpsTimer(gpsrules::NoGpsPeriodMs(false));
  else
    m_bNoGpsTimerPaused = 1;
}

// --- transport -----------------------------------------------------------------------------------

void CVelaPlayerDlg2::OnBnClickedBtnMoviePlay() {
  // With nothing open the list must offer a row; an open clip pauses and resumes whatever the list shows.
  if (m_pListPlay->GetItemCount() == 0 && m_nPlayState == kStopped) return;
  HidePopupLists();
  switch (m_nPlayState) {
    case kPlaying: MoviePause(); return;
    case kPaused:
      TRACE("Resume\n");
      MapResumed();
      SetTimer(kTimerPosition, 1000);
      m_nPlayState = kPlaying;
      for (int ch = 0; ch < 4; ++ch) m_pPlayer->Play(ch);
      SetRate(m_nRatePos);
      ApplyVolume();
      SetButtonPicture(GetThemeButton(IDC_BTN_MOVIEPLAY), "IDB_BTN_MOVIE_PAUSE.bmp");
      if (m_bNoGpsTimerPaused) {
        TRACE("Resume NO GPS check timer\n");
        StartNoGpsTimer(1200);
        m_bNoGpsTimerPaused = 0;
      }
      return;
    default: {
      const std::vector<int> sel = m_pListPlay->SelectedRows();
      int row = sel.empty() ? m_pListPlay->GetCurrentRow() : sel.front();
      if (row < 0) row = 0;
      TRACE("MoviePlay(%d)\n", row);
      AfterMoviePlay(MoviePlay(row), false);
      return;
    }
  }
}

void CVelaPlayerDlg2::MoviePause() {
  TRACE("Pause\n");
  MapPaused();
  KillTimer(kTimerPosition);
  for (int ch = 0; ch < 4; ++ch) m_pPlayer->Pause(ch);
  m_nPlayState = kPaused;
  SetButtonPicture(GetThemeButton(IDC_BTN_MOVIEPLAY), "IDB_BTN_MOVIE_PLAY.bmp");
  if (IsTimerActive(kTimerNoGps)) {
    TRACE("Pause NO GPS check timer\n");
    KillTimer(kTimerNoGps);
    m_nNoGpsTimerId = 0;
    m_bNoGpsTimerPaused = 1;
  }
}

void CVelaPlayerDlg2::MovieStop(bool full) {
  m_nVideoCh = 0;
  DropClipRecords();
  KillTimer(kTimerPosition);
  DestroyEventMarkers();
  TelemetryClipStopped(full);
  m_readouts.ClipStopped();
  if (m_nPlayState == kPlaying || m_nPlayState == kPaused) {
    m_strCurFileName.clear();
    ShowFileNameNotice();
    if (full)
      m_magnifier.ClipClosed();
    else
      m_magnifier.ClipSwitching();
  }
  if (auto* s = GetThemeSlider(IDC_SLIDER_SEEKTIME)) s->SetPos(0);
  SetButtonPicture(GetThemeButton(IDC_BTN_MOVIEPLAY), "IDB_BTN_MOVIE_PLAY.bmp");
  m_nPlayState = kStopped;
  m_fLastPosition = -1;
  if (auto* st = GetThemeStatic(IDC_STATIC_NOWPOSITION)) st->SetCaption(QStringLiteral("00:00:00  /  00:00:00"));
  for (int ch = 0; ch < 4; ++ch) m_pPlayer->ShowWindow(ch, 0);
  m_pPlayer->CloseAll();
  update();
  SetChannelBackground(0);
}

static std::vector<playback::MomentRow> MomentRows(const CListCtrlOp* list) {
  std::vector<playback::MomentRow> rows(static_cast<size_t>(list->GetItemCount()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const RecordingFile* r = list->GetRecord(static_cast<int>(i));
    rows[i] = {r->groupKey, r->path};
  }
  return rows;
}

void CVelaPlayerDlg2::OnBnClickedBtnMovieNext() {
  HidePopupLists();
  if (m_pListPlay->GetItemCount() == 0) {
    TRACE_ERR("Empty file list\n");
    MovieStop(false);
    return;
  }
  PlayWalkTarget(true);
}

void CVelaPlayerDlg2::OnBnClickedBtnMoviePrev() {
  HidePopupLists();
  if (m_pListPlay->GetItemCount() == 0) {
    TRACE("Empty file list\n");
    return;
  }
  if (m_pListPlay->GetCurrentRow() <= 0) {
    TRACE("Beginning of file list\n");
    return;
  }
  PlayWalkTarget(false);
}

// Walks to the next or previous moment from the current row and plays it; past either end of the
// list playback stops.
void CVelaPlayerDlg2::PlayWalkTarget(bool forward) {
  const std::vector<MomentRow> rows = MomentRows(m_pListPlay);
  const int from = m_pListPlay->GetCurrentRow();
  const Walk walk = forward ? NextMoment(rows, from) : PrevMoment(rows, from);
  for (int i : walk.skipped) TRACE("Same group file skip: %s\n", rows[static_cast<size_t>(i)].path.data());
  if (walk.target < 0) {
    TRACE_ERR("Beginning of file list\n");
    MovieStop(false);
    return;
  }
  AfterMoviePlay(MoviePlay(walk.target), false);
}

// --- speed and volume ----------------------------------------------------------------------------

void CVelaPlayerDlg2::SetRate(int position) {
  if (m_nPlayState != kPlaying) return;
  if (m_nFastStep > 0) {
    // Past the slider's fastest: the slider stays there, the sound is off, pictures may be dropped.
    ShowNotice(QString::fromLatin1(FastNotice(m_nFastStep)));
    for (int ch = 0; ch < 4; ++ch) m_pPlayer->SetSpeed(ch, FastSpeed(m_nFastStep));
    return;
  }
  const RateBand band = RateBandFor(position);
  m_nRatePos = band.snap;
  if (auto* s = GetThemeSlider(IDC_SLIDER_RATE)) s->SetPos(band.snap);
  ShowNotice(QString::fromLatin1(band.notice));
  for (int ch = 0; ch < 4; ++ch) m_pPlayer->SetSpeed(ch, band.speed);
}

void CVelaPlayerDlg2::OnRateSliderMoved(int position) {
  // Kept while paused; play applies it.
  m_nRatePos = std::clamp(position, kRateMin, kRateMax);
  m_nFastStep = 0;
  SetRate(m_nRatePos);
}

void CVelaPlayerDlg2::StepRate(int direction) {
  const bool atFastest = NeighbourRateSnap(m_nRatePos, 1) == RateBandFor(m_nRatePos).snap;
  const int fast = NextFastStep(m_nFastStep, direction, atFastest);
  if (fast > 0 || m_nFastStep > 0) {
    m_nFastStep = fast;
    SetRate(m_nRatePos);  // from the first fast step back down: the slider's own band
    return;
  }
  // As a move of the slider to the band beside: kept while paused, applied while playing.
  const int snap = NeighbourRateSnap(m_nRatePos, direction);
  if (auto* s = GetThemeSlider(IDC_SLIDER_RATE)) s->SetPos(snap);
  OnRateSliderMoved(snap);
}

void CVelaPlayerDlg2::OnBnClickedBtnRate() {
  if (auto* s = GetThemeSlider(IDC_SLIDER_RATE)) s->SetPos(kRateNormal);
  m_nRatePos = kRateNormal;
  m_nFastStep = 0;
  SetRate(kRateNormal);
}

void CVelaPlayerDlg2::ApplyVolume() { m_pPlayer->SetVolume(m_nMuteState == kMuted ? 0 : m_nVolume); }

void CVelaPlayerDlg2::OnVolumeSliderMoved(int position) {
  if (m_nMuteState == kMuted) {
    SetButtonPicture(GetThemeButton(IDC_BTN_MUTE), "IDB_BTN_VOLUME.bmp");
    m_nMuteState = kSoundOn;
  }
  m_nVolume = std::clamp(position, 0, kVolumeMax);
  ApplyVolume();
  ShowNotice(QString::fromStdString(VolumeNotice(m_nVolume, false)));
}

void CVelaPlayerDlg2::OnBnClickedBtnMute() {
  auto* slider = GetThemeSlider(IDC_SLIDER_VOLUME);
  if (m_nMuteState == kSoundOn) {
    SetButtonPicture(GetThemeButton(IDC_BTN_MUTE), "IDB_BTN_VOLUME_MUTE.bmp");
    m_nMuteState = kMuted;
    if (slider) m_nVolume = slider->GetPos();
    ApplyVolume();
    ShowNotice(QString::fromStdString(VolumeNotice(m_nVolume, true)));
    if (slider) slider->SetPos(0);
  } else {
    SetButtonPicture(GetThemeButton(IDC_BTN_MUTE), "IDB_BTN_VOLUME.bmp");
    m_nMuteState = kSoundOn;
    ApplyVolume();
    ShowNotice(QString::fromStdString(VolumeNotice(m_nVolume, false)));
    if (slider) slider->SetPos(m_nVolume);
  }
}

void CVelaPlayerDlg2::StepVolumeBy(int delta) {
  // As if the volume slider had been moved there (un-mutes, shows the notice).
  const int from = m_nMuteState == kMuted ? 0 : m_nVolume;
  const int v = StepVolume(from, delta);
  if (auto* s = GetThemeSlider(IDC_SLIDER_VOLUME)) s->SetPos(v);
  OnVolumeSliderMoved(v);
}

void CVelaPlayerDlg2::OnWheelOverVideo(int delta) {
  const int notches = delta / 120;
  if (notches != 0) StepVolumeBy(notches * kVolumeKeyStep);
}

// --- seek bar and position -----------------------------------------------------------------------

void CVelaPlayerDlg2::OnSeekPressed() {
  m_bSeekReleased = 0;
  if (m_nPlayState == kPlaying) KillTimer(kTimerPosition);
}

void CVelaPlayerDlg2::OnSeekReleasedMouse() {
  m_bSeekReleased = 1;
  if (m_nPlayState == kPlaying) SetTimer(kTimerPosition, 1000);
}

static bool AnyOpenChannelEnded(KFFMpegPlayer& player) {
  for (int ch = 0; ch < 4; ++ch)
    if (player.GetPlayer(static_cast<UINT>(ch)) && player.IsEnded(ch)) return true;
  return false;
}

void CVelaPlayerDlg2::OnSeekReleased(int position) {
  if (m_nPlayState == kStopped) return;
  if (TripTimelineShown()) {
    // The bar spans the drive: the place may be in another of its files.
    const SeekRelease r = OnSeekRelease(position, AnyOpenChannelEnded(*m_pPlayer), m_pPlayer->TripLength());
    if (r.seek) {
      TRACE("Seek on the trip to %.1f\n", r.target);
      for (int ch = 0; ch < 4; ++ch) m_pPlayer->SeekOnTrip(ch, r.target);
      MapPositionJumped();
    }
    if (r.setLastShown) m_fLastPosition = r.lastShown;
    return;
  }
  const SeekRelease r = OnSeekRelease(position, AnyOpenChannelEnded(*m_pPlayer), m_fPlayTime);
  if (r.seek) {
    TRACE("Seek to %.1f\n", r.target);
    for (int ch = 0; ch < 4; ++ch) m_pPlayer->Seek(ch, r.target);
    MapPositionJumped();
  }
  if (r.setLastShown) m_fLastPosition = r.lastShown;
}

void CVelaPlayerDlg2::SeekBy(double seconds) {
  if (m_nPlayState == kStopped) return;
  if (m_pPlayer->PlaysTrip()) {
    // Across the drive's files: the jump is on the trip's timeline; the part it lands in becomes
    // the window's clip at the next position update.
    const SeekRelease r = OnSeekJump(m_pPlayer->TripPosition(0), seconds, AnyOpenChannelEnded(*m_pPlayer), m_pPlayer->TripLength());
    if (!r.seek) return;
    TRACE("Seek on the trip to %.1f\n", r.target);
    for (int ch = 0; ch < 4; ++ch) m_pPlayer->SeekOnTrip(ch, r.target);
    MapPositionJumped();
    m_fLastPosition = -1;
    return;
  }
  const SeekRelease r = OnSeekJump(m_pPlayer->GetPosition(0), seconds, AnyOpenChannelEnded(*m_pPlayer), m_fPlayTime);
  if (!r.seek) return;
  TRACE("Seek to %.1f\n", r.target);
  for (int ch = 0; ch < 4; ++ch) m_pPlayer->Seek(ch, r.target);
  MapPositionJumped();
  if (auto* s = GetThemeSlider(IDC_SLIDER_SEEKTIME)) s->SetPos(WholeSeconds(r.target));
  if (auto* st = GetThemeStatic(IDC_STATIC_NOWPOSITION)) st->SetCaption(QString::fromStdString(PositionText(r.target, m_fPlayTime)));
  m_fLastPosition = r.lastShown;
}

void CVelaPlayerDlg2::StepForward() {
  // One more picture per press; with nothing open there is nothing to step.
  if (m_nPlayState == kStopped) return;
  TRACE("step\n");
  m_nPlayState = kPlaying;
  OnBnClickedBtnMoviePlay();
  for (int ch = 0; ch < 4; ++ch) m_pPlayer->Step(ch);
}

void CVelaPlayerDlg2::StepBack() {
  if (m_nPlayState == kStopped) return;
  if (m_nPlayState == kPlaying) MoviePause();
  // While the previous step is still decoding nothing new is on show: the press waits for it.
  if (m_pPlayer->PlaysTrip()) {
    // From a file's first picture to the last picture of the file before.
    const double t = StepBackTarget(m_pPlayer->TripShownTime(0), m_pPlayer->GetPictureDuration(0));
    if (t < 0) return;
    TRACE("step back on the trip to %.3f\n", t);
    for (int ch = 0; ch < 4; ++ch) m_pPlayer->SeekExactOnTrip(ch, t);
    MapPositionJumped();
    m_fLastPosition = -1;
    return;
  }
  const double target = StepBackTarget(m_pPlayer->GetShownTime(0), m_pPlayer->GetPictureDuration(0));
  if (target < 0) return;
  TRACE("step back to %.3f\n", target);
  for (int ch = 0; ch < 4; ++ch) m_pPlayer->SeekExact(ch, target);
  MapPositionJumped();
  if (auto* s = GetThemeSlider(IDC_SLIDER_SEEKTIME)) s->SetPos(WholeSeconds(target));
  if (auto* st = GetThemeStatic(IDC_STATIC_NOWPOSITION)) st->SetCaption(QString::fromStdString(PositionText(target, m_fPlayTime)));
  m_fLastPosition = target;
}

void CVelaPlayerDlg2::UpdatePosition() {
  FollowTripPart();
  const double clipPosition = m_pPlayer->GetPosition(0);
  const bool trip = TripTimelineShown();
  const double barPosition = trip && m_pPlayer->IsEnded(0) ? m_pPlayer->TripLength() : SeekBarOffset() + clipPosition;
  const PositionUpdate u =
      playback::UpdatePosition(barPosition, SeekBarLength(m_fPlayTime), m_fLastPosition, m_bSeekReleased != 0);
  if (!u.changed) return;
  m_fLastPosition = u.position;
  if (u.moveSlider) {
    if (auto* s = GetThemeSlider(IDC_SLIDER_SEEKTIME)) s->SetPos(u.sliderPosition);
  }
  if (u.clearReleaseMark) m_bSeekReleased = 0;
  const std::string caption = SeekBarCaption(u.position, u.text);
  if (auto* st = GetThemeStatic(IDC_STATIC_NOWPOSITION)) st->SetCaption(QString::fromStdString(caption));
  TRACE("Position %s\n", caption.c_str());
  if (m_GpsData->GetFrameCount() > 0) FollowTrack();
  // Other cameras' G records carry their times: their impacts reach the seek bar as play passes them.
  if (m_GpsData->HasRecordTimes()) MarkPassedImpacts(u.position - SeekBarOffset());
}

// --- notices -------------------------------------------------------------------------------------

void CVelaPlayerDlg2::ShowNotice(const QString& text) {
  if (auto* st = GetThemeStatic(IDC_STATIC_NOTICE)) st->SetCaption(text);
  SetTimer(kTimerNotice, 1500);
}

void CVelaPlayerDlg2::ShowFileNameNotice() {
  if (auto* st = GetThemeStatic(IDC_STATIC_NOTICE)) st->SetCaption(RestingNoticeText());
}

// --- popup list, double click, player messages ---------------------------------------------------

void CVelaPlayerDlg2::PopupListbox(int x, int y) {
  if (!m_pPopupList) {
    auto* list = new CThemeListBox();
    list->m_bPopup = 1;
    if (!list->Create(0, QRect(0, 0, 104, 140), this, IDC_LIST_POPUP)) {
      delete list;
      return;
    }
    list->SetTextFormat(5);
    list->SetNotifyWindow(this);
    list->SetFontSize(12);
    list->SetBackBitmap(165);
    list->SetItemBitmap(168);
    list->SetTextMargin(5);
    list->SetItemHeight(23);
    list->SetVScroll(FALSE);
    list->SetTextColors(RGB(246, 246, 246), RGB(255, 120, 0), RGB(255, 120, 0));
    list->hide();
    m_pPopupList = list;
  }
  m_pPopupList->ResetContent();
  m_pPopupList->AddString(m_nPlayState == kPaused ? tr("Play") : tr("Pause"));
  m_pPopupList->AddString(tr("Stop"));
  m_pPopupList->AddString(tr("Capture"));
  m_pPopupList->AddString(tr("Backup"));
  m_pPopupList->AddString(tr("Export video…"));
  m_pPopupList->AddString(m_bTripTimeline ? tr("Clip timeline") : tr("Trip timeline"));
  m_pPopupList->AddString(m_readouts.Shown() ? tr("Hide read-outs") : tr("Show read-outs"));
  // One row per entry.
  m_pPopupList->resize(m_pPopupList->width(), 23 * m_pPopupList->GetCount() + 2);
  m_pPopupList->SetCurSel(-1);
  TRACE("ShowPopup()\n");
  m_pPopupList->move(x, y);
  m_pPopupList->show();
  m_pPopupList->raise();
}

void CVelaPlayerDlg2::OnPopupSelected(int item) {
  if (m_pPopupList) m_pPopupList->hide();
  switch (item) {
    case 0: OnBnClickedBtnMoviePlay(); break;
    case 1: MovieStop(true); break;
    case 2: OnBnClickedBtnCapture(); break;
    case 3: OnBackup(); break;
    case 4: m_videoExport.OpenDialog(); break;
    case 5: ToggleTripTimeline(); break;
    case 6: m_readouts.Toggle(); break;
    default: break;  // a release below the last item
  }
}

void CVelaPlayerDlg2::OnListDblClk(int row) {
  HidePopupLists();
  m_pListPlay->viewport()->update();
  MapClipChanging();
  if (m_nPlayState != kStopped) MovieStop(false);
  TRACE("MoviePlay(%d)\n", row);
  AfterMoviePlay(MoviePlay(row), true);
}

void CVelaPlayerDlg2::OnPlayNext() {
  if (ConvertState() != ConvertStopped) {
    setCursor(Qt::ArrowCursor);
    TRACE("OnPlayNext :: Change the Cursor\n");
  }
  // Only a playing clip moves on: a late end of a clip the user paused or stopped in the meantime
  // must not start the next one.
  if (m_nPlayState != kPlaying) return;
  if (m_nVideoCh > 0 && !m_pPlayer->IsEnded(0)) return;
  UpdatePosition();
  if (m_pListPlay->GetItemCount() == 0) {
    HidePopupLists();
    MovieStop(true);
    return;
  }
  if (m_pPlayer->PlaysTrip()) {
    // The drive goes on forward in time, whatever the list's order.
    const int row = RowAfterTrip();
    if (row < 0) {
      MovieStop(false);
      return;
    }
    AfterMoviePlay(MoviePlay(row), false);
    return;
  }
  OnBnClickedBtnMovieNext();
}

void CVelaPlayerDlg2::OnUserFileClose() {
  TRACE("On OnUserFileClose\n");
  if (m_nPlayState != kStopped && StopIfClipGone(m_strPlayingPath)) return;
  if (ConvertState() != ConvertStopped) {
    setCursor(Qt::ArrowCursor);
    TRACE("OnUserFileClose :: Change the Cursor\n");
  }
  HidePopupLists();
  MovieStop(true);
}

void CVelaPlayerDlg2::OnResetRenderer() {
  TRACE("---> OnResetRenderer\n");
  m_pPlayer->ResetRenderers();
}

void CVelaPlayerDlg2::EnableBusySet(bool enable) {
  for (int id : kBusySet)
    if (CThemeWnd* w = GetThemeControl(id)) w->setEnabled(enable);
}

// --- keyboard ------------------------------------------------------------------------------------

bool CVelaPlayerDlg2::PreTranslateKeyPress(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  const bool repeat = e->isAutoRepeat();
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: return true;  // the window never closes by a key
    case Qt::Key_Space:
      if (!repeat) OnBnClickedBtnMoviePlay();
      return true;
    case Qt::Key_F:
    case Qt::Key_Period:
      if (mods) return false;
      StepForward();
      return true;
    case Qt::Key_Comma:
      if (mods) return false;
      StepBack();
      return true;
    case Qt::Key_T:
      if (mods) return false;
      ToggleTripTimeline();
      return true;
    case Qt::Key_H:
      if (mods) return false;
      if (!repeat) m_readouts.Toggle();
      return true;
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
      if (mods) return false;
      StepRate(e->key() == Qt::Key_BracketRight ? 1 : -1);
      return true;
    case Qt::Key_Backspace:
      if (mods) return false;
      OnBnClickedBtnRate();
      return true;
    case Qt::Key_Left: SeekBy(-5); return true;
    case Qt::Key_Right: SeekBy(5); return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal: StepVolumeBy(kVolumeKeyStep); return true;
    case Qt::Key_Minus: StepVolumeBy(-kVolumeKeyStep); return true;
    case Qt::Key_M:
      if (mods) return false;
      if (!repeat) OnBnClickedBtnMute();
      return true;
    case Qt::Key_PageUp:
      if (!repeat) OnBnClickedBtnMoviePrev();
      return true;
    case Qt::Key_PageDown:
      if (!repeat) OnBnClickedBtnMovieNext();
      return true;
    case Qt::Key_O:
      if (mods == Qt::NoModifier) {
        if (!repeat) MarkSection(false);
        return true;
      }
      if (mods != Qt::ControlModifier) return false;
      if (!repeat) OnBnClickedBtnFileOpen();
      return true;
    case Qt::Key_I:
      if (mods) return false;
      if (!repeat) MarkSection(true);
      return true;
    case Qt::Key_S:
      if (mods != Qt::ControlModifier) return false;
      if (!repeat) SaveSectionDialog();
      return true;
    case Qt::Key_F11:
      if (!repeat) OnBnClickedBtnFullscreen();
      return true;
    case Qt::Key_E: return OnTelemetryKey(e);
    default: return false;
  }
}

bool CVelaPlayerDlg2::PreTranslateKeyRelease(QKeyEvent* e) {
  if (e->isAutoRepeat()) return false;
  switch (e->key()) {
    case Qt::Key_Print:
      if (m_nPlayState == kStopped) return true;
      if (m_nPlayState == kPlaying) MoviePause();
      SaveJpegDialog();
      return true;
    case Qt::Key_Escape:
      // The drag-full-windows setting has no counterpart here; Esc leaves maximised mode.
      if (m_bDlgFullScreenMode) OnBnClickedBtnFullscreen();
      return true;
    default: return false;
  }
}

// --- timers --------------------------------------------------------------------------------------

void CVelaPlayerDlg2::OnPositionTimer() {
  // A clip read from a card that was pulled plays on from what is buffered: stop at once instead.
  if (m_nPlayState == kPlaying && StopIfClipGone(m_strPlayingPath)) return;
  m_magnifier.ResumeAfterSwitch();
  UpdatePosition();
  CheckMapHealth();
  TelemetryTick();
}

void CVelaPlayerDlg2::OnNoticeTimer() {
  ShowFileNameNotice();
  KillTimer(kTimerNotice);
}

// --- a pulled card -------------------------------------------------------------------------------

bool CVelaPlayerDlg2::StopIfClipGone(const std::string& path) {
  if (path.empty() || !FileGone(path)) return false;
  TRACE_ERR("clip gone: %s\n", path.c_str());
  OnClipFilesGone();
  return true;
}

void CVelaPlayerDlg2::OnClipFilesGone() {
  HidePopupLists();
  MovieStop(true);
  m_strPlayingPath.clear();
  // Every record whose file is gone leaves the list and the catalogue; what is still there stays.
  std::unordered_set<const RecordingFile*> gone;
  for (const RecordingFile& r : m_FileManage)
    if (FileGone(r.path)) gone.insert(&r);
  const RecordingFile* current = m_pListPlay->GetCurrentRecord();
  for (int row = m_pListPlay->GetItemCount() - 1; row >= 0; --row) {
    const RecordingFile* rec = m_pListPlay->GetRecord(row);
    if (!rec || !gone.count(rec)) continue;
    m_pListPlay->RemoveRow(row);
    m_pListPlay->ForgetRecord(rec);
  }
  for (const RecordingFile* rec : gone) m_FileManage.DeleteNode(rec);
  if (current && gone.count(current)) m_pListPlay->ResetCurrentRecord();
  TRACE("Removed %d rows of gone files, %d left\n", static_cast<int>(gone.size()), m_pListPlay->GetItemCount());
  m_pListPlay->viewport()->update();
  // Once: later notices of the same loss find nothing playing.
  if (m_bGoneBoxUp) return;
  m_bGoneBoxUp = true;
  ShowBox(this, "DlgMsgBox_FileGone");
  m_bGoneBoxUp = false;
  if (m_pListPlay->GetItemCount() > 0) m_pListPlay->setFocus();
}
