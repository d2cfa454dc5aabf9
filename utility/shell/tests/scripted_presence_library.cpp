// A stand-in presence library for Tamsoview's tests, loaded under the file
// name "Tamsostat.dll": DeviceRemoved answers "present" unless a test has
// scripted another answer, and keeps the card text it was asked about.
#include <atomic>
#include <cstring>

namespace {
std::atomic<int> g_removed{0};
char g_lastCard[260] = {};
}  // namespace

extern "C" {

__attribute__((visibility("default"))) int DeviceRemoved(const char* card) {
  std::strncpy(g_lastCard, card != nullptr ? card : "", sizeof g_lastCard - 1);
  return g_removed;
}

__attribute__((visibility("default"))) void ScriptedSetDeviceRemoved(int removed) { g_removed = removed; }
__attribute__((visibility("default"))) const char* ScriptedLastCard() { return g_lastCard; }

}  // extern "C"
