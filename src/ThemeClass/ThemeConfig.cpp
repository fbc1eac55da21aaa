/*
 * Reads theme settings from the ini files under one theme root and turns their text into
 * rectangles, colours, numbers, paths and pictures. The root is a single string shared behind a
 * mutex. Every reader goes through ThemeIniPath, so while no root is set the files are looked up
 * in the ini folder itself. Window and control rectangles are held to the union of the screens,
 * and anchored theme coordinates are resolved against a parent size. Pictures are loaded with size
 * checks before decoding.
 */
#include "ThemeClass/ThemeConfig.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/Profile.h"
#include "platform/Trace.h"

namespace {

std::mutex g_rootMutex;
std::string g_themeRoot;  // empty until set; ends in '/' once set

bool IsSep(char c) { return c == '/' || c == '\\'; }

std::string Slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Only a leading '/' counts as absolute, so a path should pass through Slashes first.
bool IsAbsolute(const std::string& p) { return !p.empty() && p[0] == '/'; }

// out is cleared first, so a missing key leaves it empty; a key counts as found when ReadIniString
// returns nonzero.
BOOL ReadKey(const char* file, const std::string& section, const std::string& key, std::string& out) {
  out.clear();
  return ReadIniString(ThemeIniPath(file), section, key, out) != 0 ? TRUE : FALSE;
}

}  // namespace

// With a program folder of /opt/app/: "./themes\\Blue" becomes /opt/app/themes/Blue/, "." or ""
// becomes /opt/app/, and "../x" becomes /opt/app/../x/.
void SetThemeRootPath(const std::string& pathIn) {
  std::string path = Slashes(pathIn);
  // A leading "./" or "." means the program folder ("../" keeps its meaning).
  if (path.rfind("./", 0) == 0)
    path.erase(0, 2);
  else if (path.size() >= 1 && path[0] == '.' && (path.size() == 1 || path[1] != '.'))
    path.erase(0, 1);
  if (!path.empty() && !IsSep(path.back())) path += '/';
  if (!IsAbsolute(path)) {
    std::string program = GetProgramFolder();
    if (!program.empty() && program.back() != '/') program += '/';
    path = program + path;
  }
  // Only the final store is locked; the path is built outside the lock.
  std::lock_guard<std::mutex> lock(g_rootMutex);
  g_themeRoot = path;
}

std::string GetThemeRootPath() {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  // Returned by value, so the caller's copy stays valid if another thread resets the root.
  return g_themeRoot;
}

void ResetThemeRootPath() {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  g_themeRoot.clear();
}

void LoadThemePath() {
  std::string path;
  // Only a non-empty Path in info.ini changes the root; otherwise the current root stays.
  if (ReadIniString(GetIniFolder() + "info.ini", "Theme", "Path", path) > 0) SetThemeRootPath(path);
}

std::string ThemeIniPath(const char* fileName) {
  std::string path = GetThemeRootPath() + fileName;
  // With no root set, the result is the ini folder plus the file name.
  if (!IsAbsolute(path)) path = GetIniFolder() + path;
  return path;
}

BOOL GetConfigPos(const std::string& section, const std::string& key, RECT& rect) {
  std::string text;
  if (!ReadKey("ConfigPos.ini", section, key, text)) return FALSE;
  // ParseConfigRect fills any missing fields with 0.
  rect = ParseConfigRect(text);
  return TRUE;
}

BOOL GetConfigColor(const std::string& section, const std::string& key, COLORREF& color) {
  std::string text;
  if (!ReadKey("ConfigColor.ini", section, key, text)) return FALSE;
  color = ParseConfigColor(text);
  return TRUE;
}

BOOL GetConfigImage(const std::string& section, const std::string& key, std::string& name) {
  return ReadKey("ConfigImage.ini", section, key, name);
}

BOOL GetConfigText(const std::string& section, const std::string& key, std::string& text) {
  return ReadKey("ConfigText.ini", section, key, text);
}

BOOL GetConfigValue(const std::string& section, const std::string& key, int& value) {
  std::string text;
  if (!ReadKey("ConfigValue.ini", section, key, text)) return FALSE;
  value = ParseConfigValue(text);
  return TRUE;
}

std::string ResolveImagePath(const std::string& nameIn) {
  std::string name = Slashes(nameIn);
  // Absolute names pass through untouched. Relative names are joined to the root, or to the
  // program folder plus the root while the root is empty or relative.
  if (IsAbsolute(name)) return name;
  std::string root = GetThemeRootPath();
  if (IsAbsolute(root)) return root + name;
  return GetProgramFolder() + root + name;
}

