// Telemetry beside the video: the speed and G-force graph in the magnifier's place, the GPS export,
// and the whole trip's track on the map.
//
// The graph shows while the magnifier's picture does not, the panel is spread and the playing clip
// has GPS or G-sensor data; the clip's stored track fills it once it is read, SEI units as they come.
// The trip (the clips of the same camera that follow each other within 2 minutes) is read on the
// trip loader's thread after the clip's first position tick, so the start of playback never waits
// for it; a clip change drops a load under way.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

#include <cmath>

#include "ListCtrlOp.h"
#include "MapDlg.h"
#include "SpeedUnitSetting.h"
#include "TelemetryGraph.h"
#include "ThemeClass/ThemeConfig.h"
#include "ThemeClass/ThemeSlider.h"
#include "ThemeClass/ThemeStatic.h"
#include "VelaPlayerDlg2.h"
#include "ffplay/GpsExport.h"
#include "platform/Drives.h"
#include "platform/Trace.h"
#include "rules/Backup.h"
#include "rules/CameraTelemetry.h"
#include "rules/GpsRules.h"
#include "rules/PathText.h"
#include "rules/PlaybackRules.h"
#include "rules/TelemetryRules.h"

namespace {

constexpr const char* kThemeSection = "DlgConfig";
constexpr const char* kGraphName = "GraphTelemetry";

// Paths keep their bytes; the dialogs see them as text.
QString Text(const std::string& s) { return QString::fromStdString(pathtext::Display(s)); }

// The graph's colours and font from the theme; keys that are missing keep the defaults.
telemetry::GraphStyle ThemeGraphStyle() {
  telemetry::GraphStyle st;
  const std::string name = kGraphName;
  struct Key {
    const char* property;
    QRgb* color;
  } keys[] = {
      {"(Back)", &st.back},     {"(PlotBack)", &st.plotBack},     {"(Grid)", &st.grid},
      {"(Font)", &st.text},     {"(Speed)", &st.speed},           {"(GX)", &st.gx},
      {"(GY)", &st.gy},         {"(GZ)", &st.gz},                 {"(GMagnitude)", &st.gMagnitude},
      {"(Position)", &st.position}, {"(Event)", &st.event},       {"(Impact)", &st.impact},
  };
  for (const Key& k : keys) {
    COLORREF c = 0;
    if (GetConfigColor(kThemeSection, name + k.property, c))
      *k.color = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
  int v = 0;
  if (GetConfigValue(kThemeSection, name + "(FontSize)", v) && v >= 6 && v <= 40) st.fontSize = v;
  if (GetConfigValue(kThemeSection, name + "(FontBold)", v)) st.fontBold = v != 0;
  return st;
}

bool AnyOpenChannelEnded(KFFMpegPlayer& player) {
  for (int ch = 0; ch < 4; ++ch)
    if (player.GetPlayer(static_cast<UINT>(ch)) && player.IsEnded(ch)) return true;
  return false;
}

// The folder part of a path ("" for a bare name).
std::string_view FolderOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Sees the magnifier's picture and the panel come and go.
class TelemetryWatch : public QObject {
 public:
  explicit TelemetryWatch(CVelaPlayerDlg2* dlg) : QObject(dlg), m_dlg(dlg) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Move:
      case QEvent::Resize: m_dlg->UpdateTelemetryVisibility(); break;
      default: break;
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  CVelaPlayerDlg2* m_dlg;
};

}  // namespace

void CVelaPlayerDlg2::InitTelemetry() {
  if (m_pTelemetryGraph) return;
  m_pTelemetryGraph = new CTelemetryGraph(this);
  m_pTelemetryGraph->hide();
  m_pTelemetryGraph->SetStyle(ThemeGraphStyle());
  SpeedUnitSetting::Instance().Reload();
  m_pTelemetryGraph->SetUnit(SpeedUnitSetting::Instance().Unit());
  connect(&SpeedUnitSetting::Instance(), &SpeedUnitSetting::changed, m_pTelemetryGraph,
          [this](int unit) { m_pTelemetryGraph->SetUnit(static_cast<telemetry::SpeedUnit>(unit)); });
  connect(m_pTelemetryGraph, &CTelemetryGraph::seekRequested, this, [this](double t) { TelemetrySeekTo(t); });
  connect(m_pTelemetryGraph, &CTelemetryGraph::exportRequested, this, [this] { ExportGpsTrack(); });
  m_pTelemetryWatch = new TelemetryWatch(this);
  if (m_pPicLowLight) m_pPicLowLight->installEventFilter(m_pTelemetryWatch);
  if (m_pListPlay) m_pListPlay->installEventFilter(m_pTelemetryWatch);
  UpdateTelemetryVisibility();
}

void CVelaPlayerDlg2::UpdateTelemetryVisibility() {
  if (!m_pTelemetryGraph) return;
  // Hidden explicitly, not just because the window is not on screen yet.
  const bool magnifier = m_pPicLowLight && !m_pPicLowLight->isHidden();
  const bool shown = telemetry::GraphShown(m_bWindowExpanded != 0, magnifier, m_nPlayState != playback::kStopped,
                                           m_pTelemetryGraph->Data().HasData());
  if (m_pPicLowLight) m_pTelemetryGraph->setGeometry(m_pPicLowLight->geometry());
  if (shown == !m_pTelemetryGraph->isHidden()) return;
  m_pTelemetryGraph->setVisible(shown);
  if (shown) {
    m_pTelemetryGraph->raise();
    m_pTelemetryGraph->SetPosition(m_pTelemetryGraph->Position());
  }
}

// --- the clip ------------------------------------------------------------------------------------

void CVelaPlayerDlg2::TelemetryClipStarted() {
  if (!m_pTelemetryGraph) return;
  m_trip.ClipStarted();
  m_seiTrack.clear();
  // Empty until the clip's records are in.
  m_pTelemetryGraph->SetDriveStates(nullptr);
  m_pTelemetryGraph->Reset(m_fPlayTime);
  UpdateTelemetryVisibility();
}

void CVelaPlayerDlg2::TelemetryRecordsReady() {
  if (!m_pTelemetryGraph) return;
  // The clip's stored records, sensor samples as KGPSData2 hands them out (the metadata track
  // keeps them apart).
  int gpsCount = 0, sensorCount = 0;
  const GpsRecord* gps = m_GpsData->GetGpsArray(&gpsCount);
  if (!gps) gpsCount = 0;
  if (!m_GpsData->GetSensorArray(&sensorCount)) sensorCount = 0;
  std::vector<GSensorSample> samples(static_cast<size_t>(std::max(sensorCount, 0)));
  for (int i = 0; i < sensorCount; ++i) m_GpsData->GetGSensor(i, &samples[static_cast<size_t>(i)]);
  // The event moment as the seek bar's marker has it.
  const int eventTime = m_markers.EventTimes().empty() ? 0 : static_cast<int>(m_markers.EventTimes().front());
  telemetry::Series& s = m_pTelemetryGraph->Data();
  const cameras::CameraTrack* track = m_GpsData->CameraTrack();
  // Tesla's drive state under the plots (the list lives in m_GpsData until the next clip's records
  // replace them).
  m_pTelemetryGraph->SetDriveStates(track ? &track->drive : nullptr);
  if (track)
    telemetry::BuildFromTimedTrack(&s, m_fPlayTime, *track);  // each record at its own time
  else
    telemetry::BuildFromTrack(&s, m_fPlayTime, m_GpsData->GetFrameCount(), gps, gpsCount, samples.data(), sensorCount,
                              eventTime);
  m_pTelemetryGraph->DataChanged(true);
  // Where play is by now (the records may come a while after the start).
  double position = m_pPlayer->GetPosition(0);
  if (!std::isfinite(position) || position < 0) position = 0;
  m_pTelemetryGraph->SetPosition(position);
  UpdateTelemetryVisibility();
}

void CVelaPlayerDlg2::TelemetryClipStopped(bool full) {
  m_trip.ClipStopped(full);
  if (m_pTelemetryGraph) {
    m_pTelemetryGraph->Reset(0);
    m_pTelemetryGraph->hide();
  }
  m_seiTrack.clear();
}

void CVelaPlayerDlg2::TelemetryTick() {
  if (!m_pTelemetryGraph || m_nPlayState == playback::kStopped) return;
  double position = m_pPlayer->GetPosition(0);
  if (!std::isfinite(position) || position < 0) position = m_fLastPosition > 0 ? m_fLastPosition : 0;
  m_pTelemetryGraph->SetPosition(position);
  UpdateTelemetryVisibility();
  m_trip.Tick();
}

void CVelaPlayerDlg2::TelemetrySei(const gpsrules::SeiUnit& unit) {
  if (!m_pTelemetryGraph || m_nPlayState == playback::kStopped) return;
  const double t = m_pPlayer->GetPosition(0);
  if (!std::isfinite(t) || t < 0) return;
  // What the unit really holds: no fix when it ends before the speed, G 0 when before the G values.
  GpsFixMessage block = unit.block;
  if (!unit.usableFix) block.hasFix = 0;
  block.gx = unit.gx;
  block.gy = unit.gy;
  block.gz = unit.gz;
  if (!telemetry::AddSeiSample(&m_pTelemetryGraph->Data(), t, block)) return;
  if (unit.usableFix && m_seiTrack.size() < 1000000) {
    GpsRecord r;
    r.valid = 'A';
    r.isRmc = 1;
    r.latitude = block.latitude;
    r.longitude = block.longitude;
    r.speed = telemetry::ConvertSpeed(block.speed, block.speedUnit, telemetry::SpeedUnit::Kmh).value_or(0.0);
    if (!std::isfinite(r.speed) || r.speed < 0) r.speed = 0;
    m_seiTrack.push_back(r);
  }
  m_pTelemetryGraph->DataChanged(false);
  if (m_pTelemetryGraph->isHidden()) UpdateTelemetryVisibility();  // the first sample shows it
}

// --- seeking -------------------------------------------------------------------------------------

void CVelaPlayerDlg2::TelemetrySeekTo(double seconds) {
  if (m_nPlayState == playback::kStopped) return;
  // By the seek bar's rules: every channel, nothing when one has ended.
  const playback::SeekRelease r = playback::OnSeekJump(seconds, 0, AnyOpenChannelEnded(*m_pPlayer), m_fPlayTime);
  if (!r.seek) return;
  TRACE("Seek to %.1f\n", r.target);
  for (int ch = 0; ch < 4; ++ch) m_pPlayer->Seek(ch, r.target);
  MapPositionJumped();
  if (auto* s = GetThemeSlider(IDC_SLIDER_SEEKTIME)) s->SetPos(playback::WholeSeconds(r.target));
  if (auto* st = GetThemeStatic(IDC_STATIC_NOWPOSITION))
    st->SetCaption(QString::fromStdString(playback::PositionText(r.target, m_fPlayTime)));
  m_fLastPosition = r.lastShown;
  if (m_pTelemetryGraph) m_pTelemetryGraph->SetPosition(r.target);
}

// --- GPS export ----------------------------------------------------------------------------------

bool CVelaPlayerDlg2::OnTelemetryKey(QKeyEvent* e) {
  if (e->key() != Qt::Key_E) return false;
  const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  if (mods != Qt::ControlModifier) return false;
  if (!e->isAutoRepeat()) ExportGpsTrack();
  return true;
}

void CVelaPlayerDlg2::ExportGpsTrack() {
  HidePopupLists();
  if (m_nPlayState == playback::kStopped) return;
  // The clip's stored track, or for a clip that carries its fixes in the video stream the ones
  // that arrived so far.
  const std::string clip = m_pPlayer->m_strFile[0].empty() ? m_strCurFilePath : m_pPlayer->m_strFile[0];
  int count = 0;
  const GpsRecord* records = m_GpsData->GetGpsArray(&count);
  if (!records) count = 0;
  if (count == 0 && !m_seiTrack.empty()) {
    records = m_seiTrack.data();
    count = static_cast<int>(m_seiTrack.size());
  }
  bool any = false;
  for (int i = 0; i < count && !any; ++i) any = gpsexport::OnEarth(records[i]);
  if (!any) {
    ShowNotice(tr("No GPS track"));
    return;
  }
  // "<clip name>.gpx" in the capture folder.
  // (A folder whose path is not UTF-8 cannot be shown by the dialog.)
  const std::string folder = m_bCaptureFolderFound && !m_strCaptureFolder.empty() && pathtext::IsUtf8(m_strCaptureFolder)
                                 ? m_strCaptureFolder
                                 : drives::PicturesCaptureFolder();
  std::string base(pathtext::FileNameOf(clip));
  base = base.substr(0, base.rfind('.'));  // the whole name when it has no extension
  const std::string proposed = drives::JoinPath(folder, base + ".gpx");
  QFileDialog dialog(this, tr("Save GPS Track"));
  dialog.setObjectName(QStringLiteral("SaveGpsTrackDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({tr("GPX files (*.gpx)"), tr("CSV files (*.csv)"), tr("All Files (*.*)")});
  dialog.setDirectory(Text(folder));
  dialog.selectFile(Text(proposed));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  std::string path = pathtext::Chosen(dialog.selectedFiles().first().toStdString(), proposed);
  const bool csv = dialog.selectedNameFilter() == tr("CSV files (*.csv)");
  if (!FinishSaveName(path, {".gpx", ".csv"}, csv ? ".csv" : ".gpx")) return;
  // The records may have changed while the dialog was open (an SEI clip goes on playing).
  records = m_GpsData->GetGpsArray(&count);
  if (!records) count = 0;
  if (count == 0) {
    records = m_seiTrack.data();
    count = static_cast<int>(m_seiTrack.size());
  }
  const gpsexport::Format format = gpsexport::FormatForFileName(path);
  // Each fix's UTC time where the clip's layout gives one.
  const std::vector<int64_t> utc = m_GpsData->GpsUtcTimes();
  const int64_t* times = records != m_seiTrack.data() && utc.size() == static_cast<size_t>(count) ? utc.data() : nullptr;
  const std::string text = gpsexport::Document(format, clip, records, count, times);
  // Written whole or not at all.
  std::string error;
  if (backup::SafeWriteFile(path, text.data(), text.size(), &error)) {
    TRACE("saved %s\n", path.c_str());
    ShowNotice(tr("GPS track saved"));
  } else {
    TRACE_ERR("cannot save %s: %s\n", path.c_str(), error.c_str());
    ShowNotice(tr("GPS track not saved"));
  }
}

// --- the trip ------------------------------------------------------------------------------------

void CVelaPlayerDlg2::RequestTrip() { m_trip.Request(); }
void CVelaPlayerDlg2::OnTripLoaded(unsigned serial, std::vector<telemetry::GeoPoint> points) {
  m_trip.OnLoaded(serial, std::move(points));
}
void CVelaPlayerDlg2::ShowTripOnMap() { m_trip.Show(); }

void CTripOnMap::ClipStarted() {
  ++m_nSerial;
  m_bRequested = 0;
}

void CTripOnMap::ClipStopped(bool full) {
  // A load under way belongs to the clip that goes.
  m_loader.Cancel();
  m_bRequested = 0;
  ++m_nSerial;
  if (full) {
    // Between the clips of a trip the trip's line stays; a full stop takes it away.
    m_paths.clear();
    m_points.clear();
    m_nPointsSerial = 0;
    if (m_dlg.m_pMapDlg) m_dlg.m_pMapDlg->SetTripTrack({}, m_nSerial);
  }
}

void CTripOnMap::Tick() {
  // The first picture is on screen by now: the trip may be read.
  if (!m_bRequested) Request();
  Show();
}

void CTripOnMap::Cancel() { m_loader.Cancel(); }

void CTripOnMap::Request() {
  m_bRequested = 1;
  // The clip's own file (channel 0's) as the catalogue has it.
  const std::string& current = m_dlg.m_pPlayer->m_strFile[0];
  const RecordingFile* me = m_dlg.m_FileManage.GetFileDataNode(current);
  std::vector<std::string> paths;
  if (m_dlg.m_pPlayer->PlaysTrip() && !m_dlg.m_tripMoments.empty()) {
    // A drive playing as one: the map draws the moments that play.
    for (const RecordingFile& r : m_dlg.m_tripMoments) paths.push_back(r.path);
  } else if (me) {
    std::vector<const RecordingFile*> records;
    std::vector<telemetry::TripClip> clips;
    size_t at = 0;
    for (const RecordingFile& r : m_dlg.m_FileManage) {
      if (&r == me) at = clips.size();
      records.push_back(&r);
      clips.push_back({FolderOf(r.path), r.kind, r.cameraCode, telemetry::StartSeconds(r.date, r.timeLabel)});
    }
    const std::vector<size_t> trip = telemetry::TripOf(clips, at);
    if (trip.size() >= 2)
      for (size_t i : trip) paths.push_back(records[i]->path);
  }
  if (paths.empty()) {
    // No trip: nothing under the clip's track.
    m_paths.clear();
    m_points.clear();
    m_nPointsSerial = m_nSerial;
    m_loader.Cancel();
    return;
  }
  if (paths == m_paths && m_nPointsSerial != 0) {
    m_nPointsSerial = m_nSerial;  // the same trip: what was read stays
    return;
  }
  m_paths = paths;
  m_points.clear();
  m_nPointsSerial = 0;
  QPointer<CVelaPlayerDlg2> self(&m_dlg);
  m_loader.Start(m_nSerial, std::move(paths),
                 [self](unsigned serial, std::vector<telemetry::GeoPoint> points) {
                   // On the loader's thread: hand the result to the window's thread.
                   QMetaObject::invokeMethod(
                       QCoreApplication::instance(),
                       [self, serial, points = std::move(points)]() mutable {
                         if (self) self->OnTripLoaded(serial, std::move(points));
                       },
                       Qt::QueuedConnection);
                 });
}

void CTripOnMap::OnLoaded(unsigned serial, std::vector<telemetry::GeoPoint> points) {
  if (serial != m_nSerial) return;  // another clip plays by now
  TRACE("trip of %zu clips: %zu positions\n", m_paths.size(), points.size());
  m_points = std::move(points);
  m_nPointsSerial = serial;
  Show();
}

void CTripOnMap::Show() {
  // Also for a map window made after the trip was read (the first fix comes later).
  m_dlg.ShowTripEvents();  // the index's events of the trip, when it has them
  CMapDlg* map = m_dlg.m_pMapDlg;
  if (!map || m_nPointsSerial != m_nSerial || map->TripSerial() == m_nSerial) return;
  map->SetTripTrack(m_points, m_nSerial);
}
