// The main window's card concern: the watch for cards put in while running and the bar that offers
// to open one (VelaPlayerDlg2Card.cpp).
#pragma once

#include <QFrame>
#include <memory>
#include <string>

#include "platform/CardWatch.h"

class CVelaPlayerDlg2;

class CNewCardBar {
 public:
  explicit CNewCardBar(CVelaPlayerDlg2& dlg) : m_dlg(dlg) {}
  CNewCardBar(const CNewCardBar&) = delete;
  CNewCardBar& operator=(const CNewCardBar&) = delete;

  void StartWatch();
  void StopWatch();
  void OnInserted(const std::string& volume);
  void Place();  // across the top of the video area

 private:
  void Create();

  CVelaPlayerDlg2& m_dlg;
  std::unique_ptr<drives::CardWatch> m_pWatch;
  QFrame* m_pBar = nullptr;  // a child of the window
  std::string m_strCard;     // the last card put in
};
