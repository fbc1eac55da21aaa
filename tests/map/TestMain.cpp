// One application (and so one browser process) for every browser-engine test of this executable.
#include <gtest/gtest.h>

#include <QApplication>
#include <unistd.h>

int main(int argc, char** argv) {
  // The engine refuses to run its sandbox as root; scripts/test says the same.
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
