// The main window's read-outs over the playing picture (H and the right-click menu): the camera's
// clock, speed, heading and G drawn by the renderer into channel 0's pictures, and each other
// channel's own clock where it differs. What the files hold is read on a thread of its own when a
// clip (or a drive) starts; the choice is kept in the profile (VelaPlayerDlg2Readouts.cpp).
#pragma once

#include <array>
#include <memory>

#include "BackgroundReads.h"
#include "export/LiveReadouts.h"

class CVelaPlayerDlg2;

class CPictureReadouts {
 public:
  explicit CPictureReadouts(CVelaPlayerDlg2& dlg) : m_dlg(dlg) {}
  ~CPictureReadouts();
  CPictureReadouts(const CPictureReadouts&) = delete;
  CPictureReadouts& operator=(const CPictureReadouts&) = delete;

  void LoadSetting();  // start-up
  void Toggle();       // H and the menu: on or off, remembered, the picture on show redrawn
  void ClipStarted();  // the channels are open (a lone clip or a drive): their files are read
  void ClipStopped();  // nothing is drawn on the next clip's first pictures
  void UnitChanged();  // km/h or mph chosen elsewhere

  // Read-outs.
  bool Shown() const { return m_bShown; }
  bool Drawing() const { return m_bInstalled; }  // the renderers have them (the files are read)

 private:
  using Timelines = std::array<std::shared_ptr<const clipexport::LiveTimeline>, 4>;
  void Read();
  void OnRead(unsigned serial, Timelines timelines);
  void Install();
  void Remove();
  void RedrawPaused();

  CVelaPlayerDlg2& m_dlg;
  bool m_bShown = false;
  bool m_bInstalled = false;
  unsigned m_nSerial = 0;  // counts clip starts; a read for an older one is dropped
  Timelines m_timelines;
  CBackgroundReads::CancelFlag m_cancel;
  CBackgroundReads m_reads;  // last: its threads are told to stop before the rest goes
};
