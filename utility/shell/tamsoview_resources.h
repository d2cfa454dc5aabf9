// Tamsoview's resource script: the ids of its dialogs, controls, icons and
// bitmaps, and the call that registers them with the framework.
#pragma once

#include "platform/win32/win_types.h"

inline constexpr UINT IDD_UTILITY_DIALOG = 102;
inline constexpr UINT IDC_SHEET_PLACEHOLDER = 1003;
inline constexpr UINT IDC_BANNER = 1093;

inline constexpr UINT IDR_MAINFRAME = 128;       // application icon
inline constexpr UINT IDB_BANNER = 142;
inline constexpr UINT IDI_TRAY_WORKING = 254;
inline constexpr UINT IDI_TRAY_PROBLEM = 255;
inline constexpr UINT IDI_TRAY_NO_CONNECTION = 257;

// String ids used by the start-up and the main dialog.
inline constexpr UINT IDS_MISSING_FILE_CAPTION = 2163;
inline constexpr UINT IDS_MAIN_TITLE = 2193;
inline constexpr UINT IDS_MISSING_FILE_TEXT = 2268;

// Registers the templates and images (once; later calls do nothing).
void RegisterTamsoviewResources();
