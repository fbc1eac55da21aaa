// Shared fixtures: a private profile folder and theme folder per test, and a window that records
// the messages its controls send.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ThemeClass/ThemeConfig.h"
#include "ThemeClass/ThemeTypes.h"

namespace fs = std::filesystem;

class ThemeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ovrano-theme-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config" / "Ovrano Viewer Z7");
    fs::create_directories(dir_ / "theme");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ResetThemeRootPath();
    SetThemeRootPath(Theme());
  }
  void TearDown() override {
    ResetThemeRootPath();
    fs::remove_all(dir_);
  }
  std::string Theme() const { return (dir_ / "theme").string() + "/"; }
  std::string Write(const std::string& rel, const std::string& text) const {
    const fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // Writes one of the five theme files.
  void Ini(const char* file, const std::string& text) const { Write(std::string("theme/") + file, text); }
  // Saves a picture into the theme folder; returns its full path.
  std::string Picture(const std::string& name, const QImage& img) const {
    const std::string path = Theme() + name;
    img.save(QString::fromStdString(path), name.size() > 4 && name.substr(name.size() - 4) == ".png" ? "PNG" : "BMP");
    return path;
  }
  fs::path dir_;
};

// A plain parent window that keeps every WindowMessage it receives.
class MessageSink : public QWidget {
 public:
  struct Msg {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    int code = 0;    // WM_NOTIFY code
    int value = 0;   // WM_NOTIFY first value
    int value2 = 0;  // WM_NOTIFY second value
  };
  std::vector<Msg> got;

  std::vector<Msg> Of(UINT msg) const {
    std::vector<Msg> out;
    for (const Msg& m : got)
      if (m.msg == msg) out.push_back(m);
    return out;
  }
  void Flush() { QCoreApplication::sendPostedEvents(); }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == WindowMessage::EventType()) {
      auto* m = static_cast<WindowMessage*>(e);
      Msg r{m->msg, m->wParam, m->lParam};
      if (m->msg == WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const NMTHEMESLIDER*>(m->lParam);
        r.code = nm->hdr.code;
        r.value = nm->value;
        r.value2 = nm->value2;
      }
      got.push_back(r);
      return true;
    }
    return QWidget::event(e);
  }
};

inline QImage Solid(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}
