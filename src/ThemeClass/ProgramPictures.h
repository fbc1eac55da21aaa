// The program's own pictures (not theme content): list pictures, header pieces, event markers,
// the file list's background and current-row picture, the icon. Drawn in code, by resource number.
#pragma once

#include <QIcon>
#include <QImage>

QImage LoadProgramBitmap(int resourceId);  // null for an unknown number
QIcon ProgramIcon();                       // resource 125
