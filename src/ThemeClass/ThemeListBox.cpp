/*
 * Implements a self-drawn list widget that keeps its items in a vector, paints them itself and
 * reports clicks, double-clicks and focus changes to the owner widget as synchronous WM_COMMAND
 * messages. Create must run before use, because it places the widget and builds the scroll strip.
 * Render reads the shared static s_nFirstVisible, the hover point and the current selection, and
 * the Qt event overrides only forward to the On* handlers, which update that state. The item
 * picture is a strip of four equal blocks, and Render picks block 1, 2 or 3 for hover,
 * pressed-while-hovered or the current selection.
 */
#include "ThemeClass/ThemeListBox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QWheelEvent>

#include "ThemeClass/ProgramPictures.h"
#include "ThemeClass/ThemeConfig.h"
#include "ThemeClass/ThemePaint.h"

// One value for every list: each constructor resets it to 0, and Render, OnLButtonUp and
// OnLButtonDblClk all add it to a row number.
int CThemeListBox::s_nFirstVisible = 0;

// Starts with no parent; Create attaches the widget to its owner afterwards.
CThemeListBox::CThemeListBox() : QWidget(nullptr) {
  m_clrNormal = FromQColor(QApplication::palette().color(QPalette::WindowText));
  s_nFirstVisible = 0;
  // Mouse tracking delivers moves without a held button, so the hover row can follow the cursor.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt skips erasing the widget before paintEvent; Render paints its own background first.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

CThemeListBox::~CThemeListBox() = default;

// The style argument is ignored; the only choice made here is pop-up versus child, taken from
// m_bPopup.
BOOL CThemeListBox::Create(uint32_t, const QRect& rect, QWidget* owner, int id) {
  m_pOwner = owner;
  m_nID = id;
  if (m_bPopup) {
    // A top-level window owned by the owner; it does not take the mouse away from anyone.
    setParent(owner, Qt::Tool | Qt::FramelessWindowHint);
  } else {
    setParent(owner);
  }
  setGeometry(rect);
  // The inner list only ever shows as a scroll strip.
  m_pScroll = new QScrollBar(Qt::Vertical, this);
  m_pScroll->hide();
  return TRUE;
}

void CThemeListBox::SetBackBitmap(int resourceId) { SetBackBitmap(LoadProgramBitmap(resourceId)); }
void CThemeListBox::SetBackBitmap(const QImage& image) {
  m_imgBack = image;
  m_bPictureMode = 1;
  m_bSingleMode = 1;
  update();
}
void CThemeListBox::SetItemBitmap(int resourceId) { SetItemBitmap(LoadProgramBitmap(resourceId)); }
void CThemeListBox::SetItemBitmap(const QImage& image) {
  m_imgItem = image;
  m_bItemPicture = 1;
  update();
}

void CThemeListBox::SetItemHeight(int height) {
  // Clamping keeps the divisions in Render and the mouse handlers away from zero. Stored heights
  // of existing items take the unclamped value.
  m_nItemHeight = std::clamp(height, 1, kMaxThemeItemHeight);
  for (Item& it : m_items) it.height = height;
  UpdateScrollStrip();
}

void CThemeListBox::SetVScroll(BOOL on) {
  m_bVScroll = on;
  UpdateScrollStrip();
}

void CThemeListBox::SetTextColors(COLORREF normal, COLORREF hover, COLORREF selected) {
  m_clrNormal = normal;
  m_clrHover = hover;
  m_clrSelected = selected;
}

int CThemeListBox::AddString(const QString& text) {
  m_items.push_back(Item{text, 0, m_nItemHeight});
  UpdateScrollStrip();
  update();
  return static_cast<int>(m_items.size()) - 1;
}

void CThemeListBox::ResetContent() {
  m_items.clear();
  m_nInnerSel = -1;
  UpdateScrollStrip();
  update();
}

void CThemeListBox::GetText(int index, QString& text) const { text = GetText(index); }
QString CThemeListBox::GetText(int index) const {
  if (index < 0 || index >= GetCount()) return QString();
  return m_items[static_cast<size_t>(index)].text;
}

void CThemeListBox::UpdateScrollStrip() {
  if (!m_pScroll) return;
  const int h = m_nItemHeight > 0 ? m_nItemHeight : 1;
  // The widening to long long keeps height times count from overflowing. Example: height 100 and
  // outline 1 leave 98 pixels, so 7 items of 16 (112 pixels) overflow and 6 items (96 pixels) do
  // not.
  const bool overflow = height() - 2 * m_nOutlineThick < static_cast<long long>(h) * GetCount();
  if (m_bVScroll && overflow) {
    // A 17-pixel-wide strip sits against the right edge inside the outline and spans the inner
    // height.
    m_pScroll->setGeometry(width() - m_nOutlineThick - 17, m_nOutlineThick, 17, height() - 2 * m_nOutlineThick);
    m_pScroll->show();
  } else {
    m_pScroll->hide();
  }
}

void CThemeListBox::resizeEvent(QResizeEvent*) { UpdateScrollStrip(); }

void CThemeListBox::Notify(int code, LPARAM lParam) {
  // m_pOwner is a QPointer, so it becomes null once the owner is destroyed.
  if (!m_pOwner) return;  // only while the owner lives
  // The owner receives the id in the low word and the LBN_* code in the high word of wParam.
  SendMessage(m_pOwner, WM_COMMAND, MAKEWPARAM(m_nID, code), lParam);
}

// --- painting ------------------------------------------------------------------------------------

void CThemeListBox::Render(QPainter& p, const QRect& client) const {
  p.save();
  p.setClipRect(client);
  if (!m_imgBack.isNull())
    p.drawImage(client.topLeft(), m_imgBack);
  else
    p.fillRect(client, QColor(39, 39, 40));
  const int bw = m_imgItem.width() / 4;
  const int bh = m_imgItem.height();
  QFont font = ThemeFont(m_nFontHeight, false);
  font.setWeight(m_bBold ? QFont::Bold : QFont::Thin);
  p.setFont(font);
  const int h = m_nItemHeight;
  if (h > 0) {
    // Only whole rows are painted. Example: a 100-pixel client with 16-pixel rows paints 6 rows,
    // and the 4 leftover pixels show background.
    const int rows = client.height() / h;
    for (int k = 0; k < rows; ++k) {
      const int index = s_nFirstVisible + k;
      if (index < 0 || index >= GetCount()) break;
      const QRect row(client.left(), client.top() + k * h, client.width(), h);
      COLORREF color = m_clrNormal;
      int block = -1;
      // Hover wins over selection, so a hovered selected row uses the hover colour and block.
      if (row.contains(m_ptMouse)) {
        block = m_bPressed ? 2 : 1;
        color = m_clrHover;
      } else if (index == m_nCurSel) {
        block = 3;
        color = m_clrSelected;
      }
      if (block >= 0 && m_bItemPicture && bw > 0)
        p.drawImage(QPoint(client.left() + 1, row.top() + 1), m_imgItem, QRect(bw * block, 0, bw, bh));
      const QRect textRect = row.adjusted(m_nTextMargin, m_nTextMargin, -m_nTextMargin, -m_nTextMargin);
      p.setPen(ToQColor(color));
      p.drawText(textRect, int(AlignFromFormat(m_nTextFormat)) | Qt::TextSingleLine,
                 m_items[static_cast<size_t>(index)].text);
    }
  }
  p.restore();
}

void CThemeListBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Render(p, rect());
}

