// A main window on the bundled theme with a private profile folder, for the window tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ThemeClass/ThemeConfig.h"
#include "VelaPlayerDlg2.h"
#include "platform/Drives.h"
#include "platform/Profile.h"

namespace fs = std::filesystem;

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ovrano-shell-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config" / "Ovrano Viewer Z7");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ResetThemeRootPath();
    SetProfile("Theme", "Path", OVRANO_BUNDLED_THEME_DIR);
  }
  void TearDown() override {
    EndWatches();
    dlg_.reset();
    QApplication::processEvents();
    ResetThemeRootPath();
    fs::remove_all(dir_);
    drives::SetMountTableForTests("");
  }

  std::string Ini() const { return (dir_ / "config" / "Ovrano Viewer Z7" / "info.ini").string(); }
  void SetProfile(const std::string& section, const std::string& key, const std::string& value) {
    WriteIniString(Ini(), section, key, value);
  }
  std::string Profile(const std::string& section, const std::string& key) const {
    std::string v;
    ReadIniString(Ini(), section, key, v);
    return v;
  }
  // An empty file (camera clips for list tests need only their names).
  std::string Touch(const std::string& rel) const {
    const fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).flush();
    return p.string();
  }

  // No real volume is ever searched or written: an empty mount table (the system's again after the
  // test), and the Pictures folder inside the test folder.
  void KeepVolumesInTheTestFolder() {
    drives::SetMountTableForTests("none /nonexistent-test-volume tmpfs rw 0 0\n");
    fs::create_directories(dir_ / "Pictures");
    std::ofstream(dir_ / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << (dir_ / "Pictures").string() << "\"\n";
  }

  // The Videos folder (where sections and exports are proposed) inside the test folder, never the user's.
  void KeepVideosInTheTestFolder() {
    fs::create_directories(dir_ / "Videos");
    std::ofstream(dir_ / "config" / "user-dirs.dirs", std::ios::app) << "XDG_VIDEOS_DIR=\"" << (dir_ / "Videos").string() << "\"\n";
  }

  // Builds and starts the window (OnInitDialog), then shows it and lets posted messages run.
  CVelaPlayerDlg2& Open(bool show = true) {
    dlg_ = std::make_unique<CVelaPlayerDlg2>();
    dlg_->OnInitDialog();
    if (show) {
      dlg_->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
    }
    QApplication::processEvents();
    return *dlg_;
  }

  // Runs the event loop until `cond` holds or `ms` pass; returns cond().
  static bool WaitFor(const std::function<bool()>& cond, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > ms) return cond();
      QTest::qWait(20);
    }
    return true;
  }

  // Runs `fn` on the next modal dialog that opens (the save dialog), from the event loop. A watch
  // that saw no dialog ends with the test.
  void OnNextModal(const std::function<void(QWidget*)>& fn) {
    auto* timer = new QTimer();
    watches_.emplace_back(timer);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        timer->stop();
        timer->deleteLater();
        fn(w);
      }
    });
    timer->start();
  }
  void EndWatches() {
    for (const QPointer<QTimer>& t : watches_) delete t.data();
    watches_.clear();
  }

  fs::path dir_;
  std::unique_ptr<CVelaPlayerDlg2> dlg_;
  std::vector<QPointer<QTimer>> watches_;
};