BOOL gf_LoadPictureFile(const std::string& path, QImage& bitmap) {
  QFile file(QString::fromStdString(path));
  if (path.empty() || !file.open(QIODevice::ReadOnly)) {
    TRACE_ERR("file open err: %s\n", path.c_str());
    return FALSE;
  }
  // Empty files and files above kMaxPictureFileBytes are refused before any reading.
  if (file.size() <= 0 || file.size() > kMaxPictureFileBytes) {
    TRACE_ERR("file open err: %s\n", path.c_str());
    return FALSE;
  }
  QByteArray data = file.readAll();
  file.close();
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // A header that names no size is still held by the reader's own allocation limit.
  reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
  const QSize size = reader.size();
  // size() reads only the header; an invalid size skips this check and leaves the decode to the
  // allocation limit.
  if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
                         qint64(size.width()) * size.height() > kMaxPicturePixels)) {
    TRACE_ERR("picture too large %dx%d: %s\n", size.width(), size.height(), path.c_str());
    return FALSE;
  }
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    TRACE_ERR("cannot decode picture: %s\n", path.c_str());
    return FALSE;
  }
  // Pictures come out as ARGB32 when they carry alpha and as RGB32 otherwise; `bitmap` is written
  // only on success.
  bitmap = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                   : image.convertToFormat(QImage::Format_RGB32);
  return TRUE;
}

QRect ThemeDesktopRect() {
  QRect desk;
  // Without a GUI application, or with no screens, a 1920 x 1080 rectangle at 0,0 is used.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    for (const QScreen* sc : QGuiApplication::screens()) desk |= sc->geometry();
  if (desk.isEmpty()) desk = QRect(0, 0, 1920, 1080);
  return desk;
}

QRect HoldWindowRect(const QRect& r, bool placesItself) {
  // An empty or inverted size returns a null rect.
  if (r.width() <= 0 || r.height() <= 0) return QRect();
  const QRect desk = ThemeDesktopRect();
  // A window that places itself may be up to twice the desktop size.
  const int maxW = placesItself ? 2 * desk.width() : desk.width();
  const int maxH = placesItself ? 2 * desk.height() : desk.height();
  const int w = std::min(r.width(), maxW);
  const int h = std::min(r.height(), maxH);
  // On a 1920 x 1080 desktop, 1800,100 400 x 300 keeps its size and moves to 1520,100; a 2500-wide
  // window that does not place itself is cut to 1920 and pinned at the left edge.
  const int x = std::clamp(r.x(), desk.left(), desk.left() + std::max(0, desk.width() - w));
  const int y = std::clamp(r.y(), desk.top(), desk.top() + std::max(0, desk.height() - h));
  if (w != r.width() || h != r.height() || x != r.x() || y != r.y())
    TRACE("window %d,%d %dx%d held to %d,%d %dx%d\n", r.x(), r.y(), r.width(), r.height(), x, y, w, h);
  return QRect(x, y, w, h);
}

QRect HoldControlRect(const QRect& r) {
  const QRect desk = ThemeDesktopRect();
  // Sizes are held to 0 up to the desktop size; positions may lie up to one desktop width or
  // height outside, in either direction.
  const int w = std::clamp(r.width(), 0, desk.width());
  const int h = std::clamp(r.height(), 0, desk.height());
  const int x = std::clamp(r.x(), -desk.width(), desk.width());
  const int y = std::clamp(r.y(), -desk.height(), desk.height());
  return QRect(x, y, w, h);
}

