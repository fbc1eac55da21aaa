// Ovrano Viewer Z7: application start.
#include <malloc.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "UserMessages.h"
#include "ViewerModes.h"
#include "ThemeClass/ProgramTexts.h"
#include "ViewerUsage.h"
#include "platform/Profile.h"
#include "rules/ViewerCommandLine.h"

namespace {

bool PathExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// Without a display the toolkit would abort; say so in one line instead.
bool HaveDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// Under a Wayland session with XWayland at hand, and no platform chosen by the user, the X11 one:
// there the viewer places its own windows (the map beside the video, snapping, the drawn title
// bar's drag), which a Wayland client may not do.
bool PreferXWayland() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return false;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return x && *x && wayland && *wayland;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> raw(argv + (argc > 0 ? 1 : 0), argv + argc);
  const shell::ViewerCommandLine cl = shell::ParseViewerCommandLine(raw, &PathExists);
  switch (cl.kind) {
    case shell::ViewerCommandLine::kHelp: std::fputs(kViewerUsage, stdout); return 0;
    case shell::ViewerCommandLine::kVersion: std::printf("%s\n", kViewerVersion); return 0;
    case shell::ViewerCommandLine::kError: std::fprintf(stderr, "ovrano-viewer: %s\n", cl.error.c_str()); return 2;
    default: break;
  }
  if (!HaveDisplay()) {
    std::fprintf(stderr, "ovrano-viewer: no display to show the window on (DISPLAY is not set)\n");
    return 2;
  }

#ifdef __GLIBC__
  // Decoder, audio and browser threads come and go with every clip. With glibc's default of eight
  // arenas per core each keeps its own freed pages, and resident memory climbs for as long as the
  // window is used; two arenas keep it flat (MALLOC_ARENA_MAX, when set, still decides).
  if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 2);
#endif
  QApplication::setOrganizationName("VelaDigital");
  QApplication::setApplicationName(kProductName);
  // Desktops match the windows to ovrano-viewer.desktop (its icon, its launcher) by this name.
  QApplication::setDesktopFileName("ovrano-viewer");
  // The map's browser engine is loaded later, as a module; it needs shared contexts from the start.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  const bool xwayland = PreferXWayland();
  if (xwayland) qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  // Programs the viewer starts (a browser, a file manager) choose their own platform.
  if (xwayland) qunsetenv("QT_QPA_PLATFORM");
  // Themes name "MS Gothic"; these stand in for it here.
  QFont::insertSubstitutions("MS Gothic", {"IPAGothic", "Noto Sans CJK JP", "DejaVu Sans", "Sans Serif"});
  // The user's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); English where none is carried.
  InstallTranslations(QLocale::system());
  EnsureProfileFolder();

  QStringList args = app.arguments();
  args.removeFirst();
  const QString mode = args.value(0);
#ifdef OVRANO_HAVE_GALLERY
  if (mode == "--theme-gallery") return RunThemeGallery(args.mid(1));
#endif
#ifdef OVRANO_HAVE_PLAYHOST
  if (mode == "--play") return RunPlayHost(std::vector<std::string>(raw.begin() + 1, raw.end()));
#endif
#ifdef OVRANO_HAVE_MAPDEMO
  if (mode == "--map-demo") return RunMapDemo(std::vector<std::string>(raw.begin() + 1, raw.end()));
#endif
#ifdef OVRANO_HAVE_MAINWINDOW
  if (cl.kind == shell::ViewerCommandLine::kRun) {
    // Paths exactly as the command line gave them (bytes, not re-decoded text).
    return RunMainWindow(cl.paths);
  }
#endif
  std::fprintf(stderr, "ovrano-viewer: '%s' is not available in this build\n", qPrintable(mode.isEmpty() ? "(main window)" : mode));
  return 2;
}
