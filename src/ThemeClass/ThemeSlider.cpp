/*
 * Keeps a value between m_nMin and m_nMax and maps it to and from a pixel along the slider's long
 * axis, moving a child CThemeButton as the thumb. Clicks on the track either step by m_nPageUnit
 * or jump to the clicked value, while presses and moves on the thumb arrive as WindowMessage
 * events carrying the thumb's id and drive dragging through OnThumbMessage. Every mouse change
 * leaves through Notify, both as a Qt signal and as WM_NOTIFY to the parent. The background
 * depends on m_nBackDrawType: 2 a filled picture, 3 a back picture with a progress picture up to
 * the thumb, anything else an outlined rectangle.
 */
#include "ThemeClass/ThemeSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

#include "ThemeClass/ThemeConfig.h"
#include "ThemeClass/ThemePaint.h"
#include "platform/Trace.h"

// The thumb starts at the 20x30 default size at the origin; resizeEvent later replaces that size
// unless the draw type is 2, and a bar image replaces it by one block of the picture.
CThemeSlider::CThemeSlider(QWidget* parent, int id, bool vertical) : CThemeWnd(parent, id), m_bVertical(vertical) {
  m_clrBack = RGB(255, 255, 255);
  m_clrOutlineLT = RGB(200, 200, 200);
  m_clrOutlineRB = RGB(200, 200, 200);
  m_pThumb = new CThemeButton(this, kSliderThumbId);
  m_pThumb->setGeometry(0, 0, m_szThumb.width(), m_szThumb.height());
  m_pThumb->SetBackColors(RGB(193, 211, 251), RGB(193, 211, 251), RGB(193, 211, 251));
  m_pThumb->show();
  setMouseTracking(true);
}

CThemeSlider::~CThemeSlider() = default;

void CThemeSlider::LoadThemeKeys(const std::string& section) {
  std::string s;
  COLORREF c;
  int v;
  // Order matters below: "(Back)" colour sets draw type 1 before an explicit "(BackDrawType)" can
  // override it, a loaded "(BackProg)" picture comes after "(Back)" so draw type 3 wins, and the
  // block count is read before "(Bar)" so the thumb size uses it.
  LoadPosKey(section);
  if (::GetConfigText(section, Key("(ToolTip)"), s)) SetToolTip(QString::fromStdString(s));
  if (::GetConfigColor(section, Key("(Back)"), c)) SetBackColor(c);
  if (::GetConfigColor(section, Key("(Outline)"), c)) m_clrOutlineLT = m_clrOutlineRB = c;
  if (::GetConfigColor(section, Key("(OutlineLT)"), c)) m_clrOutlineLT = c;
  if (::GetConfigColor(section, Key("(OutlineRB)"), c)) m_clrOutlineRB = c;
  if (::GetConfigValue(section, Key("(Vertical)"), v)) SetVertical(v != 0);
  if (::GetConfigValue(section, Key("(BackDrawType)"), v)) m_nBackDrawType = v;
  if (::GetConfigValue(section, Key("(BackImageFillType)"), v)) m_nFillType = v;
  if (::GetConfigValue(section, Key("(BackImageAlignFormat)"), v)) m_nImageAlign = v;
  if (::GetConfigValue(section, Key("(EdgeRoundValue)"), v)) m_nEdgeRound = v;
  if (::GetConfigValue(section, Key("(OutlineThick)"), v)) m_nOutlineThick = v;
  if (::GetConfigValue(section, Key("(AutoToolTip)"), v)) SetAutoToolTip(v != 0);
  if (::GetConfigValue(section, Key("(BarImageBlockCount)"), v)) SetBarImageBlockCount(v);
  // Each range key goes through SetRange, so "(Pos)" is placed against the final range.
  if (::GetConfigValue(section, Key("(RangeMin)"), v)) SetRangeMin(v);
  if (::GetConfigValue(section, Key("(RangeMax)"), v)) SetRangeMax(v);
  if (::GetConfigValue(section, Key("(Pos)"), v)) SetPos(v);
  if (::GetConfigValue(section, Key("(PageUnit)"), v)) m_nPageUnit = v;
  if (::GetConfigValue(section, Key("(Visible)"), v)) setVisible(v != 0);
  if (::GetConfigImage(section, Key("(Back)"), s)) SetBackImage(ResolveImagePath(s));
  if (::GetConfigImage(section, Key("(BackProg)"), s)) SetBackProgImage(ResolveImagePath(s));
  if (::GetConfigImage(section, Key("(Bar)"), s)) SetBarImage(ResolveImagePath(s));
  PlaceThumbForValue();
  update();
}

