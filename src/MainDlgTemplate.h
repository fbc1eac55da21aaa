// The main window's dialog template (155) and its control identifiers and theme names.
#pragma once

#include "ThemeClass/DialogTemplate.h"

enum MainDlgControl : int {
  IDC_BTN_EXIT = 1000,
  IDC_BTN_MIN = 1001,
  IDC_BTN_FILEOPEN = 1004,
  IDC_BTN_MOVIEPLAY = 1005,
  IDC_SLIDER_SEEKTIME = 1006,
  IDC_LIST_PLAY = 1011,
  IDC_BTN_MOVIESTOP = 1012,
  IDC_BTN_MOVIEPREV = 1013,
  IDC_BTN_MOVIENEXT = 1014,
  IDC_SLIDER_VOLUME = 1020,
  IDC_SLIDER_RATE = 1021,
  IDC_BTN_RESIZE = 1023,
  IDC_BTN_LOWRESIZE = 1026,
  IDC_BTN_ONOFF = 1027,
  IDC_BTN_CAPTURE = 1028,
  IDC_STATIC_NOWPOSITION = 1029,
  IDC_BTN_DEL = 1041,
  IDC_BTN_DELALL = 1042,
  IDC_STATIC_VER = 1043,
  IDC_BTN_FULLSCREEN = 1045,
  IDC_BTN_MUTE = 1047,
  IDC_STATIC_NOTICE = 1050,
  IDC_BTN_RATE = 1062,
  IDC_BTN_SETTINGS = 1071,
  IDC_STATIC_1085 = 1085,  // hidden at creation
  IDC_BTN_EXPAND = 1086,
  IDC_BTN_CHLAYOUT = 1089,
  IDC_BTN_CH1 = 1100,
  IDC_BTN_CH2 = 1101,
  IDC_BTN_CH3 = 1102,
  IDC_BTN_CH4 = 1104,
  IDC_PIC_CHPOS = 1207,
  IDC_STATIC_VERVAL = 1389,
  IDC_STATIC_CHDISPLAY = 1401,
  IDC_PIC_LOWLIGHT = 1402,   // the magnifier's 300 x 300 picture control
  IDC_LIST_FILTER = 104,     // filter list box (pop-up)
  IDC_LIST_POPUP = 500,      // right-click popup list (pop-up)
  IDC_EVENT_WND = 300000,    // event markers
};

struct MainDlgControlName {
  int id;
  const char* name;
};

// Every themed control of the main window, in creation order.
extern const MainDlgControlName kMainDlgControls[];
extern const int kMainDlgControlCount;

const DialogTemplate& MainDlgTemplate();
