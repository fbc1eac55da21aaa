// Self-drawn text static: background (none, colour or picture), caption with shadow. Left-button
// presses and releases are re-posted to the parent so clicks on texts reach the window.
#pragma once

#include <QImage>

#include "ThemeClass/ThemeWnd.h"

// Text control whose background and caption settings feed Render; every setter except the path
// overload of SetBackImage repaints.
class CThemeStatic : public CThemeWnd {
  Q_OBJECT
 public:
  CThemeStatic(QWidget* parent, int id, const QString& caption = QString());
  ~CThemeStatic() override;

  void LoadThemeKeys(const std::string& section) override;

  // Both overloads set draw type 2 when there is a picture and 0 when there is none.
  BOOL SetBackImage(const std::string& path);
  BOOL SetBackImage(const QImage& image);
  void SetBackColor(COLORREF c);
  void SetFontColor(COLORREF c) { m_clrFont = c; update(); }
  void SetShadowColor(COLORREF c) { m_clrShadow = c; update(); }
  void SetOutlineColors(COLORREF lt, COLORREF rb) { m_clrOutlineLT = lt; m_clrOutlineRB = rb; update(); }
  void SetOutlineThick(int t) { m_nOutlineThick = t; update(); }
  void SetEdgeRoundValue(int v) { m_nEdgeRound = v; update(); }
  void SetBackDrawType(int t) { m_nBackDrawType = t; update(); }
  void SetBackImageFillType(int t) { m_nFillType = t; update(); }
  void SetBackImageAlignFormat(int f) { m_nImageAlign = f; update(); }
  void SetCaption(const QString& text);
  QString GetCaption() const { return m_strCaption; }
  void SetCaptionArea(const RECT& area) { m_rcCaptionArea = area; update(); }
  void SetFontSize(int size) { m_nFontSize = size; update(); }
  void SetFontBold(BOOL bold) { m_bFontBold = bold; update(); }
  void SetAlignFormat(int flags) { m_nAlignFormat = flags; update(); }

  int GetBackDrawType() const { return m_nBackDrawType; }
  COLORREF GetFontColor() const { return m_clrFont; }
  void Render(QPainter& p, const QRect& rc) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  QString m_strCaption;
  // All zero until the theme sets "(CaptionArea)"; Render resolves it against the client
  // rectangle.
  RECT m_rcCaptionArea{0, 0, 0, 0};
  int m_nAlignFormat = 4;
  int m_nFontSize = 12;
  BOOL m_bFontBold = FALSE;
  COLORREF m_clrFont;
  COLORREF m_clrShadow;
  COLORREF m_clrBack;
  // 1 draws the outlined colour rectangle, 2 the picture, and 0 or any other value no background.
  int m_nBackDrawType = 0;
  int m_nFillType = 0;
  // Default alignment of the background picture, distinct from the caption's m_nAlignFormat.
  int m_nImageAlign = 4;
  COLORREF m_clrOutlineLT;
  COLORREF m_clrOutlineRB;
  int m_nOutlineThick = 1;
  int m_nEdgeRound = 0;
  // Null when no picture loaded; draw type 2 then draws nothing.
  QImage m_imgBack;
};
