/*
 * Implements a push button that draws itself and reports its mouse activity to its parent as
 * posted window messages. Qt mouse events become calls on a small state machine (OnMouseMove,
 * OnMouseHover, OnMouseLeave, OnLButtonDown and Up) that keeps m_nState, m_bHeld and m_bMouseOver.
 * Hover is entered only when a 10 ms timer fires; every move restarts that timer. Render picks the
 * background, picture block and caption colours by m_nState. A click is reported twice: as a
 * posted WM_COMMAND and as the clicked signal.
 */
#include "ThemeClass/ThemeButton.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include "ThemeClass/ThemeConfig.h"
#include "ThemeClass/ThemePaint.h"
#include "platform/Trace.h"

namespace {
constexpr int kHoverDelayMs = 10;
// Passed to RelayToolTip on the mouse move, press and release events.
constexpr int kToolTipDelayMs = 100;
}  // namespace

CThemeButton::CThemeButton(QWidget* parent, int id, const QString& caption)
    : CThemeWnd(parent, id), m_strCaption(caption) {
  for (int i = 0; i < 3; ++i) {
    m_clrFont[i] = RGB(8, 3, 69);
    m_clrShadow[i] = kMagenta;
  }
  m_clrBack[0] = RGB(64, 192, 255);
  m_clrBack[1] = RGB(0, 128, 255);
  m_clrBack[2] = RGB(255, 192, 64);
  m_clrOutlineLT = RGB(192, 192, 192);
  m_clrOutlineRB = RGB(0, 0, 0);
  setMouseTracking(true);
  // Hover is tracked by the timer in this class, not by Qt's hover events.
  setAttribute(Qt::WA_Hover, false);
  // Keys belong to the window: a button that took the focus would also act on a key the window takes.
  setFocusPolicy(Qt::NoFocus);
}

CThemeButton::~CThemeButton() = default;

// Magenta for hover or pressed means "same as normal": SetBackColors(c) with its defaults puts c
// into all three slots.
void CThemeButton::SetStateColors(COLORREF* slot, COLORREF normal, COLORREF hover, COLORREF pressed) {
  slot[0] = normal;
  slot[1] = hover == kMagenta ? normal : hover;
  slot[2] = pressed == kMagenta ? normal : pressed;
}

void CThemeButton::SetBackColors(COLORREF normal, COLORREF hover, COLORREF pressed) {
  SetStateColors(m_clrBack, normal, hover, pressed);
  // Choosing colours switches the background to drawn colours (type 1), even if a picture was set.
  m_nBackDrawType = 1;
  Redraw();
}
void CThemeButton::SetFontColors(COLORREF normal, COLORREF hover, COLORREF pressed) {
  SetStateColors(m_clrFont, normal, hover, pressed);
  update();
}
void CThemeButton::SetShadowColors(COLORREF normal, COLORREF hover, COLORREF pressed) {
  // A magenta shadow means "no shadow", so it stays magenta in every state.
  m_clrShadow[0] = normal;
  m_clrShadow[1] = hover == kMagenta ? normal : hover;
  m_clrShadow[2] = pressed == kMagenta ? normal : pressed;
  update();
}
// Magenta copies the normal colour as it is at the time of the call, so the normal colour must be
// set first; a later SetFontColors overwrites these slots again.
void CThemeButton::SetFontColorHover(COLORREF c) { m_clrFont[1] = c == kMagenta ? m_clrFont[0] : c; update(); }
void CThemeButton::SetFontColorPressed(COLORREF c) { m_clrFont[2] = c == kMagenta ? m_clrFont[0] : c; update(); }
void CThemeButton::SetShadowColorHover(COLORREF c) { m_clrShadow[1] = c == kMagenta ? m_clrShadow[0] : c; update(); }
void CThemeButton::SetShadowColorPressed(COLORREF c) {
  m_clrShadow[2] = c == kMagenta ? m_clrShadow[0] : c;
  update();
}
void CThemeButton::SetOutlineColors(COLORREF lt, COLORREF rb) {
  m_clrOutlineLT = lt;
  m_clrOutlineRB = rb;
  update();
}

