// The magnifier's decisions: where in the picture the 300 x 300 region is grabbed, the zoom steps,
// which state a start or a resume leads to, and the pictures and visibility of its two buttons.
//
// Pure functions over plain values; the main window and the converter thread call them.
#pragma once

namespace converter {

// Converter states.
constexpr int kConvertPlay = 0;       // the thread draws
constexpr int kConvertSuspended = 1;  // the thread idles, the picture control is hidden
constexpr int kConvertStopped = 2;    // no thread

constexpr int kSide = 300;  // the grabbed region and the picture control are this square
constexpr int kHalfSide = kSide / 2;
constexpr int kPictureBytes = kSide * kSide * 3;  // packed blue, green, red
constexpr int kGrabBytes = 1920 * 1080 * 3;       // the grab buffer: a full HD picture
constexpr int kZoomNone = 3;                      // no magnification: the whole region
constexpr int kIntervalMs = 50;                   // the thread's rest between pictures

// Window pixels to picture pixels. The picture size comes from the channel; a picture larger
// than the screen in either direction is presented at the screen size, so that size is used.
struct Scale {
  float sx = 0.0f;
  float sy = 0.0f;
};
// Zero factors when the window or the picture has no size yet.
Scale ScaleFactors(int pictureW, int pictureH, int screenW, int screenH, int windowW, int windowH);

// Top-left corner of the region centred on the window point (cx, cy): (int)(cx * sx) - 150.
struct Origin {
  int x = 0;
  int y = 0;
};
Origin GrabOrigin(const Scale& scale, int cx, int cy);

// One press on the video with zoom on: 3, 2, 1, 0, then 3 again. Out-of-range levels restart at 3.
int NextZoomLevel(int level);

// Start and resume: the thread draws only while the panel is expanded and a clip is playing or
// paused (play states as in PlaybackRules: 0 playing, 1 paused, 2 stopped).
bool PossibleToConvert(bool expanded, int playState);
// The state StartConverter(suspended) enters.
int StartState(bool startSuspended, bool expanded, int playState);

// Pictures and visibility of BtnResize and BtnLowResize.
struct ButtonLook {
  const char* resizePicture;    // "IDB_BTN_RESIZE1.bmp" zoom on, else "IDB_BTN_RESIZE.bmp"
  const char* lowLightPicture;  // "IDB_BTN_LOWLIGHT1.bmp" brightening on, else "IDB_BTN_LOWLIGHT.bmp"
  bool setVisibility;           // false while folded with the converter on: only the pictures change
  bool shown;                   // shown and enabled when setVisibility
};
ButtonLook ConverterButtons(bool converterOn, bool expanded, bool zoomOn, bool brightOn);

// BtnOnOff's picture for the converter switch.
const char* OnOffPicture(bool converterOn);

// The video windows report mouse moves with their channel only while the magnifier draws and a
// clip is playing or paused; the hand cursor shows while the converter draws with the panel open.
bool ReportChannel(int convertState, int playState);
bool HandCursor(int convertState, bool expanded);

// Whether a left press on the video acts on the magnifier (converter on, panel open, playing or
// paused).
bool PressActs(bool converterOn, bool expanded, int playState);

}  // namespace converter
