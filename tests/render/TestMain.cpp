// GoogleTest inside a QApplication: the renderer and the channel windows need a GUI thread and an
// X server (scripts/test runs everything under xvfb-run).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  // The players open the sound device; tests never need a real one.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests at build time happens without a display and needs no application.
  std::unique_ptr<QApplication> app;
  if (!listing) app = std::make_unique<QApplication>(argc, argv);
  return RUN_ALL_TESTS();
}
