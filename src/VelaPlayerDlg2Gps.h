// The main window's GPS concern, the parts that keep state of their own (VelaPlayerDlg2Gps.cpp):
// the queue of SEI units between the decoding thread and the window, and the markers on the seek bar.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class CVelaPlayerDlg2;
class CEventWnd;

// SEI units are copied on the decoding thread as they come, in order: the decoder runs ahead of
// the picture, and a single shared copy would be overwritten before the window's thread reads it.
class CSeiQueue {
 public:
  // Decoding thread: copies the engine's unit of `count` bytes; false when the queue is full.
  bool Push(int count);
  // Window's thread: the oldest unit, at most `max` bytes into `out`; false when none is queued.
  // `stale` is set for a unit queued before the last NewGeneration.
  bool Pop(uint8_t* out, int max, int* copied, bool* stale);
  void NewGeneration();  // every stop starts a new one: older units are dropped

 private:
  struct Slot {
    uint8_t bytes[256];
    int count;
    unsigned generation;
  };
  std::mutex m_mutex;
  Slot m_ring[32];
  int m_head = 0;
  int m_count = 0;
  unsigned m_generation = 0;
};

// The event marker of an event clip (set 1) and the impact markers (set 2) over the seek bar.
class CSeekBarMarkers {
 public:
  explicit CSeekBarMarkers(CVelaPlayerDlg2& dlg) : m_dlg(dlg) {}
  CSeekBarMarkers(const CSeekBarMarkers&) = delete;
  CSeekBarMarkers& operator=(const CSeekBarMarkers&) = delete;

  void ShowEvent(double length, int knownEventTime);
  void PlaceEvents();
  void AddImpact(double x, double y, double z);
  void PlaceImpact(int at);
  void MarkPassedImpacts(double position);
  void Destroy();

  // Read-outs.
  const std::vector<CEventWnd*>& EventMarkers() const { return m_eventWnd; }
  const std::vector<double>& EventTimes() const { return m_eventTimes; }
  int EventMarkerCount() const { return m_eventWndCnt; }
  const std::vector<CEventWnd*>& ImpactMarkers() const { return m_impactWnd; }
  int ImpactCount() const { return m_impactCount; }

 private:
  CVelaPlayerDlg2& m_dlg;
  int m_eventWndCnt = 0;
  std::vector<CEventWnd*> m_eventWnd;   // set 1
  std::vector<double> m_eventTimes;     // set 1's event times, for re-placing
  double m_eventClipLength = 0.0;       // set 1's clip length, for re-placing
  std::vector<CEventWnd*> m_impactWnd;  // set 2
  std::vector<int> m_impactX;
  int m_impactCount = 0;
  double m_lastTimedImpact = -1;  // the latest timed-track impact marked (seconds in the clip)
};
