/*
 * Shows a still picture or an animated GIF, with an optional caption, in a themed widget
 * configured from a theme section. Load checks the file, and LoadFromData decodes it into a single
 * image or into decoded GIF frames. These are then composited into m_surface, which is guarded by
 * m_surfaceMutex. With more than one frame, a worker thread runs ThreadMain: it draws each frame,
 * posts a queued update, waits out the delay and applies the frame's disposal, while paint and
 * GetSurface read the surface under the same mutex. Stop must join that thread before the frames
 * are cleared, which is why UnLoad, and therefore the destructor, calls it first.
 */
#include "ThemeClass/ThemePicture.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <chrono>

#include "ThemeClass/GifFrames.h"
#include "ThemeClass/ThemeConfig.h"
#include "ThemeClass/ThemePaint.h"
#include "platform/Trace.h"

namespace {
constexpr size_t kMaxGifFrames = 1000;
// This is a budget shared by the decoded GIF frames. LoadFromData skips any frame larger than what
// remains.
constexpr qint64 kMaxFramePixelsTotal = 16ll * 1000 * 1000;  // all decoded frames together (64 MB)
constexpr int kMaxSurfaceSide = 8192;
constexpr qint64 kMaxSurfacePixels = 16ll * 1000 * 1000;

QImage DecodeBytes(const QByteArray& data, const char* format = nullptr) {
  // QBuffer needs a non-const byte array, so it reads from a local copy.
  QByteArray copy = data;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  // QImageReader takes its limit in megabytes: the picture pixel limit times 4 bytes per pixel,
  // converted to MiB, rounded up by 1.
  reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
  const QSize size = reader.size();
  // The header size is checked before decoding. When a format reports no size, only the allocation
  // limit applies.
  if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
                         qint64(size.width()) * size.height() > kMaxPicturePixels)) {
    TRACE_ERR("picture too large %dx%d\n", size.width(), size.height());
    return QImage();
  }
  QImage img;
  if (!reader.read(&img)) return QImage();
  return img.convertToFormat(QImage::Format_ARGB32);
}
}  // namespace

CThemePicture::CThemePicture(QWidget* parent, int id, const QString& caption)
    : CThemeWnd(parent, id), m_strCaption(caption) {
  m_clrFont = RGB(0, 0, 0);
  // kMagenta makes DrawCaptionLines skip the shadow.
  m_clrShadow = kMagenta;
  // The clear colour fills the surface before the first frame, after a disposal-2 frame and at
  // each loop restart.
  m_clrClear = FromQColor(QApplication::palette().color(QPalette::Button));
  setMouseTracking(true);
}

CThemePicture::~CThemePicture() { UnLoad(); }

void CThemePicture::LoadThemeKeys(const std::string& section) {
  RECT rc;
  std::string s;
  COLORREF c;
  int v;
  LoadPosKey(section);
  // Each key is optional, and a missing key keeps the current value.
  if (::GetConfigPos(section, Key("(CaptionArea)"), rc)) m_rcCaptionArea = rc;
  if (::GetConfigText(section, Key("(Caption)"), s)) m_strCaption = QString::fromStdString(s);
  if (::GetConfigText(section, Key("(ToolTip)"), s)) SetToolTip(QString::fromStdString(s));
  if (::GetConfigColor(section, Key("(Font)"), c)) m_clrFont = c;
  if (::GetConfigColor(section, Key("(Shadow)"), c)) m_clrShadow = c;
  if (::GetConfigValue(section, Key("(FontSize)"), v)) m_nFontSize = v;
  if (::GetConfigValue(section, Key("(AlignFormat)"), v)) m_nAlignFormat = v;
  if (::GetConfigValue(section, Key("(FontBold)"), v)) m_bFontBold = v;
  if (::GetConfigValue(section, Key("(BackImageFillType)"), v)) m_nFillType = v;
  if (::GetConfigValue(section, Key("(BackImageAlignFormat)"), v)) m_nImageAlign = v;
  if (::GetConfigValue(section, Key("(Visible)"), v)) setVisible(v != 0);
  // Load runs after the fill and align settings have been read.
  if (::GetConfigImage(section, Key("(Back)"), s)) Load(ResolveImagePath(s));
  update();
}

