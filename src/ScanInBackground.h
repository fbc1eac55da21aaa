// A card scan on a worker thread while the window keeps painting: a big card (100 000 clips, a
// slow card reader) takes longer than a picture's time. Until the scan ends the calling thread
// handles everything but user input and socket messages, so nothing can start another scan or
// touch the list meanwhile; the caller still gets the whole result before it goes on.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <future>
#include <string>

#include "FolderScan.h"

inline CardScan ScanCardKeepingWindowAlive(const std::string& folder) {
  std::future<CardScan> scan = std::async(std::launch::async, [folder] { return ScanCard(folder); });
  // A small card is done before the window could notice.
  if (scan.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (scan.wait_for(std::chrono::seconds(0)) == std::future_status::ready) loop.quit();
    });
    poll.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
  }
  return scan.get();
}
