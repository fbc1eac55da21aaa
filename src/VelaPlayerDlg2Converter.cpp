// The magnifier: a thread grabs the picture around the pointer, zooms and brightens it, and hands
// each finished picture to the window, which shows it in the panel's picture control.
//
// The thread never touches a widget. It reads the state, channel, centre, zoom level and
// brightening flag (single atomic values) and works in buffers allocated at start-up; each
// finished picture goes through CConverterLoop's two slots, and a posted WM_USER_CONVERTER_PICTURE
// makes this thread copy it into the control's picture and repaint.
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <chrono>
#include <thread>

#include "MovieWndDlg.h"
#include "ThemeClass/ThemeButton.h"
#include "ThemeClass/ThemeConfig.h"
#include "VelaPlayerDlg2.h"
#include "platform/Trace.h"
#include "rules/ConverterRules.h"

// The picture control's content: the last finished 300 x 300 picture, blue green red.
class CLowLightView : public QWidget {
 public:
  explicit CLowLightView(QWidget* parent) : QWidget(parent), m_image(converter::kSide, converter::kSide, QImage::Format_BGR888) {
    m_image.fill(Qt::black);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Where the GUI thread copies a picture (rows of 900 bytes: no padding at this width).
  unsigned char* Bits() { return m_image.bits(); }
  const QImage& Image() const { return m_image; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(rect(), m_image);
  }

 private:
  QImage m_image;
};

namespace {

constexpr int kPlaying = 0, kPaused = 1;
constexpr auto kStopWait = std::chrono::milliseconds(300);

}  // namespace

void CMagnifier::AllocateBuffers() {
  m_converterLoop.Allocate();
  if (!m_pLowLightView && m_dlg.m_pPicLowLight) {
    m_pLowLightView = new CLowLightView(m_dlg.m_pPicLowLight);
    m_pLowLightView->setGeometry(m_dlg.m_pPicLowLight->rect());
    m_pLowLightView->show();
  }
}

QImage CMagnifier::Image() const { return m_pLowLightView ? m_pLowLightView->Image().copy() : QImage(); }

void CMagnifier::ThreadMain() {
  const CConverterLoop::Controls controls{&m_nConvertState, &m_nConvertCH, &m_nCenterX,
                                          &m_nCenterY,      &m_nZoomLevel, &m_bLowLightOn};
  CVelaPlayerDlg2* dlg = &m_dlg;
  m_converterLoop.Run(*dlg->m_pPlayer, controls, m_bStopThread,
                      [dlg] { PostConverterPicture(dlg, WM_USER_CONVERTER_PICTURE); });
  m_bConverterDone = 1;
}

void CMagnifier::Start(bool suspended) {
  if (m_nConvertState == ConvertSuspended) {
    TRACE("ResumeConverter()\n");
    Resume();
    return;
  }
  if (m_nConvertState == ConvertPlay) return;
  // A thread that missed an earlier stop ends within one picture: wait for it rather than run two.
  if (m_converterThread.joinable()) m_converterThread.join();
  m_converterLoop.Allocate();
  m_bStopThread = 0;
  if (converter::StartState(suspended, m_dlg.m_bWindowExpanded != 0, m_dlg.m_nPlayState) == ConvertSuspended) {
    m_nConvertState = ConvertSuspended;
    TRACE("Converter starting with ConvertSuspended\n");
  } else {
    if (m_dlg.m_pPicLowLight) m_dlg.m_pPicLowLight->show();
    m_nConvertState = ConvertPlay;
    TRACE("Converter starting with ConvertPlay\n");
  }
  if (m_nConvertCH < 0) {
    m_nConvertCH = 0;
    TRACE("Set default m_nConvertCH=0\n");
  }
  m_bConverterDone = 0;
  m_converterThread = std::thread(&CMagnifier::ThreadMain, this);
  UpdateCursors();
}

void CMagnifier::Suspend() {
  if (m_nConvertState != ConvertPlay) {
    TRACE("no 'ConvertPlay' state\n");
    return;
  }
  m_nConvertState = ConvertSuspended;
  // The caller is about to close the players: let a picture under way finish first.
  m_converterLoop.Quiesce();
  if (m_dlg.m_pPicLowLight) m_dlg.m_pPicLowLight->hide();
  TRACE("ConvertSuspended\n");
  UpdateCursors();
}

void CMagnifier::Resume() {
  TRACE("m_bWindowExpanded=%d\n", m_dlg.m_bWindowExpanded);
  if (m_nConvertState != ConvertSuspended) {
    TRACE("no 'ConvertSuspended' state\n");
    return;
  }
  const bool possible = converter::PossibleToConvert(m_dlg.m_bWindowExpanded != 0, m_dlg.m_nPlayState);
  TRACE("PossibleToConvert=%d\n", possible ? 1 : 0);
  if (!possible) {
    TRACE("Can't resume converter\n");
    return;
  }
  m_nConvertState = ConvertPlay;
  if (m_dlg.m_pPicLowLight) m_dlg.m_pPicLowLight->show();
  TRACE("ConvertPlay\n");
  UpdateCursors();
}

void CMagnifier::Stop() {
  if (m_nConvertState == ConvertStopped) return;
  m_bLowLightOn = 0;
  m_bStopThread = 1;
  m_converterLoop.Quiesce();
  if (m_dlg.m_pPicLowLight) m_dlg.m_pPicLowLight->hide();
  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  while (!m_bConverterDone && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (m_bConverterDone) {
    if (m_converterThread.joinable()) m_converterThread.join();
  } else {
    // It has seen the stop flag or will at its next check, and it touches no player any more
    // (Quiesce above). It is joined before the next start and at shutdown, never left running
    // past the window whose buffers it uses.
    TRACE_ERR("Fail to detact thread dead\n");
  }
  m_nConvertState = ConvertStopped;
  m_nZoomLevel = converter::kZoomNone;
  UpdateResizeButton();
  UpdateLowLightButton();
  UpdateCursors();
}

// One of the two magnifier buttons: its picture always, its visibility only while the panel shows.
static void ApplyConverterButton(CThemeButton* b, const char* picture, const converter::ButtonLook& look) {
  CVelaPlayerDlg2::SetButtonPicture(b, picture);
  if (!look.setVisibility) {
    TRACE("Windows not extened\n");
    return;
  }
  if (b) {
    b->setVisible(look.shown);
    b->setEnabled(look.shown);
  }
}

void CMagnifier::UpdateResizeButton() {
  const converter::ButtonLook look =
      converter::ConverterButtons(m_bConvertOn != 0, m_dlg.m_bWindowExpanded != 0, m_bResizeOn != 0, m_bLowLightOn != 0);
  ApplyConverterButton(m_dlg.GetThemeButton(IDC_BTN_RESIZE), look.resizePicture, look);
}

void CMagnifier::UpdateLowLightButton() {
  const converter::ButtonLook look =
      converter::ConverterButtons(m_bConvertOn != 0, m_dlg.m_bWindowExpanded != 0, m_bResizeOn != 0, m_bLowLightOn != 0);
  ApplyConverterButton(m_dlg.GetThemeButton(IDC_BTN_LOWRESIZE), look.lowLightPicture, look);
}

void CMagnifier::OnOnOff() {
  m_dlg.HidePopupLists();
  if (m_bConvertOn) {
    Stop();
    m_bResizeOn = 0;
    m_bLowLightOn = 0;
    m_nZoomLevel = converter::kZoomNone;
    m_bConvertOn = 0;
  } else {
    Start(true);
    m_bConvertOn = 1;
  }
  m_bConvertPaused = 0;
  CVelaPlayerDlg2::SetButtonPicture(m_dlg.GetThemeButton(IDC_BTN_ONOFF), converter::OnOffPicture(m_bConvertOn != 0));
  UpdateResizeButton();
  UpdateLowLightButton();
  UpdateCursors();
}

void CMagnifier::OnResize() {
  if (m_dlg.m_nPlayState != kPlaying && m_dlg.m_nPlayState != kPaused) return;
  if (!m_bConvertOn) return;  // hidden and disabled then; a stray call changes nothing
  m_dlg.HidePopupLists();
  m_bResizeOn = m_bResizeOn ? 0 : 1;
  if (m_bResizeOn) m_nZoomLevel = converter::kZoomNone;
  // The next mouse move over the video recentres the magnifier.
  if (QWidget* w = m_dlg.m_pPlayer->GetMovieWnd(0); w && w->isVisible())
    QCursor::setPos(w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2)));
  UpdateResizeButton();
  if (m_nConvertState != ConvertPlay) Start(false);
}

