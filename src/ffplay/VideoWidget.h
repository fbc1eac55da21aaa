// A channel window's drawing surface: an OpenGL widget that shows what its renderer presented.
//
// The renderer (any thread) records which buffer is presented and posts a repaint request; the
// widget, on the GUI thread, takes the buffer, uploads its planes into textures allocated once per
// surface size, and converts YUV to RGB in a fragment shader while scaling to the window.
#pragma once

#include <QOpenGLWidget>
#include <atomic>
#include <memory>

#include "ffplay/VideoLink.h"

class VideoWidget : public QOpenGLWidget {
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

  // Posts one coalesced repaint request for the window of `link` (any thread, never blocks on it).
  static void PostRepaint(VideoLink& link);

  // Checks once per process (on the GUI thread) that OpenGL works here at all, and that the YUV
  // shader and textures of the given size work. Other threads get "yes" (nothing to check with).
  static bool ProbeOpenGL();
  static bool ProbeYuv(int width, int height);

 protected:
  // Windows without a picture to show (no player) draw black.
  virtual bool ShowsPicture() const { return true; }

  void initializeGL() override;
  void paintGL() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  Q_INVOKABLE void OnRepaintRequest();
  void OnContextDestroyed();
  void ReleaseGl();

  struct Gl;
  friend class RepaintWaker;
  std::shared_ptr<VideoLink> m_link;
  class RepaintWaker* m_waker = nullptr;
  std::unique_ptr<Gl> m_gl;
  std::atomic<int> m_paintCount{0};
};