// --- values and positions ------------------------------------------------------------------------

int CThemeSlider::PositionFromValue(int value) const {
  // W is the track length and T the thumb length; the result is the pixel at the thumb's centre.
  // Example: width 113, thumb 13, range 0..100, value 50 gives trunc(50 * 100 / 100) = 50, plus 6,
  // so 56.
  const int W = m_bVertical ? height() : width();
  const int T = m_bVertical ? m_szThumb.height() : m_szThumb.width();
  // The range is taken in long long so max minus min cannot overflow int for extreme bounds.
  const long long range = static_cast<long long>(m_nMax) - m_nMin;
  // A value outside the range, an empty range or a track shorter than the thumb all map to 0.
  if (W < T || range <= 0 || value < m_nMin || value > m_nMax) return 0;
  const double pos = std::trunc(static_cast<double>(static_cast<long long>(value) - m_nMin) * (W - T) /
                                static_cast<double>(range));
  return static_cast<int>(pos) + T / 2;
}

// Inverse of PositionFromValue, clamped to the range. Example: width 113, thumb 13, range 0..100,
// coord 56 gives (56 - 6) / 100 * 100 = 50.
int CThemeSlider::ValueFromPoint(int coord) const {
  const int W = m_bVertical ? height() : width();
  const int T = m_bVertical ? m_szThumb.height() : m_szThumb.width();
  const long long range = static_cast<long long>(m_nMax) - m_nMin;
  if (W < T || range <= 0) return 0;
  // A track exactly as long as the thumb would divide by zero below, so it maps every point to the
  // minimum.
  if (W == T) return m_nMin;
  const double v = static_cast<double>(m_nMin) +
                   std::trunc(static_cast<double>(coord - T / 2) / static_cast<double>(W - T) * static_cast<double>(range));
  if (v < m_nMin) return m_nMin;
  if (v > m_nMax) return m_nMax;
  return static_cast<int>(v);
}

// Centres the thumb on the value's pixel along the axis and centres it across the axis; a value
// outside the range puts the centre at 0, half the thumb outside the control.
void CThemeSlider::PlaceThumbForValue() {
  if (!m_pThumb) return;
  const int pos = PositionFromValue(m_nValue);
  if (m_bVertical)
    m_pThumb->setGeometry((width() - m_szThumb.width()) / 2, pos - m_szThumb.height() / 2, m_szThumb.width(),
                          m_szThumb.height());
  else
    m_pThumb->setGeometry(pos - m_szThumb.width() / 2, (height() - m_szThumb.height()) / 2, m_szThumb.width(),
                          m_szThumb.height());
}

// Follows the mouse rather than the value: the thumb is centred on the pointer and clamped to stay
// inside the control, so during a drag it sits under the cursor even between value steps.
void CThemeSlider::PlaceThumbAtPoint(int coord) {
  if (!m_pThumb) return;
  if (m_bVertical) {
    int top = coord - m_szThumb.height() / 2;
    top = std::max(0, std::min(top, height() - m_szThumb.height()));
    m_pThumb->setGeometry((width() - m_szThumb.width()) / 2, top, m_szThumb.width(), m_szThumb.height());
  } else {
    int left = coord - m_szThumb.width() / 2;
    left = std::max(0, std::min(left, width() - m_szThumb.width()));
    m_pThumb->setGeometry(left, (height() - m_szThumb.height()) / 2, m_szThumb.width(), m_szThumb.height());
  }
}

// The value is neither clamped nor reported to the parent; only mouse actions call Notify.
void CThemeSlider::SetPos(int value) {
  m_nValue = value;
  PlaceThumbForValue();
  update();
}

// The current value is not clamped into the new range.
void CThemeSlider::SetRange(int minimum, int maximum) {
  m_nMin = minimum;
  m_nMax = maximum;
  PlaceThumbForValue();
  update();
}
void CThemeSlider::SetRangeMin(int minimum) { SetRange(minimum, m_nMax); }
void CThemeSlider::SetRangeMax(int maximum) { SetRange(m_nMin, maximum); }

void CThemeSlider::SetVertical(bool v) {
  m_bVertical = v;
  PlaceThumbForValue();
  update();
}

// Creates an empty tool tip when none exists, so OnMouseMove has one to write the value into.
void CThemeSlider::SetAutoToolTip(bool on) {
  m_bAutoToolTip = on;
  if (on && !m_pToolTip) SetToolTip(QString());
}

