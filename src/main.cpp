// Ovrano Viewer Z7: application start.
#include <QApplication>
#include <QFont>
#include <QStringList>
#include <cstdio>

#include "UserMessages.h"
#include "ViewerModes.h"
#include "platform/Profile.h"

int main(int argc, char** argv) {
  QApplication::setOrganizationName("VelaDigital");
  QApplication::setApplicationName(kProductName);
  // Desktops match the windows to ovrano-viewer.desktop (its icon, its launcher) by this name.
  QApplication::setDesktopFileName("ovrano-viewer");
  QApplication app(argc, argv);
  // Themes name "MS Gothic"; these stand in for it here.
  QFont::insertSubstitutions("MS Gothic", {"IPAGothic", "Noto Sans CJK JP", "DejaVu Sans", "Sans Serif"});
  EnsureProfileFolder();

  QStringList args = app.arguments();
  args.removeFirst();
  const QString mode = args.value(0);
#ifdef OVRANO_HAVE_GALLERY
  if (mode == "--theme-gallery") return RunThemeGallery(args.mid(1));
#endif
#ifdef OVRANO_HAVE_PLAYHOST
  if (mode == "--play") return RunPlayHost(args.mid(1));
#endif
#ifdef OVRANO_HAVE_MAPDEMO
  if (mode == "--map-demo") return RunMapDemo(args.mid(1));
#endif
#ifdef OVRANO_HAVE_MAINWINDOW
  if (!mode.startsWith("--")) return RunMainWindow(args);
#endif
  std::fprintf(stderr, "ovrano-viewer: '%s' is not available in this build\n", qPrintable(mode.isEmpty() ? "(main window)" : mode));
  return 2;
}
