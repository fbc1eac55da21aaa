// Helpers for the playback and file-list window tests: the sample card, answering themed boxes,
// pressing themed buttons and capturing trace lines.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <mutex>
#include <string>
#include <vector>

#include "MsgBoxDlg.h"
#include "MsgBoxDlg3.h"
#include "ThemeClass/ThemeButton.h"
#include "platform/Trace.h"

inline std::string TestCard() { return OVRANO_TEST_CARD_DIR; }

// A click on a themed button as the mouse gives it. The click is posted to the owner; with
// `deliver` the posted command runs before this returns.
inline void Press(CThemeButton* b, bool deliver = true) {
  ASSERT_NE(b, nullptr);
  b->OnMouseHover();
  b->OnLButtonDown(QPoint(2, 2));
  b->OnLButtonUp(QPoint(2, 2));
  if (deliver) QApplication::processEvents();
}

// Answers every themed box that comes up while it lives: Yes or No for questions, OK otherwise.
// Remembers the sections it answered.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(bool yes) : m_yes(yes) {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (auto* ask = qobject_cast<CMsgBoxDlg3*>(w)) {
        sections.push_back(ask->GetSection().toStdString());
        Press(m_yes ? ask->m_pBtnYes : ask->m_pBtnNo, false);
      } else if (auto* box = qobject_cast<CMsgBoxDlg*>(w)) {
        sections.push_back(box->GetSection().toStdString());
        Press(box->m_pBtnOk, false);
      }
    });
    m_timer.start();
  }
  void SetYes(bool yes) { m_yes = yes; }
  std::vector<std::string> sections;

 private:
  bool m_yes;
  QTimer m_timer;
};

// Collects trace lines while it lives.
class TraceCapture {
 public:
  TraceCapture() {
    ::setenv("OVRANO_TRACE", "1", 1);
    ovrano::TraceReloadSwitch();
    Buffer().clear();
    ovrano::SetTraceSink([](const char* text, size_t n) {
      std::lock_guard<std::mutex> lock(Mutex());
      Buffer().append(text, n);
    });
  }
  ~TraceCapture() {
    ovrano::SetTraceSink(nullptr);
    ::unsetenv("OVRANO_TRACE");
    ovrano::TraceReloadSwitch();
  }
  bool Contains(const std::string& s) const {
    std::lock_guard<std::mutex> lock(Mutex());
    return Buffer().find(s) != std::string::npos;
  }
  std::string Text() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return Buffer();
  }
  int Count(const std::string& s) const {
    std::lock_guard<std::mutex> lock(Mutex());
    int n = 0;
    for (size_t p = Buffer().find(s); p != std::string::npos; p = Buffer().find(s, p + 1)) ++n;
    return n;
  }

 private:
  static std::string& Buffer() {
    static std::string t;
    return t;
  }
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
};
