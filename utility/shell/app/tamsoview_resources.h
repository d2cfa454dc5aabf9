// Tamsoview's resource script: the ids of its dialogs, controls, icons and
// bitmaps, and the call that registers them with the framework.
#pragma once

#include "platform/win32/base/win_types.h"

inline constexpr UINT IDD_UTILITY_DIALOG = 102;
// The pages of the main property sheet.
inline constexpr UINT IDD_STATUS_PAGE = 143;
inline constexpr UINT IDD_PROFILES_PAGE = 178;
inline constexpr UINT IDD_OPTIONS_PAGE = 135;
inline constexpr UINT IDD_HELP_PAGE = 169;
// The size of the main property sheet's pages, in dialog units.
inline constexpr int kPageWidth = 427, kPageHeight = 211;
inline constexpr UINT IDC_SHEET_PLACEHOLDER = 1003;
inline constexpr UINT IDC_BANNER = 1093;

inline constexpr UINT IDR_MAINFRAME = 128;       // application icon
inline constexpr UINT IDB_BANNER = 142;
inline constexpr UINT IDB_SORT_DOWN = 218;  // the list control's header arrows
inline constexpr UINT IDB_SORT_UP = 219;
// The status page's signal list and header pictures.
inline constexpr UINT IDB_LOCK = 138;
inline constexpr UINT IDB_CONNECTED_MARK = 146;
inline constexpr UINT IDB_INFRASTRUCTURE = 162;
inline constexpr UINT IDB_ADHOC = 163;
inline constexpr UINT IDB_SIGNAL_1 = 190;  // 190 to 194: one to five bars
inline constexpr UINT IDB_SIGNAL_2 = 191;
inline constexpr UINT IDB_SIGNAL_3 = 192;
inline constexpr UINT IDB_SIGNAL_4 = 193;
inline constexpr UINT IDB_SIGNAL_5 = 194;
inline constexpr UINT IDB_HEADER_ANTENNA = 220;
inline constexpr UINT IDB_HEADER_LOCK = 221;
// The status page's connection pictures.
inline constexpr UINT IDB_STATUS_LOCK = 183;
inline constexpr UINT IDB_LINK_DOWN = 201;  // red, with a warning sign
inline constexpr UINT IDB_LINK_UP = 202;    // green
inline constexpr UINT IDB_DIAGRAM_INTERNET = 203;
inline constexpr UINT IDB_DIAGRAM_ACCESS_POINT = 204;
inline constexpr UINT IDB_DIAGRAM_DESKTOP = 205;
inline constexpr UINT IDB_STATUS_SIGNAL_1 = 206;  // one red bar
inline constexpr UINT IDB_STATUS_SIGNAL_2 = 214;
inline constexpr UINT IDB_STATUS_SIGNAL_3 = 213;
inline constexpr UINT IDB_STATUS_SIGNAL_4 = 212;
inline constexpr UINT IDB_STATUS_SIGNAL_5 = 215;  // five green bars
inline constexpr UINT IDB_ZERO_CONFIG = 249;
inline constexpr UINT IDB_DIAGRAM_NOTEBOOK = 251;
inline constexpr UINT IDB_ANTENNA_IDLE = 258;
inline constexpr UINT IDB_ANTENNA_RADIATING = 259;
inline constexpr UINT IDI_MOVE_UP = 243;  // the profile list's move buttons
inline constexpr UINT IDI_MOVE_DOWN = 244;
inline constexpr UINT IDI_TRAY_WORKING = 254;
inline constexpr UINT IDI_TRAY_PROBLEM = 255;
inline constexpr UINT IDI_TRAY_NO_CONNECTION = 257;
// The tips' animated picture, a GIF of the resource type "ANIGIF".
inline constexpr UINT IDR_TIPS_ANIMATION = 246;
inline constexpr char kAnimationResourceType[] = "ANIGIF";

// String ids used by the start-up, the main dialog and its sheet.
inline constexpr UINT IDS_TAB_STATUS = 2000;  // 2000 to 2003: the tabs, in page order
inline constexpr UINT IDS_MISSING_FILE_CAPTION = 2163;
inline constexpr UINT IDS_MAIN_TITLE = 2193;
inline constexpr UINT IDS_MISSING_FILE_TEXT = 2268;

// Registers the templates and images (once; later calls do nothing).
void RegisterTamsoviewResources();
