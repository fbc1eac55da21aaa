// Self-drawn choice list (pop-up or child) painted from a background picture and an item picture
// strip of four blocks (hover, pressed, selected). Items live in an inner store; notifications go to
// the owner as WM_COMMAND (id in the low word, LBN_* code in the high word), synchronously.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "ThemeClass/ThemeTypes.h"

class QScrollBar;

constexpr int kListInnerId = 1001;

class CThemeListBox : public QWidget {
  Q_OBJECT
 public:
  CThemeListBox();
  ~CThemeListBox() override;

  // Creates the window: a child of the owner, or with m_bPopup a top-level window owned by it
  // (the rectangle then in screen coordinates).
  BOOL Create(uint32_t style, const QRect& rect, QWidget* owner, int id);

  void SetNotifyWindow(QWidget* owner) { m_pOwner = owner; }
  void SetTextFormat(int flags) { m_nTextFormat = flags; }
  void SetFontSize(int height) { m_nFontHeight = height; }
  void SetFontBold(BOOL bold) { m_bBold = bold; }
  void SetBackBitmap(int resourceId);
  void SetBackBitmap(const QImage& image);
  void SetItemBitmap(int resourceId);
  void SetItemBitmap(const QImage& image);
  void SetTextMargin(int pixels) { m_nTextMargin = pixels; }
  void SetItemHeight(int height);
  void SetVScroll(BOOL on);
  void SetTextColors(COLORREF normal, COLORREF hover, COLORREF selected);

  int AddString(const QString& text);
  void ResetContent();
  int GetCount() const { return static_cast<int>(m_items.size()); }
  void GetText(int index, QString& text) const;
  QString GetText(int index) const;
  int GetCurSel() const { return m_nCurSel; }
  BOOL SetCurSel(int index) {
    m_nCurSel = index;
    return TRUE;
  }
  void ClearHover() { m_ptMouse = QPoint(-1, -1); }
  QPoint GetMousePoint() const { return m_ptMouse; }
  bool IsPressed() const { return m_bPressed; }
  int GetInnerSel() const { return m_nInnerSel; }

  // Mouse actions in client coordinates (Qt events call these).
  void OnMouseMove(const QPoint& pt);
  void OnLButtonDown(const QPoint& pt);
  void OnLButtonUp(const QPoint& pt);
  void OnLButtonDblClk(const QPoint& pt);
  void OnMouseWheel(int delta);

  void Render(QPainter& p, const QRect& client) const;

  int m_bPopup = 0;  // set before Create: a pop-up window

  // The first visible row, shared by every list.
  static int s_nFirstVisible;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  struct Item {
    QString text;
    intptr_t data = 0;
    int height = 16;
  };
  void Notify(int code, LPARAM lParam);
  void UpdateScrollStrip();

  std::vector<Item> m_items;
  QPointer<QWidget> m_pOwner;
  int m_nID = 0;
  int m_nFontHeight = 12;
  int m_nTextFormat = 4;
  BOOL m_bBold = FALSE;
  COLORREF m_clrNormal;
  COLORREF m_clrHover = RGB(254, 246, 0);
  COLORREF m_clrSelected = RGB(207, 13, 13);
  int m_nItemHeight = 16;
  int m_nOutlineThick = 1;
  BOOL m_bVScroll = TRUE;
  int m_bPictureMode = 0;
  int m_bSingleMode = 0;
  QImage m_imgBack;
  int m_bItemPicture = 0;
  QImage m_imgItem;
  int m_nTextMargin = 10;
  int m_nCurSel = -1;
  int m_nInnerSel = -1;
  QPoint m_ptMouse{-1, -1};
  bool m_bPressed = false;
  QScrollBar* m_pScroll = nullptr;
};
