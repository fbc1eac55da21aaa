/*
 * Turns the video widget's mouse input into messages posted to the main window, each carrying a
 * channel and a client point packed by MakePointParam, and switches the cursor between arrow and
 * pointing hand. Nothing is acted on here: the main window decides what each click or move means.
 */
#include "MovieWndDlg.h"

#include <QMouseEvent>

#include "UserMessages.h"
#include "ffplay/KFFMpegPlayer.h"

MovieWndDlg::MovieWndDlg(QWidget* parent) : VideoWidget(parent) {
  setMouseTracking(true);
  setCursor(Qt::ArrowCursor);
}

void MovieWndDlg::SetHandCursor(bool on) {
  // Returns early when the state is unchanged, so setCursor runs only on a real switch.
  if (on == m_bHand) return;
  m_bHand = on;
  setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// A picture exists only when a player is set and it holds a state for this window's channel.
bool MovieWndDlg::ShowsPicture() const { return m_pPlayer && m_pPlayer->GetPlayer(m_nChannel) != nullptr; }

void MovieWndDlg::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // With reporting off the channel slot carries -1, which as an unsigned WPARAM has every bit set.
  const WPARAM ch = m_bReportChannel ? static_cast<WPARAM>(m_nChannel) : static_cast<WPARAM>(-1);
  PostMessage(m_pMainWnd, WM_USER_VIDEO_MOUSEMOVE, ch, MakePointParam(p.x(), p.y()));
}

void MovieWndDlg::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    PostMessage(m_pMainWnd, WM_USER_VIDEO_LBUTTONDOWN, static_cast<WPARAM>(m_nChannel), MakePointParam(p.x(), p.y()));
  } else if (e->button() == Qt::RightButton) {
    // The popup needs screen coordinates, so the global position is sent unpacked: x in wParam, y
    // in lParam.
    const QPoint g = e->globalPosition().toPoint();
    PostMessage(m_pMainWnd, WM_USER_SHOW_POPUP, static_cast<WPARAM>(g.x()), static_cast<LPARAM>(g.y()));
  }
}

void MovieWndDlg::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  PostMessage(m_pMainWnd, WM_USER_VIDEO_LBUTTONUP, static_cast<WPARAM>(m_nChannel), MakePointParam(p.x(), p.y()));
}

// Double clicks are accepted and dropped, so they do not propagate to the parent widget.
void MovieWndDlg::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
