#include "ffplay/VideoWidget.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QResizeEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

#include "ffplay/D3D9RenderImpl.h"
#include "platform/Trace.h"

#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif
#ifndef GL_RED
#define GL_RED 0x1903
#endif
#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_RG
#define GL_RG 0x8227
#endif
#ifndef GL_RG8
#define GL_RG8 0x822B
#endif
#ifndef GL_LUMINANCE
#define GL_LUMINANCE 0x1909
#endif
#ifndef GL_LUMINANCE_ALPHA
#define GL_LUMINANCE_ALPHA 0x190A
#endif

YuvCoefficients CoefficientsFor(YuvMatrix m) {
  double kr = 0.299, kb = 0.114;
  switch (m) {
    case YuvMatrix::kBT709: kr = 0.2126, kb = 0.0722; break;
    case YuvMatrix::kBT2020: kr = 0.2627, kb = 0.0593; break;
    case YuvMatrix::kSMPTE240M: kr = 0.212, kb = 0.087; break;
    case YuvMatrix::kBT601: break;
  }
  const double kg = 1.0 - kr - kb;
  return YuvCoefficients{static_cast<float>(2.0 * (1.0 - kr)), static_cast<float>(2.0 * kb * (1.0 - kb) / kg),
                         static_cast<float>(2.0 * kr * (1.0 - kr) / kg), static_cast<float>(2.0 * (1.0 - kb))};
}

namespace {

enum class Program { kPlanar, kSemiPlanar, kPacked };

// One source for every GL flavour: GLSL 1.10 / ES 1.00 as written, 3.30 core through macros.
QByteArray VertexSource(bool core) {
  QByteArray s = core ? "#version 330 core\n#define attribute in\n#define varying out\n" : "";
  s += R"(
attribute vec2 aPos;
attribute vec2 aTex;
varying vec2 vTex;
varying vec2 vTexC;
uniform vec4 uChromaRect;  // where the picture lies in the chroma textures
void main() {
  gl_Position = vec4(aPos, 0.0, 1.0);
  vTex = aTex;
  vTexC = uChromaRect.xy + aTex * uChromaRect.zw;
}
)";
  return s;
}

QByteArray FragmentSource(bool core, Program p) {
  QByteArray s = core ? "#version 330 core\n#define varying in\n#define texture2D texture\nout vec4 fragColor;\n"
                        "#define gl_FragColor fragColor\n#define SECOND g\n"
                      : "#ifdef GL_ES\nprecision mediump float;\n#endif\n#define SECOND a\n";
  s += R"(
// The textures hold exactly the picture, so clamping to their edges keeps the filtering inside it
// without any per-pixel work here (a software OpenGL pays for every instruction per pixel).
varying vec2 vTex;
varying vec2 vTexC;
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform sampler2D tex2;
uniform vec4 uCoef;   // rv, gu, gv, bu
uniform vec4 uRange;  // luma offset, luma scale, chroma offset, chroma scale
uniform float uSwap;  // packed pixels: 1 = stored as B, G, R
vec4 toRgb(float y, float u, float v) {
  y = (y - uRange.x) * uRange.y;
  u = (u - uRange.z) * uRange.w;
  v = (v - uRange.z) * uRange.w;
  vec3 rgb = vec3(y + uCoef.x * v, y - uCoef.y * u - uCoef.z * v, y + uCoef.w * u);
  return vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
void main() {
)";
  switch (p) {
    case Program::kPlanar:
      s += "  gl_FragColor = toRgb(texture2D(tex0, vTex).r, texture2D(tex1, vTexC).r, texture2D(tex2, vTexC).r);\n";
      break;
    case Program::kSemiPlanar:
      s += "  vec4 c = texture2D(tex1, vTexC);\n"
           "  gl_FragColor = toRgb(texture2D(tex0, vTex).r, c.r, c.SECOND);\n";
      break;
    case Program::kPacked:
      s += "  vec4 c = texture2D(tex0, vTex);\n"
           "  gl_FragColor = vec4(mix(c.rgb, c.bgr, uSwap), 1.0);\n";
      break;
  }
  s += "}\n";
  return s;
}

bool IsCore(QOpenGLContext* ctx) {
  return !ctx->isOpenGLES() && ctx->format().profile() == QSurfaceFormat::CoreProfile;
}

bool BuildProgram(QOpenGLShaderProgram& prog, bool core, Program p) {
  if (!prog.addShaderFromSourceCode(QOpenGLShader::Vertex, VertexSource(core))) return false;
  if (!prog.addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentSource(core, p))) return false;
  prog.bindAttributeLocation("aPos", 0);
  prog.bindAttributeLocation("aTex", 1);
  return prog.link();
}

