/*
 * Holds two tables for the main window: each themed control's identifier paired with its theme
 * name, and the dialog template listing every control's window class, geometry, text and style.
 * The template is built once and returned by reference for the life of the program.
 */
#include "MainDlgTemplate.h"

// The order of entries is the order in which the controls are created. IDC_STATIC_1085 appears in
// the template but has no theme name here.
const MainDlgControlName kMainDlgControls[] = {
    {IDC_STATIC_CHDISPLAY, "StaticChDisplay"}, {IDC_PIC_CHPOS, "PicChPos"}, {IDC_BTN_EXIT, "BtnExit"},
    {IDC_BTN_MIN, "BtnMin"}, {IDC_BTN_FULLSCREEN, "BtnFullScreen"}, {IDC_STATIC_VER, "StaticVer"},
    {IDC_STATIC_VERVAL, "StaticVerVal"}, {IDC_BTN_FILEOPEN, "BtnFileOpen"}, {IDC_BTN_MOVIEPLAY, "BtnMoviePlay"},
    {IDC_BTN_MOVIESTOP, "BtnMovieStop"}, {IDC_BTN_MOVIEPREV, "BtnMoviePrev"}, {IDC_BTN_MOVIENEXT, "BtnMovieNext"},
    {IDC_BTN_CAPTURE, "BtnCapture"}, {IDC_BTN_SETTINGS, "BtnSettings"}, {IDC_STATIC_NOWPOSITION, "StaticNowPosition"},
    {IDC_SLIDER_SEEKTIME, "SliderSeekTime"}, {IDC_BTN_MUTE, "BtnMute"}, {IDC_SLIDER_VOLUME, "SliderVolume"},
    {IDC_BTN_RATE, "BtnRate"}, {IDC_SLIDER_RATE, "SliderRate"}, {IDC_BTN_ONOFF, "BtnOnOff"},
    {IDC_BTN_LOWRESIZE, "BtnLowResize"}, {IDC_BTN_RESIZE, "BtnResize"}, {IDC_BTN_EXPAND, "BtnExpand"},
    {IDC_BTN_DEL, "BtnDel"}, {IDC_BTN_DELALL, "BtnDelAll"}, {IDC_BTN_CHLAYOUT, "BtnChLayout"},
    {IDC_BTN_CH1, "BtnCh1"}, {IDC_BTN_CH2, "BtnCh2"}, {IDC_BTN_CH3, "BtnCh3"}, {IDC_BTN_CH4, "BtnCh4"},
    {IDC_STATIC_NOTICE, "StaticNotice"},
};
// The count comes from the array's size, so adding or removing an entry keeps it correct.
const int kMainDlgControlCount = static_cast<int>(sizeof(kMainDlgControls) / sizeof(kMainDlgControls[0]));

const DialogTemplate& MainDlgTemplate() {
  // Sliders use the common-control class name msctls_trackbar32; the other controls are Button or
  // Static. Only the channel display and the channel position marker carry the SS_BLACKFRAME
  // style.
  static const DialogTemplate t{155, 574, 331, {
      {IDC_BTN_EXIT, "Button", 550, 3, 20, 16, "", 0}, {IDC_BTN_MIN, "Button", 530, 3, 20, 16, "", 0},
      {IDC_BTN_FULLSCREEN, "Button", 510, 3, 20, 16, "", 0}, {IDC_STATIC_VER, "Static", 380, 5, 45, 11, "", 0},
      {IDC_STATIC_VERVAL, "Static", 425, 5, 55, 11, "", 0}, {IDC_BTN_FILEOPEN, "Button", 136, 304, 26, 24, "", 0},
      {IDC_BTN_MOVIEPLAY, "Button", 37, 304, 26, 24, "", 0}, {IDC_BTN_MOVIESTOP, "Button", 66, 304, 26, 24, "", 0},
      {IDC_BTN_MOVIEPREV, "Button", 8, 304, 26, 24, "", 0}, {IDC_BTN_MOVIENEXT, "Button", 96, 304, 26, 24, "", 0},
      {IDC_BTN_CAPTURE, "Button", 165, 304, 26, 24, "", 0}, {IDC_BTN_SETTINGS, "Button", 195, 304, 26, 24, "", 0},
      {IDC_STATIC_NOWPOSITION, "Static", 4, 284, 93, 14, "", 0},
      {IDC_SLIDER_SEEKTIME, "msctls_trackbar32", 100, 288, 230, 10, "", 0},
      {IDC_BTN_MUTE, "Button", 343, 284, 21, 14, "", 0}, {IDC_SLIDER_VOLUME, "msctls_trackbar32", 370, 287, 66, 10, "", 0},
      {IDC_BTN_RATE, "Button", 260, 303, 29, 14, "", 0}, {IDC_SLIDER_RATE, "msctls_trackbar32", 290, 309, 100, 10, "", 0},
      {IDC_BTN_ONOFF, "Button", 371, 23, 64, 18, "", 0}, {IDC_BTN_LOWRESIZE, "Button", 437, 23, 64, 18, "", 0},
      {IDC_BTN_RESIZE, "Button", 504, 23, 64, 18, "", 0}, {IDC_BTN_EXPAND, "Button", 372, 140, 6, 39, "", 0},
      {IDC_BTN_DEL, "Button", 391, 307, 80, 18, "", 0}, {IDC_BTN_DELALL, "Button", 475, 307, 80, 18, "", 0},
      {IDC_STATIC_CHDISPLAY, "Static", 5, 250, 40, 20, "", SS_BLACKFRAME},
      {IDC_PIC_CHPOS, "Static", 49, 248, 29, 2, "", SS_BLACKFRAME},
      {IDC_BTN_CHLAYOUT, "Button", 49, 250, 29, 20, "", 0}, {IDC_BTN_CH1, "Button", 82, 250, 29, 20, "", 0},
      {IDC_BTN_CH2, "Button", 113, 250, 29, 20, "", 0}, {IDC_BTN_CH3, "Button", 144, 250, 29, 20, "", 0},
      {IDC_BTN_CH4, "Button", 174, 250, 29, 20, "", 0}, {IDC_STATIC_NOTICE, "Static", 213, 250, 150, 20, "", 0},
      {IDC_STATIC_1085, "Static", 0, 0, 1, 1, "", 0},
  }};
  return t;
}
