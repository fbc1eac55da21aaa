// The main window's magnifier concern: its thread, the flags that thread reads, the buttons' state
// and the picture handed over to the panel's control (VelaPlayerDlg2Converter.cpp).
#pragma once

#include <QImage>
#include <atomic>
#include <thread>

#include "VelaPlayerDlg2ConverterLoop.h"

class CVelaPlayerDlg2;
class CLowLightView;

// Converter states.
enum ConvertState : int { ConvertPlay = 0, ConvertSuspended = 1, ConvertStopped = 2 };

class CMagnifier {
 public:
  explicit CMagnifier(CVelaPlayerDlg2& dlg) : m_dlg(dlg) {}
  ~CMagnifier() { JoinThread(); }
  CMagnifier(const CMagnifier&) = delete;
  CMagnifier& operator=(const CMagnifier&) = delete;

  void AllocateBuffers();  // start-up
  void Start(bool suspended);
  void Suspend();
  void Resume();
  void Stop();
  void JoinThread();  // shutdown, after Stop: a thread that missed the stop ends within one picture
  void UpdateResizeButton();
  void UpdateLowLightButton();
  void OnOnOff();
  void OnResize();
  void OnLowLight();
  void OnMouseMove(int ch, int x, int y);
  void OnLButtonDown(int ch, int x, int y);
  void OnPicture();
  void UpdateCursors();
  // The playing clip stops for good: the thread stopped, zoom and brightening reset.
  void ClipClosed();
  // The clip stops for the next one: a drawing magnifier waits for the next position tick.
  void ClipSwitching();
  void ResumeAfterSwitch();  // that tick

  // Read-outs.
  int State() const { return m_nConvertState.load(); }
  bool On() const { return m_bConvertOn != 0; }
  int ZoomLevel() const { return m_nZoomLevel.load(); }
  bool ResizeOn() const { return m_bResizeOn.load() != 0; }
  int Channel() const { return m_nConvertCH.load(); }
  int CenterX() const { return m_nCenterX.load(); }
  int CenterY() const { return m_nCenterY.load(); }
  bool ThreadJoinable() const { return m_converterThread.joinable(); }
  const CConverterLoop& Loop() const { return m_converterLoop; }
  QImage Image() const;  // the picture the control shows (300 x 300, Format_BGR888)

 private:
  void ThreadMain();

  CVelaPlayerDlg2& m_dlg;
  int m_bConvertOn = 1;
  std::atomic<int> m_nConvertState{ConvertStopped};
  int m_bConvertPaused = 0;              // suspended by a clip change, resumed by the next tick
  std::atomic<int> m_nZoomLevel{3};
  std::atomic<int> m_bLowLightOn{0};
  std::atomic<int> m_bResizeOn{0};
  std::atomic<int> m_nConvertCH{-1};
  std::atomic<int> m_nCenterX{0}, m_nCenterY{0};
  std::atomic<int> m_bStopThread{0};
  std::atomic<int> m_bConverterDone{1};  // the thread has left its loop
  std::thread m_converterThread;
  CConverterLoop m_converterLoop;        // the start-up buffers and the hand-over to the GUI thread
  CLowLightView* m_pLowLightView = nullptr;  // paints the last picture inside the window's control
};
