// Private message values shared by the windows and the player threads.
#pragma once

#include "platform/WindowMessage.h"

constexpr UINT WM_USER_SORT_FILE_LIST = WM_USER + 5;
constexpr UINT WM_USER_GPS_DATA = WM_USER + 6;
constexpr UINT WM_USER_SHOW_POPUP = WM_USER + 8;
constexpr UINT WM_USER_UPDATE_GPS_INFO = WM_USER + 10;
constexpr UINT WM_USER_REINIT_MAP = WM_USER + 11;
constexpr UINT WM_USER_CLEAR_OVERLAYS = WM_USER + 12;
constexpr UINT WM_USER_LIST_DBLCLK = WM_USER + 105;
constexpr UINT WM_USER_LIST_CLICK = WM_USER + 106;
constexpr UINT WM_USER_LIST_COLUMN_CLICK = WM_USER + 107;
constexpr UINT WM_USER_VIDEO_MOUSEMOVE = 0x1600;
constexpr UINT WM_USER_VIDEO_LBUTTONDOWN = 0x1601;
constexpr UINT WM_USER_VIDEO_LBUTTONUP = 0x1602;
constexpr UINT WM_USER_FILE_CLOSE = 5000;
constexpr UINT WM_USER_RESET_RENDERER = 10007;
constexpr UINT WM_USER_PLAY_NEXT = 10009;
constexpr UINT ID_DELETE_MAP_DLG = 5648;  // WM_COMMAND id

// The product name: main window title, single-instance name and profile folder.
constexpr const char* kProductName = "Ovrano Viewer Z7";

// The magnifier's thread finished a picture (main window -> itself, posted from that thread).
constexpr UINT WM_USER_CONVERTER_PICTURE = WM_USER + 200;
