// The card index in the window: the pass over the card's clips on a thread of its own, its progress
// on the notice line, the events view over the list's rows, and playing an event's moment.
#include "VelaPlayerDlg2Index.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "EventsView.h"
#include "ListCtrlOp.h"
#include "MapDlg.h"
#include "SpeedUnitSetting.h"
#include "TelemetryGraph.h"
#include "VelaPlayerDlg2.h"
#include "events/EventSettings.h"
#include "platform/Profile.h"
#include "platform/Trace.h"
#include "rules/FileListRules.h"
#include "rules/PlaybackRules.h"

namespace {

// Tests slow the pass down to see it run and be cancelled: a pause after each clip.
int TestIndexDelayMs() {
  // The test pause comes from this environment variable; when it is unset the pause is 0 and the
  // pass runs at full speed.
  const char* v = std::getenv("OVRANO_TEST_INDEX_DELAY_MS");
  // strtol gives 0 for text it cannot read. The clamp keeps the pause between 0 and 60000 ms, so
  // "250" gives 250, "-5" gives 0 and "90000" gives 60000.
  const long n = v ? std::strtol(v, nullptr, 10) : 0;
  return static_cast<int>(std::clamp(n, 0L, 60000L));
}

// Progress goes to the window at most this often (a cached card runs through thousands a second).
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

// Queues f on the application object, so the event loop runs it later on the window's thread. With
// no application instance the callable is dropped and never runs.
template <class F>
void ToWindowThread(F&& f) {
  if (QCoreApplication* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::QueuedConnection);
}

}  // namespace

