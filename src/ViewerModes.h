// The viewer's window modes. Each runs inside the QApplication that main() made.
#pragma once

#include <QStringList>

int RunMainWindow(const QStringList& args);       // the viewer itself; args may name a folder
int RunThemeGallery(const QStringList& args);     // --theme-gallery
int RunPlayHost(const QStringList& args);         // --play FILE
int RunMapDemo(const QStringList& args);          // --map-demo FILE
