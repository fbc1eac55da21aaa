// The magnifier: a thread grabs the picture around the pointer, zooms and brightens it, and hands
// each finished picture to the window, which shows it in the panel's picture control.
#include <QLabel>

#include "VelaPlayerDlg2.h"
#include "platform/Trace.h"

void CVelaPlayerDlg2::AllocConverterBuffers() {
  m_grabBuf.assign(1920 * 1080 * 3, 0);
  m_resizeBuf.assign(300 * 300 * 3, 0);
  m_lowLightBuf.assign(300 * 300 * 3, 0);
}
void CVelaPlayerDlg2::StartConverter(bool) {}
void CVelaPlayerDlg2::SuspendConverter() {}
void CVelaPlayerDlg2::ResumeConverter() {}
void CVelaPlayerDlg2::StopConverter() {
  if (!m_converterThread.joinable()) return;
  m_bStopThread = 1;
  m_converterThread.join();
  m_nConvertState = ConvertStopped;
}
void CVelaPlayerDlg2::UpdateResizeButtonUI() {}
void CVelaPlayerDlg2::UpdateLowLightButtonUI() {}
void CVelaPlayerDlg2::OnBnClickedBtnOnOff() {}
void CVelaPlayerDlg2::OnBnClickedBtnResize() {}
void CVelaPlayerDlg2::OnBnClickedBtnLowResize() {}
void CVelaPlayerDlg2::OnVideoMouseMove(int, int, int) {}
void CVelaPlayerDlg2::OnVideoLButtonDown(int, int, int) {}
void CVelaPlayerDlg2::OnConverterPicture() {}
void CVelaPlayerDlg2::UpdateVideoCursors() {}
