// Common base of the themed controls: identifier, theme name, raw anchored position, tool tip.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "ThemeClass/ThemeToolTip.h"
#include "ThemeClass/ThemeTypes.h"

class CThemeWnd : public QWidget {
  Q_OBJECT
 public:
  CThemeWnd(QWidget* parent, int id);
  ~CThemeWnd() override;

  int GetDlgCtrlID() const { return m_nID; }
  void SetDlgCtrlID(int id) { m_nID = id; }
  const QString& GetThemeName() const { return m_strName; }
  void SetThemeName(const QString& name) { m_strName = name; }

  // Raw "(Pos)" rectangle; -1,-1,-1,-1 until the theme sets one.
  const RECT& GetRawPos() const { return m_rcPos; }
  void SetRawPos(const RECT& rc) { m_rcPos = rc; }

  // Reads this kind's keys from the theme section (in the theme files' order) and applies them.
  virtual void LoadThemeKeys(const std::string& section) = 0;

  void SetToolTip(const QString& text);
  QString GetToolTipText() const;
  CThemeToolTip* GetToolTipCtrl() const { return m_pToolTip.get(); }

 protected:
  // Places the control by a raw rectangle against the parent's client size.
  void PlaceByRawPos();
  // The "(Pos)" key of every kind: when the section has it, the control takes and places by it.
  void LoadPosKey(const std::string& section);
  void RelayToolTip(QEvent* event, int delayMs = -1);
  std::string Key(const char* property) const { return m_strName.toStdString() + property; }

  int m_nID;
  QString m_strName;
  RECT m_rcPos{-1, -1, -1, -1};
  std::unique_ptr<CThemeToolTip> m_pToolTip;
};
