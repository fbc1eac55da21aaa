// The main window's tests need a QApplication; without a display they run on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  // The map's browser engine is loaded later, as a module; it needs shared contexts from the start.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QFont::insertSubstitutions("MS Gothic", {"IPAGothic", "Noto Sans CJK JP", "DejaVu Sans", "Sans Serif"});
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
