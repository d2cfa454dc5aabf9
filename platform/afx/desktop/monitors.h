// Monitors: the screens of the machine with their work areas (the screen
// less the task bar). MonitorFromPoint takes the monitor that holds a point
// or, with MONITOR_DEFAULTTONEAREST, the one nearest to it. Tests may set
// the monitors in place of the platform's screens.
#pragma once

#include <vector>

#include "platform/afx/windows/afx_types.h"

typedef struct HMONITOR__* HMONITOR;

inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
static_assert(sizeof(MONITORINFO) == 40);

HMONITOR MonitorFromPoint(POINT point, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
#define GetMonitorInfo GetMonitorInfoA

namespace afx {
struct Monitor {
  RECT monitor;
  RECT work;
};
// The first is the primary monitor; an empty list returns to the screens.
void SetMonitors(const std::vector<Monitor>& monitors);
}  // namespace afx