void CMagnifier::OnLowLight() {
  if (m_dlg.m_nPlayState != kPlaying && m_dlg.m_nPlayState != kPaused) return;
  if (!m_bConvertOn) return;
  m_dlg.HidePopupLists();
  m_bLowLightOn = m_bLowLightOn ? 0 : 1;
  if (QWidget* w = m_dlg.m_pPlayer->GetMovieWnd(0); w && w->isVisible())
    QCursor::setPos(w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2)));
  UpdateLowLightButton();
  if (m_nConvertState != ConvertPlay) Start(false);
}

void CMagnifier::OnMouseMove(int ch, int x, int y) {
  // A window whose report flag is behind the state still says -1 or is ignored here.
  if (ch < 0 || ch > 3 || !converter::ReportChannel(m_nConvertState, m_dlg.m_nPlayState)) return;
  m_nCenterX = x;
  m_nCenterY = y;
  m_nConvertCH = ch;
}

void CMagnifier::OnLButtonDown(int ch, int x, int y) {
  m_dlg.HidePopupLists();
  if (ch < 0 || ch > 3 || !converter::PressActs(m_bConvertOn != 0, m_dlg.m_bWindowExpanded != 0, m_dlg.m_nPlayState)) return;
  if (m_bResizeOn) m_nZoomLevel = converter::NextZoomLevel(m_nZoomLevel);
  m_nCenterX = x;
  m_nCenterY = y;
  m_nConvertCH = ch;
  if (m_nConvertState != ConvertPlay) Start(false);
}

