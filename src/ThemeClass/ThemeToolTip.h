// Tool tip of a themed window or control: one tool covering the owner's whole client area.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class QEvent;

class CThemeToolTip : public QObject {
  Q_OBJECT
 public:
  explicit CThemeToolTip(QWidget* owner);
  ~CThemeToolTip() override;

  // A new text replaces the tool.
  void SetToolText(const QString& text);
  QString GetToolText() const { return m_text; }
  void SetDelay(int ms) { m_delayMs = ms; }
  int GetDelay() const { return m_delayMs; }
  // Registers the tool again (after the owner was resized); the text stays.
  void UpdateTool();
  // Mouse events of the owner; shows the tip after the delay while the mouse rests over the owner.
  void RelayEvent(QEvent* event);
  void Hide();
  bool IsShown() const { return m_shown; }

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  QPointer<QWidget> m_owner;
  QString m_text;
  int m_delayMs = 500;
  int m_timerId = 0;
  QPoint m_lastGlobal;
  bool m_shown = false;
};