namespace {
// Splits at each ','; fills at most `count` fields, the rest stay 0.
template <typename T, typename Conv>
void SplitFields(const std::string& text, T* out, int count, Conv conv) {
  // "10,20" with count 4 gives 10, 20, 0, 0; fields after the count-th are ignored.
  for (int i = 0; i < count; ++i) out[i] = 0;
  size_t start = 0;
  for (int i = 0; i < count; ++i) {
    size_t comma = text.find(',', start);
    std::string field = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    out[i] = conv(field);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

long AtolClamped(const std::string& s) {
  // atol with overflow held at the long range (atol itself is undefined there).
  errno = 0;
  char* end = nullptr;
  // strtoll stops at the first non-digit, so "12px" gives 12 and "" gives 0; the result is held to
  // plus or minus 10^12.
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (v > 1000000000000ll) v = 1000000000000ll;
  if (v < -1000000000000ll) v = -1000000000000ll;
  return static_cast<long>(v);
}

int AtoiClamped(const std::string& s) {
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  // Held to the 32-bit int range.
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<int>(v);
}
}  // namespace

RECT ParseConfigRect(const std::string& text) {
  long v[4];
  SplitFields(text, v, 4, AtolClamped);
  return RECT{v[0], v[1], v[2], v[3]};
}

COLORREF ParseConfigColor(const std::string& text) {
  int v[3];
  SplitFields(text, v, 3, AtoiClamped);
  return RGB(v[0], v[1], v[2]);
}

int ParseConfigValue(const std::string& text) { return AtoiClamped(text); }

// Below 10000 in size, v is a plain coordinate, and a negative one counts back from n (v -20 with
// n 800 gives 780). From 10000 up, v / 10000 is a per-mille share of n and the remainder is a
// pixel offset, added for positive v and subtracted for negative. So 500030 with n 800 gives 40 +
// 30 = 70, and -500030 gives 40 - 30 = 10.
long ResolveAnchored(long v, long n) {
  const long long av = v < 0 ? -static_cast<long long>(v) : v;
  long long result;
  if (av < 10000) {
    result = v >= 0 ? v : n + v;
  } else {
    const long long p = av / 10000;
    const long long o = av % 10000;
    const long long share = static_cast<long long>(std::trunc(static_cast<double>(n) / 1000.0 * static_cast<double>(p)));
    result = v > 0 ? share + o : share - o;
  }
  // Keep absurd theme numbers inside what a window can take.
  constexpr long long kLimit = 1 << 24;
  if (result > kLimit) result = kLimit;
  if (result < -kLimit) result = -kLimit;
  return static_cast<long>(result);
}

QRect ResolveAnchoredRect(const RECT& raw, int w, int h) {
  const long l = ResolveAnchored(raw.left, w);
  const long t = ResolveAnchored(raw.top, h);
  const long r = ResolveAnchored(raw.right, w);
  const long b = ResolveAnchored(raw.bottom, h);
  // A right or bottom that lies before the left or top gives a width or height of 0.
  return QRect(int(l), int(t), int(std::max(0L, r - l)), int(std::max(0L, b - t)));
}

bool IsFixedRect(const RECT& raw) {
  // A rect counts as fixed when all four values are plain coordinates 0..9999, or when all four
  // are -1.
  auto in = [](long v) { return v >= 0 && v <= 9999; };
  if (in(raw.left) && in(raw.top) && in(raw.right) && in(raw.bottom)) return true;
  return raw.left == -1 && raw.top == -1 && raw.right == -1 && raw.bottom == -1;
}

// Left and top are offsets from the client origin. Right and bottom values at or below 0 count
// back from the client's right and bottom edges; positive ones are taken as they are. Client 0,0
// 100 x 30 with area 4,2,-4,0 gives 4,2 92 x 28. A left below 0 or a top below -1 falls back to
// the whole client.
QRect ResolveCaptionArea(const RECT& area, const QRect& client) {
  const long cl = client.left(), ct = client.top();
  const long cr = client.left() + client.width(), cb = client.top() + client.height();
  long l = cl + area.left;
  long t = ct + area.top;
  long r = area.right <= 0 ? cr + area.right : area.right;
  long b = area.bottom <= 0 ? cb + area.bottom : area.bottom;
  if (l < 0 || t < -1) return client;
  const long kLimit = 1 << 24;
  l = std::min(l, kLimit);
  t = std::min(t, kLimit);
  r = std::clamp(r, -kLimit, kLimit);
  b = std::clamp(b, -kLimit, kLimit);
  return QRect(int(l), int(t), int(std::max(0L, r - l)), int(std::max(0L, b - t)));
}

QString CaptionWithLineBreaks(const QString& text) {
  QString out = text;
  // Turns each two-character backslash-n into a real line break.
  out.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  return out;
}

QString CaptionWithoutLineBreaks(const QString& text) {
  QString out = CaptionWithLineBreaks(text);
  // Line breaks from either source, and carriage returns, are removed, so the caption runs on one
  // line.
  out.remove(QLatin1Char('\n'));
  out.remove(QLatin1Char('\r'));
  return out;
}