// --- pictures ------------------------------------------------------------------------------------

void CThemeSlider::SetBackColor(COLORREF c) {
  m_clrBack = c;
  m_nBackDrawType = 1;
  update();
}

// Draw type becomes 2 when the picture loads and 1 when it fails; the failure also clears the
// previous picture.
BOOL CThemeSlider::SetBackImage(const std::string& path) {
  QImage img;
  const BOOL ok = gf_LoadPictureFile(path, img);
  m_imgBack = ok ? img : QImage();
  m_nBackDrawType = 1 + (ok ? 1 : 0);
  update();
  return ok;
}

// Draw type 3 also needs m_imgBack in Render; with only the progress picture loaded the outlined
// rectangle is drawn.
BOOL CThemeSlider::SetBackProgImage(const std::string& path) {
  QImage img;
  const BOOL ok = gf_LoadPictureFile(path, img);
  m_imgProg = ok ? img : QImage();
  m_nBackDrawType = 1 + (ok ? 2 : 0);
  update();
  return ok;
}

// The bar picture holds m_nBarBlockCount blocks side by side and the thumb takes one block's size:
// an 80x20 picture with 4 blocks gives a 20x20 thumb. A stored path shorter than 4 characters
// counts as none.
void CThemeSlider::RecomputeThumbSize() {
  if (m_strBarImage.size() < 4) return;
  QImage img;
  if (!gf_LoadPictureFile(m_strBarImage, img) || img.isNull()) return;
  const int count = std::max(1, m_nBarBlockCount);
  m_szThumb = QSize(img.width() / count, img.height());
}

BOOL CThemeSlider::SetBarImage(const std::string& path) {
  if (!m_pThumb) return FALSE;
  const BOOL ok = m_pThumb->SetBackImage(path);
  if (ok) {
    m_pThumb->SetCaption(QString());
    // The path is kept so a later block count can reload the picture and resize the thumb.
    m_strBarImage = path;
    RecomputeThumbSize();
    PlaceThumbForValue();
  }
  return ok;
}

void CThemeSlider::SetBarImageBlockCount(int count) {
  // Counts outside 1 to 4 are ignored and leave the thumb as it is.
  if (count < 1 || count > 4) return;
  m_nBarBlockCount = count;
  if (m_pThumb) m_pThumb->SetBackImageBlockCount(count);
  RecomputeThumbSize();
  PlaceThumbForValue();
}

// --- mouse ---------------------------------------------------------------------------------------

void CThemeSlider::Notify(int code) {
  // The signal goes out even without a parent: code NM_CUSTOMDRAW gives valueChangedByMouse, any
  // other code gives released.
  QWidget* parent = parentWidget();
  if (code == NM_CUSTOMDRAW)
    emit valueChangedByMouse(m_nValue);
  else
    emit released(m_nValue);
  if (!parent) return;
  // The block is a local, so the pointer passed in lParam is only valid while this call runs.
  NMTHEMESLIDER nm;
  nm.hdr.hwndFrom = this;
  nm.hdr.idFrom = static_cast<uintptr_t>(m_nID);
  nm.hdr.code = code;
  nm.value = m_nValue;
  nm.value2 = m_nValue;
  SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(m_nID), reinterpret_cast<LPARAM>(&nm));
}

void CThemeSlider::OnLButtonDown(const QPoint& pt) {
  const int coord = m_bVertical ? pt.y() : pt.x();
  // With a page unit the click steps toward the clicked side; a click at the current value counts
  // as forward. Example: value 40, unit 10, click on value 70 gives 50, clamped to m_nMax through
  // long long arithmetic.
  if (m_nPageUnit > 0) {
    const int at = ValueFromPoint(coord);
    if (at >= m_nValue)
      m_nValue = static_cast<int>(std::min<long long>(static_cast<long long>(m_nValue) + m_nPageUnit, m_nMax));
    else
      m_nValue = static_cast<int>(std::max<long long>(static_cast<long long>(m_nValue) - m_nPageUnit, m_nMin));
    PlaceThumbForValue();
  } else {
    // Without a page unit the value jumps to the click and the thumb is placed at the click point
    // itself.
    m_nValue = ValueFromPoint(coord);
    PlaceThumbAtPoint(coord);
  }
  update();
  Notify(NM_CUSTOMDRAW);
}

void CThemeSlider::OnLButtonUp(const QPoint&) { Notify(NM_RELEASEDCAPTURE); }

