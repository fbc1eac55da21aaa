/*
 * Magnifier decisions as pure functions: scale factors from window to picture pixels, the grab
 * corner, zoom steps, start state, button looks, and when presses, cursor and channel reports
 * apply. Play states 0 and 1 count as running for each rule that looks at play state.
 */
#include "rules/ConverterRules.h"

namespace converter {

namespace {
constexpr int kPlaying = 0;
constexpr int kPaused = 1;
bool Running(int playState) { return playState == kPlaying || playState == kPaused; }
}  // namespace

// Gives zero factors when the picture or window has no size. When a known screen is exceeded in
// either direction, both picture sides become the screen's. For example, 3840x2160 on a 1920x1080
// screen in a 960x540 window gives 2.0 and 2.0.
Scale ScaleFactors(int pictureW, int pictureH, int screenW, int screenH, int windowW, int windowH) {
  if (pictureW <= 0 || pictureH <= 0 || windowW <= 0 || windowH <= 0) return {};
  if (screenW > 0 && screenH > 0 && (pictureW > screenW || pictureH > screenH)) {
    pictureW = screenW;
    pictureH = screenH;
  }
  return {static_cast<float>(pictureW) / static_cast<float>(windowW),
          static_cast<float>(pictureH) / static_cast<float>(windowH)};
}

// For example, scale 2 at point (100, 80) gives (50, 10). The corner can be negative near the
// edges.
Origin GrabOrigin(const Scale& scale, int cx, int cy) {
  return {static_cast<int>(static_cast<float>(cx) * scale.sx) - kHalfSide,
          static_cast<int>(static_cast<float>(cy) * scale.sy) - kHalfSide};
}

// 0 wraps to 3, and so does any level outside 0..3.
int NextZoomLevel(int level) {
  if (level < 0 || level > kZoomNone) return kZoomNone;
  return level == 0 ? kZoomNone : level - 1;
}

bool PossibleToConvert(bool expanded, int playState) { return expanded && Running(playState); }

int StartState(bool startSuspended, bool expanded, int playState) {
  return !startSuspended && PossibleToConvert(expanded, playState) ? kConvertPlay : kConvertSuspended;
}

// With the converter off, the buttons are always set hidden. With it on, visibility follows the
// panel; when folded, setVisibility is false and only the pictures change.
ButtonLook ConverterButtons(bool converterOn, bool expanded, bool zoomOn, bool brightOn) {
  ButtonLook look{zoomOn ? "IDB_BTN_RESIZE1.bmp" : "IDB_BTN_RESIZE.bmp",
                  brightOn ? "IDB_BTN_LOWLIGHT1.bmp" : "IDB_BTN_LOWLIGHT.bmp", true, false};
  if (!converterOn) return look;
  look.setVisibility = expanded;
  look.shown = expanded;
  return look;
}

const char* OnOffPicture(bool converterOn) { return converterOn ? "IDB_BTN_ON.bmp" : "IDB_BTN_OFF.bmp"; }

bool ReportChannel(int convertState, int playState) { return convertState == kConvertPlay && Running(playState); }

bool HandCursor(int convertState, bool expanded) { return convertState == kConvertPlay && expanded; }

bool PressActs(bool converterOn, bool expanded, int playState) { return converterOn && expanded && Running(playState); }

}  // namespace converter
