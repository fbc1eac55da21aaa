// Playback control: opening a clip with all its channels, the transport, the seek bar and the
// position read-out, speed, volume and mute, the keyboard, the popup list and the timers.
#include <QKeyEvent>

#include "ListCtrlOp.h"
#include "ThemeClass/ThemeListBox.h"
#include "VelaPlayerDlg2.h"
#include "platform/Trace.h"

bool CVelaPlayerDlg2::MoviePlay(int) { return false; }
void CVelaPlayerDlg2::OnBnClickedBtnMoviePlay() {}
void CVelaPlayerDlg2::MoviePause() {}
void CVelaPlayerDlg2::MovieStop(bool) {
  m_nVideoCh = 0;
  KillTimer(kTimerPosition);
  DestroyEventMarkers();
  m_nPlayState = 2;
  for (int ch = 0; ch < 4; ++ch) m_pPlayer->ShowWindow(ch, 0);
  m_pPlayer->CloseAll();
  SetChannelBackground(0);
}
void CVelaPlayerDlg2::OnBnClickedBtnMovieNext() {}
void CVelaPlayerDlg2::OnBnClickedBtnMoviePrev() {}
void CVelaPlayerDlg2::SetRate(int) {}
void CVelaPlayerDlg2::ApplyVolume() {}
void CVelaPlayerDlg2::OnBnClickedBtnMute() {}
void CVelaPlayerDlg2::OnVolumeSliderMoved(int) {}
void CVelaPlayerDlg2::OnRateSliderMoved(int) {}
void CVelaPlayerDlg2::OnBnClickedBtnRate() {}
void CVelaPlayerDlg2::OnSeekPressed() {}
void CVelaPlayerDlg2::OnSeekReleasedMouse() {}
void CVelaPlayerDlg2::OnSeekReleased(int) {}
void CVelaPlayerDlg2::UpdatePosition() {}
void CVelaPlayerDlg2::ShowNotice(const QString&) {}
void CVelaPlayerDlg2::ShowFileNameNotice() {}
void CVelaPlayerDlg2::PopupListbox(int, int) {}
void CVelaPlayerDlg2::OnPopupSelected(int) {}
void CVelaPlayerDlg2::OnListDblClk(int) {}
void CVelaPlayerDlg2::OnPlayNext() {}
void CVelaPlayerDlg2::OnUserFileClose() {}
void CVelaPlayerDlg2::OnResetRenderer() { m_pPlayer->ResetRenderers(); }
void CVelaPlayerDlg2::EnableBusySet(bool) {}
bool CVelaPlayerDlg2::PreTranslateKeyPress(QKeyEvent* e) {
  // Enter and Esc never close the window.
  return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape;
}
bool CVelaPlayerDlg2::PreTranslateKeyRelease(QKeyEvent*) { return false; }
void CVelaPlayerDlg2::OnWheelOverVideo(int) {}
void CVelaPlayerDlg2::OnPositionTimer() {}
void CVelaPlayerDlg2::OnNoticeTimer() {}