void CThemeSlider::OnMouseMove(const QPoint& pt) {
  // Shows the value under the pointer, not the current value.
  if (m_bAutoToolTip && m_pToolTip)
    m_pToolTip->SetToolText(QString::number(ValueFromPoint(m_bVertical ? pt.y() : pt.x())));
}

void CThemeSlider::OnThumbMessage(UINT msg, LPARAM lParam) {
  // lParam holds the point relative to the thumb; adding the thumb's position gives slider client
  // coordinates.
  const QPoint inThumb(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  const QPoint pt = inThumb + m_pThumb->pos();
  // A press on the thumb starts a drag; moves while dragging set the value, a release ends the
  // drag and reports it, and moves without a drag only refresh the tool tip.
  if (msg == WM_BTN_LBUTTONDOWN) m_bDragging = true;
  if ((msg == WM_BTN_LBUTTONDOWN || msg == WM_BTN_MOUSEMOVE) && m_bDragging) {
    const int coord = m_bVertical ? pt.y() : pt.x();
    m_nValue = ValueFromPoint(coord);
    PlaceThumbAtPoint(coord);
    update();
    Notify(NM_CUSTOMDRAW);
  } else if (msg == WM_BTN_LBUTTONUP) {
    m_bDragging = false;
    OnLButtonUp(pt);
  } else if (msg == WM_BTN_MOUSEMOVE) {
    OnMouseMove(pt);
  }
}

bool CThemeSlider::event(QEvent* e) {
  // Every WindowMessage is consumed here, including ones not from the thumb.
  if (e->type() == WindowMessage::EventType()) {
    auto* m = static_cast<WindowMessage*>(e);
    if (static_cast<int>(m->wParam) == kSliderThumbId &&
        (m->msg == WM_BTN_LBUTTONDOWN || m->msg == WM_BTN_MOUSEMOVE || m->msg == WM_BTN_LBUTTONUP))
      OnThumbMessage(m->msg, m->lParam);
    return true;
  }
  return CThemeWnd::event(e);
}

void CThemeSlider::mousePressEvent(QMouseEvent* e) {
  RelayToolTip(e);
  if (e->button() == Qt::LeftButton) OnLButtonDown(e->position().toPoint());
}

// A double click is handled as another press, so quick clicks keep paging.
void CThemeSlider::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) OnLButtonDown(e->position().toPoint());
}

void CThemeSlider::mouseReleaseEvent(QMouseEvent* e) {
  RelayToolTip(e);
  // A release outside the control sends no NM_RELEASEDCAPTURE.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
    OnLButtonUp(e->position().toPoint());
}

void CThemeSlider::mouseMoveEvent(QMouseEvent* e) {
  RelayToolTip(e);
  OnMouseMove(e->position().toPoint());
}

void CThemeSlider::resizeEvent(QResizeEvent*) {
  // Sizes under 8 pixels leave the thumb as it is.
  if (width() < 8 || height() < 8) return;
  // Unless the draw type is 2, the thumb size resets to 13 wide spanning the height (or 14 tall
  // spanning the width), replacing any size taken from a bar image.
  if (m_nBackDrawType != 2) m_szThumb = m_bVertical ? QSize(width(), 14) : QSize(13, height());
  PlaceThumbForValue();
  update();
  if (m_pToolTip) m_pToolTip->UpdateTool();
}

// --- painting ------------------------------------------------------------------------------------

void CThemeSlider::Render(QPainter& p, const QRect& rc) const {
  if (m_nBackDrawType == 2 && !m_imgBack.isNull()) {
    DrawPictureFill(p, m_imgBack, m_imgBack.rect(), rc, m_nFillType, m_nImageAlign, true);
  } else if (m_nBackDrawType == 3 && !m_imgBack.isNull()) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(rc, m_imgBack);
    // The progress picture covers from the left edge to one past the thumb's left edge: thumb x 40
    // with rc.left 0 gives 41 pixels. Only x is used, so this follows a horizontal layout.
    const int progWidth = (m_pThumb ? m_pThumb->x() : 0) + 1 - rc.left();
    if (!m_imgProg.isNull() && progWidth > 0)
      p.drawImage(QRect(rc.left(), rc.top(), progWidth, rc.height()), m_imgProg);
    p.restore();
  } else {
    DrawOutlinedRect(p, rc, m_clrBack, m_clrOutlineLT, m_clrOutlineRB, m_nOutlineThick, m_nEdgeRound);
  }
}

void CThemeSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Render(p, rect());
}