// Cancel runs first so its serial bump comes before this pass takes its own serial. The clip list,
// thresholds, cache folder and test delay are all read here on the window's thread, so the worker
// reads no window state.
void CCardIndex::Start() {
  Cancel();
  std::vector<events::CardClip> clips = events::CardClips(m_dlg.m_FileManage);
  // Suppose m_nSerial is 3. Cancel raises it to 4 and this line to 5, so queued messages still
  // tagged 3 or 4 fail the serial checks and are dropped.
  const unsigned serial = ++m_nSerial;
  m_result.reset();
  if (m_pView) m_pView->SetRows({});
  SetProgress(true, 0, clips.size());
  const events::Thresholds th = events::ReadThresholds(GetIniFolder() + "info.ini");
  const std::string cache = events::CacheFolder();
  const int delayMs = TestIndexDelayMs();
  TRACE("card index: %zu clips\n", clips.size());
  // The queued lambdas test this guard before touching the window, which may be destroyed by the
  // time they run.
  QPointer<CVelaPlayerDlg2> self(&m_dlg);
  // m_cancel keeps this run's flag so Cancel can stop it. The lambda is mutable so clips can be
  // moved into IndexCard rather than copied.
  m_cancel = m_reads.Run([self, serial, clips = std::move(clips), th, cache, delayMs](const std::atomic<bool>& cancel) mutable {
    auto last = std::chrono::steady_clock::now();
    std::vector<events::IndexedClip> indexed =
        events::IndexCard(std::move(clips), cache, th, &cancel, [&](size_t done, size_t total) {
          // The test pause sleeps in 10 ms slices, so a cancel ends it within about 10 ms instead
          // of after the whole delay.
          for (int waited = 0; waited < delayMs && !cancel.load(); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          const auto now = std::chrono::steady_clock::now();
          // A report is skipped unless it is the last clip, 100 ms have passed or a test delay is
          // set. For example, 3000 cached clips in one second give about 10 reports plus the final
          // one.
          if (done < total && now - last < kProgressEvery && delayMs == 0) return;
          last = now;
          // done and total are captured by value, and the serial lets OnProgress drop reports from
          // a pass that has since been replaced.
          ToWindowThread([self, serial, done, total] {
            if (self) self->m_index.OnProgress(serial, done, total);
          });
        });
    if (cancel.load()) return;  // another folder by now: nothing to hand over
    // Trips and rows are derived from indexed before it is moved into the result, because the move
    // leaves indexed empty.
    auto result = std::make_shared<Result>();
    result->trips = events::CardTrips(indexed);
    result->rows = events::EventRows(indexed);
    result->clips = std::move(indexed);
    // The result is handed over as shared_ptr to const, so the window shares it read-only once the
    // worker lets go.
    ToWindowThread([self, serial, result = std::shared_ptr<const Result>(std::move(result))]() mutable {
      if (self) self->m_index.OnFinished(serial, std::move(result));
    });
  });
}

// Captures the serial now. If Start or Cancel runs before this zero-delay timer fires, the serial
// no longer matches and the deferred start is skipped. The timer's context is m_dlg, so it is
// dropped if the window goes.
void CCardIndex::StartSoon() {
  const unsigned serial = m_nSerial;
  QTimer::singleShot(0, &m_dlg, [this, serial] {
    if (serial == m_nSerial) Start();
  });
}

// Setting the flag stops the worker at its next check, and the reset lets go of this side's flag.
// Pending progress and finish messages become no-ops through the serial, and the progress line is
// cleared only when a pass was running.
void CCardIndex::Cancel() {
  if (m_cancel) m_cancel->store(true);
  m_cancel.reset();
  ++m_nSerial;  // whatever the cancelled pass still says is dropped
  m_result.reset();
  if (m_pView) m_pView->SetRows({});
  if (m_bRunning) SetProgress(false, 0, 0);
}

void CCardIndex::OnProgress(unsigned serial, size_t done, size_t total) {
  // A stale serial is dropped. So is any report that arrives after the pass stopped counting as
  // running.
  if (serial != m_nSerial || !m_bRunning) return;
  SetProgress(true, done, total);
}

void CCardIndex::OnFinished(unsigned serial, std::shared_ptr<const Result> result) {
  // A null result is ignored. A matching serial means no newer Start or Cancel has happened since
  // this pass began.
  if (serial != m_nSerial || !result) return;
  m_cancel.reset();
  m_result = std::move(result);
  // ShowTripEvents folds this serial into its key, so a new result refreshes the map markers and
  // the summary.
  m_nFinishedSerial = serial;
  TRACE("card index: %zu clips, %zu events, %zu trips\n", m_result->clips.size(), m_result->rows.size(),
        m_result->trips.size());
  if (m_pView) m_pView->SetRows(m_result->rows);
  // The result is stored before this call, so EmptyText already sees it and reports no events
  // instead of an empty line. Done and total both become the clip count.
  SetProgress(false, m_result->clips.size(), m_result->clips.size());
  m_dlg.OnCardIndexReady();
}

void CCardIndex::SetProgress(bool running, size_t done, size_t total) {
  // A passing notice (volume, speed...) stays; the line at rest follows the progress.
  const bool atRest = !m_dlg.IsTimerActive(kTimerNotice);
  // The state is updated before the notice line is redrawn, because ShowFileNameNotice reads it
  // back through ProgressLine.
  m_bRunning = running;
  m_nDone = done;
  m_nTotal = total;
  if (atRest) m_dlg.ShowFileNameNotice();
  if (m_pView) m_pView->SetEmptyText(EmptyText());
}

// Returns an empty string when no pass is running, which RestingNoticeText relies on to show the
// file name alone.
std::string CCardIndex::ProgressLine() const { return m_bRunning ? events::ProgressText(m_nDone, m_nTotal) : std::string(); }

// There are three cases: while running, the progress text; after a finished pass, the no-events
// message; after a cancel or before any pass, empty.
QString CCardIndex::EmptyText() const {
  if (m_bRunning) return QString::fromStdString(ProgressLine());
  return m_result ? CVelaPlayerDlg2::tr("No events on this card") : QString();
}

const std::vector<events::IndexedClip>& CCardIndex::Clips() const {
  // A static empty vector, so callers always get a valid reference even when there is no result.
  static const std::vector<events::IndexedClip> kNone;
  return m_result ? m_result->clips : kNone;
}

const events::IndexedClip* CCardIndex::ClipAt(const std::string& path) const {
  // With no result or an empty path this returns null without searching.
  return m_result && !path.empty() ? events::FindClip(m_result->clips, path) : nullptr;
}

const events::CardTrip* CCardIndex::TripOf(const std::string& path) const {
  return m_result && !path.empty() ? events::TripOfClip(m_result->trips, m_result->clips, path) : nullptr;
}

// --- the events view -----------------------------------------------------------------------------

void CCardIndex::CreateView() {
  // Does nothing if the view already exists. It needs the list, because the view is created as the
  // list's child and Qt deletes it with the list.
  if (m_pView || !m_dlg.m_pListPlay) return;
  m_pView = new CEventsView(m_dlg.m_pListPlay);
  m_pView->hide();
  // The window is the connection's context, so the connection ends when the window is destroyed.
  QObject::connect(m_pView, &CEventsView::rowActivated, &m_dlg, [this](int row) { PlayRow(row); });
  // If a pass finished before the view existed, its rows are filled in straight away.
  if (m_result) m_pView->SetRows(m_result->rows);
  m_pView->SetEmptyText(EmptyText());
}

bool CCardIndex::ViewShown() const { return m_pView && !m_pView->isHidden(); }

void CCardIndex::ShowView(bool shown) {
  // Hiding keeps the view and its rows. Showing creates the view if needed, places it, raises it
  // above the list and gives it focus.
  if (!shown) {
    if (m_pView) m_pView->hide();
    return;
  }
  CreateView();
  if (!m_pView) return;
  m_dlg.m_pListPlay->SetFilterHeader(QString::fromLatin1(filelist::kFilterEvents));
  PlaceView();
  m_pView->show();
  m_pView->raise();
  m_pView->setFocus();
}

void CCardIndex::PlaceView() {
  // The view is the list's child, so the viewport's geometry is already in the right coordinates.
  // It must be called again whenever the list's rows area changes.
  if (m_pView && m_dlg.m_pListPlay) m_pView->setGeometry(m_dlg.m_pListPlay->viewport()->geometry());
}

void CCardIndex::PlayRow(int row) {
  // Null when there is no view or the row index has no row.
  const events::EventRow* r = m_pView ? m_pView->Row(row) : nullptr;
  if (!r) return;
  // Copied because refilling the list or opening the clip may replace the rows that r points into.
  const std::string path = r->path;  // the rows may change while the clip opens
  const double from = events::PlayFrom(r->t);
  CListCtrlOp* list = m_dlg.m_pListPlay;
  // Returns -1 when the clip is not listed under the current filter.
  int at = list->FindRowByPath(path);
  // Tries once: when every kind is already listed, nothing more is attempted.
  if (at < 0 && !list->m_bAllKinds) {
    // Listed under another kind: every kind again, as a drop does.
    list->m_bAllKinds = 1;
    list->m_strFilter = QString::fromLatin1(filelist::kFilterAll);
    m_dlg.RefillByFilter();
    at = list->FindRowByPath(path);
  }
  // Still missing after the refill, so a notice is shown and playback is left as it was.
  if (at < 0) {
    m_dlg.ShowNotice(CVelaPlayerDlg2::tr("The clip is no longer listed"));
    return;
  }
  TRACE("event row %d: %s from %.1f s\n", row, path.c_str(), from);
  // This stops any playing clip and opens the row's clip.
  m_dlg.OnListDblClk(at);
  // Seeks only if the clip is now playing and is the event's own clip, and only when the start
  // moment is past 0.
  if (m_dlg.m_nPlayState != playback::kStopped && m_dlg.m_strCurFilePath == path && from > 0) m_dlg.TelemetrySeekTo(from);
  // The view takes focus back, because opening a clip from a double click moves focus to the file
  // list.
  if (ViewShown()) m_pView->setFocus();
}

// --- the window's side ---------------------------------------------------------------------------

QString CVelaPlayerDlg2::RestingNoticeText() const {
  // With no pass running the line is just the file name. Otherwise events::RestingNotice combines
  // the file name with the progress text.
  const std::string progress = m_index.ProgressLine();
  if (progress.empty()) return m_strCurFileName;
  return QString::fromStdString(events::RestingNotice(m_strCurFileName.toStdString(), progress));
}

void CVelaPlayerDlg2::OnCardIndexReady() {
  // The playing clip's trip learns its events now (the seek bar asks the index as play goes on).
  ShowTripEvents();
}

// Called every tick; an unchanged key skips all the work.
void CVelaPlayerDlg2::ShowTripEvents() {
  // Asked every tick: only a new clip or a new index changes anything.
  const uint64_t key = (uint64_t(m_nClipSerial) << 32 | m_index.FinishedSerial()) + 1;
  // When playback is stopped there is no trip, so the map markers are cleared and the summary is
  // hidden.
  const events::CardTrip* trip = m_nPlayState != playback::kStopped ? m_index.TripOf(m_strCurFilePath) : nullptr;
  // Rebuilt only when the map's stored key differs; an empty list clears its markers.
  if (m_pMapDlg && m_pMapDlg->EventsKey() != key) {
    std::vector<mapdlg::EventMark> marks;
    if (trip)
      for (const events::Event& e : events::TripEventsWithFix(*trip, m_index.Clips()))
        marks.push_back({e.lat, e.lon, events::KindLabel(e.kind)});
    m_pMapDlg->SetEventMarkers(marks, key);
  }
  if (m_pTelemetryGraph && m_index.m_nSummaryKey != key) {
    m_index.m_nSummaryKey = key;
    // The label is created the first time it is needed, as a child of the graph, and is reused
    // after that.
    if (!m_index.m_pSummary) {
      m_index.m_pSummary = new QLabel(m_pTelemetryGraph);
      m_index.m_pSummary->setObjectName(QStringLiteral("TripSummary"));
      m_index.m_pSummary->setStyleSheet(
          QStringLiteral("QLabel { background: rgba(0, 0, 0, 150); color: rgb(230, 230, 230); padding: 1px 4px; font-size: 10px; }"));
    }
    QLabel* line = m_index.m_pSummary;
    // The unit is read on each rebuild. A change of unit alone does not rebuild, because the key
    // does not include it.
    const bool mph = SpeedUnitSetting::Instance().Unit() == telemetry::SpeedUnit::Mph;
    const QString text = trip ? QString::fromStdString(events::TripSummaryText(trip->summary, mph)) : QString();
    line->setText(text);
    line->setToolTip(text);
    // The label spans the graph's full width at the top, with its height taken from the label's
    // size hint.
    line->setGeometry(0, 0, m_pTelemetryGraph->width(), line->sizeHint().height());
    line->setVisible(!text.isEmpty());
  }
}
