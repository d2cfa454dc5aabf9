// Monitors; see monitors.h.
#include "platform/afx/desktop/monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

// Monitor lookups work on a list built afresh for each call, either from this set or, while it is
// empty, from Qt's screens. A handle is just a position in that list, so it means the same monitor
// only as long as the order stays the same.
std::vector<afx::Monitor> g_set;

std::vector<afx::Monitor> Current() {
  if (!g_set.empty()) return g_set;
  std::vector<afx::Monitor> list;
  if (QGuiApplication::instance() != nullptr) {
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) {
      // The primary screen goes first because handle 1 is reported as primary and is the
      // MONITOR_DEFAULTTOPRIMARY answer.
      screens.removeAll(primary);
      screens.prepend(primary);
    }
    for (QScreen* s : screens) {
      const QRect g = s->geometry(), w = s->availableGeometry();
      // Right and bottom are exclusive here, whereas QRect::right() is the last pixel inside: 1919
      // for a screen 1920 wide at 0, where RECT needs 1920.
      list.push_back({RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()},
                      RECT{w.left(), w.top(), w.left() + w.width(), w.top() + w.height()}});
    }
  }
  // Keeps the list from being empty, so index 0 is valid for MonitorFromPoint.
  if (list.empty()) list.push_back({RECT{0, 0, 800, 600}, RECT{0, 0, 800, 600}});
  return list;
}

// Handles are 1-based indexes into the current list.
HMONITOR HandleOf(size_t index) { return reinterpret_cast<HMONITOR>(index + 1); }

// Zero means inside. The + 1 matches the exclusive edges: with right at 1920, x = 1920 is already
// 1 away.
long long DistanceSquared(const RECT& r, POINT p) {
  const long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  const long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

}  // namespace

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  const std::vector<afx::Monitor> list = Current();
  size_t nearest = 0;
  long long best = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    const long long d = DistanceSquared(list[i].monitor, point);
    if (d == 0) return HandleOf(i);
    // The strict comparison gives a tie to the earlier monitor.
    if (best < 0 || d < best) {
      best = d;
      nearest = i;
    }
  }
  if (flags == MONITOR_DEFAULTTONEAREST) return HandleOf(nearest);
  if (flags == MONITOR_DEFAULTTOPRIMARY) return HandleOf(0);
  return nullptr;
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  const std::vector<afx::Monitor> list = Current();
  const size_t index = reinterpret_cast<uintptr_t>(monitor);
  if (info == nullptr || info->cbSize < sizeof(MONITORINFO) || index == 0 || index > list.size()) return FALSE;
  info->rcMonitor = list[index - 1].monitor;
  info->rcWork = list[index - 1].work;
  info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

namespace afx {

// An empty vector goes back to Qt's screens.
void SetMonitors(const std::vector<Monitor>& monitors) { g_set = monitors; }

}  // namespace afx
