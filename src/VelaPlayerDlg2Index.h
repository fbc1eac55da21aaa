// The main window's card index concern (VelaPlayerDlg2Index.cpp): after a folder's list is shown,
// every front clip's events and track are read on a thread of their own (the per-clip cache makes
// the next opening quick); the notice line shows the progress, the events view lists the events, and
// the playing clip's seek bar and trip take their markers and summary from the result.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BackgroundReads.h"
#include "events/CardIndex.h"
#include "events/EventView.h"

class CVelaPlayerDlg2;
class CEventsView;
class QLabel;

class CCardIndex {
 public:
  struct Result {
    std::vector<events::IndexedClip> clips;
    std::vector<events::CardTrip> trips;
    std::vector<events::EventRow> rows;
  };

  explicit CCardIndex(CVelaPlayerDlg2& dlg) : m_dlg(dlg) {}
  CCardIndex(const CCardIndex&) = delete;
  CCardIndex& operator=(const CCardIndex&) = delete;

  // The folder's list is shown: a pass over its clips starts (an older one is cancelled).
  void Start();
  // The same once the window's thread is free again (start-up: after the window is shown); nothing
  // when a pass was started or cancelled meanwhile.
  void StartSoon();
  // Another folder, the window closing: the pass stops at its next clip and its result is dropped.
  void Cancel();
  // The events view over the list's rows, or the list again.
  void ShowView(bool shown);
  bool ViewShown() const;
  void PlaceView();  // the list's rows area
  // A row of the events view: its clip plays from a moment before the event.
  void PlayRow(int row);
  // The progress line while a pass runs; empty otherwise.
  std::string ProgressLine() const;
  // The index's clip at `path` once the pass is done; null otherwise.
  const events::IndexedClip* ClipAt(const std::string& path) const;
  const events::CardTrip* TripOf(const std::string& path) const;
  const std::vector<events::IndexedClip>& Clips() const;

  // Read-outs.
  bool Running() const { return m_bRunning; }
  size_t Done() const { return m_nDone; }
  size_t Total() const { return m_nTotal; }
  unsigned Serial() const { return m_nSerial; }
  unsigned FinishedSerial() const { return m_nFinishedSerial; }  // the pass whose result is in; 0 none
  const Result* Current() const { return m_result.get(); }
  CEventsView* View() const { return m_pView; }
  size_t Threads() { return m_reads.Running(); }

 private:
  void OnProgress(unsigned serial, size_t done, size_t total);
  void OnFinished(unsigned serial, std::shared_ptr<const Result> result);
  void SetProgress(bool running, size_t done, size_t total);  // and the notice line at rest
  void CreateView();
  QString EmptyText() const;

  CVelaPlayerDlg2& m_dlg;
  unsigned m_nSerial = 0;          // counts passes; a late word of an older one is dropped
  unsigned m_nFinishedSerial = 0;
  bool m_bRunning = false;
  size_t m_nDone = 0, m_nTotal = 0;
  std::shared_ptr<const Result> m_result;
  CEventsView* m_pView = nullptr;  // a child of the file list
  // The playing trip's summary line over the telemetry graph (the window fills it).
  friend class CVelaPlayerDlg2;
  QLabel* m_pSummary = nullptr;
  uint64_t m_nSummaryKey = 0;
  CBackgroundReads::CancelFlag m_cancel;
  CBackgroundReads m_reads;        // last: its threads are told to stop before the rest goes
};
