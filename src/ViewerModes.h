// The viewer's window modes. Each runs inside the QApplication that main() made.
#pragma once

#include <QStringList>
#include <string>
#include <vector>

int RunMainWindow(const std::vector<std::string>& paths);  // the viewer itself; paths (bytes) may name a folder
int RunThemeGallery(const QStringList& args);     // --theme-gallery
int RunPlayHost(const std::vector<std::string>& args);     // --play FILE (bytes)
int RunMapDemo(const std::vector<std::string>& args);      // --map-demo FILE (bytes)
