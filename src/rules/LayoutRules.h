// Where the main window puts things: control positions for a window size, the video area, the
// arrangement of one, two or four channels, folding and spreading the right panel across monitors,
// maximised-mode positions, edge snapping while dragging and the first placement.
//
// Every function is pure: sizes and rectangles in, rectangles out. Rectangles are QRect with
// Windows-style exclusive right/bottom where a "right edge" is named (x + width).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace layout {

constexpr int kPanelWidth = 308;           // the right panel (file list, magnifier buttons)
constexpr int kMinTrackWidth = 1170;       // minimum tracking size, expanded
constexpr int kMinTrackHeight = 800;
constexpr int kDefaultPictureWidth = 1280;  // picture size when a channel's is unknown
constexpr int kDefaultPictureHeight = 720;
constexpr int kSnapDistance = 20;

// Positions of the controls LayoutControls moves, for a window W x H (client = window: borderless).
// `expandHeight` is BtnExpand's own height. Sizes are the controls' own except the file list and
// the seek slider's width.
struct ControlPositions {
  bool showRate = true;       // SliderRate and BtnRate: hidden when W < 1040 (expanded) / 732 (folded)
  QPoint btnResize, btnLowResize, btnOnOff;
  QPoint btnExpand;
  QRect fileList;             // (W - 306, 375), 305 x (H - 423)
  QPoint seekSlider;          // (150, H - 68)
  int seekSliderWidth = 0;    // W - 617 expanded, W - 317 folded
  QPoint btnMute, sliderVolume, btnRate, sliderRate;
  QPoint btnDel, btnDelAll;
  QPoint lowLightPicture;     // (W - 306, 72)
};
ControlPositions LayoutPositions(int W, int H, bool folded, int expandHeight);

// Maximised mode: the bottom controls for the panel state, window size unchanged.
struct FullPositions {
  QPoint btnExpand, btnMute, sliderVolume, btnRate, sliderRate, seekSlider;
  int seekSliderWidth = 0;    // W - 617 expanded, W - 305 folded
};
FullPositions BottomPositionsFull(int W, int H, bool expanded, int expandHeight);

// The client rectangle inset by 3 left, 60 top, 143 bottom and 315 right (7 when folded).
QRect VideoArea(const QSize& client, bool folded);

// One picture of w x h fitted into `area` as the one-channel view does (height rounded down to a
// multiple of 16, or the area width rounded down to a multiple of 16 for the height), centred.
// 0 in w or h means 1280 x 720.
QRect FitOne(const QRect& area, int w, int h);

// The default arrangement of `channels` (1, 2, 4, else channel 0 fills the area) with channel 0's
// picture size w0 x h0 (0 means 1280 x 720). `missing[ch]` for ch 1..3 keeps that window hidden.
struct ChannelRects {
  QRect rect[4];
  bool shown[4] = {false, false, false, false};
};
ChannelRects ArrangeChannels(int channels, const QRect& area, int w0, int h0, const bool missing[4]);

// PicChPos marker: x = 124, 170, 216, 262 for channels 0..3 and 74 for all (-1); y = clientBottom - 135.
QPoint PicChPosPoint(int channel, int clientBottom);

// The channel-count background for 0, 1, 2 or 4 channels: its picture and which channel buttons,
// marker and layout button show. Picture names are theme picture file names; null means none.
struct ChannelBackground {
  const char* background = nullptr;    // "IDB_BG_1CH.bmp", "IDB_BG_2CH_LENGTH.bmp", "IDB_BG_4CH.bmp"
  const char* layoutButton = nullptr;  // "IDB_BTN_2CH_LENGTH.bmp", "IDB_BTN_4CH.bmp"
  bool showMarker = false;
  bool showLayoutButton = false;
  bool showChannelButton[4] = {false, false, false, false};
};
ChannelBackground ChannelCountBackground(int channels);

// Fold (FoldToolboxWnd) of a window `window` (x, y, width, height) with the primary screen cx wide
// and the virtual desktop vx wide: the new window rectangle.
QRect FoldWindowRect(const QRect& window, int cx, int vx);
// Spread (SpreadToolboxWnd): the new window rectangle.
QRect SpreadWindowRect(const QRect& window, int cx, int vx);

// Minimum tracking size reported to the system: `base` less 308 in width while folded.
QSize MinTrackSize(const QSize& base, bool folded);

// Moving with snapping: a proposed rectangle is put back under the cursor when the cursor's offset
// from its left (top) edge differs from the grab point's by more than 20 pixels; then each edge
// within 20 pixels (strictly less) of the same edge of the work area snaps onto it, keeping the size.
QRect SnapMovingRect(const QRect& proposed, const QPoint& cursor, const QPoint& grab, const QRect& workArea);

// First placement (SetDefaultWindowPos) of a window of `size` in `workArea`. When the work area is
// wide enough for the window and `roomBeside` pixels more, the window and that room are centred
// together, the room on the window's right (where the map window docks).
struct DefaultPlacement {
  QRect window;
  bool tookWorkArea = false;  // the work area was too small: the window took it (at least 800 x 600)
  QSize minTrack;             // the minimum tracking size afterwards
};
DefaultPlacement DefaultWindowPos(const QSize& size, const QRect& workArea, const QSize& minTrack,
                                  int roomBeside = 0);

}  // namespace layout
