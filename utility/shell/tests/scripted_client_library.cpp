// A scripted adapter library for Tamsoview's tests: it exports CloseAPI,
// which counts its calls and keeps the address it was given, and the two
// read-outs the tests use. Every other client API function is missing, so
// the program's defaults for them are what the tests see.
#include <atomic>
#include <cstdint>

#include "adapterlib/client_api.h"

namespace {
std::atomic<int> g_closeCalls{0};
std::atomic<TamsoApiHandle*> g_closeHandle{nullptr};
}  // namespace

extern "C" {

__attribute__((visibility("default"))) int CloseAPI(TamsoApiHandle* handle) {
  g_closeCalls++;
  g_closeHandle = handle;
  return kCloseApiDone;
}

__attribute__((visibility("default"))) int ScriptedCloseCalls() { return g_closeCalls; }
__attribute__((visibility("default"))) TamsoApiHandle* ScriptedCloseHandle() { return g_closeHandle; }
__attribute__((visibility("default"))) void ScriptedReset() {
  g_closeCalls = 0;
  g_closeHandle = nullptr;
}

}  // extern "C"