struct ProbeResult {
  bool gl = true;
  bool yuv = true;
  int maxTexture = 1 << 30;
};

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

bool OnGuiThread() { return qGuiApp && QThread::currentThread() == qGuiApp->thread(); }

const ProbeResult* Probe() {
  static ProbeResult result;
  static bool done = false;
  if (done) return &result;
  if (!OnGuiThread()) return nullptr;
  done = true;
  QOffscreenSurface surface;
  surface.setFormat(QSurfaceFormat::defaultFormat());
  surface.create();
  QOpenGLContext ctx;
  ctx.setFormat(QSurfaceFormat::defaultFormat());
  if (!surface.isValid() || !ctx.create() || !ctx.makeCurrent(&surface)) {
    TRACE_ERR("no usable OpenGL context\n");
    result.gl = result.yuv = false;
    return &result;
  }
  QOpenGLFunctions* f = ctx.functions();
  GLint maxTex = 0;
  f->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  result.maxTexture = maxTex > 0 ? maxTex : 2048;
  {
    QOpenGLShaderProgram planar, semi;
    result.yuv = BuildProgram(planar, IsCore(&ctx), Program::kPlanar) &&
                 BuildProgram(semi, IsCore(&ctx), Program::kSemiPlanar);
  }
  if (!result.yuv) TRACE_ERR("the YUV shader does not build here\n");
  ctx.doneCurrent();
  return &result;
}

}  // namespace

bool VideoWidget::ProbeOpenGL() {
  const ProbeResult* r = Probe();
  return !r || r->gl;
}

bool VideoWidget::ProbeYuv(int width, int height) {
  const ProbeResult* r = Probe();
  if (!r) return true;
  return r->gl && r->yuv && width <= r->maxTexture && height <= r->maxTexture;
}

// Wakes the GUI thread for repaints without allocating anything per picture: the presenting thread
// marks the window's link and writes to an eventfd; the GUI thread's notifier then repaints every
// marked window. (Posting a Qt event would allocate one per picture.)
class RepaintWaker {
 public:
  static RepaintWaker* Instance() {
    static RepaintWaker* waker = OnGuiThread() ? new RepaintWaker : nullptr;
    return waker && waker->m_fd >= 0 ? waker : nullptr;
  }
  void Add(VideoWidget* w) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_widgets.push_back(w);
  }
  void Remove(VideoWidget* w) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_widgets.erase(std::remove(m_widgets.begin(), m_widgets.end(), w), m_widgets.end());
  }
  void Wake() {
    const uint64_t one = 1;
    if (::write(m_fd, &one, sizeof one) < 0) { /* the counter is saturated: a wake is pending anyway */ }
  }

 private:
  RepaintWaker() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (m_fd < 0) return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { Drain(); });
  }
  void Drain() {
    uint64_t count = 0;
    if (::read(m_fd, &count, sizeof count) < 0) return;
    // Each channel draws into its own window: no reason to wait for the others.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (VideoWidget* w : m_widgets)
      if (w->Link()->repaintPosted.exchange(false)) w->RenderNow();
  }

  int m_fd = -1;
  QSocketNotifier* m_notifier = nullptr;
  std::mutex m_mutex;
  std::vector<VideoWidget*> m_widgets;
};

struct VideoWidget::Gl {
  bool ready = false;
  bool failed = false;
  bool core = false;
  bool rowLength = false;
  bool nearestChroma = false;
  QOpenGLShaderProgram programs[3];
  bool programTried[3] = {};
  bool programOk[3] = {};
  // Uniform locations per program, looked up once.
  struct Uniforms {
    int chromaRect, tex0, tex1, tex2, swap, coef, range;
  } uniforms[3] = {};
  QOpenGLBuffer vbo{QOpenGLBuffer::VertexBuffer};
  QOpenGLVertexArrayObject vao;
  GLuint tex[3] = {0, 0, 0};
  int textures = 0;
  // What the textures were made for; a change reallocates them.
  int surfaceId = -1;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  int texW[3] = {}, texH[3] = {};
  bool haveContent = false;
};

