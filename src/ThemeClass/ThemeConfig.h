// Theme folder and the five theme INI files: where they are, how values parse, anchored coordinates,
// and picture loading.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <string>

#include "ThemeClass/ThemeTypes.h"

// Reads info.ini [Theme] Path and, when set, makes it the theme root.
void LoadThemePath();
// Stores the theme root: '/' appended when missing, one leading "./" (or ".") dropped, a relative
// path prefixed with the program folder. Backslashes are taken as folder separators.
void SetThemeRootPath(const std::string& path);
std::string GetThemeRootPath();
// Forgets the theme root (tests).
void ResetThemeRootPath();

// Full path of one of the theme's INI files ("ConfigPos.ini" ...): theme root + name, relative to the
// profile folder when the theme root is empty or relative.
std::string ThemeIniPath(const char* fileName);

BOOL GetConfigPos(const std::string& section, const std::string& key, RECT& rect);
BOOL GetConfigColor(const std::string& section, const std::string& key, COLORREF& color);
BOOL GetConfigImage(const std::string& section, const std::string& key, std::string& name);
BOOL GetConfigText(const std::string& section, const std::string& key, std::string& text);
BOOL GetConfigValue(const std::string& section, const std::string& key, int& value);

// A picture name from ConfigImage.ini -> full path.
std::string ResolveImagePath(const std::string& name);
// Reads the whole file and decodes it (BMP, JPEG, PNG, GIF ...). Refuses files and pictures too large
// to be theme pictures. Logs "file open err: %s\n" when the file cannot be opened.
BOOL gf_LoadPictureFile(const std::string& path, QImage& bitmap);
constexpr qint64 kMaxPictureFileBytes = 64ll * 1024 * 1024;
constexpr int kMaxPictureSide = 8192;
constexpr qint64 kMaxPicturePixels = 40ll * 1000 * 1000;

// Sane bounds for every size and place a theme gives, applied before use.
// The screens' virtual desktop (all screens together); 1920 x 1080 at the origin without a screen.
QRect ThemeDesktopRect();
// A window's rectangle held to the virtual desktop: no larger than it and inside it. A window that
// places itself (it takes the work area when it does not fit) may be up to twice the desktop, so
// that it can still tell. An empty or negative size gives an empty rectangle (the caller keeps its
// own size).
QRect HoldWindowRect(const QRect& r, bool placesItself = false);
// A control's rectangle: no larger than the virtual desktop, its corner at most a desktop away.
QRect HoldControlRect(const QRect& r);
constexpr int kMaxThemeFontPixels = 256;
constexpr int kMaxThemeItemHeight = 512;

// Value parsers (atol / atoi semantics, at most four or three fields, missing fields 0).
RECT ParseConfigRect(const std::string& text);
COLORREF ParseConfigColor(const std::string& text);
int ParseConfigValue(const std::string& text);

// One anchored coordinate against the reference length n.
long ResolveAnchored(long v, long n);
// The rectangle resolved against a client width and height (right/bottom exclusive).
QRect ResolveAnchoredRect(const RECT& raw, int clientWidth, int clientHeight);
// Fixed rectangles are placed once and never re-resolved on resize.
bool IsFixedRect(const RECT& raw);
// Caption area resolved against a client rectangle; invalid results give the whole client.
QRect ResolveCaptionArea(const RECT& area, const QRect& client);

// "\n" escapes (backslash and n) to real line breaks, and the text with them removed.
QString CaptionWithLineBreaks(const QString& text);
QString CaptionWithoutLineBreaks(const QString& text);