void CThemeButton::SetBackImageBlockCount(int count) {
  if (count < 1 || count > 4) return;
  m_nBlockCount = count;
  update();
}

// On failure the picture is cleared and the type set to 0, so nothing is drawn behind the caption;
// on success the type becomes 2 whatever it was before.
BOOL CThemeButton::SetBackImage(const std::string& path) {
  if (m_nBackDrawType == 2) m_imgBack = QImage();
  QImage img;
  const BOOL ok = gf_LoadPictureFile(path, img);
  if (ok) {
    m_imgBack = img;
    m_nBackDrawType = 2;
  } else {
    m_imgBack = QImage();
    m_nBackDrawType = 0;
  }
  Redraw();
  return ok;
}

BOOL CThemeButton::SetBackImage(const QImage& image) {
  m_imgBack = image;
  // A null image turns background drawing off (type 0) and returns FALSE.
  m_nBackDrawType = image.isNull() ? 0 : 2;
  Redraw();
  return image.isNull() ? FALSE : TRUE;
}

void CThemeButton::SetCaption(const QString& text) {
  m_strCaption = text;
  Redraw();
}

// Each key applies only when the theme gives it, and the order matters. (Outline) sets both edges
// before (OutlineLT) or (OutlineRB) override one. (Font) and (Shadow) fill all three states before
// their Hover and Pressed keys. A (Back) picture, loaded last, sets the draw type to 2 or 0 over
// any (BackDrawType) read before it.
void CThemeButton::LoadThemeKeys(const std::string& section) {
  RECT rc;
  std::string s;
  COLORREF c;
  int v;
  LoadPosKey(section);
  if (::GetConfigPos(section, Key("(CaptionArea)"), rc)) m_rcCaptionArea = rc;
  if (::GetConfigText(section, Key("(Caption)"), s)) m_strCaption = QString::fromStdString(s);
  if (::GetConfigText(section, Key("(ToolTip)"), s)) SetToolTip(QString::fromStdString(s));
  if (::GetConfigColor(section, Key("(Back)"), c)) SetBackColors(c);
  if (::GetConfigColor(section, Key("(Outline)"), c)) SetOutlineColors(c, c);
  if (::GetConfigColor(section, Key("(OutlineLT)"), c)) m_clrOutlineLT = c;
  if (::GetConfigColor(section, Key("(OutlineRB)"), c)) m_clrOutlineRB = c;
  if (::GetConfigColor(section, Key("(Font)"), c)) SetFontColors(c);
  if (::GetConfigColor(section, Key("(FontHover)"), c)) SetFontColorHover(c);
  if (::GetConfigColor(section, Key("(FontPressed)"), c)) SetFontColorPressed(c);
  if (::GetConfigColor(section, Key("(Shadow)"), c)) SetShadowColors(c);
  if (::GetConfigColor(section, Key("(ShadowHover)"), c)) SetShadowColorHover(c);
  if (::GetConfigColor(section, Key("(ShadowPressed)"), c)) SetShadowColorPressed(c);
  if (::GetConfigValue(section, Key("(FontSize)"), v)) m_nFontSize = v;
  if (::GetConfigValue(section, Key("(AlignFormat)"), v)) m_nAlignFormat = v;
  if (::GetConfigValue(section, Key("(FontBold)"), v)) m_bFontBold = v;
  if (::GetConfigValue(section, Key("(BackDrawType)"), v)) m_nBackDrawType = v;
  if (::GetConfigValue(section, Key("(BackImageFillType)"), v)) m_nFillType = v;
  if (::GetConfigValue(section, Key("(BackImageAlignFormat)"), v)) m_nImageAlign = v;
  if (::GetConfigValue(section, Key("(BackImageBlockCount)"), v)) SetBackImageBlockCount(v);
  if (::GetConfigValue(section, Key("(EdgeRoundValue)"), v)) m_nEdgeRound = v;
  if (::GetConfigValue(section, Key("(OutlineThick)"), v)) m_nOutlineThick = v;
  // Hidden only by an explicit 0.
  if (::GetConfigValue(section, Key("(Visible)"), v)) setVisible(v != 0);
  if (::GetConfigImage(section, Key("(Back)"), s)) SetBackImage(ResolveImagePath(s));
  update();
}

