// The resource script of the help page and its small dialogs: template
// ids and the call that registers the templates.
#pragma once

#include "platform/win32/base/win_types.h"

inline constexpr UINT IDD_ABOUT = 174;
inline constexpr UINT IDD_TELNET = 199;
inline constexpr UINT IDD_TECH_SUPPORT = 260;

// Registers the help page (169), the about box (174), the telnet dialog
// (199) and the technical-support dialog (260); later calls do nothing.
void RegisterHelpResources();
