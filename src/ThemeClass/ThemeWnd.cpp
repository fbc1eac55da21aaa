/*
 * Shared base of the themed controls: it creates the tool tip only on the first SetToolTip, stores
 * the theme's "(Pos)" rectangle and places the control by it against the parent's size, and passes
 * mouse events to the tool tip only once one exists.
 */
#include "ThemeClass/ThemeWnd.h"

#include "ThemeClass/ThemeConfig.h"

CThemeWnd::CThemeWnd(QWidget* parent, int id) : QWidget(parent), m_nID(id) {}

CThemeWnd::~CThemeWnd() = default;

void CThemeWnd::SetToolTip(const QString& text) {
  if (!m_pToolTip) m_pToolTip = std::make_unique<CThemeToolTip>(this);
  m_pToolTip->SetToolText(text);
}

QString CThemeWnd::GetToolTipText() const { return m_pToolTip ? m_pToolTip->GetToolText() : QString(); }

void CThemeWnd::LoadPosKey(const std::string& section) {
  RECT rc;
  if (::GetConfigPos(section, Key("(Pos)"), rc)) {
    m_rcPos = rc;
    PlaceByRawPos();
  }
}

void CThemeWnd::PlaceByRawPos() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  // The all -1 rectangle means no position was set, so the geometry stays as it is; a missing
  // parent also leaves it unchanged.
  if (m_rcPos == RECT{-1, -1, -1, -1}) return;
  setGeometry(HoldControlRect(ResolveAnchoredRect(m_rcPos, parent->width(), parent->height())));
}

void CThemeWnd::RelayToolTip(QEvent* event, int delayMs) {
  if (!m_pToolTip) return;
  // A negative delay keeps the tool tip's current delay.
  if (delayMs >= 0) m_pToolTip->SetDelay(delayMs);
  m_pToolTip->RelayEvent(event);
}