// Type 0 draws no background of its own, so the parent is asked to repaint the area under the
// button as well.
void CThemeButton::Redraw() {
  if (m_nBackDrawType == 0) {
    if (QWidget* parent = parentWidget()) parent->update(geometry());
  }
  update();
}

void CThemeButton::Notify(UINT msg, const QPoint& pt) {
  // wParam carries the button id and lParam the point packed by MAKELPARAM, in button coordinates.
  if (QWidget* parent = parentWidget()) PostMessage(parent, msg, static_cast<WPARAM>(m_nID), MAKELPARAM(pt.x(), pt.y()));
}

// --- state machine -------------------------------------------------------------------------------

void CThemeButton::OnMouseMove(const QPoint& pt, bool leftDown) {
  // m_bHeld follows the left button as reported with each move.
  m_bHeld = leftDown;
  // The hover notice follows after a short rest, as the system's hover tracking does.
  if (m_hoverTimer) killTimer(m_hoverTimer);
  m_hoverTimer = startTimer(kHoverDelayMs);
  Notify(WM_BTN_MOUSEMOVE, pt);
}

void CThemeButton::OnMouseHover() {
  m_bMouseOver = true;
  // A held button that comes back over itself turns pressed again.
  if (m_bHeld) {
    m_nState = kPressed;
  } else if (m_nState != kHover) {
    // Repaints only when the state actually changes to hover.
    m_nState = kHover;
    update();
  }
}

void CThemeButton::OnMouseLeave() {
  if (m_hoverTimer) killTimer(m_hoverTimer);
  m_hoverTimer = 0;
  m_bMouseOver = false;
  // Leaving clears the held flag too; mouseMoveEvent puts it back afterwards while the button is
  // still down.
  m_bHeld = false;
  m_nState = kNormal;
  update();
}

void CThemeButton::OnLButtonDown(const QPoint& pt) {
  m_bHeld = true;
  m_nState = m_bMouseOver ? kPressed : kNormal;
  Redraw();
  Notify(WM_BTN_LBUTTONDOWN, pt);
}

void CThemeButton::OnLButtonUp(const QPoint& pt) {
  // Captured before clearing, because the click test below needs it.
  const bool wasHeld = m_bHeld;
  m_bHeld = false;
  m_nState = m_bMouseOver ? kHover : kNormal;
  Redraw();
  // The button-up notice is posted before the WM_COMMAND, so the parent receives them in that
  // order.
  Notify(WM_BTN_LBUTTONUP, pt);
  // The click: released inside the button after a press on it.
  if (wasHeld && rect().contains(pt) && isEnabled()) {
    if (QWidget* parent = parentWidget())
      PostMessage(parent, WM_COMMAND, MAKEWPARAM(m_nID, BN_CLICKED), reinterpret_cast<LPARAM>(this));
    emit clicked(m_nID);
  }
}

void CThemeButton::OnLButtonDblClk(const QPoint& pt) { Notify(WM_BTN_LBUTTONDBLCLK, pt); }

// --- Qt events -----------------------------------------------------------------------------------

void CThemeButton::mouseMoveEvent(QMouseEvent* e) {
  RelayToolTip(e, kToolTipDelayMs);
  const QPoint pt = e->position().toPoint();
  // While the mouse is grabbed after a press, leaving the button counts as a leave notice.
  if (!rect().contains(pt)) {
    if (m_bMouseOver) {
      const bool held = e->buttons() & Qt::LeftButton;
      OnMouseLeave();
      // With the held flag restored, dragging back in with the button still down goes to pressed
      // when the hover timer fires, and a release there still clicks.
      m_bHeld = held;
    }
    // Moves outside are still reported but do not restart the hover timer.
    Notify(WM_BTN_MOUSEMOVE, pt);
    return;
  }
  OnMouseMove(pt, e->buttons() & Qt::LeftButton);
}