void CThemePicture::Stop() {
  // Without a running thread there is nothing to stop.
  if (!m_thread.joinable()) return;
  {
    // The flag is set under m_stopMutex so the waiting thread's predicate cannot miss it between
    // its check and its sleep.
    std::lock_guard<std::mutex> lock(m_stopMutex);
    m_bStop = true;
  }
  m_stopEvent.notify_all();
  // The thread checks the flag after every render and every wait, so this ends within moments;
  // joining (rather than giving up after a while) keeps it from outliving the frames.
  m_thread.join();
  // The flag is cleared so a later LoadFromData can start a new thread.
  m_bStop = false;
}

void CThemePicture::UnLoad() {
  // The thread must be stopped first, because it reads m_frames and m_surface.
  Stop();
  m_frames.clear();
  {
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    m_surface = QImage();
  }
  m_bIsGif = false;
  m_nWidth = m_nHeight = 0;
}

BOOL CThemePicture::Load(const std::string& path) {
  UnLoad();
  QFile file(QString::fromStdString(path));
  if (path.empty() || !file.open(QIODevice::ReadOnly)) {
    TRACE_ERR("file open err: %s\n", path.c_str());
    // update repaints the widget after UnLoad emptied the surface.
    update();
    return FALSE;
  }
  // Empty files and files above kMaxPictureFileBytes are refused before reading.
  if (file.size() <= 0 || file.size() > kMaxPictureFileBytes) {
    TRACE_ERR("file open err: %s\n", path.c_str());
    update();
    return FALSE;
  }
  return LoadFromData(file.readAll());
}

BOOL CThemePicture::LoadFromData(const QByteArray& data) {
  UnLoad();
  QImage single;
  if (IsGifData(data)) {
    GifInfo info;
    // SplitGif receives kMaxGifFrames as a limit on how many frames it keeps.
    if (!SplitGif(data, info, kMaxGifFrames)) {
      TRACE_ERR("broken GIF header\n");
      update();
      return FALSE;
    }
    if (info.width <= 0 || info.height <= 0 || info.width > kMaxSurfaceSide || info.height > kMaxSurfaceSide ||
        qint64(info.width) * info.height > kMaxSurfacePixels) {
      TRACE_ERR("GIF screen %dx%d refused\n", info.width, info.height);
      update();
      return FALSE;
    }
    m_bIsGif = true;
    m_nWidth = info.width;
    m_nHeight = info.height;
    if (info.imageCount > 1) {
      qint64 budget = kMaxFramePixelsTotal;
      for (const GifFrameData& fd : info.frames) {
        const qint64 px = qint64(fd.width) * fd.height;
        // Frames that have no area, or that would exceed the remaining budget, are skipped without
        // being charged. Example: after a 4000x4000 frame takes all 16 million pixels, every later
        // frame is skipped.
        if (px <= 0 || px > budget) continue;
        QImage img = DecodeBytes(fd.gif, "GIF");
        if (img.isNull()) continue;  // a frame that does not decode is skipped
        budget -= px;
        TFrame f;
        f.picture = img;
        f.width = fd.width;
        f.height = fd.height;
        f.left = fd.left;
        f.top = fd.top;
        f.delay = fd.delay;
        f.disposal = fd.disposal;
        m_frames.push_back(std::move(f));
      }
      if (m_frames.empty()) {
        TRACE_ERR("no GIF frame decoded\n");
        m_bIsGif = false;
        m_nWidth = m_nHeight = 0;
        update();
        return FALSE;
      }
      // This logs when SplitGif kept fewer images than the file reports.
      if (info.imageCount > static_cast<int>(info.frames.size()))
        TRACE("GIF with %d images, %d kept\n", info.imageCount, static_cast<int>(info.frames.size()));
    } else {
      // A single-image GIF is decoded whole, while the surface takes the GIF screen size.
      single = DecodeBytes(data, "GIF");
    }
  } else {
    single = DecodeBytes(data);
    if (!single.isNull()) {
      m_nWidth = single.width();
      m_nHeight = single.height();
    }
  }
  if (m_frames.empty() && single.isNull()) {
    TRACE_ERR("cannot decode picture\n");
    m_bIsGif = false;
    m_nWidth = m_nHeight = 0;
    update();
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    // The surface is the size of the GIF screen or of the still image.
    m_surface = QImage(m_nWidth, m_nHeight, QImage::Format_ARGB32);
    m_surface.fill(ToQColor(m_clrClear));
  }
  // Only two or more frames animate. A single decoded frame is drawn once at its offset.
  if (m_frames.size() > 1) {
    m_nRendered = 0;
    m_bStop = false;
    // The worker reads m_frames without locking, so the frames must not change until Stop has
    // joined it.
    m_thread = std::thread(&CThemePicture::ThreadMain, this);
  } else {
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    QPainter p(&m_surface);
    if (!m_frames.empty())
      p.drawImage(QPoint(m_frames[0].left, m_frames[0].top), m_frames[0].picture);
    else
      p.drawImage(m_surface.rect(), single);
  }
  update();
  return TRUE;
}

