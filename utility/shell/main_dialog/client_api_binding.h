// How Tamsoview calls the client API of the bound adapter library: each
// function is looked up by its export name right before the call; when no
// library is bound or the name is not exported, the call is skipped and the
// caller's default result stays.
#pragma once

#include "adapterlib/client/client_api.h"
#include "platform/win32/processes/library_loader.h"
#include "utility/shell/app/utility_globals.h"

// Calls the export `name` of type Fn with the arguments, or gives `fallback`.
template <typename Fn, typename Result, typename... Args>
Result CallClientApi(const char* name, Result fallback, Args... args) {
  if (g_hAdapterLibrary == nullptr) return fallback;
  Fn fn = win32::ProcAddress<Fn>(g_hAdapterLibrary, name);
  return fn != nullptr ? static_cast<Result>(fn(args...)) : fallback;
}

// The same for a function whose result is not used; true when it ran.
template <typename Fn, typename... Args>
bool CallClientApiVoid(const char* name, Args... args) {
  if (g_hAdapterLibrary == nullptr) return false;
  Fn fn = win32::ProcAddress<Fn>(g_hAdapterLibrary, name);
  if (fn == nullptr) return false;
  fn(args...);
  return true;
}

// The export `name` of type Fn of the bound library; null when no library
// is bound or the name is not exported (for calls whose absence changes
// what the caller does).
template <typename Fn>
Fn LookUpClientApi(const char* name) {
  return g_hAdapterLibrary != nullptr ? win32::ProcAddress<Fn>(g_hAdapterLibrary, name) : nullptr;
}
