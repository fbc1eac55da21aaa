// A channel window's drawing surface: a native OpenGL child window that shows what its renderer
// presented.
//
// The renderer (any thread) records which buffer is presented and posts a repaint request; the
// widget, on the GUI thread, takes the buffer, uploads its planes into textures allocated once per
// surface size, converts YUV to RGB in a fragment shader while scaling to the window, and swaps the
// channel's own window. The picture is drawn into a native child window (a QWindow in a window
// container) rather than a QOpenGLWidget: a QOpenGLWidget is drawn into an offscreen buffer and then
// the whole top-level window is composed again for every picture, which costs several times the
// drawing itself with a software OpenGL. The child window takes the mouse, so its mouse, wheel and
// key events are handed to this widget as if they had arrived here.
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <memory>

#include "ffplay/VideoLink.h"

class QOpenGLContext;
class QOffscreenSurface;
class QWindow;

class VideoWidget : public QWidget {
  Q_OBJECT
 public:
  explicit VideoWidget(QWidget* parent = nullptr);
  ~VideoWidget() override;

  const std::shared_ptr<VideoLink>& Link() const { return m_link; }
  // Colour tags of the stream this window shows (BT.601, limited range until told otherwise).
  void SetColorInfo(YuvMatrix matrix, bool fullRange);
  // As if the GL context had gone away: the bound renderer reports a lost device from now on.
  void SimulateContextLoss();
  int PaintCount() const { return m_paintCount.load(); }

  // What the window shows now, drawn again into an offscreen buffer of the window's size in device
  // pixels (black when nothing was presented).
  QImage grabFramebuffer();
  // Draws the presented picture into the channel window now, if it is on screen.
  void RenderNow();
  // The native window the picture is drawn into (input arrives there first).
  QWindow* SurfaceWindow() const;

  // Posts one coalesced repaint request for the window of `link` (any thread, never blocks on it).
  static void PostRepaint(VideoLink& link);

  // Checks once per process (on the GUI thread) that OpenGL works here at all, and that the YUV
  // shader and textures of the given size work. Other threads get "yes" (nothing to check with).
  static bool ProbeOpenGL();
  static bool ProbeYuv(int width, int height);

 protected:
  // Windows without a picture to show (no player) draw black.
  virtual bool ShowsPicture() const { return true; }

  // Draws into the bound framebuffer of DrawSize() device pixels (context current).
  virtual void paintGL();
  QSize DrawSize() const { return m_drawSize; }

  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  friend class VideoSurfaceWindow;
  Q_INVOKABLE void OnRepaintRequest();
  // Current context on the window (or, before it exists, an offscreen surface); false when there is
  // no usable context, which then counts as a lost one.
  bool MakeCurrent(bool onWindow);
  void ReleaseGl();
  void LoseContext();
  void OnSurfaceAboutToBeDestroyed();

  struct Gl;
  friend class RepaintWaker;
  std::shared_ptr<VideoLink> m_link;
  class RepaintWaker* m_waker = nullptr;
  std::unique_ptr<Gl> m_gl;
  class VideoSurfaceWindow* m_window = nullptr;  // owned by the container
  QWidget* m_container = nullptr;
  std::unique_ptr<QOpenGLContext> m_context;
  std::unique_ptr<QOffscreenSurface> m_offscreen;
  QSize m_drawSize;
  std::atomic<int> m_paintCount{0};
};