void CThemePicture::RenderFrame(const TFrame& f) {
  std::lock_guard<std::mutex> lock(m_surfaceMutex);
  QPainter p(&m_surface);
  // A picture whose size differs from the frame rectangle is scaled into that rectangle.
  p.drawImage(QRect(f.left, f.top, f.width, f.height), f.picture);
}

void CThemePicture::ThreadMain() {
  size_t i = 0;
  QImage saved;
  while (!m_bStop) {
    const TFrame& f = m_frames[i];
    const QRect area(f.left, f.top, f.width, f.height);
    // For disposal 3, the area under the frame is saved before drawing so it can be restored after
    // the delay.
    if (f.disposal == 3) {
      std::lock_guard<std::mutex> lock(m_surfaceMutex);
      saved = m_surface.copy(area);
    }
    RenderFrame(f);
    ++m_nRendered;
    // Widgets may only be updated on their own thread, so update is queued to the widget's thread
    // instead of being called here.
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    if (m_bStop) break;
    {
      std::unique_lock<std::mutex> lock(m_stopMutex);
      // The wait lasts for the frame's delay as converted by FrameWaitMs, and Stop ends it early
      // through the notify.
      m_stopEvent.wait_for(lock, std::chrono::milliseconds(FrameWaitMs(f.delay)), [this] { return m_bStop.load(); });
    }
    if (m_bStop) break;
    {
      std::lock_guard<std::mutex> lock(m_surfaceMutex);
      QPainter p(&m_surface);
      if (f.disposal == 2) {
        // Source mode replaces the pixels, alpha included, instead of blending over them.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(area, ToQColor(m_clrClear));
      } else if (f.disposal == 3 && !saved.isNull()) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(area.topLeft(), saved);
      }
    }
    if (++i >= m_frames.size()) {
      i = 0;
      std::lock_guard<std::mutex> lock(m_surfaceMutex);
      // The surface is cleared after the last frame, so each pass of the animation starts from
      // blank.
      m_surface.fill(ToQColor(m_clrClear));
    }
  }
}

QImage CThemePicture::GetSurface() const {
  std::lock_guard<std::mutex> lock(m_surfaceMutex);
  // The deep copy is taken under the lock, so the caller never shares pixels with the worker
  // thread.
  return m_surface.copy();
}

void CThemePicture::Render(QPainter& p, const QRect& rc) const {
  {
    std::lock_guard<std::mutex> lock(m_surfaceMutex);
    // The lock is held while drawing, so the worker cannot change the surface halfway through.
    // Magenta keying is off here.
    if (!m_surface.isNull()) DrawPictureFill(p, m_surface, m_surface.rect(), rc, m_nFillType, m_nImageAlign, false);
  }
  DrawCaptionLines(p, ResolveCaptionArea(m_rcCaptionArea, rc), SplitCaptionLines(m_strCaption), m_nAlignFormat,
                   ThemeFont(m_nFontSize, m_bFontBold), m_clrFont, m_clrShadow);
}

void CThemePicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Render(p, rect());
}

void CThemePicture::mousePressEvent(QMouseEvent* e) {
  RelayToolTip(e);
  // Ignoring the event passes it on to the parent widget after the tooltip has seen it.
  e->ignore();
}
void CThemePicture::mouseReleaseEvent(QMouseEvent* e) {
  RelayToolTip(e);
  e->ignore();
}
void CThemePicture::mouseMoveEvent(QMouseEvent* e) {
  RelayToolTip(e);
  e->ignore();
}
