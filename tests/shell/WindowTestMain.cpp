// The main window's tests need a QApplication; without a display they run on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication app(argc, argv);
  QFont::insertSubstitutions("MS Gothic", {"IPAGothic", "Noto Sans CJK JP", "DejaVu Sans", "Sans Serif"});
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