// --- mouse and focus -----------------------------------------------------------------------------

void CThemeListBox::OnMouseMove(const QPoint& pt) {
  m_ptMouse = pt;
  // repaint is immediate rather than queued, and it happens only when an item picture is set.
  if (m_bItemPicture) repaint();
}

void CThemeListBox::OnLButtonDown(const QPoint&) {
  m_bPressed = true;
  setFocus(Qt::MouseFocusReason);
  update();
}

void CThemeListBox::OnLButtonUp(const QPoint& pt) {
  m_bPressed = false;
  const int h = m_nItemHeight > 0 ? m_nItemHeight : 1;
  // The row comes from the raw y coordinate. Example: y 40 with 16-pixel rows gives row 2, plus
  // the first visible row.
  m_nCurSel = pt.y() / h + s_nFirstVisible;
  Notify(LBN_SELCHANGE, reinterpret_cast<LPARAM>(this));
}

void CThemeListBox::OnLButtonDblClk(const QPoint& pt) {
  // Only clicks inside the outline count, and rows are measured from the inner top. Example: y 35
  // with outline 1 and height 16 gives row (34)/16 = 2.
  const QRect area = rect().adjusted(m_nOutlineThick, m_nOutlineThick, -m_nOutlineThick, -m_nOutlineThick);
  const int h = m_nItemHeight;
  if (h <= 0 || !area.contains(pt)) return;
  const int k = (pt.y() - area.top()) / h;
  const int index = k + s_nFirstVisible;
  // Double-clicks below the last item send nothing.
  if (index >= 0 && index < GetCount()) Notify(LBN_DBLCLK, reinterpret_cast<LPARAM>(this));
}

void CThemeListBox::OnMouseWheel(int delta) {
  // One step for each event of at least one notch (120). Smaller deltas are ignored. With no
  // items, scrolling down leaves the value at -1.
  if (delta <= -120)
    m_nInnerSel = std::min(m_nInnerSel + 1, GetCount() - 1);
  else if (delta >= 120)
    m_nInnerSel = std::max(m_nInnerSel - 1, 0);
}

void CThemeListBox::mouseMoveEvent(QMouseEvent* e) { OnMouseMove(e->position().toPoint()); }

void CThemeListBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) OnLButtonDown(e->position().toPoint());
}

void CThemeListBox::mouseReleaseEvent(QMouseEvent* e) {
  // Qt delivers the release to the pressed widget even outside it; the list takes only releases
  // over itself, as it never captures the mouse.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) OnLButtonUp(e->position().toPoint());
}

void CThemeListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) OnLButtonDblClk(e->position().toPoint());
}

void CThemeListBox::wheelEvent(QWheelEvent* e) { OnMouseWheel(e->angleDelta().y()); }

// Focus notifications carry 0 rather than the widget pointer.
void CThemeListBox::focusInEvent(QFocusEvent*) { Notify(LBN_SETFOCUS, 0); }
void CThemeListBox::focusOutEvent(QFocusEvent*) { Notify(LBN_KILLFOCUS, 0); }
