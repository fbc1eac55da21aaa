// GPS routing: the clip's own track or the fixes in the video stream go to the map window; the
// map window's life; the event marker of an event clip and the impact markers on the seek bar.
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <optional>

#include "EventWnd.h"
#include "Google_map.h"
#include "MapDlg.h"
#include "TelemetryGraph.h"
#include "ThemeClass/ThemeConfig.h"
#include "ThemeClass/ThemeSlider.h"
#include "VelaPlayerDlg2.h"
#include "platform/Connectivity.h"
#include "platform/Profile.h"
#include "platform/Trace.h"
#include "rules/GpsRules.h"
#include "rules/PlaybackRules.h"

namespace {

constexpr int kEventWndId = 300000;

qint64 SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// --- sources ------------------------------------------------------------------------------------

bool CSeiQueue::Push(int count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const int capacity = static_cast<int>(std::size(m_ring));
  if (m_count == capacity) return false;  // the window is behind by a second: drop, do not queue more
  Slot& slot = m_ring[(m_head + m_count) % capacity];
  // The engine's copy of the unit that is being reported (same thread, nothing overwrote it).
  slot.count = sei_copy(std::min(count, gpsrules::kSeiCopyMax), slot.bytes);
  slot.generation = m_generation;
  ++m_count;
  return true;
}

bool CSeiQueue::Pop(uint8_t* out, int max, int* copied, bool* stale) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_count == 0) return false;
  const Slot& slot = m_ring[m_head];
  *copied = std::min(slot.count, max);
  std::memcpy(out, slot.bytes, static_cast<size_t>(std::max(*copied, 0)));
  *stale = slot.generation != m_generation;
  m_head = (m_head + 1) % static_cast<int>(std::size(m_ring));
  --m_count;
  return true;
}

void CSeiQueue::NewGeneration() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_generation;
}

void CVelaPlayerDlg2::QueueSeiUnit(int count) {
  if (count <= 0) return;
  if (!m_seiQueue.Push(count)) return;
  PostMessage(this, WM_USER_GPS_DATA, static_cast<WPARAM>(count), 0);
}

LRESULT CVelaPlayerDlg2::OnUserGpsData(WPARAM wParam) {
  const int n = wParam > static_cast<WPARAM>(gpsrules::kSeiCopyMax) ? gpsrules::kSeiCopyMax : static_cast<int>(wParam);
  if (n <= 0) return -1;
  uint8_t unit[gpsrules::kSeiCopyMax] = {};
  int copied = n;
  bool stale = false;
  const bool queued = m_seiQueue.Pop(unit, n, &copied, &stale);
  // Not from the queue: the engine's last unit, never more than it keeps.
  if (!queued) m_pPlayer->CopyUserData(n, unit);
  const std::optional<gpsrules::SeiUnit> sei = gpsrules::ReadSeiUnit(unit, copied);
  if (!sei) return -1;
  // A unit still queued when the clip was stopped belongs to nothing on screen.
  if (stale || m_nPlayState == 2) return 0;
  // Until the clip's records are in it is not known whether they hold GPS (then these units are
  // ignored): they are left out meanwhile.
  if (m_bRecordsPending) return 0;
  if (m_GpsData->GetFrameCount() > 0) {
    TRACE_ERR("GPS DATA in SEI was ignored due to GPS DATA in udat\n");
    return 0;
  }
  if (sei->usableFix) ProcessGPSData(sei->block);
  AddImpactMarker(sei->gx, sei->gy, sei->gz);
  TelemetrySei(*sei);
  return 0;
}

void CVelaPlayerDlg2::FollowTrack() {
  const int frames = m_GpsData->GetFrameCount();
  if (frames <= 0) return;
  // Records with their own time in the clip (other cameras' layouts) are looked up by play time.
  const int index = m_GpsData->HasRecordTimes() ? m_GpsData->GpsIndexAt(m_pPlayer->GetPosition(0))
                                               : gpsrules::TrackIndex(m_pPlayer->GetProgress(0), frames);
  if (index < 0) return;
  GpsRecord record;
  if (!m_GpsData->GetGps(index, &record)) return;
  // GetGps answers only for usable records and fills just the numbers.
  record.valid = 'A';
  record.isRmc = 1;
  if (const std::optional<GpsFixMessage> fix = gpsrules::FixFromRecord(record)) ProcessGPSData(*fix);
}

void CVelaPlayerDlg2::ProcessGPSData(const GpsFixMessage& fix) {
  if (m_nNoGpsTimerId) {
    KillTimer(kTimerNoGps);
    m_nNoGpsTimerId = 0;
  }
  m_lastFix = fix;
  m_bHaveLastFix = 1;
  if (m_bGpsPopup && m_bGpsView && !m_pMapDlg) CreateMapDlg();
  if (!m_pMapDlg) return;
  if (m_bNewClip) {
    m_bNewClip = 0;
    m_pMapDlg->NotifyMovieFileChange();
  }
  m_pMapDlg->SetGpsData(&fix);
}

