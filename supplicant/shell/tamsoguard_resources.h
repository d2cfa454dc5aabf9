// Tamsoguard's resource ids and its built-in resources: the strings the
// program carries itself (used when the resource module "WakeResDll.dll"
// is not there) and the about dialog's template.
#pragma once

#include "platform/win32/base/win_types.h"

inline constexpr UINT IDR_MAINFRAME = 128;      // frame, menu, toolbar; string: application title
inline constexpr UINT IDS_TRAY_TIP = 129;       // the notification icon's tip
inline constexpr UINT IDS_UTILITY_TITLE = 200;  // the client utility's window title
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDD_ADAPTER_SELECT = 140;
inline constexpr UINT IDC_ADAPTER_LIST = 1000;
// The File menu's command that authenticates again on an adapter chosen
// in the adapter selection dialog.
inline constexpr UINT ID_ADAPTER_SELECT = 32774;

inline constexpr char kResourceModule[] = "WakeResDll.dll";

void RegisterTamsoguardResources();
