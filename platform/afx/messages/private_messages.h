// Tamsoview's private window messages with their numbers. The main dialog
// handles most of them; the others pass between its pages and controls.
#pragma once

#include "platform/win32/base/win_types.h"

inline constexpr UINT WM_LINK_CLICKED = 0x465;          // link static -> parent; wParam control id
inline constexpr UINT WM_CONNECTION_NOTICE = 0x466;     // wParam 0 user, 1 link down, 2 left/rejoined, 3 failed
inline constexpr UINT WM_NETWORK_JOINED = 0x467;        // wParam 0/2 user join, 1 link up; lParam profile name or 0
inline constexpr UINT WM_CHECK_CONNECTION = 0x468;      // start the connection check timer
inline constexpr UINT WM_SHOW_BALLOON = 0x469;          // wParam icon id; lParam NetworkEntry*
inline constexpr UINT WM_PROFILE_PAGE_CHANGED = 0x46B;  // balloon check box (1) / security page (0, 1, 2)
inline constexpr UINT WM_REFRESH_STATUS_PAGE = 0x46C;   // status page shows tips section "000"
inline constexpr UINT WM_SHOW_TRAY_ICON = 0x46D;        // wParam non-zero show, 0 hide
inline constexpr UINT WM_ZERO_CONFIG_STATE = 0x46E;     // wParam 1 the system service manages the adapter
inline constexpr UINT WM_REFRESH_NETWORKS = 0x46F;      // status page's Refresh action
inline constexpr UINT WM_ADVANCED_TOGGLE = 0x470;       // advanced sheet -> encryption settings dialog
inline constexpr UINT WM_RUN_IP_TOOL = 0x471;           // wParam 0 release, 1 renew, 2 repair
inline constexpr UINT WM_TRAY_STATE = 0x472;            // wParam -1 none, 0 problem, 1 working
inline constexpr UINT WM_SCAN_RESULT = 0x473;           // wParam first NetworkEntry*; lParam count
inline constexpr UINT WM_EXIT_UTILITY = 0x474;          // posted by a second copy started with "-C"
inline constexpr UINT WM_HIDE_MAIN = 0x666;             // posted to itself on "-T"
inline constexpr UINT WM_TRAY_NOTIFY = 0x80C8;          // tray icon callback; lParam the mouse message
inline constexpr UINT WM_LIST_GETCELLINFO = 3003;       // list control -> parent; lParam ListCellInfo*
inline constexpr UINT WM_LIST_CHECKCHANGED = 3004;      // list control -> parent; lParam CellCheckNotify*