// --- the map window's life ----------------------------------------------------------------------

namespace {

// Run by the superuser with the engine's sandbox on, the engine would end this process as it starts.
bool EngineWouldEndTheProgram() {
  std::string flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
  for (const QString& arg : QCoreApplication::arguments()) flags += " " + arg.toStdString();
  return gpsrules::EngineRefusesToStart(::geteuid() == 0, qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"), flags);
}

}  // namespace

void CVelaPlayerDlg2::CreateMapDlg() {
  if (m_pMapDlg || m_bMapEngineFailed) return;
  if (EngineWouldEndTheProgram()) {
    TRACE_ERR("the map's browser engine cannot run as superuser with its sandbox on "
              "(QTWEBENGINE_DISABLE_SANDBOX=1 turns it off): no map window\n");
    m_bMapEngineFailed = 1;
    return;
  }
  TRACE("Create CMapDlg\n");
  auto* map = new CMapDlg(this);
  map->Create();
  map->SetViewerPos(0, 0, map->width(), map->height());
  m_pMapDlg = map;
  connect(map, &CMapDlg::gpsViewClosed, this, [this] { m_bGpsView = 0; });
  connect(map, &CMapDlg::draggedByUser, this, [this, map] {
    if (m_pMapDlg == map) UndockMap();
  });
  m_bMapDocked = true;
  m_rcMapPlaced = QRect();
  PlaceDockedMap();
  CGoogle_map* browser = map->GetBrowser();
  if (!browser || !browser->IsAvailable()) {
    // The engine's loader has said why, once.
    OnMapEngineFailed();
    return;
  }
  connect(browser, &CGoogle_map::renderProcessTerminated, this, [this, map](bool crashed, int code) {
    if (m_pMapDlg != map) return;
    TRACE_ERR("the map's browser engine ended (%s, code %d): map window closed\n", crashed ? "crashed" : "killed", code);
    OnMapEngineFailed();
  });
  map->show();
  if (ovrano::Connectivity::IsOnline()) map->ExecuteJScript(QStringLiteral("initialize()"));
  if (map->IsOnline()) map->EnableGpsTimer(true);
}

void CVelaPlayerDlg2::OnMapEngineFailed() {
  // Also run from the engine's own signal, so the window goes after this event. Playback is not
  // touched, and no further map is made until the user turns GPS View on again (it would only fail
  // again, with a trace line every clip).
  m_bMapEngineFailed = 1;
  if (!m_pMapDlg) return;
  CMapDlg* map = m_pMapDlg;
  m_pMapDlg = nullptr;
  map->EnableGpsTimer(false);
  map->hide();
  map->deleteLater();
  ReleaseMapRoom();
}

void CVelaPlayerDlg2::CloseMapWindow() {
  if (!m_pMapDlg) return;
  CMapDlg* map = m_pMapDlg;
  m_pMapDlg = nullptr;
  map->EnableGpsTimer(false);
  map->hide();
  delete map;
  ReleaseMapRoom();
}

void CVelaPlayerDlg2::OnDeleteMapDlg() {
  TRACE("delete m_pMapDlg\n");
  // The close button hides the window before it posts this; a map that is visible now is one made
  // after that post (the no-GPS timer or the health check replaced it) and stays.
  if (!m_pMapDlg || m_pMapDlg->isVisible()) return;
  delete m_pMapDlg;
  m_pMapDlg = nullptr;
  ReleaseMapRoom();
}

void CVelaPlayerDlg2::StartNoGpsTimer(UINT ms) {
  m_nNoGpsTimerId = SetTimer(kTimerNoGps, ms);
  m_bNoGpsTimerPaused = 0;
}

void CVelaPlayerDlg2::OnNoGpsTimer() {
  KillTimer(kTimerNoGps);
  m_nNoGpsTimerId = 0;
  if (!m_pMapDlg) return;
  TRACE("No GPS data: close the map window\n");
  // The map comes back with the next fix: the GPS view stays as it is.
  const int keep = m_bGpsView;
  CloseMapWindow();
  m_bGpsView = keep;
}

void CVelaPlayerDlg2::MapClipStarted() {
  m_bGpsView = 1;
  m_bNewClip = 1;
  m_bHaveLastFix = 0;
  m_bMapRecreatedThisClip = 0;
  if (m_pMapDlg && m_pMapDlg->IsOnline()) m_pMapDlg->EnableGpsTimer(true);
  // A map the user put elsewhere docks again with the next clip.
  if (m_pMapDlg && !m_bMapDocked) {
    m_bMapDocked = true;
    m_rcMapPlaced = QRect();
    PlaceDockedMap();
  }
}

void CVelaPlayerDlg2::MapPaused() {
  if (m_pMapDlg) m_pMapDlg->EnableGpsTimer(false);
  if (m_nNoGpsTimerId) {
    TRACE("Pause NO GPS check timer\n");
    KillTimer(kTimerNoGps);
    m_nNoGpsTimerId = 0;
    m_bNoGpsTimerPaused = 1;
  }
}

void CVelaPlayerDlg2::MapResumed() {
  if (m_pMapDlg && m_pMapDlg->IsOnline()) m_pMapDlg->EnableGpsTimer(true);
  if (m_bNoGpsTimerPaused) {
    TRACE("Resume NO GPS check timer\n");
    StartNoGpsTimer(gpsrules::NoGpsPeriodMs(true));
  }
}

void CVelaPlayerDlg2::MapPositionJumped() {
  if (m_pMapDlg) m_pMapDlg->NotifyPositionJump();
}

void CVelaPlayerDlg2::MapClipChanging() {
  if (!m_pMapDlg) return;
  m_pMapDlg->EnableGpsTimer(false);
  m_pMapDlg->NotifyMovieFileChange();
}

void CVelaPlayerDlg2::CheckMapHealth() {
  if (!m_pMapDlg) return;
  gpsrules::MapHealth h;
  h.online = ovrano::Connectivity::IsOnline();
  h.gpsView = m_bGpsView != 0;
  h.mapExists = true;
  h.mapOnline = m_pMapDlg->IsOnline();
  h.mapVisible = m_pMapDlg->isVisible();
  h.recreatedThisClip = m_bMapRecreatedThisClip != 0;
  const qint64 now = SteadyMs();
  h.msSinceRecreate = m_nMapRecreatedAtMs < 0 ? -1 : now - m_nMapRecreatedAtMs;
  if (gpsrules::CheckMapHealth(h) != gpsrules::MapHealthAction::Recreate) return;
  // The internet is back: a fresh map window made online replaces the offline one. Playback goes
  // on where it is.
  TRACE("map window made offline or hidden: made again online\n");
  m_bMapRecreatedThisClip = 1;
  m_nMapRecreatedAtMs = now;
  CloseMapWindow();
  if (!m_bGpsPopup) return;
  CreateMapDlg();
  if (m_pMapDlg && m_bHaveLastFix) {
    m_bNewClip = 0;
    m_pMapDlg->SetGpsData(&m_lastFix);
  }
}

// --- GPS View button ----------------------------------------------------------------------------

void CVelaPlayerDlg2::OnBnClickedBtnSettings() {
  const gpsrules::GpsViewToggle t = gpsrules::ToggleGpsView(m_bGpsPopup != 0);
  m_bGpsPopup = t.gpsPopup ? 1 : 0;
  m_bGpsView = t.gpsView ? 1 : 0;
  if (t.closeMap) CloseMapWindow();
  if (t.gpsView) m_bMapEngineFailed = 0;  // the user asks for the map: try the engine again
  ShowNotice(QString::fromLatin1(t.notice));
  WriteIniString(GetIniFolder() + "info.ini", "Environment", "GpsPopup", t.iniValue);
  SetButtonPicture(GetThemeButton(IDC_BTN_SETTINGS), "IDB_BTN_SETTING.bmp");
}

// --- markers on the seek bar --------------------------------------------------------------------

void CVelaPlayerDlg2::ShowEventMarker(double length, int knownEventTime) { m_markers.ShowEvent(length, knownEventTime); }
void CVelaPlayerDlg2::PlaceEventMarkers() { m_markers.PlaceEvents(); }
void CVelaPlayerDlg2::AddImpactMarker(double x, double y, double z) { m_markers.AddImpact(x, y, z); }
void CVelaPlayerDlg2::MarkPassedImpacts(double position) { m_markers.MarkPassedImpacts(position); }
void CVelaPlayerDlg2::PlaceImpactMarker(int at) { m_markers.PlaceImpact(at); }

void CVelaPlayerDlg2::DestroyEventMarkers() {
  // Every stop comes here: SEI units of the clip that ran are not shown on the next.
  m_seiQueue.NewGeneration();
  m_markers.Destroy();
}

void CSeekBarMarkers::ShowEvent(double length, int knownEventTime) {
  for (CEventWnd* w : m_eventWnd) delete w;
  m_eventWnd.clear();
  m_eventTimes.clear();
  m_eventWndCnt = 1;
  TRACE("m_iEventWndCnt=%d\n", m_eventWndCnt);
  // The first sample with an event time, over the records the track has (a frame count from a
  // hostile file never drives the walk past the samples that exist).
  int sensorCount = 0;
  const KGPSData2& records = *m_dlg.m_GpsData;
  records.GetSensorArray(&sensorCount);
  const int walk = std::min(sensorCount, records.GetFrameCount());
  int eventTime = knownEventTime > 0 ? knownEventTime : 0;
  for (int i = 0; i < walk && eventTime == 0 && knownEventTime < 0; ++i) {
    GSensorSample s;
    if (records.GetGSensor(i, &s)) eventTime = s.eventTime;
  }
  CThemeSlider* slider = m_dlg.GetThemeSlider(IDC_SLIDER_SEEKTIME);
  // On the drive's timeline the clip sits further along the bar.
  const std::optional<int> x = gpsrules::EventMarkerX(eventTime + static_cast<int>(m_dlg.SeekBarOffset()),
                                                      slider ? slider->width() : 0, m_dlg.SeekBarLength(length));
  if (!x) return;
  auto* w = new CEventWnd(&m_dlg);
  w->setObjectName(QString::number(kEventWndId));
  w->setGeometry(gpsrules::MarkerRect(*x, m_dlg.height()));
  w->show();
  w->raise();
  w->repaint();
  m_eventWnd.push_back(w);
  m_eventTimes.push_back(eventTime);
  m_eventClipLength = length;
}

void CSeekBarMarkers::PlaceEvents() {
  if (m_eventWnd.empty()) return;
  CThemeSlider* slider = m_dlg.GetThemeSlider(IDC_SLIDER_SEEKTIME);
  const int width = slider ? slider->width() : 0;
  for (size_t i = 0; i < m_eventWnd.size() && i < m_eventTimes.size(); ++i) {
    const std::optional<int> x = gpsrules::EventMarkerX(static_cast<int>(m_eventTimes[i] + m_dlg.SeekBarOffset()), width,
                                                        m_dlg.SeekBarLength(m_eventClipLength));
    if (x) m_eventWnd[i]->move(gpsrules::MarkerRect(*x, m_dlg.height()).topLeft());
  }
}

void CSeekBarMarkers::AddImpact(double x, double y, double z) {
  if (gpsrules::IsImpact(x, y, z)) PlaceImpact(-1);
}

void CSeekBarMarkers::MarkPassedImpacts(double position) {
  // The card index's impacts when it holds the clip (a shaking camera's jolts below its threshold
  // mark nothing), else the graph's.
  std::vector<double> indexed;
  const std::vector<double>* impacts = nullptr;
  if (const events::IndexedClip* clip = m_dlg.m_index.ClipAt(m_dlg.m_strCurFilePath)) {
    indexed = events::ImpactTimes(*clip);
    impacts = &indexed;
  } else if (m_dlg.m_pTelemetryGraph) {
    impacts = &m_dlg.m_pTelemetryGraph->Data().impacts;
  }
  if (!impacts) return;
  for (double t : *impacts)
    if (t > m_lastTimedImpact && t <= position) {
      PlaceImpact(playback::WholeSeconds(t));
      m_lastTimedImpact = t;
    }
}

void CSeekBarMarkers::PlaceImpact(int at) {
  const gpsrules::ImpactStep step = gpsrules::NextImpact(m_impactCount);
  if (step.clearSet)
    for (CEventWnd*& w : m_impactWnd) {
      delete w;
      w = nullptr;
    }
  m_impactCount = step.counter;
  if (m_impactWnd.empty()) {
    m_impactWnd.assign(gpsrules::kImpactMarkerSlots, nullptr);
    m_impactX.assign(gpsrules::kImpactMarkerSlots, 0);
  }
  CThemeSlider* slider = m_dlg.GetThemeSlider(IDC_SLIDER_SEEKTIME);
  if (!slider) return;
  const int value = at >= 0 ? at + static_cast<int>(m_dlg.SeekBarOffset()) : slider->GetPos();
  const int px = gpsrules::ImpactMarkerX(slider->PositionFromValue(value), slider->width());
  delete m_impactWnd[step.slot];
  auto* w = new CEventWnd(&m_dlg);
  w->setGeometry(gpsrules::MarkerRect(px, m_dlg.height()));
  w->show();
  w->raise();
  m_impactWnd[step.slot] = w;
  m_impactX[step.slot] = px;
}

void CSeekBarMarkers::Destroy() {
  for (CEventWnd* w : m_eventWnd) delete w;
  m_eventWnd.clear();
  m_eventTimes.clear();
  m_eventWndCnt = 0;
  for (CEventWnd* w : m_impactWnd) delete w;
  m_impactWnd.clear();
  m_impactX.clear();
  m_impactCount = 0;
  m_lastTimedImpact = -1;
}