// The channel's native window: draws when it is shown or uncovered and hands its input to the
// widget, in the widget's coordinates (the window covers the widget exactly).
class VideoSurfaceWindow : public QWindow {
 public:
  explicit VideoSurfaceWindow(VideoWidget* owner) : m_owner(owner) {
    setSurfaceType(QSurface::OpenGLSurface);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    // A Wayland sub-surface gets no frame callbacks of its own while its parent does not draw: a swap
    // that waited for them would hold every picture back.
    if (OnWayland()) format.setSwapInterval(0);
    setFormat(format);
    // Keyboard focus stays with the main window's widgets; a click on the picture must not take it.
    setFlag(Qt::WindowDoesNotAcceptFocus);
  }
  void Detach() { m_owner = nullptr; }

 protected:
  void exposeEvent(QExposeEvent*) override {
    if (m_owner && isExposed()) m_owner->RenderNow();
  }
  bool event(QEvent* e) override {
    if (!m_owner) return QWindow::event(e);
    switch (e->type()) {
      case QEvent::UpdateRequest: m_owner->RenderNow(); return true;
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        const auto* me = static_cast<QMouseEvent*>(e);
        // Moves without a button reach a widget only when it tracks the mouse.
        if (me->type() == QEvent::MouseMove && me->buttons() == Qt::NoButton && !m_owner->hasMouseTracking())
          return true;
        QMouseEvent copy(me->type(), me->position(), me->globalPosition(), me->button(), me->buttons(),
                         me->modifiers(), me->pointingDevice());
        copy.setTimestamp(me->timestamp());
        QCoreApplication::sendEvent(m_owner, &copy);
        e->setAccepted(copy.isAccepted());
        return true;
      }
      case QEvent::Wheel: {
        const auto* we = static_cast<QWheelEvent*>(e);
        QWheelEvent copy(we->position(), we->globalPosition(), we->pixelDelta(), we->angleDelta(), we->buttons(),
                         we->modifiers(), we->phase(), we->inverted(), we->source(), we->pointingDevice());
        QCoreApplication::sendEvent(m_owner, &copy);
        e->setAccepted(copy.isAccepted());
        return true;
      }
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        // Only if the window system gave it focus anyway: the keys still belong to the widgets.
        const auto* ke = static_cast<QKeyEvent*>(e);
        QKeyEvent copy(ke->type(), ke->key(), ke->modifiers(), ke->text(), ke->isAutoRepeat(),
                       static_cast<quint16>(ke->count()));
        QCoreApplication::sendEvent(m_owner, &copy);
        e->setAccepted(copy.isAccepted());
        return true;
      }
      case QEvent::PlatformSurface:
        if (static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
          m_owner->OnSurfaceAboutToBeDestroyed();
        break;
      default: break;
    }
    return QWindow::event(e);
  }

 private:
  VideoWidget* m_owner;
};

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent), m_link(std::make_shared<VideoLink>()) {
  m_link->widget = this;
  m_waker = RepaintWaker::Instance();
  if (m_waker) m_waker->Add(this);
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_window = new VideoSurfaceWindow(this);
  m_container = QWidget::createWindowContainer(m_window, this);
  m_container->setGeometry(rect());
  m_link->clientWidth = width();
  m_link->clientHeight = height();
}

void VideoWidget::resizeEvent(QResizeEvent* e) {
  m_link->clientWidth = e->size().width();
  m_link->clientHeight = e->size().height();
  m_container->setGeometry(QRect(QPoint(0, 0), e->size()));
  QWidget::resizeEvent(e);
}

void VideoWidget::paintEvent(QPaintEvent*) {
  // The widget's own area lies under the native window (black shows only until that is mapped); a
  // repaint of the widget means the picture.
  QPainter(this).fillRect(rect(), Qt::black);
  m_window->requestUpdate();
}

bool VideoWidget::event(QEvent* e) {
  // The cursor is shown by whichever native window the pointer is over: that is ours.
  if (e->type() == QEvent::CursorChange && m_window) m_window->setCursor(cursor());
  return QWidget::event(e);
}

