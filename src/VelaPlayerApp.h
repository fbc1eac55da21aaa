// The application object of the viewer.
#pragma once

#include <QPointer>
#include <QStringList>
#include <string>
#include <vector>

class CVelaPlayerDlg2;
class QLocalServer;
class QLocalSocket;

class CVelaPlayerApp {
 public:
  // Hands the paths to a running instance, or runs the main window until it ends.
  int Run(const std::vector<std::string>& paths);  // bytes, as the command line gave them

 private:
  // kNoAnswer: a viewer listens on the name but did not take the paths (busy or stopped).
  enum class HandOver { kNoInstance, kAccepted, kNoAnswer, kTooLarge };
  HandOver HandOverToRunningInstance(const std::vector<std::string>& paths);
  bool ListenAsFirstInstance();
  void ReadHandOver(QLocalSocket* socket);
  static void ShowNotAnsweringBox();

  QLocalServer* m_server = nullptr;
  CVelaPlayerDlg2* m_pDlg = nullptr;
};
