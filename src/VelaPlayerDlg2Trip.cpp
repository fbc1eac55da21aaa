// A drive plays as one: the moments of the double-clicked clip's trip play on one timeline without
// a gap (the engine opens the next files ahead), and the part on show is the window's clip: its
// name, its row, its seek bar, its records.
#include <algorithm>
#include <limits>
#include <map>

#include "ListCtrlOp.h"
#include "VelaPlayerDlg2.h"
#include "ffplay/TripPlan.h"
#include "platform/Profile.h"
#include "platform/Trace.h"
#include "rules/PathText.h"
#include "rules/PlaybackRules.h"
#include "rules/TelemetryRules.h"

namespace {

// The catalogue's clips as the trip rule sees them, and the records they came from.
struct CatalogueClips {
  std::vector<const RecordingFile*> records;
  std::vector<telemetry::TripClip> clips;
};

CatalogueClips ClipsOf(const CFileManage& catalogue) {
  CatalogueClips c;
  for (const RecordingFile& r : catalogue) {
    c.records.push_back(&r);
    c.clips.push_back({pathtext::FolderOf(r.path), r.kind, r.cameraCode, telemetry::StartSeconds(r.date, r.timeLabel)});
  }
  return c;
}

}  // namespace

bool CVelaPlayerDlg2::PlanClipTrip(const RecordingFile& rec, const std::array<std::string, 4>& files) {
  m_pPlayer->ClearTrip();
  m_tripMoments.clear();
  m_nTripPart = -1;
  // One file holding every camera's stream plays as it is.
  if (!files[1].empty() && files[1] == files[0]) return false;
  // The trip is the front camera's: a rear row plays its moment's front file on channel 0.
  const RecordingFile* front = m_FileManage.GetFileDataNode(files[0]);
  if (!front) front = &rec;
  const CatalogueClips c = ClipsOf(m_FileManage);
  const auto me = std::find(c.records.begin(), c.records.end(), front);
  if (me == c.records.end()) return false;
  const std::vector<size_t> near = telemetry::TripOf(c.clips, static_cast<size_t>(me - c.records.begin()));
  if (near.size() < 2) return false;
  // Each moment's length from its front file: the names tell when a file starts, not how long it runs.
  std::vector<int64_t> starts;
  std::vector<double> lengths;
  std::map<std::string, int64_t> lengthUs;
  size_t at = 0;
  for (size_t i : near) {
    const RecordingFile* r = c.records[i];
    if (r == front) at = starts.size();
    starts.push_back(c.clips[i].start.value_or(0));
    const int64_t us = probe_length_us(r->path);
    lengthUs[r->path] = us;
    lengths.push_back(static_cast<double>(us) / 1e6);
  }
  const auto [first, last] = telemetry::PlayableRun(starts, lengths, at);
  if (first == last) return false;
  std::vector<std::array<std::string, kMaxChannels>> moments;
  std::vector<const RecordingFile*> records;
  for (size_t k = first; k <= last; ++k) {
    const RecordingFile* r = c.records[near[k]];
    int count = 0;
    std::array<std::string, 4> group = m_FileManage.GetGroupFiles(r->groupKey, r->fileName, r->kind, &count);
    if (count <= 0) group = {r->path, {}, {}, {}};
    std::array<std::string, kMaxChannels> m;
    for (int ch = 0; ch < 4; ++ch)
      if (!m_pPlayer->m_strFile[ch].empty()) m[static_cast<size_t>(ch)] = group[static_cast<size_t>(ch)];
    m[0] = r->path;
    moments.push_back(m);
    records.push_back(r);
  }
  const TripPlan plan = PlanTrip(moments, [&lengthUs](const std::string& f) {
    const auto it = lengthUs.find(f);
    return it != lengthUs.end() ? it->second : int64_t{0};
  });
  const auto mine = std::find(records.begin(), records.end(), front);
  const auto part = std::find(plan.moments.begin(), plan.moments.end(), static_cast<size_t>(mine - records.begin()));
  if (plan.moments.size() < 2 || part == plan.moments.end()) return false;
  for (size_t m : plan.moments) m_tripMoments.push_back(*records[m]);
  m_nTripPart = static_cast<int>(part - plan.moments.begin());
  m_pPlayer->SetTrip(plan.channels, m_nTripPart);
  TRACE("trip of %zu moments, playing from %d\n", m_tripMoments.size(), m_nTripPart);
  return true;
}

