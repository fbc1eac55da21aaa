// Small Windows-style types the skin engine's interfaces use: COLORREF, RECT, text-format flags,
// message and notification values.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/WindowMessage.h"

using COLORREF = uint32_t;

// Red goes in the low byte and blue in the third: RGB(1, 2, 3) is 0x030201. Each part is masked to
// 8 bits, so 256 becomes 0.
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

constexpr COLORREF kMagenta = RGB(255, 0, 255);  // transparent in pictures, "unset" in colour setters

struct RECT {
  long left = 0;
  long top = 0;
  long right = 0;
  long bottom = 0;
  bool operator==(const RECT&) const = default;
};
// RECT's right and bottom lie outside the area while QRect's corner points are inside it, hence
// the minus 1: {0, 0, 10, 5} becomes a 10x5 QRect.
inline QRect RectToQRect(const RECT& r) {
  return QRect(QPoint(int(r.left), int(r.top)), QPoint(int(r.right) - 1, int(r.bottom) - 1));
}
// Inverse of RectToQRect: right and bottom become left plus width and top plus height.
inline RECT QRectToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// Text-drawing format flags as the themes write them.
constexpr int DT_LEFT = 0x0;
constexpr int DT_TOP = 0x0;
constexpr int DT_CENTER = 0x1;
constexpr int DT_RIGHT = 0x2;
constexpr int DT_VCENTER = 0x4;
constexpr int DT_BOTTOM = 0x8;
constexpr int DT_WORDBREAK = 0x10;
constexpr int DT_SINGLELINE = 0x20;
constexpr int DT_NOPREFIX = 0x800;
constexpr int DT_END_ELLIPSIS = 0x8000;

// Window messages the controls exchange with their parents.
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_THEME_OK = WM_USER + 101;      // wParam = template id
constexpr UINT WM_THEME_CANCEL = WM_USER + 102;  // wParam = template id
constexpr UINT WM_BTN_MOUSEMOVE = WM_USER + 108;
constexpr UINT WM_BTN_LBUTTONDOWN = WM_USER + 109;
constexpr UINT WM_BTN_LBUTTONUP = WM_USER + 110;
constexpr UINT WM_BTN_LBUTTONDBLCLK = WM_USER + 111;

constexpr int NM_CUSTOMDRAW = -12;
constexpr int NM_RELEASEDCAPTURE = -16;
constexpr int BN_CLICKED = 0;
constexpr int LBN_ERRSPACE = -2;
constexpr int LBN_SELCHANGE = 1;
constexpr int LBN_DBLCLK = 2;
constexpr int LBN_SELCANCEL = 3;
constexpr int LBN_SETFOCUS = 4;
constexpr int LBN_KILLFOCUS = 5;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr WPARAM MAKEWPARAM(int lo, int hi) {
  return static_cast<WPARAM>((static_cast<uint32_t>(lo) & 0xFFFF) | ((static_cast<uint32_t>(hi) & 0xFFFF) << 16));
}
// Each half keeps its low 16 bits, so a negative coordinate survives packing: -3 becomes 0xFFFD,
// and GET_X_LPARAM sign-extends it back to -3.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<int32_t>((static_cast<uint32_t>(lo) & 0xFFFF) | ((static_cast<uint32_t>(hi) & 0xFFFF) << 16)));
}
// Unlike GET_X_LPARAM and GET_Y_LPARAM, these return the halves unsigned, 0 to 65535.
constexpr int LOWORD(uintptr_t v) { return static_cast<int>(v & 0xFFFF); }
constexpr int HIWORD(uintptr_t v) { return static_cast<int>((v >> 16) & 0xFFFF); }
// Signed coordinates packed in an LPARAM.
constexpr int GET_X_LPARAM(LPARAM v) { return static_cast<int16_t>(v & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

// WM_NOTIFY header and the slider's notification block.
struct NMHDR {
  HWND hwndFrom = nullptr;
  uintptr_t idFrom = 0;
  int code = 0;
};
// The slider's Notify fills value and value2 with the same current value.
struct NMTHEMESLIDER {
  NMHDR hdr;
  int32_t value = 0;
  int32_t value2 = 0;
};
