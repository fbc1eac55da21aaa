// Self-drawn trackbar with a themed thumb button (id 1003). Mouse changes are reported to the
// parent as WM_NOTIFY with code -12 (NM_CUSTOMDRAW) and the release with code -16
// (NM_RELEASEDCAPTURE); the block after the header holds the value twice (NMTHEMESLIDER).
#pragma once

#include <QImage>

#include "ThemeClass/ThemeButton.h"
#include "ThemeClass/ThemeWnd.h"

constexpr int kSliderThumbId = 1003;

class CThemeSlider : public CThemeWnd {
  Q_OBJECT
 public:
  CThemeSlider(QWidget* parent, int id, bool vertical = false);
  ~CThemeSlider() override;

  void LoadThemeKeys(const std::string& section) override;

  void SetPos(int value);
  int GetPos() const { return m_nValue; }
  void SetRange(int minimum, int maximum);
  void SetRangeMin(int minimum);
  void SetRangeMax(int maximum);
  int GetRangeMin() const { return m_nMin; }
  int GetRangeMax() const { return m_nMax; }
  void SetPageUnit(int unit) { m_nPageUnit = unit; }
  int GetPageUnit() const { return m_nPageUnit; }
  void SetVertical(bool v);
  bool IsVertical() const { return m_bVertical; }
  void SetAutoToolTip(bool on);

  // Value <-> pixel mapping (client coordinates along the slider).
  int PositionFromValue(int value) const;
  int ValueFromPoint(int coord) const;

  BOOL SetBarImage(const std::string& path);
  BOOL SetBackImage(const std::string& path);      // "(Back)": draw type 2 when it loads, else 1
  BOOL SetBackProgImage(const std::string& path);  // "(BackProg)": draw type 3 when it loads, else 1
  void SetBarImageBlockCount(int count);
  void SetBackColor(COLORREF c);
  void SetOutlineColors(COLORREF lt, COLORREF rb) { m_clrOutlineLT = lt; m_clrOutlineRB = rb; update(); }
  void SetOutlineThick(int t) { m_nOutlineThick = t; update(); }
  void SetEdgeRoundValue(int v) { m_nEdgeRound = v; update(); }
  void SetBackDrawType(int t) { m_nBackDrawType = t; update(); }
  void SetBackImageFillType(int t) { m_nFillType = t; update(); }
  void SetBackImageAlignFormat(int f) { m_nImageAlign = f; update(); }

  int GetBackDrawType() const { return m_nBackDrawType; }
  QSize GetThumbSize() const { return m_szThumb; }
  CThemeButton* GetThumb() const { return m_pThumb; }
  bool IsDragging() const { return m_bDragging; }

  // Mouse actions in client coordinates (the Qt events call these).
  void OnLButtonDown(const QPoint& pt);
  void OnLButtonUp(const QPoint& pt);
  void OnMouseMove(const QPoint& pt);

  void Render(QPainter& p, const QRect& rc) const;

 signals:
  void valueChangedByMouse(int value);  // with every code -12 notification
  void released(int value);             // with the code -16 notification

 protected:
  bool event(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  void PlaceThumbForValue();
  void PlaceThumbAtPoint(int coord);
  void RecomputeThumbSize();
  void Notify(int code);
  void OnThumbMessage(UINT msg, LPARAM lParam);

  int m_nMin = 0;
  int m_nMax = 100;
  int m_nValue = 0;
  int m_nPageUnit = 0;
  bool m_bVertical = false;
  bool m_bAutoToolTip = false;
  int m_nBackDrawType = 1;
  COLORREF m_clrBack;
  COLORREF m_clrOutlineLT;
  COLORREF m_clrOutlineRB;
  int m_nOutlineThick = 1;
  int m_nFillType = 0;
  int m_nImageAlign = 5;
  int m_nEdgeRound = 0;
  QImage m_imgBack;
  QImage m_imgProg;
  std::string m_strBarImage;
  int m_nBarBlockCount = 4;
  QSize m_szThumb{20, 30};
  bool m_bDragging = false;
  CThemeButton* m_pThumb = nullptr;
};