void CVelaPlayerDlg2::FollowTripPart() {
  if (!m_pPlayer->PlaysTrip() || m_nPlayState == playback::kStopped) return;
  const int part = m_pPlayer->CurrentPart();
  if (part == m_nTripPart || part < 0 || part >= static_cast<int>(m_tripMoments.size())) return;
  m_nTripPart = part;
  const RecordingFile r = m_tripMoments[static_cast<size_t>(part)];
  TRACE("the trip goes on with %s\n", r.path.c_str());
  // The catalogue's record may have gone with a rescan; the path is what the list knows.
  const int row = m_pListPlay->FindRowByPath(r.path);
  if (row >= 0) m_pListPlay->SetCurrentRow(row);
  SetClipName(r.path, r.eventReason);
  for (int ch = 0; ch < 4; ++ch) m_pPlayer->m_strFile[ch] = m_pPlayer->TripFile(ch, part);
  m_strPlayingPath = r.path;
  DestroyEventMarkers();
  ResetTransportControls(m_pPlayer->GetDuration(0));
  PlaceEventMarkerOrWait(r.kind, r.eventOffset, IsOtherCamera(r) && r.kind == "Event");
  TelemetryClipStarted();
  MapClipStarted();
  ++m_nClipSerial;
  LoadClipRecords(r.path);
}

int CVelaPlayerDlg2::RowAfterTrip() const {
  if (m_tripMoments.empty()) return -1;
  const RecordingFile& last = m_tripMoments.back();
  const std::string_view folder = pathtext::FolderOf(last.path);
  const auto lastStart = telemetry::StartSeconds(last.date, last.timeLabel);
  if (!lastStart) return -1;
  // Forward in time whatever the list's order: the earliest moment of this camera after the trip.
  int best = -1;
  int64_t bestStart = std::numeric_limits<int64_t>::max();
  for (int row = 0; row < m_pListPlay->GetItemCount(); ++row) {
    const RecordingFile* r = m_pListPlay->GetRecord(row);
    if (!r || r->cameraCode != last.cameraCode || r->kind != last.kind || pathtext::FolderOf(r->path) != folder) continue;
    const auto start = telemetry::StartSeconds(r->date, r->timeLabel);
    if (start && *start > *lastStart && *start < bestStart) {
      best = row;
      bestStart = *start;
    }
  }
  return best;
}

// --- the seek bar's span ---------------------------------------------------------------------------

bool CVelaPlayerDlg2::TripTimelineShown() const { return m_bTripTimeline && m_pPlayer->PlaysTrip() && m_nTripPart >= 0; }

double CVelaPlayerDlg2::SeekBarOffset() const { return TripTimelineShown() ? m_pPlayer->PartStart(m_nTripPart) : 0.0; }

double CVelaPlayerDlg2::SeekBarLength(double clipLength) const {
  return TripTimelineShown() ? m_pPlayer->TripLength() : clipLength;
}

void CVelaPlayerDlg2::LoadTripTimelineSetting() {
  std::string value;
  ReadIniString(GetIniFolder() + "info.ini", "Environment", "TripTimeline", value);
  m_bTripTimeline = value == "1";
}

void CVelaPlayerDlg2::ToggleTripTimeline() {
  m_bTripTimeline = !m_bTripTimeline;
  WriteIniString(GetIniFolder() + "info.ini", "Environment", "TripTimeline", m_bTripTimeline ? "1" : "0");
  ShowNotice(m_bTripTimeline ? tr("Trip timeline") : tr("Clip timeline"));
  if (m_nPlayState == playback::kStopped) return;
  if (auto* s = GetThemeSlider(IDC_SLIDER_SEEKTIME)) s->SetRange(0, playback::WholeSeconds(SeekBarLength(m_fPlayTime)));
  PlaceEventMarkers();
  ShowSeekBarPosition();
}

void CVelaPlayerDlg2::ShowSeekBarPosition() {
  m_fLastPosition = -1;
  UpdatePosition();
}

// The read-out of the drive's timeline: the camera's clock, from the name of the drive's first moment.
static std::string TripCaption(const std::vector<RecordingFile>& moments, double position, double length) {
  const RecordingFile* first = moments.empty() ? nullptr : &moments.front();
  const int64_t start = first ? telemetry::StartSeconds(first->date, first->timeLabel).value_or(0) : 0;
  return playback::TripClockText(start, position, length);
}

std::string CVelaPlayerDlg2::SeekBarCaption(double position, const std::string& clipText) const {
  return TripTimelineShown() ? TripCaption(m_tripMoments, position, m_pPlayer->TripLength()) : clipText;
}
