/*
 * Shows the owner's text through QToolTip once the mouse rests: each relayed move restarts one
 * timer, and when it fires the tip appears at the last global position if the text is not empty
 * and the owner is visible and under the mouse. Later moves and new text move or refresh the shown
 * tip, while a press, a release or leaving the owner hides it and stops the timer.
 */
#include "ThemeClass/ThemeToolTip.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QToolTip>

CThemeToolTip::CThemeToolTip(QWidget* owner) : QObject(owner), m_owner(owner) {}

CThemeToolTip::~CThemeToolTip() { Hide(); }

void CThemeToolTip::SetToolText(const QString& text) {
  m_text = text;
  if (m_shown && m_owner) QToolTip::showText(m_lastGlobal, m_text, m_owner);
}

void CThemeToolTip::UpdateTool() {}

void CThemeToolTip::Hide() {
  if (m_timerId) killTimer(m_timerId);
  m_timerId = 0;
  if (m_shown) QToolTip::hideText();
  m_shown = false;
}

void CThemeToolTip::RelayEvent(QEvent* event) {
  if (!event || !m_owner) return;
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      m_lastGlobal = me->globalPosition().toPoint();
      if (m_shown) {
        QToolTip::showText(m_lastGlobal, m_text, m_owner);
      } else {
        if (m_timerId) killTimer(m_timerId);
        m_timerId = startTimer(m_delayMs);
      }
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Leave:
      Hide();
      break;
    default:
      break;
  }
}

void CThemeToolTip::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_timerId) return;
  killTimer(m_timerId);
  m_timerId = 0;
  // The timer is stopped first, so it fires once per rest.
  if (!m_owner || m_text.isEmpty() || !m_owner->isVisible() || !m_owner->underMouse()) return;
  QToolTip::showText(m_lastGlobal, m_text, m_owner);
  m_shown = true;
}
