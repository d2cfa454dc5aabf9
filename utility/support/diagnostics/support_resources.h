// The resource script of the diagnostics and connection test dialogs:
// their template ids and the call that registers the templates.
#pragma once

#include "platform/win32/base/win_types.h"

inline constexpr UINT IDD_DIAGNOSTICS = 197;
inline constexpr UINT IDD_CONNECTION_TEST = 198;

// Registers the two templates (once; later calls do nothing).
void RegisterSupportResources();