QWindow* VideoWidget::SurfaceWindow() const { return m_window; }

VideoWidget::~VideoWidget() {
  {
    std::lock_guard<std::mutex> lock(m_link->postMutex);
    m_link->widget = nullptr;
  }
  if (m_waker) m_waker->Remove(this);
  if (m_gl && MakeCurrent(false)) {
    ReleaseGl();
    m_context->doneCurrent();
  }
  m_gl.reset();
  m_context.reset();
  m_window->Detach();
  delete m_container;  // and the window with it
}

void VideoWidget::SetColorInfo(YuvMatrix matrix, bool fullRange) {
  m_link->matrix = static_cast<int>(matrix);
  m_link->fullRange = fullRange;
  m_window->requestUpdate();
}

void VideoWidget::PostRepaint(VideoLink& link) {
  std::lock_guard<std::mutex> lock(link.postMutex);
  if (!link.widget || link.repaintPosted.exchange(true)) return;
  if (RepaintWaker* waker = link.widget->m_waker)
    waker->Wake();
  else
    QMetaObject::invokeMethod(link.widget, "OnRepaintRequest", Qt::QueuedConnection);
}

void VideoWidget::OnRepaintRequest() {
  m_link->repaintPosted = false;
  RenderNow();
}

bool VideoWidget::MakeCurrent(bool onWindow) {
  if (!m_context) {
    m_context = std::make_unique<QOpenGLContext>();
    m_context->setFormat(m_window->requestedFormat());
    if (!m_context->create()) {
      TRACE_ERR("no OpenGL context for the channel window\n");
      m_context.reset();
      return false;
    }
  }
  QSurface* surface = m_window;
  if (!onWindow && !m_window->handle()) {
    // Not created yet (never shown): a grab still draws, into an offscreen buffer.
    if (!m_offscreen) {
      m_offscreen = std::make_unique<QOffscreenSurface>();
      m_offscreen->setFormat(m_context->format());
      m_offscreen->create();
    }
    surface = m_offscreen.get();
  }
  if (m_context->makeCurrent(surface)) return true;
  if (!m_context->isValid()) LoseContext();  // a reset GPU: start over with a new context
  return false;
}

void VideoWidget::LoseContext() {
  // The GL objects went with the context; only our bookkeeping is left to drop.
  m_gl.reset();
  m_context.reset();
  ++m_link->contextLosses;
  TRACE_ERR("GL context lost\n");
}

void VideoWidget::OnSurfaceAboutToBeDestroyed() {
  // The window is re-created when its top level is (reparenting); the context survives it.
  if (m_context && QOpenGLContext::currentContext() == m_context.get()) m_context->doneCurrent();
}

void VideoWidget::SimulateContextLoss() {
  if (m_gl && MakeCurrent(false)) {
    ReleaseGl();
    m_context->doneCurrent();
  }
  m_gl.reset();
  m_context.reset();
  ++m_link->contextLosses;
  m_window->requestUpdate();
}

void VideoWidget::ReleaseGl() {
  if (!m_gl) return;
  QOpenGLFunctions* f = QOpenGLContext::currentContext() ? QOpenGLContext::currentContext()->functions() : nullptr;
  if (f && m_gl->textures) f->glDeleteTextures(m_gl->textures, m_gl->tex);
  for (auto& p : m_gl->programs) p.removeAllShaders();
  if (m_gl->vbo.isCreated()) m_gl->vbo.destroy();
  if (m_gl->vao.isCreated()) m_gl->vao.destroy();
  m_gl.reset();
}

void VideoWidget::RenderNow() {
  // Without those frame callbacks Qt never counts a Wayland sub-surface as exposed: there the
  // top-level window's state tells.
  const QWindow* top = window()->windowHandle();
  const bool exposed = OnWayland() ? m_window->isVisible() && m_window->handle() && top && top->isExposed()
                                   : m_window->isExposed();
  if (!exposed) return;
  const qreal dpr = m_window->devicePixelRatio();
  const QSize size(qRound(m_window->width() * dpr), qRound(m_window->height() * dpr));
  if (size.isEmpty() || !MakeCurrent(true)) return;
  m_drawSize = size;
  paintGL();
  m_context->swapBuffers(m_window);
}