void CMagnifier::OnPicture() {
  if (!m_pLowLightView) return;
  if (m_converterLoop.TakePicture(m_pLowLightView->Bits())) m_pLowLightView->update();
}

void CMagnifier::UpdateCursors() {
  const bool report = converter::ReportChannel(m_nConvertState, m_dlg.m_nPlayState);
  const bool hand = converter::HandCursor(m_nConvertState, m_dlg.m_bWindowExpanded != 0);
  for (int ch = 0; ch < 4; ++ch)
    if (MovieWndDlg* w = m_dlg.m_pPlayer->GetMovieWnd(ch)) {
      w->SetReportChannel(report);
      w->SetHandCursor(hand);
    }
}

void CMagnifier::JoinThread() {
  if (m_converterThread.joinable()) m_converterThread.join();
}

void CMagnifier::ClipClosed() {
  m_bConvertPaused = 0;
  Stop();
  m_bResizeOn = 0;
  m_bLowLightOn = 0;
  m_nZoomLevel = 3;
  UpdateResizeButton();
  UpdateLowLightButton();
}

void CMagnifier::ClipSwitching() {
  if (m_nConvertState.load() != ConvertPlay) return;
  m_bConvertPaused = 1;
  Suspend();
}

void CMagnifier::ResumeAfterSwitch() {
  if (!m_bConvertPaused) return;
  m_bConvertPaused = 0;
  Resume();
}

// The window's handlers.
void CVelaPlayerDlg2::AllocConverterBuffers() { m_magnifier.AllocateBuffers(); }
QImage CVelaPlayerDlg2::LowLightImage() const { return m_magnifier.Image(); }
void CVelaPlayerDlg2::StartConverter(bool suspended) { m_magnifier.Start(suspended); }
void CVelaPlayerDlg2::SuspendConverter() { m_magnifier.Suspend(); }
void CVelaPlayerDlg2::ResumeConverter() { m_magnifier.Resume(); }
void CVelaPlayerDlg2::StopConverter() { m_magnifier.Stop(); }
void CVelaPlayerDlg2::UpdateResizeButtonUI() { m_magnifier.UpdateResizeButton(); }
void CVelaPlayerDlg2::UpdateLowLightButtonUI() { m_magnifier.UpdateLowLightButton(); }
void CVelaPlayerDlg2::OnBnClickedBtnOnOff() { m_magnifier.OnOnOff(); }
void CVelaPlayerDlg2::OnBnClickedBtnResize() { m_magnifier.OnResize(); }
void CVelaPlayerDlg2::OnBnClickedBtnLowResize() { m_magnifier.OnLowLight(); }
void CVelaPlayerDlg2::OnVideoMouseMove(int ch, int x, int y) { m_magnifier.OnMouseMove(ch, x, y); }
void CVelaPlayerDlg2::OnVideoLButtonDown(int ch, int x, int y) { m_magnifier.OnLButtonDown(ch, x, y); }
void CVelaPlayerDlg2::OnConverterPicture() { m_magnifier.OnPicture(); }
void CVelaPlayerDlg2::UpdateVideoCursors() { m_magnifier.UpdateCursors(); }
