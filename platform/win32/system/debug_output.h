// OutputDebugStringA: text for an attached debugger. There is none here;
// with TAMSO_DEBUG_OUTPUT=1 in the environment the text goes to standard
// error, otherwise nowhere.
#pragma once

#include "platform/win32/base/win_types.h"

void OutputDebugStringA(LPCSTR text);
#define OutputDebugString OutputDebugStringA