QImage VideoWidget::grabFramebuffer() {
  const qreal dpr = devicePixelRatioF();
  const QSize size(qRound(width() * dpr), qRound(height() * dpr));
  if (size.isEmpty() || !MakeCurrent(false)) return QImage();
  QImage image;
  {
    QOpenGLFramebufferObject fbo(size);
    if (fbo.isValid() && fbo.bind()) {
      m_drawSize = size;
      paintGL();
      image = fbo.toImage();
      fbo.release();
    }
  }
  m_context->doneCurrent();
  return image;
}

void VideoWidget::paintGL() {
  ++m_paintCount;
  QOpenGLContext* ctx = QOpenGLContext::currentContext();
  QOpenGLFunctions* f = ctx->functions();
  // Black wherever no picture is drawn; a picture that fills the window needs no clearing first.
  struct BlackUnlessDrawn {
    QOpenGLFunctions* f;
    bool drawn = false;
    void Clear() const {
      f->glClearColor(0.f, 0.f, 0.f, 1.f);
      f->glClear(GL_COLOR_BUFFER_BIT);
    }
    ~BlackUnlessDrawn() {
      if (!drawn) Clear();
    }
  } black{f};
  if (!ShowsPicture()) return;

  // Held while we read the renderer's buffer, so the renderer cannot be deleted under us.
  std::lock_guard<std::mutex> rendererLock(m_link->rendererMutex);
  D3D9RenderImpl* renderer = m_link->renderer;
  if (!renderer) return;
  const D3D9RenderImpl::FrameView frame = renderer->TakeFrame();
  if (!frame.presented || !frame.pixels) return;

  if (!m_gl) m_gl = std::make_unique<Gl>();
  Gl& gl = *m_gl;
  if (gl.failed) return;
  if (!gl.ready) {
    gl.core = IsCore(ctx);
    gl.rowLength = !ctx->isOpenGLES() || ctx->format().majorVersion() >= 3;
    // A software rasteriser pays for every texel it fetches: there the half-resolution chroma is
    // sampled nearest, which saves about a third of the work per picture while the luma, which
    // carries the detail, stays filtered. Graphics hardware filters both at no cost.
    const char* name = reinterpret_cast<const char*>(f->glGetString(GL_RENDERER));
    gl.nearestChroma = name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                                std::strstr(name, "Software Rasterizer"));
    static const GLfloat quad[] = {
        // position   texture (rows go top-down in the buffers)
        -1.f, -1.f, 0.f, 1.f,  //
        1.f,  -1.f, 1.f, 1.f,  //
        -1.f, 1.f,  0.f, 0.f,  //
        1.f,  1.f,  1.f, 0.f,
    };
    gl.vao.create();  // fails quietly where VAOs do not exist; they are optional there
    if (gl.vao.isCreated()) gl.vao.bind();
    if (!gl.vbo.create()) {
      gl.failed = true;
      TRACE_ERR("vertex buffer refused\n");
      return;
    }
    gl.vbo.bind();
    gl.vbo.allocate(quad, sizeof(quad));
    f->glEnableVertexAttribArray(0);
    f->glEnableVertexAttribArray(1);
    f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);
    f->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                             reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    gl.vbo.release();
    if (gl.vao.isCreated()) gl.vao.release();
    gl.ready = true;
  }

  const bool planar = frame.format == D3DFMT_YV12;
  const bool semi = frame.format == D3DFMT_NV12;
  const bool bgra = frame.format == D3DFMT_A8R8G8B8 || frame.format == D3DFMT_X8R8G8B8;
  const bool rgb565 = frame.format == D3DFMT_R5G6B5;
  if (!planar && !semi && !bgra && !rgb565) return;
  const Program kind = planar ? Program::kPlanar : semi ? Program::kSemiPlanar : Program::kPacked;
  const int pi = static_cast<int>(kind);
  if (!gl.programTried[pi]) {
    gl.programTried[pi] = true;
    gl.programOk[pi] = BuildProgram(gl.programs[pi], gl.core, kind);
    if (!gl.programOk[pi]) TRACE_ERR("shader refused: %s\n", qPrintable(gl.programs[pi].log()));
    QOpenGLShaderProgram& p = gl.programs[pi];
    gl.uniforms[pi] = {p.uniformLocation("uChromaRect"), p.uniformLocation("tex0"),  p.uniformLocation("tex1"),
                       p.uniformLocation("tex2"),        p.uniformLocation("uSwap"), p.uniformLocation("uCoef"),
                       p.uniformLocation("uRange")};
  }
  const Gl::Uniforms& u = gl.uniforms[pi];
  if (!gl.programOk[pi]) return;
  QOpenGLShaderProgram& prog = gl.programs[pi];

  // Textures of exactly the picture (the source rectangle), made once per picture size and
  // format, never per picture; only the picture's rows and columns are sent.
  const RenderRect src = frame.source;
  if (src.Width() <= 0 || src.Height() <= 0) return;
  const int pitch = frame.pitch, sh = frame.surfaceHeight;
  const int chromaH = (sh + 1) / 2;
  // Chroma texels that cover the picture (half as many each way, rounded outwards).
  const int cx0 = src.left / 2, cy0 = src.top / 2, cx1 = (src.right + 1) / 2, cy1 = (src.bottom + 1) / 2;
  const int picW = src.Width(), picH = src.Height(), chromaW = cx1 - cx0, chromaRows = cy1 - cy0;
  struct Plane {
    int texW, texH;
    int rowTexels;      // buffer row length in texels
    int bytesPerTexel;
    size_t offset;      // of the picture's first texel in the buffer
    GLint internal;
    GLenum fmt, type;
  };
  Plane planes[3];
  int nplanes = 0;
  const GLint one = gl.core ? GL_R8 : GL_LUMINANCE;
  const GLenum oneFmt = gl.core ? GL_RED : GL_LUMINANCE;
  const size_t lumaBytes = static_cast<size_t>(pitch) * sh;
  const size_t lumaAt = static_cast<size_t>(src.top) * pitch + src.left;
  if (planar) {
    const int cp = pitch / 2;
    const size_t chromaAt = static_cast<size_t>(cy0) * cp + cx0;
    const size_t vBase = lumaBytes, uBase = lumaBytes + static_cast<size_t>(cp) * chromaH;
    planes[0] = {picW, picH, pitch, 1, lumaAt, one, oneFmt, GL_UNSIGNED_BYTE};
    planes[1] = {chromaW, chromaRows, cp, 1, uBase + chromaAt, one, oneFmt, GL_UNSIGNED_BYTE};
    planes[2] = {chromaW, chromaRows, cp, 1, vBase + chromaAt, one, oneFmt, GL_UNSIGNED_BYTE};
    nplanes = 3;
  } else if (semi) {
    const size_t chromaAt = lumaBytes + static_cast<size_t>(cy0) * pitch + static_cast<size_t>(cx0) * 2;
    planes[0] = {picW, picH, pitch, 1, lumaAt, one, oneFmt, GL_UNSIGNED_BYTE};
    planes[1] = {chromaW,
                 chromaRows,
                 pitch / 2,
                 2,
                 chromaAt,
                 gl.core ? GL_RG8 : GL_LUMINANCE_ALPHA,
                 static_cast<GLenum>(gl.core ? GL_RG : GL_LUMINANCE_ALPHA),
                 GL_UNSIGNED_BYTE};
    nplanes = 2;
  } else if (bgra) {
    const size_t at = static_cast<size_t>(src.top) * pitch + static_cast<size_t>(src.left) * 4;
    planes[0] = {picW, picH, pitch / 4, 4, at, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    nplanes = 1;
  } else {
    const size_t at = static_cast<size_t>(src.top) * pitch + static_cast<size_t>(src.left) * 2;
    planes[0] = {picW, picH, pitch / 2, 2, at, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    nplanes = 1;
  }

  bool upload = frame.changed || !gl.haveContent;
  bool sameTextures = gl.surfaceId == frame.surfaceId && gl.format == frame.format && gl.textures == nplanes;
  for (int i = 0; i < nplanes && sameTextures; ++i)
    sameTextures = gl.texW[i] == planes[i].texW && gl.texH[i] == planes[i].texH;
  if (!sameTextures) {
    if (gl.textures) f->glDeleteTextures(gl.textures, gl.tex);
    gl.textures = nplanes;
    f->glGenTextures(nplanes, gl.tex);
    for (int i = 0; i < nplanes; ++i) {
      f->glBindTexture(GL_TEXTURE_2D, gl.tex[i]);
      const GLint filter = i > 0 && (planar || semi) && gl.nearestChroma ? GL_NEAREST : GL_LINEAR;
      f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
      f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      f->glTexImage2D(GL_TEXTURE_2D, 0, planes[i].internal, planes[i].texW, planes[i].texH, 0, planes[i].fmt,
                      planes[i].type, nullptr);
      gl.texW[i] = planes[i].texW;
      gl.texH[i] = planes[i].texH;
    }
    gl.surfaceId = frame.surfaceId;
    gl.format = frame.format;
    upload = true;
    if (f->glGetError() != GL_NO_ERROR) {
      TRACE_ERR("texture of %dx%d refused\n", picW, picH);
      f->glDeleteTextures(gl.textures, gl.tex);
      gl.textures = 0;
      gl.surfaceId = -1;
      return;
    }
  }

  if (upload) {
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < nplanes; ++i) {
      const Plane& p = planes[i];
      f->glBindTexture(GL_TEXTURE_2D, gl.tex[i]);
      if (gl.rowLength) {
        f->glPixelStorei(GL_UNPACK_ROW_LENGTH, p.rowTexels);
        f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, p.texW, p.texH, p.fmt, p.type, frame.pixels + p.offset);
      } else {
        // OpenGL ES 2 cannot skip the rest of a buffer row: one row at a time.
        const size_t rowBytes = static_cast<size_t>(p.rowTexels) * p.bytesPerTexel;
        for (int r = 0; r < p.texH; ++r)
          f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, r, p.texW, 1, p.fmt, p.type, frame.pixels + p.offset + r * rowBytes);
      }
    }
    if (gl.rowLength) f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.haveContent = true;
  }

  const int cw = m_drawSize.width(), ch = m_drawSize.height();
  const RenderRect dst = FitPictureRect(cw, ch, src.Width(), src.Height(), frame.stretch);
  if (dst.Width() <= 0 || dst.Height() <= 0) return;
  if (dst.Width() < cw || dst.Height() < ch) black.Clear();
  black.drawn = true;
  f->glViewport(dst.left, ch - dst.bottom, dst.Width(), dst.Height());

  prog.bind();
  // The picture in chroma texels: from left/2 over width/2, inside chroma textures that start at
  // the whole texel cx0 (an odd left edge starts half a texel in).
  prog.setUniformValue(u.chromaRect, (src.left * 0.5f - cx0) / chromaW, (src.top * 0.5f - cy0) / chromaRows,
                       picW * 0.5f / chromaW, picH * 0.5f / chromaRows);
  prog.setUniformValue(u.tex0, 0);
  prog.setUniformValue(u.tex1, 1);
  prog.setUniformValue(u.tex2, 2);
  if (kind == Program::kPacked) {
    prog.setUniformValue(u.swap, bgra ? 1.0f : 0.0f);
  } else {
    const YuvCoefficients c = CoefficientsFor(static_cast<YuvMatrix>(m_link->matrix.load()));
    prog.setUniformValue(u.coef, c.rv, c.gu, c.gv, c.bu);
    // Pictures the engine scaled itself are limited range whatever the stream said.
    if (frame.rawFrame && m_link->fullRange)
      prog.setUniformValue(u.range, 0.f, 1.f, 128.f / 255.f, 1.f);
    else
      prog.setUniformValue(u.range, 16.f / 255.f, 255.f / 219.f, 128.f / 255.f, 255.f / 224.f);
  }
  for (int i = nplanes - 1; i >= 0; --i) {
    f->glActiveTexture(GL_TEXTURE0 + i);
    f->glBindTexture(GL_TEXTURE_2D, gl.tex[i]);
  }
  if (gl.vao.isCreated()) {
    gl.vao.bind();
  } else {
    gl.vbo.bind();
    f->glEnableVertexAttribArray(0);
    f->glEnableVertexAttribArray(1);
    f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);
    f->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                             reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
  }
  f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  if (gl.vao.isCreated()) gl.vao.release(); else gl.vbo.release();
  prog.release();
  f->glActiveTexture(GL_TEXTURE0);
}
