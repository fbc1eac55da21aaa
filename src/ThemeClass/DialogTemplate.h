// Dialog templates as tables in code: each item has an id, a window class ("Button", "Static",
// "msctls_trackbar32", or any other), a rectangle in dialog units, a text and a style.
#pragma once

#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

constexpr uint32_t SS_BLACKFRAME = 0x7;  // (style & 7) == 7: a frame-style static, themed as a picture
constexpr uint32_t SS_NOTIFY = 0x100;
constexpr uint32_t TBS_VERT = 0x2;
constexpr uint32_t BS_PUSHBUTTON = 0x0;

// Dialog units to pixels.
constexpr int DluToPixelX(int x) { return x * 3 / 2; }
constexpr int DluToPixelY(int y) { return y * 13 / 8; }

struct DialogItem {
  int id = 0;
  const char* className = "";
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  const char* text = "";
  uint32_t style = 0;

  QRect PixelRect() const { return QRect(DluToPixelX(x), DluToPixelY(y), DluToPixelX(cx), DluToPixelY(cy)); }
};

struct DialogTemplate {
  int id = 0;
  int cx = 0, cy = 0;  // dialog units
  std::vector<DialogItem> items;

  QSize PixelSize() const { return QSize(DluToPixelX(cx), DluToPixelY(cy)); }
  const DialogItem* Find(int itemId) const {
    for (const auto& it : items)
      if (it.id == itemId) return &it;
    return nullptr;
  }
};
