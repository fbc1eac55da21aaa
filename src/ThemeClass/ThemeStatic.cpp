/*
 * Draws a caption over a background chosen by m_nBackDrawType: 1 an outlined coloured rectangle, 2
 * a picture filled into the rectangle, any other value nothing. Theme keys set colours, font,
 * caption area and draw type, and the "(Back)" picture is applied last so a loaded picture sets
 * the draw type again. Left presses and releases are reposted to the parent in the parent's
 * coordinates, and moves are ignored so the parent receives them as well.
 */
#include "ThemeClass/ThemeStatic.h"

#include <QMouseEvent>
#include <QPainter>

#include "ThemeClass/ThemeConfig.h"
#include "ThemeClass/ThemePaint.h"

CThemeStatic::CThemeStatic(QWidget* parent, int id, const QString& caption)
    : CThemeWnd(parent, id), m_strCaption(caption) {
  m_clrFont = RGB(8, 3, 69);
  // The shadow starts as kMagenta, the value ThemeTypes marks as unset for colour setters.
  m_clrShadow = kMagenta;
  m_clrBack = RGB(64, 192, 255);
  m_clrOutlineLT = RGB(128, 128, 128);
  m_clrOutlineRB = RGB(0, 0, 0);
  setMouseTracking(true);
}

CThemeStatic::~CThemeStatic() = default;

void CThemeStatic::SetBackColor(COLORREF c) {
  m_clrBack = c;
  m_nBackDrawType = 1;
  update();
}

// A failed load sets draw type 0, so no background is drawn at all. This overload does not repaint
// by itself; LoadThemeKeys calls update() after it.
BOOL CThemeStatic::SetBackImage(const std::string& path) {
  QImage img;
  const BOOL ok = gf_LoadPictureFile(path, img);
  m_imgBack = ok ? img : QImage();
  m_nBackDrawType = ok ? 2 : 0;
  return ok;
}

BOOL CThemeStatic::SetBackImage(const QImage& image) {
  m_imgBack = image;
  // A null image means draw type 0 and a FALSE result.
  m_nBackDrawType = image.isNull() ? 0 : 2;
  update();
  return image.isNull() ? FALSE : TRUE;
}

void CThemeStatic::SetCaption(const QString& text) {
  m_strCaption = text;
  update();
}

void CThemeStatic::LoadThemeKeys(const std::string& section) {
  RECT rc;
  std::string s;
  COLORREF c;
  int v;
  if (::GetConfigText(section, Key("(ToolTip)"), s)) SetToolTip(QString::fromStdString(s));
  LoadPosKey(section);
  if (::GetConfigPos(section, Key("(CaptionArea)"), rc)) m_rcCaptionArea = rc;
  // A "(Caption)" key replaces the caption given to the constructor.
  if (::GetConfigText(section, Key("(Caption)"), s)) m_strCaption = QString::fromStdString(s);
  if (::GetConfigColor(section, Key("(Back)"), c)) SetBackColor(c);
  if (::GetConfigColor(section, Key("(Outline)"), c)) m_clrOutlineLT = m_clrOutlineRB = c;
  if (::GetConfigColor(section, Key("(OutlineLT)"), c)) m_clrOutlineLT = c;
  if (::GetConfigColor(section, Key("(OutlineRB)"), c)) m_clrOutlineRB = c;
  if (::GetConfigColor(section, Key("(Font)"), c)) m_clrFont = c;
  if (::GetConfigColor(section, Key("(Shadow)"), c)) m_clrShadow = c;
  if (::GetConfigValue(section, Key("(FontSize)"), v)) m_nFontSize = v;
  if (::GetConfigValue(section, Key("(AlignFormat)"), v)) m_nAlignFormat = v;
  if (::GetConfigValue(section, Key("(FontBold)"), v)) m_bFontBold = v;
  // An explicit "(BackDrawType)" overrides the type 1 that a "(Back)" colour set above, and a
  // loaded "(Back)" picture then overrides both.
  if (::GetConfigValue(section, Key("(BackDrawType)"), v)) m_nBackDrawType = v;
  if (::GetConfigValue(section, Key("(BackImageFillType)"), v)) m_nFillType = v;
  if (::GetConfigValue(section, Key("(BackImageAlignFormat)"), v)) m_nImageAlign = v;
  if (::GetConfigValue(section, Key("(EdgeRoundValue)"), v)) m_nEdgeRound = v;
  if (::GetConfigValue(section, Key("(OutlineThick)"), v)) m_nOutlineThick = v;
  if (::GetConfigValue(section, Key("(Visible)"), v)) setVisible(v != 0);
  if (::GetConfigImage(section, Key("(Back)"), s)) SetBackImage(ResolveImagePath(s));
  update();
}

void CThemeStatic::Render(QPainter& p, const QRect& rc) const {
  if (m_nBackDrawType == 1)
    DrawOutlinedRect(p, rc, m_clrBack, m_clrOutlineLT, m_clrOutlineRB, m_nOutlineThick, m_nEdgeRound);
  else if (m_nBackDrawType == 2 && !m_imgBack.isNull())
    DrawPictureFill(p, m_imgBack, m_imgBack.rect(), rc, m_nFillType, m_nImageAlign, true);
  // The caption is drawn whatever the draw type, split into lines and placed in the caption area
  // resolved against rc.
  DrawCaptionLines(p, ResolveCaptionArea(m_rcCaptionArea, rc), SplitCaptionLines(m_strCaption), m_nAlignFormat,
                   ThemeFont(m_nFontSize, m_bFontBold), m_clrFont, m_clrShadow);
}

void CThemeStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Render(p, rect());
}

// Clicks on texts belong to the window (dragging by the caption text, for one).
void CThemeStatic::mousePressEvent(QMouseEvent* e) {
  RelayToolTip(e);
  if (e->button() != Qt::LeftButton) return;
  if (QWidget* parent = parentWidget()) {
    // The point is mapped into the parent's coordinates so the parent sees the press where it
    // would be had it been clicked directly; PostMessage queues it rather than handling it now.
    const QPoint pt = mapTo(parent, e->position().toPoint());
    PostMessage(parent, WM_LBUTTONDOWN, 0x0001, MAKELPARAM(pt.x(), pt.y()));
  }
}

void CThemeStatic::mouseReleaseEvent(QMouseEvent* e) {
  RelayToolTip(e);
  if (e->button() != Qt::LeftButton) return;
  if (QWidget* parent = parentWidget()) {
    const QPoint pt = mapTo(parent, e->position().toPoint());
    PostMessage(parent, WM_LBUTTONUP, 0, MAKELPARAM(pt.x(), pt.y()));
  }
}

void CThemeStatic::mouseMoveEvent(QMouseEvent* e) {
  RelayToolTip(e);
  // The tool tip still sees the move before it passes on.
  e->ignore();  // the parent's drag follows the mouse
}