void CThemeButton::mousePressEvent(QMouseEvent* e) {
  RelayToolTip(e, kToolTipDelayMs);
  if (e->button() != Qt::LeftButton) return;
  // A press is always over the button.
  m_bMouseOver = true;
  OnLButtonDown(e->position().toPoint());
}

void CThemeButton::mouseReleaseEvent(QMouseEvent* e) {
  RelayToolTip(e, kToolTipDelayMs);
  if (e->button() != Qt::LeftButton) return;
  const QPoint pt = e->position().toPoint();
  // A release outside leaves the state normal, and the rect check in OnLButtonUp gives no click.
  if (!rect().contains(pt)) m_bMouseOver = false;
  OnLButtonUp(pt);
}

void CThemeButton::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The second press of a double click is also a press for the state machine.
  m_bMouseOver = true;
  OnLButtonDown(e->position().toPoint());
  // The down notice is posted before the double-click notice.
  OnLButtonDblClk(e->position().toPoint());
}

void CThemeButton::enterEvent(QEnterEvent* e) {
  // The left button's state is read from the application.
  OnMouseMove(e->position().toPoint(), QGuiApplication::mouseButtons() & Qt::LeftButton);
}

void CThemeButton::leaveEvent(QEvent* e) {
  RelayToolTip(e);
  OnMouseLeave();
}

void CThemeButton::timerEvent(QTimerEvent* e) {
  // Only the hover timer is handled here; killing it on arrival makes it fire once, and hover
  // follows only if the mouse is still over the button or the button is held.
  if (e->timerId() != m_hoverTimer) return;
  killTimer(m_hoverTimer);
  m_hoverTimer = 0;
  if (underMouse() || m_bHeld) OnMouseHover();
}

void CThemeButton::resizeEvent(QResizeEvent*) {
  // A control smaller than 8 pixels either way gets neither a repaint nor a tooltip update here.
  if (width() >= 8 && height() >= 8) {
    update();
    if (m_pToolTip) m_pToolTip->UpdateTool();
  }
}

void CThemeButton::changeEvent(QEvent* e) {
  // A change in enabled state repaints, including the parent area when no background is drawn; the
  // base class still receives the event.
  if (e->type() == QEvent::EnabledChange) Redraw();
  QWidget::changeEvent(e);
}

// --- painting ------------------------------------------------------------------------------------

void CThemeButton::Render(QPainter& p, const QRect& rc) const {
  // Clamped so the state can only index the three colour slots.
  const int st = std::clamp(m_nState, 0, 2);
  if (m_nBackDrawType == 1) {
    // Rounded corners use the LT colour all round, so they show no sunken look; square ones swap
    // LT and RB when pressed so the button looks pushed in.
    if (m_nEdgeRound > 0) {
      DrawOutlinedRect(p, rc, m_clrBack[st], m_clrOutlineLT, m_clrOutlineLT, m_nOutlineThick, m_nEdgeRound);
    } else {
      const bool sunken = st == kPressed;
      DrawOutlinedRect(p, rc, m_clrBack[st], sunken ? m_clrOutlineRB : m_clrOutlineLT,
                       sunken ? m_clrOutlineLT : m_clrOutlineRB, m_nOutlineThick, 0);
    }
  } else if (m_nBackDrawType == 2 && !m_imgBack.isNull()) {
    // The picture is cut into m_nBlockCount blocks, and the block for the current state is drawn.
    const QRect block = PictureBlockRect(m_imgBack, m_nBlockCount, BlockForState(m_nBlockCount, st));
    DrawPictureFill(p, m_imgBack, block, rc, m_nFillType, m_nImageAlign, true);
  }
  QRect cap = ResolveCaptionArea(m_rcCaptionArea, rc);
  // The caption moves one pixel right and down while pressed.
  if (st == kPressed) cap.translate(1, 1);
  DrawCaptionLines(p, cap, SplitCaptionLines(m_strCaption), m_nAlignFormat, ThemeFont(m_nFontSize, m_bFontBold),
                   m_clrFont[st], m_clrShadow[st]);
}

void CThemeButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Render(p, rect());
}
