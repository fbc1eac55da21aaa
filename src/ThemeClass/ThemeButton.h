// Self-drawn push button: three states (normal, hover, pressed), colours or a picture strip per state,
// caption lines with shadow, notifications WM_USER+108..111 to the parent and the click as WM_COMMAND.
#pragma once

#include <QImage>
#include <QStringList>

#include "ThemeClass/ThemeWnd.h"

// The WM_BTN_* notices and the WM_COMMAND click are posted only when there is a parent widget; the
// clicked signal is emitted either way.
class CThemeButton : public CThemeWnd {
  Q_OBJECT
 public:
  // The values index the three colour arrays and choose the picture block in Render.
  enum State { kNormal = 0, kHover = 1, kPressed = 2 };

  CThemeButton(QWidget* parent, int id, const QString& caption = QString());
  ~CThemeButton() override;

  void LoadThemeKeys(const std::string& section) override;

  // Pictures and colours.
  BOOL SetBackImage(const std::string& path);
  // A null image switches background drawing off and returns FALSE.
  BOOL SetBackImage(const QImage& image);  // an already loaded picture (e.g. a program picture)
  // Magenta hover or pressed colours mean "same as normal".
  void SetBackColors(COLORREF normal, COLORREF hover = kMagenta, COLORREF pressed = kMagenta);
  void SetFontColors(COLORREF normal, COLORREF hover = kMagenta, COLORREF pressed = kMagenta);
  void SetShadowColors(COLORREF normal, COLORREF hover = kMagenta, COLORREF pressed = kMagenta);
  void SetFontColorHover(COLORREF c);
  void SetFontColorPressed(COLORREF c);
  void SetShadowColorHover(COLORREF c);
  void SetShadowColorPressed(COLORREF c);
  void SetOutlineColors(COLORREF lt, COLORREF rb);
  void SetOutlineThick(int thick) { m_nOutlineThick = thick; update(); }
  void SetEdgeRoundValue(int v) { m_nEdgeRound = v; update(); }
  // 1..4; other counts leave the previous count.
  void SetBackImageBlockCount(int count);
  // 0 draws no background, 1 draws colours with an outline, 2 draws the picture; Render draws
  // nothing for any other value.
  void SetBackDrawType(int type) { m_nBackDrawType = type; Redraw(); }
  void SetBackImageFillType(int type) { m_nFillType = type; update(); }
  void SetBackImageAlignFormat(int flags) { m_nImageAlign = flags; update(); }

  // Caption.
  void SetCaption(const QString& text);
  QString GetCaption() const { return m_strCaption; }
  void SetCaptionArea(const RECT& area) { m_rcCaptionArea = area; update(); }
  void SetFontSize(int size) { m_nFontSize = size; update(); }
  void SetFontBold(BOOL bold) { m_bFontBold = bold; update(); }
  void SetAlignFormat(int flags) { m_nAlignFormat = flags; update(); }

  // State machine (the Qt mouse events call these; tests may call them directly).
  void OnMouseMove(const QPoint& pt, bool leftDown);
  void OnMouseHover();
  void OnMouseLeave();
  void OnLButtonDown(const QPoint& pt);
  void OnLButtonUp(const QPoint& pt);
  void OnLButtonDblClk(const QPoint& pt);

  int GetState() const { return m_nState; }
  bool IsMouseOver() const { return m_bMouseOver; }
  bool IsHeld() const { return m_bHeld; }
  int GetBackDrawType() const { return m_nBackDrawType; }
  int GetBlockCount() const { return m_nBlockCount; }
  int GetFillType() const { return m_nFillType; }
  const QImage& GetBackImage() const { return m_imgBack; }
  // state is 0, 1 or 2, as in State.
  COLORREF GetBackColor(int state) const { return m_clrBack[state]; }
  COLORREF GetFontColor(int state) const { return m_clrFont[state]; }
  COLORREF GetShadowColor(int state) const { return m_clrShadow[state]; }

  // Draws the control as it looks now into a painter over `rc`.
  void Render(QPainter& p, const QRect& rc) const;

 signals:
  // Emitted right after the WM_COMMAND is posted, and only for a release inside the button after a
  // press on it while enabled.
  void clicked(int id);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  void timerEvent(QTimerEvent*) override;

 private:
  void Redraw();
  void Notify(UINT msg, const QPoint& pt);
  static void SetStateColors(COLORREF* slot, COLORREF normal, COLORREF hover, COLORREF pressed);

  QString m_strCaption;
  // All zeros means the whole client: over a 100 x 30 client, ResolveCaptionArea turns 0,0,0,0
  // into 0,0 100 x 30.
  RECT m_rcCaptionArea{0, 0, 0, 0};
  int m_nAlignFormat = 5;
  int m_nFontSize = 12;
  BOOL m_bFontBold = FALSE;
  // Indexed by State; a magenta shadow means no shadow, per SetShadowColors.
  COLORREF m_clrFont[3];
  COLORREF m_clrShadow[3];
  COLORREF m_clrBack[3];
  int m_nBackDrawType = 1;
  int m_nFillType = 0;
  int m_nImageAlign = 5;
  // Picture blocks per strip; SetBackImageBlockCount, which LoadThemeKeys also uses, accepts only
  // 1..4.
  int m_nBlockCount = 4;
  COLORREF m_clrOutlineLT;
  COLORREF m_clrOutlineRB;
  int m_nOutlineThick = 2;
  int m_nEdgeRound = 0;
  QImage m_imgBack;

  int m_nState = kNormal;
  // True while the left button that went down on this button is still down; mouseMoveEvent keeps
  // it across a leave.
  bool m_bHeld = false;
  bool m_bMouseOver = false;
  // 0 when no hover timer is running.
  int m_hoverTimer = 0;
};
