// Picture control: one picture, or an animated GIF played by its own thread into an off-screen surface.
#pragma once

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ThemeClass/ThemeWnd.h"

struct TFrame {
  QImage picture;
  int width = 0, height = 0;
  int left = 0, top = 0;
  int delay = 0;
  int disposal = 0;
};

class CThemePicture : public CThemeWnd {
  Q_OBJECT
 public:
  CThemePicture(QWidget* parent, int id, const QString& caption = QString());
  ~CThemePicture() override;

  void LoadThemeKeys(const std::string& section) override;

  // Loads a picture file (full path); an animated GIF starts its thread.
  BOOL Load(const std::string& path);
  BOOL LoadFromData(const QByteArray& data);
  void Stop();
  void UnLoad();

  bool IsAnimated() const { return m_thread.joinable(); }
  bool IsGif() const { return m_bIsGif; }
  size_t GetFrameCount() const { return m_frames.size(); }
  const std::vector<TFrame>& GetFrames() const { return m_frames; }
  QSize GetPictureSize() const { return QSize(m_nWidth, m_nHeight); }
  // A copy of the off-screen surface.
  QImage GetSurface() const;
  // Milliseconds a frame stays: 10 x delay above 4, else 100.
  static int FrameWaitMs(int delay) { return delay > 4 ? delay * 10 : 100; }
  // Frames rendered by the animation thread so far (for tests).
  int RenderedFrames() const { return m_nRendered.load(); }

  void SetCaption(const QString& text) { m_strCaption = text; update(); }
  void SetFontColor(COLORREF c) { m_clrFont = c; update(); }
  void SetShadowColor(COLORREF c) { m_clrShadow = c; update(); }
  void SetFontSize(int s) { m_nFontSize = s; update(); }
  void SetFontBold(BOOL b) { m_bFontBold = b; update(); }
  void SetAlignFormat(int f) { m_nAlignFormat = f; update(); }
  void SetCaptionArea(const RECT& a) { m_rcCaptionArea = a; update(); }
  void SetBackImageFillType(int t) { m_nFillType = t; update(); }
  void SetBackImageAlignFormat(int f) { m_nImageAlign = f; update(); }
  void SetClearColor(COLORREF c) { m_clrClear = c; }

  void Render(QPainter& p, const QRect& rc) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  void ThreadMain();
  void RenderFrame(const TFrame& f);

  QString m_strCaption;
  RECT m_rcCaptionArea{0, 0, 0, 0};
  int m_nAlignFormat = 4;
  int m_nFontSize = 12;
  BOOL m_bFontBold = FALSE;
  COLORREF m_clrFont;
  COLORREF m_clrShadow;
  int m_nFillType = 3;
  int m_nImageAlign = 0;
  COLORREF m_clrClear;

  bool m_bIsGif = false;
  int m_nWidth = 0, m_nHeight = 0;
  std::vector<TFrame> m_frames;
  mutable std::mutex m_surfaceMutex;
  QImage m_surface;

  std::thread m_thread;
  std::mutex m_stopMutex;
  std::condition_variable m_stopEvent;
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_nRendered{0};
};
