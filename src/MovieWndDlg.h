// One channel's video window: a child of the main window that shows the channel's renderer and
// hands mouse input to the main window as private messages.
#pragma once

#include "ffplay/VideoWidget.h"
#include "platform/WinTypes.h"

class KFFMpegPlayer;

// Client point packed as a window message parameter: x in the low 16 bits, y in the high 16.
constexpr LPARAM MakePointParam(int x, int y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(x))) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
constexpr int PointParamX(LPARAM p) { return static_cast<int16_t>(p & 0xFFFF); }
constexpr int PointParamY(LPARAM p) { return static_cast<int16_t>((p >> 16) & 0xFFFF); }

class MovieWndDlg : public VideoWidget {
  Q_OBJECT
 public:
  explicit MovieWndDlg(QWidget* parent = nullptr);

  // The three settings the facade gives each window.
  void SetPlayer(KFFMpegPlayer* player) { m_pPlayer = player; }
  void SetMainWnd(QWidget* mainWnd) { m_pMainWnd = mainWnd; }
  void SetChannel(int ch) { m_nChannel = ch; }
  int Channel() const { return m_nChannel; }

  // Set by the main window: mouse moves report the channel (playing with the magnifier on) or -1.
  void SetReportChannel(bool on) { m_bReportChannel = on; }
  // Set by the main window: hand cursor while the magnifier runs, the panel is open and hold is off.
  void SetHandCursor(bool on);

 protected:
  bool ShowsPicture() const override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  KFFMpegPlayer* m_pPlayer = nullptr;
  QWidget* m_pMainWnd = nullptr;
  int m_nChannel = 0;
  bool m_bReportChannel = false;
  bool m_bHand = false;
};
